#pragma once

// The two conversions between the file references a document stores and full paths. Windows-form
// references ("plans\A101.tif", "C:\Jobs\x.tif") keep their form: "\" separates, a drive is a letter and
// a colon at the start, and folder names compare without case. Paths made on this system use "/".

#include "platform/base/String.h"

// The full path of a stored reference: a reference without a drive and without "://" is taken from the
// base's drive (a leading separator) or from the base's drive and folder; anything else is returned as it
// is. base is the document's path, or the "/imagepath" folder with a trailing separator.
CString AbsolutePathFor(const CString& path, const CString& base);

// The reference a document at documentPath stores for a full path: relative to the document's folder,
// with ".." for every folder of the document's not shared with the file's. Folder names are compared
// whole, from the root, without case. A path on another drive (or one that does not start at a root
// while the document's does) is returned unchanged. remote writes "/" throughout.
CString RelativePathFor(const CString& path, const CString& documentPath, bool remote);

// A document's own path as every reference is resolved from: a path without a drive, a root or "://"
// (one given relative to the working folder, as on a command line) is put under the working folder, so
// that a reference resolved once is resolved for good; any other path is returned as it is.
CString RootedDocumentPath(const CString& path);

// The folder part of the path up to and including its (n + 1)-th separator (the whole folder when it
// has fewer; empty for a negative n).
CString DirectoryPrefix(const CString& path, int n);

// A page image type the program does not show directly, by the file's extension (compared without
// case); a name without an extension is not counted as one.
bool IsUnacceptedImageType(const CString& path);
