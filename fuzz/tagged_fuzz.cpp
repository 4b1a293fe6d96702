// The tagged binary reader on arbitrary input. The input is taken as the plain form of a document:
// it is scrambled by the method its header names before the reader sees it, so the fuzzer works on
// the structure rather than on the keystream. A document that reads must write and read again.
//
// Seeds: ZEM_TAGGED_SEEDS=<folder> build/fuzz/fuzz/tagged_fuzz -runs=0 writes a few into <folder>.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formats/BinaryDocFormat.h"
#include "foundation/security/DocScrambler.h"
#include "model/library/DocumentModel.h"
#include "model/library/EntityBlocks.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "model/library/SignatureList.h"

namespace {

// The scrambling of the input, the reader, Save and Load must all use this one key, or the reader
// would meet noise instead of the fuzzed structure.
constexpr const char* kKey = "0A1B2C3D";

// The process id keeps parallel runs from overwriting each other's file. An empty TMPDIR counts as
// unset.
std::string TempPath() {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/tagged_fuzz_" + std::to_string(::getpid()) + ".zemFR";
}

// The plain form of a saved file (the inverse of what the fuzz input goes through).
std::string Descramble(std::string bytes, int code) {
    // Code 0 selects the method by the name "NULL", any other by its decimal digits, so 2011
    // becomes "2011".
    CDocScrambler scrambler(code == 0 ? "NULL" : std::to_string(code).c_str(), kKey);
    if (bytes.size() <= 10) return bytes;
    // Bytes 26 to 69 are left alone in the marked layout, so this test gives the same answer on
    // the plain and the scrambled form. In a file of 100 bytes with the marker, only bytes 10 to
    // 25 and 70 to 99 change. The split must stay the same as in LLVMFuzzerTestOneInput.
    bool marker = bytes.size() >= 70 && bytes.compare(26, 4, "#%$#") == 0;
    if (marker) {
        scrambler.Apply(bytes.data() + 10, 16);
        scrambler.Apply(bytes.data() + 70, bytes.size() - 70);
    } else {
        scrambler.Apply(bytes.data() + 10, bytes.size() - 10);
    }
    return bytes;
}

// Each model is saved the normal way, then its file is read back, descrambled and overwritten in
// place. The fuzz entry scrambles every input it accepts, so a seed left as saved would be
// scrambled twice. A seed that fails to save or open is skipped and the others still go ahead.
void WriteSeeds(const char* folder) {
    for (int code : {0, 2011, 2099}) {
        CDocumentModel model;
        model.NewDocument();
        model.SetTitle("seed");
        auto folderPage = std::make_unique<CPageNode>(kFolderKind, "folder");
        CPageNode* parent = model.GetRoot()->InsertPage(folderPage, kInsertLastChild);
        auto made = std::make_unique<CPageNode>(kPageKind, "page");
        CPageNode* page = parent->InsertPage(made, kInsertLastChild);
        page->SetImageFile("a.tif", false);
        page->AddPassword("pw");
        CLayer* layer = page->AddLayer("ink", true, 0);
        layer->SetColorAttribute(kAttrLineColor, 0x123456);
        for (int type = kLine; type <= kArrow; ++type) {
            CEntity* e = layer->NewEntity(type);
            // The argument stays within 1 to 7 and varies with the type: 6 gives 7, 7 gives 1.
            e->NewBlock((type % 7) + 1);
            static_cast<void>(e);
        }
        // The cast is unchecked and relies on the loop above having started with kLine, so that
        // entity 0 is the line.
        auto* pl = static_cast<CPointListBlock*>(layer->GetEntity(0)->GetBlockAt(0));
        pl->AddPoint({1, 2, 3});
        model.CreateSignature(CSignatureFields{});
        std::string path = std::string(folder) + "/seed-" + std::to_string(code) + ".zemFR";
        if (model.Save(path.c_str(), 2, code, kKey, false, false) != ZV_OK) continue;
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) continue;
        std::string bytes;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
        std::fclose(f);
        bytes = Descramble(bytes, code);
        f = std::fopen(path.c_str(), "wb");
        if (!f) continue;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* seeds = std::getenv("ZEM_TAGGED_SEEDS")) WriteSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // At least 10 bytes are needed, since the sizes below subtract 10 and would wrap around on
    // less.
    if (size < 10 || size > (1u << 20)) return 0;
    int type = 0;
    int code = 0;
    try {
        // Detection runs on the input before scrambling, because the code it yields chooses the
        // method.
        DetectDocFileTypeFromBytes("input.zemFR", data, size, type, code);
    } catch (ZV_ERR) {
        return 0;
    }
    if (type != DOC_TYPE_TW2000 && type != DOC_TYPE_ZX2000) return 0;

    // libFuzzer forbids changing its input, so the scrambling works on a copy, which also outlives
    // the reader attached to it.
    std::vector<std::uint8_t> stored(data, data + size);
    CDocScrambler scrambler(code == 0 ? "NULL" : std::to_string(code).c_str(), kKey);
    bool marker = size >= 70 && std::memcmp(data + 26, "#%$#", 4) == 0;
    if (marker) {
        scrambler.Apply(stored.data() + 10, 16);
        scrambler.Apply(stored.data() + 70, size - 70);
    } else {
        scrambler.Apply(stored.data() + 10, size - 10);
    }

    CDocumentModel model;
    if (model.NewDocument() != ZV_OK) return 0;
    try {
        CBinaryDocFormat reader(code, kKey);
        reader.AttachBuffer(stored.data(), stored.size());
        reader.ReadLoaded(&model);
    } catch (ZV_ERR error) {
        // Only the codes the format reports; anything else is a fault.
        if (error != ZV_ERR_CORRUPT && error != ZV_ERR_OUT_OF_MEMORY && error != ZV_ERR_NOT_SUPPORTED)
            std::abort();
        return 0;
    }

    std::string path = TempPath();
    ZV_ERR saved = model.Save(path.c_str(), 2, code, kKey, false, false);
    if (saved == ZV_OK) {
        CDocumentModel again;
        // A successful save makes a failed load a finding. Beyond that only the page counts are
        // compared.
        if (again.Load(path.c_str(), kKey, 0) != ZV_OK) std::abort();
        // The writer may refuse a model that the reader accepted, but only with these two codes.
        if (again.GetPageCount() != model.GetPageCount()) std::abort();
    } else if (saved != ZV_ERR_ARGUMENT && saved != ZV_ERR_NOT_SUPPORTED) {
        std::abort();
    }
    ::unlink(path.c_str());
    return 0;
}
