/*
 * Plain string work: no file or server is touched here. PublishAddress gets the last part of the
 * address from PointerFileName, and PointerTarget takes the same "_ptr" out again, so both must
 * agree on the mark and on its place before the extension. RemoteParts takes a path apart, and
 * JoinParts puts the first parts back together.
 */
#include "model/document/PublishRules.h"

#include <cctype>

namespace {

std::string NameOf(const CString& path) {
    std::string p = path.str();
    const std::size_t cut = p.find_last_of("/\\");
    return cut == std::string::npos ? p : p.substr(cut + 1);
}

}  // namespace

CString PointerFileName(const CString& documentPath) {
    const std::string name = NameOf(documentPath);
    const std::size_t dot = name.rfind('.');
    // A leading dot starts no extension: ".notes" gives ".notes_ptr", while "plan.v2.tif" gives
    // "plan.v2_ptr.tif".
    if (dot == std::string::npos || dot == 0) return name + "_ptr";
    return name.substr(0, dot) + "_ptr" + name.substr(dot);
}

CString PublishAddress(const CString& server, const CString& rootDirectory, const CString& documentPath) {
    std::string url = "http://" + server.str() + "/" + rootDirectory.str();
    if (!url.empty() && url.back() != '/') url += '/';
    return url + PointerFileName(documentPath).str();
}

CString PointerTarget(const CString& url) {
    std::string u = url.str();
    const std::size_t slash = u.rfind('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = u.rfind('.');
    const std::size_t end = dot != std::string::npos && dot > start ? dot : u.size();
    if (end - start >= 4 && u.compare(end - 4, 4, "_ptr") == 0) u.erase(end - 4, 4);
    return u;
}

std::optional<std::vector<std::string>> RemoteParts(const std::string& path) {
    std::string p = path;
    if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]))) p.erase(0, 2);
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= p.size()) {
        std::size_t end = p.find_first_of("/\\", at);
        if (end == std::string::npos) end = p.size();
        const std::string part = p.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".") continue;
        // Refused even where it would stay below the root, as in "a/../b": nothing is resolved.
        if (part == "..") return std::nullopt;
        parts.push_back(part);
    }
    return parts;
}

std::string JoinParts(const std::vector<std::string>& parts, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < parts.size() && i < count; ++i) out += (i ? "/" : "") + parts[i];
    return out;
}
