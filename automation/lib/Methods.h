#pragma once

// The work of the interface's methods, each opening and closing what it needs within the call. They
// throw ZV_ERR codes (or standard exceptions); the interface turns whatever comes out into the code it
// stores.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/ErrorCodes.h"

class CDocumentModel;
class CLayer;
class CPageNode;

namespace kavotte {

// notes receives a line naming what the output's format did not keep, when it has no place for some of
// the document's content (the save goes on, as an unattended save does).
ZV_ERR SaveAsEx(const std::string& password, const char* filename, const char* outputFilename,
                int32_t fileType, int32_t encryptionMethod, int32_t setType, const char* data,
                std::vector<std::string>* notes = nullptr);
ZV_ERR InsertDocument(const std::string& password, const char* doc1, int32_t page, int32_t position,
                      const char* doc2);
ZV_ERR MergeDocuments(const std::string& password, const char* doc1, const char* doc2);
ZV_ERR ExportPageList(const std::string& password, const char* filename, const char* outputFilename);
ZV_ERR ExportPageDimensions(const std::string& password, const char* filename, const char* outputFilename);
// notes receives one line for each page image that got no preview, saying why: an image outside the
// document's folder (no preview is written or replaced there) or one that cannot be read or reduced.
ZV_ERR GeneratePreviewImages(const std::string& password, const char* filename, int32_t factor,
                             int32_t threshold, std::vector<std::string>* notes = nullptr);

// Opens a document into the model; a code other than 0 ends the method.
ZV_ERR OpenDocument(CDocumentModel& model, const char* path, const std::string& password);
// The key a document is written back with in its own format: what it was opened with. Only the keyed
// method reads it; the document's content is never used as a key.
std::string OwnKey(const CDocumentModel& model, const std::string& password);

// Merge statistics of the last call on this thread: image files digested (each at most once a call).
int LastMergeFileDigests();
// The name a layer copied onto page takes: its own, or with " (2)", " (3)" ... when another layer of the page
// has it (without regard to case).
std::string UniqueLayerName(const CPageNode& page, const CLayer& layer);

}  // namespace kavotte
