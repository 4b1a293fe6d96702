// Saving a document in another format, and inserting one document into another.
#include <string>

#include "automation/lib/Methods.h"
#include "formats/DocFormat.h"
#include "foundation/security/DigitalSignature.h"
#include "model/library/DocumentModel.h"
#include "model/library/SignatureList.h"

namespace kavotte {

ZV_ERR OpenDocument(CDocumentModel& model, const char* path, const std::string& password) {
    return model.Load(path, password.c_str(), 0);
}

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

enum SetType : int32_t {
    kSetDocumentInfo = 1,
    kRenewSignature = 2,
    kDeleteSignature = 3,
    kSetSignatureKey = 4
};

bool HasSignatures(const CDocumentModel& model) {
    return model.GetSignatures() && model.GetSignatures()->GetCount() > 0;
}

void ApplySetType(CDocumentModel& model, int32_t setType, const std::string& data) {
    switch (setType) {
        case kSetDocumentInfo:
            model.SetProjectString(data);
            break;
        case kDeleteSignature: {
            CDigitalSignature* found = model.FindSignatureByKey(data);
            if (found && found != model.GetSignature(0)) model.RemoveSignature(found);
            break;
        }
        case kSetSignatureKey: {
            CDigitalSignature* first = model.GetSignature(0);
            if (data.empty() || !first) break;
            std::string field = first->GetField(SIG_FIELD_OTHER_INFO);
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

}  // namespace

ZV_ERR SaveAsEx(const std::string& password, const char* filename, const char* outputFilename,
                int32_t fileType, int32_t encryptionMethod, int32_t setType, const char* data) {
    if (!filename || !outputFilename) return ZV_ERR_ARGUMENT;
    if (fileType < 1 || fileType > 15 || encryptionMethod < 0 || encryptionMethod > 2099)
        return ZV_ERR_ARGUMENT;
    CDocumentModel model;
    if (ZV_ERR code = OpenDocument(model, filename, password)) return code;
    ApplySetType(model, setType, data ? data : "");
    const bool renew = setType == kRenewSignature && HasSignatures(model);
    const ZV_ERR code = model.Save(outputFilename, fileType, encryptionMethod, nullptr, renew, false);
    model.Clear();
    return code;
}

ZV_ERR InsertDocument(const std::string& password, const char* doc1, int32_t page, int32_t position,
                      const char* doc2) {
    if (!doc1 || !doc2) return ZV_ERR_ARGUMENT;
    // An insertion that cannot happen is told, not reported as done.
    if (position < kInsertBefore || position > kInsertAfter) return ZV_ERR_ARGUMENT;
    CDocumentModel first;
    if (ZV_ERR code = OpenDocument(first, doc1, password)) return code;
    CPageNode* target = page >= 1 ? first.GetPageByIndex(page) : nullptr;
    if (!target) target = first.GetRoot();
    if (!target) return ZV_ERR_INTERNAL;
    // Nothing goes before or after the root.
    if (target == first.GetRoot() && (position == kInsertBefore || position == kInsertAfter))
        return ZV_ERR_ARGUMENT;

    CDocumentModel second;
    if (ZV_ERR code = OpenDocument(second, doc2, std::string())) return code;
    CPageNode* where = nullptr;
    if (!target->InsertDocumentPages(where, second, position)) return ZV_ERR_ARGUMENT;
    int type = 0, code = 0;
    first.GetFormat(type, code);
    const std::string key = OwnKey(first, password);
    return first.Save(nullptr, type, code, key.c_str(), false, true);
}

}  // namespace kavotte
