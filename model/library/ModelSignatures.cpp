// Everything of the model that touches the signature classes of the document files' security code.
#include <cstdint>
#include <cstring>

#include "foundation/security/DigestFeed.h"
#include "foundation/security/DigestRecord.h"
#include "foundation/security/DigitalSignature.h"
#include "model/library/DocumentModel.h"
#include "model/library/Layer.h"
#include "model/library/PageIterator.h"
#include "model/library/PageNode.h"
#include "model/library/SignatureList.h"

// CDigitalSignature is complete here, so delete runs its destructor; code that sees only a forward
// declaration can delete through this functor.
void SignatureDeleter::operator()(CDigitalSignature* signature) const {
    delete signature;
}
void SignatureListDeleter::operator()(CSignatureList* list) const {
    delete list;
}

namespace {
CSignatureList* MakeList(CDocumentModel* model) {
    auto* list = new CSignatureList();
    list->SetOwner(model);
    return list;
}
}  // namespace

// A layer has at most one signature: when it is already there, fields is ignored and the existing
// object is returned. The layer keeps ownership.
CDigitalSignature* CLayer::CreateSignature(const CSignatureFields& fields) {
    if (!m_signature) m_signature.reset(new CDigitalSignature(fields));
    return m_signature.get();
}

// Makes a signature of its own, so the two layers never delete the same object; a source without a
// signature clears this layer's.
void CLayer::CopySignatureFrom(const CLayer& source) {
    m_signature.reset(source.m_signature ? new CDigitalSignature(*source.m_signature) : nullptr);
}

// With a record given, the digest goes into that record and the layer's signature is left as it
// is. Without one it goes into the signature's own record, which then gets state 1 and a new time
// stamp. Returns 0 only when there is neither.
int CLayer::UpdateSignatureDigest(CDigestRecord* record) {
    if (!record && !m_signature) return 0;
    unsigned char digest[20];
    ComputeDigest(digest);
    if (record) {
        record->SetBytes(digest);
        return 1;
    }
    CDigestRecord& own = m_signature->GetDigestRecord();
    own.SetBytes(digest);
    own.SetState(1);
    m_signature->StampTime();
    return 1;
}

// Gives 0 for an unsigned layer, else the answer of Compare for the digest that matched, or for
// the current form when neither did.
int CLayer::CheckSignatureDigest() const {
    if (!m_signature) return 0;
    unsigned char digest[20];
    ComputeDigest(digest);
    CDigestRecord& record = m_signature->GetDigestRecord();
    // A layer signed by an earlier program was digested with its texts in Windows-1252, as it stored them.
    if (std::memcmp(record.GetBytes(), digest, sizeof digest) != 0) {
        unsigned char stored[20];
        {
            // The form object lives just for this block, so only this second digest is computed
            // while it exists.
            CStoredTextDigestForm form;
            ComputeDigest(stored);
        }
        if (std::memcmp(record.GetBytes(), stored, sizeof stored) == 0) return record.Compare(stored);
    }
    return record.Compare(digest);
}

// Takes the layers that have neither password nor signature, the hotspots layer included and the
// printer extents left out.
void CPageNode::AddSignature(const CSignatureFields& record) {
    for (auto& item : m_items) {
        if (item->GetKind() != kLayerItem || item->IsPrinterExtents()) continue;
        auto* layer = static_cast<CLayer*>(item.get());
        if (layer->HasPassword() || layer->GetSignature()) continue;
        // The name and the password change before the digest is taken, so it is computed from the
        // layer's final state. CreateSignature must also come first: without a record,
        // UpdateSignatureDigest needs a signature to write into.
        layer->MakeNameUnique();
        layer->SetTextAttribute(kAttrPassword, record.Password);
        layer->CreateSignature(record);
        layer->UpdateSignatureDigest();
    }
}

CDigitalSignature* CDocumentModel::GetSignature(int i) const {
    if (!m_signatures || i < 0 || i >= m_signatures->GetCount()) return nullptr;
    return m_signatures->GetAt(i);
}

// Gives -1 without a list and for an empty one (0 - 1), an index that GetSignature answers with
// null.
int CDocumentModel::GetLastSignatureIndex() const {
    return m_signatures ? m_signatures->GetCount() - 1 : -1;
}

CDigitalSignature* CDocumentModel::CreateSignature(const CSignatureFields& fields) {
    return m_signatures ? m_signatures->AddNew(fields) : nullptr;
}

int CDocumentModel::RemoveSignature(CDigitalSignature* signature) {
    return m_signatures ? m_signatures->Remove(signature) : 0;
}

// Page hash records are deleted even when there is no list; the result is then 0, as no signature
// was removed.
int CDocumentModel::RemoveAllSignatures(bool withPageHashRecords) {
    if (m_signatures) return m_signatures->RemoveAll(withPageHashRecords);
    if (withPageHashRecords) DeletePageHashRecords();
    return 0;
}

CDigitalSignature* CDocumentModel::FindSignatureByKey(const std::string& key) const {
    return m_signatures ? m_signatures->FindByKey(key.c_str()) : nullptr;
}

CDigitalSignature* CDocumentModel::FindSignatureByName(const std::string& name) const {
    return m_signatures ? m_signatures->FindByName(name.c_str()) : nullptr;
}

CDigitalSignature* CDocumentModel::FindSignatureByKeyAndName(const std::string& key,
                                                             const std::string& name) const {
    return m_signatures ? m_signatures->FindByKeyAndName(key.c_str(), name.c_str()) : nullptr;
}

// CPageIterator leaves out the root, so layers on the root page are not signed.
void CDocumentModel::AddSignatureToAllPages(const CSignatureFields& record) {
    for (CPageIterator it(this); CPageNode* page = it.Current(); it.Next()) {
        const CSignatureFields copy = record;
        page->AddSignature(copy);
    }
}

// The model makes its list here, where the class is complete.
CSignatureList* MakeSignatureListFor(CDocumentModel* model) {
    return MakeList(model);
}
