// Kept apart from PageNode.cpp: only this form needs the document formats.
#include "model/library/DocumentModel.h"
#include "model/library/PageNode.h"

CPageNode* CPageNode::InsertDocumentPages(CPageNode*& position, const std::string& path, int mode) {
    position = nullptr;
    CDocumentModel loaded;
    if (loaded.Load(path.c_str(), nullptr, 0) != 0) return nullptr;
    return InsertDocumentPages(position, loaded, mode);
}
