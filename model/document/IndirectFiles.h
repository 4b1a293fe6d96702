#pragma once

// Pointer files (TWPTR, TWDPT, ZEMPT) and request files (REQST, QUEST, UPDAT) read as text: the document
// they name and the "~" fields after it. Plain functions, without the document class, so that their reading
// can be tried on any bytes.

#include <string>

#include "platform/base/String.h"

// A pointer file's fields, as its open reads them; the document it names opens with them.
struct CPointerFields {
    CString target;
    bool collab = false;
    bool ordering = false;
    CString pagePrefix, job, user, password, bookmarks, address, projectId;
    bool hasAddress = false;
    int openPage = -1;
};
CPointerFields ParsePointerFileText(const std::string& text);

// The document a pointer or request file names on its first line (after the signature and a blank,
// double quotes removed, trimmed); returns where the "~" fields after that line begin.
size_t ReadIndirectFileTarget(const std::string& text, CString& target);

// The document a pointer file names, inside the pointer file's folder; empty when the name leads outside it.
CString ResolvePointerFileTarget(const CString& pointerPath, const CString& target);

// A request file's fields, read from its text (a scrambled file already turned back into "REQST ...").
struct CRequestFields {
    CString target, verb, projectId, action, user, password;
    bool collab = false;
};
CRequestFields ParseRequestFileText(const std::string& text);

// The text of a request file of the type: at most 1000 bytes; the scrambled types descrambled after their
// sixth byte and led by "REQST ". False when the file cannot be read.
bool ReadRequestFileText(const CString& path, int type, std::string& text);
