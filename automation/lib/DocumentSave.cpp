// Saving a document in another format, and inserting one document into another.
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "automation/lib/Methods.h"
#include "formats/DocFormat.h"
#include "formats/FormatKeeps.h"
#include "foundation/security/DigitalSignature.h"
#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/ImageBlock.h"
#include "model/library/Layer.h"
#include "model/library/PageItem.h"
#include "model/library/PageIterator.h"
#include "model/library/PageNode.h"
#include "model/library/SignatureList.h"

namespace kavotte {

// Opens a document for the methods of this library, or returns the code that says why not.
ZV_ERR OpenDocument(CDocumentModel& model, const char* path, const std::string& password) {
    // Pointer, request and package files lead to another document; the library reads none of them itself,
    // and that is said as such rather than as a lack of memory.
    int type = 0, code = 0;
    // A failed probe is no verdict: Load then runs and reports its own error, as it does for a
    // null path. The last comparison refuses DOC_TYPE_ZIP and each type numbered above it.
    if (path && ProbeDocumentFile(path, type, code) == ZV_OK &&
        (type == DOC_TYPE_TWDPT || type == DOC_TYPE_TWPTR || type == DOC_TYPE_ZEMPT || type >= DOC_TYPE_ZIP))
        return ZV_ERR_NOT_SUPPORTED;
    return model.Load(path, password.c_str(), 0);
}

// The key to save a document with so that it stays scrambled as it was: empty unless its code is
// SCRAMBLE_2099, then the caller's password, and without one the key in the file's header. That
// header is read from disk, so the call has to come before the Save that rewrites the file.
std::string OwnKey(const CDocumentModel& model, const std::string& password) {
    int type = 0, code = 0;
    model.GetFormat(type, code);
    if (code != SCRAMBLE_2099) return {};
    if (!password.empty()) return password;
    std::string key;
    ReadDocHeaderKey(model.GetPath().c_str(), key);
    return key;
}

namespace {

// Other values, such as the 0 passed by a plain save, change nothing. kRenewSignature has no case
// in ApplySetType because it takes effect as a flag of Save.
enum SetType : int32_t {
    kSetDocumentInfo = 1,
    kRenewSignature = 2,
    kDeleteSignature = 3,
    kSetSignatureKey = 4
};

bool HasSignatures(const CDocumentModel& model) {
    return model.GetSignatures() && model.GetSignatures()->GetCount() > 0;
}

// Changes the loaded model only, so it must run before Save. A key that is not found, or data that
// does not apply, leaves the model as it was without an error.
void ApplySetType(CDocumentModel& model, int32_t setType, const std::string& data) {
    switch (setType) {
        case kSetDocumentInfo:
            model.SetProjectString(data);
            break;
        case kDeleteSignature: {
            CDigitalSignature* found = model.FindSignatureByKey(data);
            // Signature 0 is kept even when its key matches.
            if (found && found != model.GetSignature(0)) model.RemoveSignature(found);
            break;
        }
        case kSetSignatureKey: {
            CDigitalSignature* first = model.GetSignature(0);
            if (data.empty() || !first) break;
            std::string field = first->GetField(SIG_FIELD_OTHER_INFO);
            // The key stands behind the first "::" of the field, and an old one is cut off before
            // the new one is added. With data "k2", both "abc::k1" and "abc" become "abc::k2".
            const std::size_t at = field.find("::");
            if (at != std::string::npos) field.resize(at);
            field += "::" + data;
            first->SetField(SIG_FIELD_OTHER_INFO, field.c_str());
            break;
        }
        default:
            break;
    }
}

namespace fs = std::filesystem;

// The folder a document's relative references start from, made absolute.
fs::path FolderOfDocument(const char* path) {
    // The error code overload does not throw; if no absolute path can be made, the path is used as
    // given. Normalizing works on the text alone, so "/jobs/x/../a/d1" gives "/jobs/a".
    std::error_code ec;
    const fs::path absolute = fs::absolute(fs::path(path), ec);
    return (ec ? fs::path(path) : absolute).lexically_normal().parent_path();
}

// A reference relative to the inserted document's folder, made relative to the receiving document's
// folder (absolute when the two share no root), so that the pages still find their files. Windows-form
// references take "/" on the way; drives, rooted paths and web addresses stay as they are.
std::string Rebased(const std::string& reference, const fs::path& from, const fs::path& to) {
    if (reference.empty() || reference.find("://") != std::string::npos) return reference;
    std::string file = reference;
    std::string suffix;
    // What follows the first ";" is not part of the path. It is set aside here and put back
    // unchanged at the end.
    if (const std::size_t at = file.find(';'); at != std::string::npos) {
        suffix = file.substr(at);
        file.resize(at);
    }
    for (char& c : file)
        if (c == '\\') c = '/';
    const bool drive =
        file.size() >= 2 && file[1] == ':' && std::isalpha(static_cast<unsigned char>(file[0]));
    // Returns the reference as it came, not file, so that its backslashes and suffix survive.
    if (file.empty() || file[0] == '/' || drive) return reference;
    // With from "/jobs/b", to "/jobs/a" and "img\p1.tif;2", absolute is "/jobs/b/img/p1.tif",
    // relative is "../b/img/p1.tif" and the result is "../b/img/p1.tif;2".
    const fs::path absolute = (from / file).lexically_normal();
    fs::path relative = absolute.lexically_relative(to);
    if (relative.empty()) relative = absolute;
    return relative.generic_string() + suffix;
}

// Covers page images, image overlays and attachments. Within one folder the references are right
// already and stay untouched.
void RebaseReferences(CDocumentModel& model, const fs::path& from, const fs::path& to) {
    if (from == to) return;
    for (CPageIterator it(&model); CPageNode* page = it.Current(); it.Next()) {
        for (const auto& item : page->GetItems()) {
            if (item->GetKind() == kPageImageItem) {
                auto* image = static_cast<CPageImage*>(item.get());
                const std::string rebased = Rebased(image->GetImageFileName(), from, to);
                if (rebased != image->GetImageFileName()) image->SetImageFileName(rebased);
            } else if (item->GetKind() == kLayerItem) {
                for (const auto& e : static_cast<CLayer*>(item.get())->GetEntities()) {
                    if (e->GetType() == kImageOverlay) {
                        if (auto* block = dynamic_cast<CImageBlock*>(e->GetBlock(kImageBlock)))
                            block->SetImageFile(Rebased(block->GetImageFile(), from, to));
                    } else if (e->GetType() == kAttachment) {
                        auto* block = dynamic_cast<CAttachmentBlock*>(e->GetBlock(kAttachmentBlock));
                        // An attachment that carries its data in the document does not depend on a
                        // file, so its name is left alone.
                        if (block && block->GetDataSize() == 0)
                            block->SetFileName(Rebased(block->GetFileName(), from, to));
                    }
                }
            }
        }
    }
}

}  // namespace

// Loads, applies setType, then saves under the new name and format. Notes gets a line only when
// the save succeeded and the format dropped something.
ZV_ERR SaveAsEx(const std::string& password, const char* filename, const char* outputFilename,
                int32_t fileType, int32_t encryptionMethod, int32_t setType, const char* data,
                std::vector<std::string>* notes) {
    if (!filename || !outputFilename) return ZV_ERR_ARGUMENT;
    if (fileType < 1 || fileType > 15 || encryptionMethod < 0 || encryptionMethod > 2099)
        return ZV_ERR_ARGUMENT;
    CDocumentModel model;
    if (ZV_ERR code = OpenDocument(model, filename, password)) return code;
    ApplySetType(model, setType, data ? data : "");
    // Asking for renewal in a document without signatures is no error; it is saved without one.
    const bool renew = setType == kRenewSignature && HasSignatures(model);
    // Worked out after setType has been applied and before the model is cleared, so it describes
    // the content that is saved.
    const auto losses = ContentTheFormatDrops(model, fileType);
    const ZV_ERR code = model.Save(outputFilename, fileType, encryptionMethod, nullptr, renew, false);
    if (code == ZV_OK && notes && !losses.empty())
        notes->push_back(std::string(outputFilename) + ": " + FormatDisplayName(fileType) + " did not keep " +
                         DescribeLosses(losses) + ".");
    model.Clear();
    return code;
}

// Puts the pages of doc2 into doc1 at a page and writes doc1 back in its own format. Until the
// final Save both files are only read.
ZV_ERR InsertDocument(const std::string& password, const char* doc1, int32_t page, int32_t position,
                      const char* doc2) {
    if (!doc1 || !doc2) return ZV_ERR_ARGUMENT;
    // An insertion that cannot happen is told, not reported as done.
    if (position < kInsertBefore || position > kInsertAfter) return ZV_ERR_ARGUMENT;
    CDocumentModel first;
    if (ZV_ERR code = OpenDocument(first, doc1, password)) return code;
    // Pages count from 1. A number below that, or one that has no page, means the root, which then
    // accepts only positions inside it.
    CPageNode* target = page >= 1 ? first.GetPageByIndex(page) : nullptr;
    if (!target) target = first.GetRoot();
    if (!target) return ZV_ERR_INTERNAL;
    // Nothing goes before or after the root.
    if (target == first.GetRoot() && (position == kInsertBefore || position == kInsertAfter))
        return ZV_ERR_ARGUMENT;

    CDocumentModel second;
    // The password given applies to the first document; this one is opened with an empty one.
    if (ZV_ERR code = OpenDocument(second, doc2, std::string())) return code;
    // As Import Pages does: the inserted pages keep finding their images from the first document's folder.
    RebaseReferences(second, FolderOfDocument(doc2), FolderOfDocument(doc1));
    CPageNode* where = nullptr;
    // A refused insertion returns before Save, so the file of the first document keeps its old
    // content.
    if (!target->InsertDocumentPages(where, second, position)) return ZV_ERR_ARGUMENT;
    int type = 0, code = 0;
    first.GetFormat(type, code);
    const std::string key = OwnKey(first, password);
    return first.Save(nullptr, type, code, key.c_str(), false, true);
}

}  // namespace kavotte
