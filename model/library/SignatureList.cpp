/*
 * Owns a document's signatures and hands out raw pointers, which stay valid until that signature
 * is removed or the list is destroyed. The owner must be set before editing: without it AddNew
 * answers null, while the removing methods throw. The searches need no owner; they run in the
 * order of adding and ignore case.
 */
#include "model/library/SignatureList.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>

#include "foundation/ErrorCodes.h"
#include "model/library/DocumentModel.h"

namespace {

// Null counts as empty text. The cast to unsigned char is required, as toupper is undefined for
// negative char values.
std::string ToUpperCopy(const char* text) {
    std::string out = text ? text : "";
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool SameNoCase(const char* a, const char* b) {
    return ToUpperCopy(a) == ToUpperCopy(b);
}

}  // namespace

CSignatureList::~CSignatureList() = default;

CDigitalSignature* CSignatureList::AddNew(const CSignatureFields& fields) {
    if (!m_owner) return nullptr;
    std::unique_ptr<CDigitalSignature> made;
    try {
        made = std::make_unique<CDigitalSignature>(fields);
        // With the room reserved here, the push_back below cannot fail for lack of memory, so a
        // failed call leaves the list unchanged.
        m_items.reserve(m_items.size() + 1);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    bool first = m_items.empty();
    m_items.push_back(std::move(made));
    // Once the list has been emptied, the next signature counts as the first again.
    if (first) m_owner->SetHeaderRevision(1);
    return m_items.back().get();
}

int CSignatureList::Remove(CDigitalSignature* signature) {
    if (!m_owner) throw ZV_ERR_INTERNAL;
    auto it = std::find_if(m_items.begin(), m_items.end(),
                           [&](const auto& item) { return item.get() == signature; });
    if (it == m_items.end()) return 0;
    // This deletes the object, so the caller's pointer dangles afterwards, and later signatures
    // move down one index.
    m_items.erase(it);
    return 1;
}

int CSignatureList::RemoveAll(bool clearPageDigests) {
    if (!m_owner) throw ZV_ERR_INTERNAL;
    m_items.clear();
    if (clearPageDigests) m_owner->DeletePageHashRecords();
    return 0;
}

CDigitalSignature* CSignatureList::GetAt(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_items.size())
        throw std::out_of_range("invalid vector<T> subscript");
    return m_items[static_cast<std::size_t>(index)].get();
}

CDigitalSignature* CSignatureList::FindByName(const char* name) const {
    // The first match wins; a null name matches a signature whose field is empty.
    for (const auto& item : m_items)
        if (SameNoCase(item->GetField(SIG_FIELD_ID).c_str(), name)) return item.get();
    return nullptr;
}

CDigitalSignature* CSignatureList::FindByKey(const char* key) const {
    for (const auto& item : m_items)
        if (SameNoCase(item->GetKey().c_str(), key)) return item.get();
    return nullptr;
}

CDigitalSignature* CSignatureList::FindByKeyAndName(const char* key, const char* name) const {
    for (const auto& item : m_items) {
        if (SameNoCase(item->GetKey().c_str(), key) && SameNoCase(item->GetField(SIG_FIELD_ID).c_str(), name))
            return item.get();
    }
    return nullptr;
}
