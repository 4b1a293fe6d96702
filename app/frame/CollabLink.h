#pragma once

#include <string>

#include "platform/base/String.h"

// The small scrambled files through which a collaboration project is opened or updated.

// A project id that may become part of a file name: 1 to 64 letters, digits, "-" or "_", and no device name.
bool IsValidProjectId(const CString& id);

// "http://" + server + CR LF + "COLLAB~" + id + "~" + version + "~", and both optional fields when both are
// given.
CString BuildCollabLinkText(const CString& serverAddress, const CString& projectId,
                            const CString& versionSelector, const CString& fieldA, const CString& fieldB);

// The kind tag ("UPDAT" or "QUEST"), a blank and the link text scrambled with method 2011 and no key.
std::string BuildCollabLinkFile(const CString& kindTag, const CString& linkText);
