// Pointer files (TWPTR, TWDPT, ZEMPT) and request files (REQST, QUEST, UPDAT) on any bytes: the fields are
// read without a crash and neither begin nor end with a line end, the document a pointer names is found only
// inside the pointer's folder, and a request file's text is read whole up to its limit, descrambled when it
// is one of the scrambled kinds.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "formats/DocFormat.h"
#include "model/document/IndirectFiles.h"

namespace {

std::string Temp(const char* suffix) {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/pointer_fuzz_" + std::to_string(::getpid()) + suffix;
}

bool HasLineEnd(const CString& field) {
    return field.str().find_first_of("\r\n") != std::string::npos;
}

// A field may hold a line end inside it, never at either end.
bool EndsInLineEnd(const CString& field) {
    const std::string& s = field.str();
    return !s.empty() && (s.front() == '\r' || s.front() == '\n' || s.back() == '\r' || s.back() == '\n');
}

bool HasParentStep(const std::string& path) {
    for (std::size_t at = 0; (at = path.find("..", at)) != std::string::npos; ++at)
        if ((at == 0 || path[at - 1] == '/') && (at + 2 == path.size() || path[at + 2] == '/')) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    const CPointerFields p = ParsePointerFileText(text);
    if (p.target.str().find('"') != std::string::npos || HasLineEnd(p.target)) std::abort();
    if (p.collab && p.ordering) std::abort();
    if (!p.ordering && (!p.job.IsEmpty() || !p.user.IsEmpty() || p.hasAddress)) std::abort();
    const std::string folder = "/srv/plans/job 7";
    const CString resolved = ResolvePointerFileTarget(CString(folder + "/a.zemPT"), p.target);
    if (!resolved.IsEmpty()) {
        const std::string& r = resolved.str();
        if (r.compare(0, folder.size() + 1, folder + "/") != 0 || r.size() == folder.size() + 1 ||
            HasParentStep(r))
            std::abort();
    }

    const CRequestFields q = ParseRequestFileText(text);
    if (HasLineEnd(q.target) || EndsInLineEnd(q.verb) || EndsInLineEnd(q.projectId) ||
        EndsInLineEnd(q.action) || EndsInLineEnd(q.user) || EndsInLineEnd(q.password))
        std::abort();

    // The same bytes as a request file of each kind.
    static const std::string path = Temp(".zemRQ");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(text.data(), std::streamsize(text.size()));
    }
    const int types[] = {DOC_TYPE_REQUEST, DOC_TYPE_QUEST, DOC_TYPE_UPDATE};
    const int type = types[size % 3];
    std::string read;
    if (!ReadRequestFileText(CString(path), type, read)) std::abort();  // the file is there
    if (type == DOC_TYPE_REQUEST) {
        if (read != text.substr(0, 1000)) std::abort();
    } else {
        if (read.compare(0, 6, "REQST ") != 0 || read.size() > 6 + 1000) std::abort();
        (void)ParseRequestFileText(read);
    }
    return 0;
}
