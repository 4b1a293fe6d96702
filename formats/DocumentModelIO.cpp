// The model's load and save through the document format framework.
#include <exception>
#include <new>
#include <string>

#include "formats/DocFormat.h"
#include "foundation/security/DocScrambler.h"
#include "model/library/DocumentModel.h"

namespace {

// What a document file gives its model. Clearing keeps these, but a model that reads another document,
// or starts a new one, must not keep the last one's signatures or the texts its file did not repeat.
void ForgetStoredDocument(CDocumentModel& model) {
    model.RemoveAllSignatures(false);
    model.SetTitle("");
    model.SetVersion("");
    model.SetBanner("");
    model.SetTimeStamp("");
    model.SetAuthorId("");
    model.SetProjectString("");
    model.SetProjectCode("");
    model.SetPPOText("");
    model.SetSdValue(0);
    model.SetSiText("");
    model.SetHeaderField("");
}

}  // namespace

ZV_ERR CDocumentModel::NewDocument() {
    Clear();
    ForgetStoredDocument(*this);
    try {
        if (!CreateRoot()) return ZV_ERR_OUT_OF_MEMORY;
    } catch (const std::bad_alloc&) {
        return ZV_ERR_OUT_OF_MEMORY;
    }
    return ZV_OK;
}

ZV_ERR CDocumentModel::Load(const char* path, const char* key, int option) {
    if (!path) return ZV_ERR_ARGUMENT;
    // A file that cannot be read does not become the target of the next save without a path.
    const std::string previousPath = m_path;
    auto fail = [&](ZV_ERR code) {
        Clear();
        ForgetStoredDocument(*this);  // nothing of a partly read file stays
        m_path = previousPath;
        return code;
    };
    Clear();
    ForgetStoredDocument(*this);
    try {
        if (!CreateRoot()) return ZV_ERR_OUT_OF_MEMORY;
        m_path = path;
        std::string keyText = key ? key : "";
        if (keyText.empty()) {
            // A keyed document carries its key in its header field.
            int type = 0;
            int code = 0;
            DetectDocFileType(path, type, code);
            if ((type == DOC_TYPE_TW2000 || type == DOC_TYPE_ZX2000) && code == SCRAMBLE_2099)
                ReadDocHeaderKey(path, keyText);
        }
        int type = 0;
        int code = 0;
        std::unique_ptr<CDocFormat> format = OpenDocFormat(path, type, code, keyText.c_str());
        SetFormat(type, code);
        format->Read(path, this, option);
        format.reset();
        SetTitle(m_title);
        if (type == DOC_TYPE_TWDOC || type == DOC_TYPE_TWENC) ResolvePendingActions();
        return ZV_OK;
    } catch (ZV_ERR code) {
        return fail(code);
    } catch (const std::bad_alloc&) {
        return fail(ZV_ERR_OUT_OF_MEMORY);
    } catch (const std::exception&) {
        // A standard-library error raised by what a file holds is a broken file, not a crash.
        return fail(ZV_ERR_CORRUPT);
    }
}

ZV_ERR CDocumentModel::Save(const char* path, int type, int code, const char* key,
                            bool refreshSignatureDigest, bool renewHashStamps) {
    try {
        EnsurePageIds();
        if ((!path || !*path) && m_path.empty()) return ZV_ERR_ARGUMENT;
        if (type == 0) type = DOC_TYPE_ZX2000;
        if (path && *path) m_path = path;
        std::unique_ptr<CDocFormat> format = CreateDocFormat(type, code, key);
        format->SetDigestFlag(refreshSignatureDigest);
        format->SetImageDigestRefresh(renewHashStamps);
        SetFormat(type, code);
        format->Write(m_path.c_str(), this);
        return ZV_OK;
    } catch (ZV_ERR error) {
        return error;
    } catch (const std::bad_alloc&) {
        return ZV_ERR_OUT_OF_MEMORY;
    } catch (const std::exception&) {
        return ZV_ERR_INTERNAL;
    }
}

ZV_ERR ProbeDocumentFile(const char* path, int& type, int& code) {
    if (!path) return ZV_ERR_ARGUMENT;
    try {
        DetectDocFileType(path, type, code);
        return ZV_OK;
    } catch (ZV_ERR error) {
        return error;
    } catch (const std::exception&) {
        return ZV_ERR_READ;
    }
}
