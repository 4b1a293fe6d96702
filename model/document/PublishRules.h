#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/base/String.h"

// The rules of publishing a document to an FTP server that serves it over HTTP. Qt-free.

// The web address of the pointer file: "http://" + server + "/" + root (a "/" added unless it ends in one)
// + the document's name + "_ptr" + its extension.
CString PublishAddress(const CString& server, const CString& rootDirectory, const CString& documentPath);
// The address the pointer file names: the address with the "_ptr" put before the extension of its last part
// taken out again (a "_ptr" in the server or directory names stays).
CString PointerTarget(const CString& url);
// The pointer file's name beside the document: name + "_ptr" + extension.
CString PointerFileName(const CString& documentPath);
// The folder parts of a path on the server below the root: "\" and "/" both separate; a drive, a leading
// separator, empty and "." parts are dropped; nullopt when a ".." part would climb out.
std::optional<std::vector<std::string>> RemoteParts(const std::string& path);
// Parts joined with "/".
std::string JoinParts(const std::vector<std::string>& parts, std::size_t count = std::string::npos);
