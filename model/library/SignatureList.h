#pragma once

#include <memory>
#include <vector>

#include "foundation/security/DigitalSignature.h"

class CDocumentModel;

// A document's signatures in the order they were added; index 0 seals the document.
class CSignatureList {
public:
    CSignatureList() = default;
    CSignatureList(const CSignatureList&) = delete;
    CSignatureList& operator=(const CSignatureList&) = delete;
    virtual ~CSignatureList();

    void SetOwner(CDocumentModel* model) { m_owner = model; }
    CDocumentModel* GetOwner() const { return m_owner; }

    // Null without an owner. The first signature of a document sets its digest version to 1.
    CDigitalSignature* AddNew(const CSignatureFields& fields);
    // 1 when the signature was in the list (and is deleted), 0 otherwise. Throws 0xE0000003
    // without an owner.
    int Remove(CDigitalSignature* signature);
    // Deletes every signature; with the flag also every page's image and data digest records.
    // Returns 0. Throws 0xE0000003 without an owner.
    int RemoveAll(bool clearPageDigests);

    int GetCount() const { return static_cast<int>(m_items.size()); }
    // Throws std::out_of_range("invalid vector<T> subscript") outside the list.
    CDigitalSignature* GetAt(int index) const;

    CDigitalSignature* FindByName(const char* name) const;
    CDigitalSignature* FindByKey(const char* key) const;
    CDigitalSignature* FindByKeyAndName(const char* key, const char* name) const;

private:
    std::vector<std::unique_ptr<CDigitalSignature>> m_items;
    CDocumentModel* m_owner = nullptr;
};
