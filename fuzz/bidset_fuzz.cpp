// The bid-set import on arbitrary input: the index, then after the first NUL byte its data file. Whatever
// the fields say, no page names a file outside the index's folder and the document is saved inside it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/BidSetImport.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageNode.h"

namespace {

bool LeavesFolder(const std::string& path) {
    if (path.empty()) return false;
    if (path[0] == '/' || path[0] == '\\' || (path.size() >= 2 && path[1] == ':')) return true;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0 && end - start == 2) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 18)) return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\0');
    const std::string index = input.substr(0, cut);
    const std::string record = cut == std::string::npos ? std::string() : input.substr(cut + 1);
    CDocumentModel model;
    if (model.NewDocument() != ZV_OK) return 0;
    CBidSetImport import;
    try {
        import.ReadContent("/jobs/bid/Job.des", index, record, &model, static_cast<int>(size % 4));
    } catch (ZV_ERR error) {
        if (error != ZV_ERR_EOF && error != ZV_ERR_CORRUPT && error != ZV_ERR_OUT_OF_MEMORY) std::abort();
        return 0;
    }
    std::vector<CPageNode*> pages;
    model.CollectPages(&pages, nullptr);
    for (CPageNode* page : pages)
        if (LeavesFolder(page->GetImageFile(false))) std::abort();
    const std::string& path = model.GetPath();
    if (path.compare(0, 10, "/jobs/bid/") != 0 || path.find('/', 10) != std::string::npos ||
        path.find('\\', 10) != std::string::npos)
        std::abort();
    return 0;
}
