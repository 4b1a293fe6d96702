#pragma once

// The image cache: the files the program makes from the user's files (PDF pages converted to page
// images, and what later joins them) live under the program folder, never beside the user's files, so
// that a read-only folder of drawings opens and nothing of the user's is touched.
//
// Layout: $ZEMBRIX_HOME/cache/<digest>/, one folder per source file, named by a digest of the source's
// absolute path. Each folder records the source it belongs to (path, size, modification time); when the
// source has changed since, the folder's files are removed so that they are made again. Only folders
// that carry the cache's marker file are ever emptied.

#include <string>

inline constexpr const char* kImageCacheMarker = ".zembrix-cache";

// 64-bit FNV-1a of a path, as 16 hexadecimal digits: a stable file or folder name for it.
std::string PathDigest(const std::string& text);
// The path made absolute and normal (no "." or ".." parts).
std::string AbsolutePath(const std::string& path);

// "$ZEMBRIX_HOME/cache/", made with its marker on first use.
std::string ImageCacheFolder();

// The cache folder of a source file, ending with "/". Made with its marker and its record of the source
// when the source exists; a folder whose record does not match the source as it is now is emptied first.
std::string ImageCacheFolderFor(const std::string& sourcePath);

// The page image a PDF page is converted into, in the PDF's cache folder: the PDF's file name followed by
// ".NNNN.tif" with the page number. As for the names beside the PDF before: `path` loses its ";PG" suffix,
// and a `page` of 0 takes its number from that suffix (1 without one).
std::string GetCachedPageImageFileName(std::string& path, int& page);
