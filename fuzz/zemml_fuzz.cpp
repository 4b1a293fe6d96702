// The ZEMML reader on arbitrary input. What reads must write, read and write again to the same bytes, and
// every file written must be XML 1.0 characters only: UTF-8, no control bytes but tab, line feed and
// carriage return.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "formats/ZemmlFormat.h"
#include "model/library/DocumentModel.h"
#include "platform/base/TextEncoding.h"

namespace {

bool ReadInto(const std::string& text, CDocumentModel& model) {
    if (model.NewDocument() != ZV_OK) return false;
    try {
        CZemmlFormat reader;
        reader.ReadContent(text, &model);
    } catch (ZV_ERR error) {
        if (error != ZV_ERR_CORRUPT && error != ZV_ERR_OUT_OF_MEMORY) std::abort();
        return false;
    }
    return true;
}

std::string Written(CDocumentModel& model) {
    try {
        CZemmlFormat writer;
        return writer.Format(&model);
    } catch (ZV_ERR) {
        std::abort();
    }
}

void CheckCharacters(const std::string& text) {
    if (!IsValidUtf8(text)) std::abort();
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 18)) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    CDocumentModel model;
    if (!ReadInto(text, model)) return 0;
    const std::string first = Written(model);
    CheckCharacters(first);
    CDocumentModel again;
    if (!ReadInto(first, again)) std::abort();  // what the writer writes, the reader reads
    if (again.GetPageCount() != model.GetPageCount()) std::abort();
    if (Written(again) != first) std::abort();
    return 0;
}
