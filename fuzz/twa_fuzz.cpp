// The annotation block reader (".twa") on arbitrary input, given a page list of twelve pages with
// several scales and rotations: it must read only inside the data, in bounded time and memory.
#include <cstdint>
#include <memory>
#include <vector>

#include "formats/AnnotationBlockReader.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 16)) return 0;
    std::vector<std::unique_ptr<CPageNode>> pages;
    std::vector<CPageNode*> list;
    for (int i = 0; i < 12; ++i) {
        pages.push_back(std::make_unique<CPageNode>(kPageKind, ""));
        pages.back()->SetScale(i % 3 == 0 ? 1.0 : i * 0.25);
        pages.back()->SetRotation(i % 4);
        list.push_back(pages.back().get());
    }
    CAnnotationBlockReader reader;
    reader.SetPageList(list);
    reader.AttachBuffer(data, size);
    try {
        reader.ReadLoaded();
    } catch (ZV_ERR error) {
        if (error != ZV_ERR_OUT_OF_MEMORY) __builtin_trap();
    }
    return 0;
}
