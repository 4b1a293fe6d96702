// The line-format reader (".twd", plain and scrambled) on arbitrary input. The input is the plain text
// of a document: one that begins with "TWENC" is scrambled with the format's keystream before the reader
// sees it, so the fuzzer works on the text rather than on the keystream. What reads must write, read and
// write again to the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/LineDocFormat.h"
#include "foundation/security/DocScrambler.h"
#include "model/library/DocumentModel.h"

namespace {

bool ReadInto(const std::vector<std::uint8_t>& stored, int code, CDocumentModel& model) {
    if (model.NewDocument() != ZV_OK) return false;
    try {
        CLineDocFormat reader(code);
        reader.AttachBuffer(stored.data(), stored.size());
        reader.ReadLoaded(&model);
    } catch (ZV_ERR) {
        // A cut or damaged text is refused with its code; a crash or a bad round trip is what counts.
        return false;
    }
    model.ResolvePendingActions();
    return true;
}

std::vector<std::uint8_t> Stored(const std::string& plain, int code) {
    std::vector<std::uint8_t> bytes(plain.begin(), plain.end());
    if (code == 1 && bytes.size() > 5) {
        ScramblerState keystream;
        SetUpLineFormatKeystream(keystream);
        keystream.Apply(bytes.data() + 5, bytes.size() - 5);
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 18)) return 0;
    const std::string plain(reinterpret_cast<const char*>(data), size);
    const int code = plain.compare(0, 5, "TWENC") == 0 ? 1 : 0;

    CDocumentModel model;
    if (!ReadInto(Stored(plain, code), code, model)) return 0;
    std::string first;
    try {
        first = CLineDocFormat(code).Format(&model);
    } catch (ZV_ERR) {
        std::abort();
    }
    CDocumentModel again;
    if (!ReadInto(Stored(first, code), code, again)) return 0;
    if (again.GetPageCount() != model.GetPageCount()) std::abort();
    std::string second;
    try {
        second = CLineDocFormat(code).Format(&again);
    } catch (ZV_ERR) {
        std::abort();
    }
    if (second != first) {
        // ZEM_FUZZ_SHOW=1 prints the two writes of a finding.
        if (std::getenv("ZEM_FUZZ_SHOW"))
            std::fprintf(stderr, "first:\n%s\nsecond:\n%s\n", first.c_str(), second.c_str());
        std::abort();
    }
    return 0;
}
