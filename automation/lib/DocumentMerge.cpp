// Merging a reviewer's document into the set it was made from: its signatures, the pages the set lacks
// and the markup layers of the pages both hold.
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "automation/lib/ImageDigests.h"
#include "automation/lib/Methods.h"
#include "formats/DocFormat.h"
#include "foundation/security/DigestRecord.h"
#include "foundation/security/DigitalSignature.h"
#include "model/library/DocumentModel.h"
#include "model/library/Layer.h"
#include "model/library/PageIterator.h"
#include "model/library/SignatureList.h"
#include "platform/base/String.h"

namespace kavotte {
namespace {

// Each thread keeps its own count, so merges running side by side do not overwrite each other's
// figure; LastMergeFileDigests must therefore be asked on the thread that ran the merge.
thread_local int t_lastFilesDigested = 0;

// Searching with rfind from position 0 can match only at the very start: "INVALID:7" is invalid,
// "7 INVALID:" is not.
bool IsInvalid(const CDigitalSignature& signature) {
    return signature.GetField(SIG_FIELD_ID).rfind("INVALID:", 0) == 0;
}

// A document without a signature list counts as having none, so callers need no null check of
// their own.
int SignatureCount(const CDocumentModel& model) {
    return model.GetSignatures() ? model.GetSignatures()->GetCount() : 0;
}

CSignatureFields FieldsOf(const CDigitalSignature& s) {
    CSignatureFields fields;
    fields.Id = s.GetField(SIG_FIELD_ID);
    fields.SignatoryName = s.GetField(SIG_FIELD_SIGNATORY);
    fields.OtherInformation = s.GetField(SIG_FIELD_OTHER_INFO);
    fields.Notes = s.GetField(SIG_FIELD_NOTES);
    fields.Password = s.GetField(SIG_FIELD_PASSWORD);
    fields.Image = s.GetImage();
    fields.ImageLength = s.GetImageLength();
    fields.Lock = s.GetLock();
    return fields;
}

// A signature of the second document added to the first: all of its fields and values.
void AddCopy(CDocumentModel& model, const CDigitalSignature& source) {
    // The fields are enough to make the signature; the assignment then carries over everything
    // else the source holds. When none is made, nothing is added.
    if (CDigitalSignature* made = model.CreateSignature(FieldsOf(source))) *made = source;
}

// Signature 0, the seal, is merged by rules of its own, and the others are matched by key. Only
// the first document changes.
void MergeSignatures(CDocumentModel& first, const CDocumentModel& second) {
    const int theirs = SignatureCount(second);
    if (theirs == 0) return;
    const CDigitalSignature& seal = *second.GetSignature(0);
    // A valid seal fills an empty list or replaces an invalid one. A valid seal already in the
    // first document stays, and an invalid one from the second is not taken over.
    if (!IsInvalid(seal)) {
        if (SignatureCount(first) == 0)
            AddCopy(first, seal);
        else if (IsInvalid(*first.GetSignature(0)))
            *first.GetSignature(0) = seal;
    }
    for (int i = 1; i < theirs; ++i) {
        const CDigitalSignature& other = *second.GetSignature(i);
        const std::string key = other.GetKey();
        bool matched = false;
        // The count is read again on each pass because AddCopy makes the list grow. A signature
        // added for an earlier i can thus be matched by a later one with the same key instead of
        // being added twice.
        for (int j = 1; j < SignatureCount(first); ++j) {
            CDigitalSignature* mine = first.GetSignature(j);
            if (mine->GetKey() == key) {
                *mine = other;
                // The loop goes on after a match, so every signature of the first document from
                // index 1 with this key gets the second document's values.
                matched = true;
            }
        }
        if (!matched) AddCopy(first, other);
    }
}

// False also when the page has no record, which is why IsPresent may use the record without
// checking it once this has returned true.
bool HoldsTextHash(const CPageNode& page) {
    const CDigestRecord* record = page.GetHashRecordIH();
    return record && record->IsHashMarker();
}

// The pages of the first document by what step three of the presence test looks for, kept up to date
// as pages are copied in.
class CPresenceIndex {
public:
    CPresenceIndex(CDocumentModel& model, CImageDigests& digests) : m_model(model), m_digests(digests) {}

    // The first question builds the index. A merge whose pages are all found by file name or title
    // never walks the first document for it.
    bool HasImage(const CImageDigests::Digest& digest) {
        Build();
        return m_images.count(digest) != 0;
    }
    // The pointer must lead to at least 20 bytes, the size of a Digest.
    bool HasTextHash(const unsigned char* bytes) {
        Build();
        CImageDigests::Digest d;
        std::memcpy(d.data(), bytes, d.size());
        return m_textHashes.count(d) != 0;
    }
    void Add(CPageNode* subtree) {
        // Before the index is built there is nothing to update: the later Build walks the document
        // with the new page already in it.
        if (!m_built) return;
        AddOne(subtree);
        // AddOne covers only the page itself, so pages lying below it are entered by Walk.
        Walk(subtree);
    }

private:
    void Build() {
        if (m_built) return;
        m_built = true;
        for (CPageIterator it(&m_model); CPageNode* page = it.Current(); it.Next()) AddOne(page);
    }
    void Walk(CPageNode* node) {
        for (const auto& child : node->GetChildPages()) {
            AddOne(child.get());
            Walk(child.get());
        }
    }
    void AddOne(CPageNode* page) {
        const CImageDigests::PageDigest& d = m_digests.Of(page);
        // emplace keeps the page already entered for a digest. That is enough, since the index is
        // only asked whether a digest occurs.
        if (d.kind == CImageDigests::Kind::digest) m_images.emplace(d.bytes, page);
        if (const CDigestRecord* record = page->GetHashRecordIH(); record && record->IsHashMarker()) {
            CImageDigests::Digest bytes;
            std::memcpy(bytes.data(), record->GetBytes(), bytes.size());
            m_textHashes.emplace(bytes, page);
        }
    }

    CDocumentModel& m_model;
    CImageDigests& m_digests;
    bool m_built = false;
    std::unordered_map<CImageDigests::Digest, CPageNode*, DigestHash> m_images;
    std::unordered_map<CImageDigests::Digest, CPageNode*, DigestHash> m_textHashes;
};

// Looks for the page by image file name, then by title, then by content. The first two are only
// hints: two pages may share a name and show different images, so Same has to confirm the hit.
bool IsPresent(CDocumentModel& first, const CPageNode& x, CImageDigests& digests, CPresenceIndex& index) {
    const std::string name = x.GetImageFile(false);
    if (CPageNode* same = first.FindPageByImageFile(name); same && digests.Same(same, &x)) return true;
    if (CPageNode* same = first.FindPageByTitle(x.GetDisplayTitle(false)); same && digests.Same(same, &x))
        return true;
    // A page that names an image is decided by its digest alone. If the image cannot be read it
    // equals nothing, so the page counts as missing and is copied.
    if (!name.empty()) {
        const CImageDigests::PageDigest& d = digests.Of(&x);
        return d.kind == CImageDigests::Kind::digest && index.HasImage(d.bytes);
    }
    // Without an image name, what is left to compare is the text hash; a page lacking that too is
    // missing.
    return HoldsTextHash(x) && index.HasTextHash(x.GetHashRecordIH()->GetBytes());
}

// Works straight on the first document, so a page copied early in the loop can be found by title
// as the parent or predecessor of a later one.
void CopyMissingPages(CDocumentModel& first, const CDocumentModel& second, CImageDigests& digests) {
    CPresenceIndex index(first, digests);
    for (CPageIterator it(&second); CPageNode* x = it.Current(); it.Next()) {
        if (IsPresent(first, *x, digests, index)) continue;
        CPageNode* root = first.GetRoot();
        if (!root) return;
        // The second document's root is no parent: its title is the document's.
        const CPageNode* parent = x->GetParent() != second.GetRoot() ? x->GetParent() : nullptr;
        CPageNode* target = parent ? first.FindPageByTitle(parent->GetDisplayTitle(false)) : nullptr;
        // With no parent below the root, or none of that title in the first document, the copy
        // goes in at the root.
        if (!target) target = root;
        auto copy = std::make_unique<CPageNode>(kPageKind, "");
        copy->Assign(*x);
        CPageNode* placed = nullptr;
        // In a folder the copy keeps its place behind its predecessor if that title is found, and
        // otherwise becomes the first child. If the second document has "B" after "A" and the
        // first has "A", "B" lands right after "A".
        if (target->GetKind() == kFolderKind) {
            const CPageNode* previous = x->GetPreviousSibling();
            CPageNode* after = previous ? first.FindPageByTitle(previous->GetDisplayTitle(false)) : nullptr;
            placed =
                after ? after->InsertPage(copy, kInsertAfter) : target->InsertPage(copy, kInsertFirstChild);
        } else {
            // A target that is not a folder gets the copy as its next sibling rather than as a
            // child.
            placed = target->InsertPage(copy, kInsertAfter);
        }
        // Keeps a repeated image from being copied repeatedly. If pages 3 and 7 share a digest and
        // both are missing, 3 is copied and indexed under it, and HasImage then finds 7 present.
        // An insertion that gave no page is not indexed.
        if (placed) index.Add(placed);
    }
}

// The pages of the second document by image, in document order, for the counterpart search.
using PagesByImage = std::unordered_map<CImageDigests::Digest, std::vector<CPageNode*>, DigestHash>;

// Finds the page of the second document whose layers belong on p, or null. File name goes before
// title, and title before image. A hit by name or title ends the search even when the images
// differ: single then stays empty and the answer is null.
CPageNode* Counterpart(const CPageNode& p, const CDocumentModel& second, CImageDigests& digests,
                       const PagesByImage& byImage, const std::vector<CPageNode*>& withoutImage) {
    std::vector<CPageNode*> single;
    const std::vector<CPageNode*>* candidates = &single;
    if (CPageNode* q = second.FindPageByImageFile(p.GetImageFile(false))) {
        if (digests.Same(&p, q)) single.push_back(q);
    } else if (CPageNode* byTitle = second.FindPageByTitle(p.GetDisplayTitle(false))) {
        if (digests.Same(&p, byTitle)) single.push_back(byTitle);
    } else {
        const CImageDigests::PageDigest& d = digests.Of(&p);
        if (d.kind == CImageDigests::Kind::noImage) {
            candidates = &withoutImage;
        } else if (d.kind == CImageDigests::Kind::digest) {
            auto found = byImage.find(d.bytes);
            if (found != byImage.end()) candidates = &found->second;
        }
    }
    if (candidates->empty()) return nullptr;
    if (candidates->size() == 1) return candidates->front();
    // Several pages with the same image are told apart by their predecessors. If p follows image A
    // and the candidates follow B and A, the second one is taken. A p without a predecessor takes
    // a candidate without one.
    const CPageNode* before = p.GetPreviousSibling();
    for (CPageNode* q : *candidates) {
        const CPageNode* theirs = q->GetPreviousSibling();
        if (before ? (theirs && digests.Same(before, theirs)) : !theirs) return q;
    }
    // When no predecessor fits, the earliest candidate in document order is used.
    return candidates->front();
}

// Adds to each page of the first document the layers its counterpart has and it lacks. The second
// document is only read.
void MergeLayers(CDocumentModel& first, const CDocumentModel& second, CImageDigests& digests) {
    PagesByImage byImage;
    std::vector<CPageNode*> withoutImage;
    bool indexed = false;
    for (CPageIterator it(&first); CPageNode* p = it.Current(); it.Next()) {
        // These are the same two lookups Counterpart tries first. Only when both fail does it use
        // the image lists, so they are filled at the first such page, and digesting the whole
        // second document is avoided when names and titles suffice.
        if (!indexed && !second.FindPageByImageFile(p->GetImageFile(false)) &&
            !second.FindPageByTitle(p->GetDisplayTitle(false))) {
            indexed = true;
            for (CPageIterator jt(&second); CPageNode* q = jt.Current(); jt.Next()) {
                const CImageDigests::PageDigest& d = digests.Of(q);
                if (d.kind == CImageDigests::Kind::digest) byImage[d.bytes].push_back(q);
                if (d.kind == CImageDigests::Kind::noImage) withoutImage.push_back(q);
            }
        }
        CPageNode* q = Counterpart(*p, second, digests, byImage, withoutImage);
        if (!q) continue;
        // A differently scaled counterpart gives its layers at this page's scale. Each layer is scaled as
        // a copy, so a page that is the counterpart of several is scaled for each from what it holds.
        const bool rescale = p->GetScale() != q->GetScale() && q->GetScale() != 0;
        // Scales of 200 here and 100 there give f = 2, so the layer is enlarged twofold. A
        // counterpart scale of 0 leaves f at 1 and avoids dividing by zero.
        const double f = rescale ? p->GetScale() / q->GetScale() : 1.0;
        for (int i = 0; i < q->GetItemCount(); ++i) {
            const CLayer* layer = q->GetLayerAt(i);
            if (!layer || layer->IsPrinterExtents() || layer->IsHotspotsLayer()) continue;
            // Declared outside the if because layer points into it until the copy has been added.
            std::unique_ptr<CLayer> scaled;
            if (rescale) {
                scaled = std::make_unique<CLayer>(*layer);
                scaled->ScaleEntities(f, f, f, 0, 0, 0);
                layer = scaled.get();
            }
            // Compared after scaling, so that both sides are at this page's scale; before it, a
            // layer the page already holds could look different and be added again.
            if (p->HasEquivalentLayer(*layer)) continue;
            // The copy is already on the page when its name is chosen; UniqueLayerName leaves it
            // out of the comparison by its address.
            if (CLayer* copy = p->AddLayerCopy(*layer, "")) copy->SetName(UniqueLayerName(*p, *copy));
        }
    }
}

}  // namespace

// Returns the layer's own name if no other layer of the page has it, regardless of case, and
// otherwise the first free number from 2. With "Notes", "notes" and "Notes (2)" taken by others, a
// further "Notes" becomes "Notes (3)".
std::string UniqueLayerName(const CPageNode& page, const CLayer& layer) {
    auto taken = [&](const std::string& name) {
        for (int i = 0; i < page.GetItemCount(); ++i) {
            const CLayer* other = page.GetLayerAt(i);
            if (other && other != &layer && EqualsNoCase(other->GetName(), name)) return true;
        }
        return false;
    };
    const std::string base = layer.GetName();
    if (!taken(base)) return base;
    for (int n = 2;; ++n) {
        const std::string name = base + " (" + std::to_string(n) + ")";
        if (!taken(name)) return name;
    }
}

int LastMergeFileDigests() {
    return t_lastFilesDigested;
}

// Both documents are opened with the same password and merged in memory; the file of the first is
// touched only by the final Save, so each earlier return leaves it unchanged.
ZV_ERR MergeDocuments(const std::string& password, const char* doc1, const char* doc2) {
    if (!doc1 || !doc2) return ZV_ERR_ARGUMENT;
    t_lastFilesDigested = 0;
    CDocumentModel first;
    if (ZV_ERR code = OpenDocument(first, doc1, password)) return code;
    // A second document that does not open leaves the first as it was, and says why.
    CDocumentModel second;
    if (ZV_ERR code = OpenDocument(second, doc2, password)) return code;
    // The first document is written back in its own format; one this build cannot write is refused
    // before anything changes.
    int type = 0, code = 0;
    first.GetFormat(type, code);
    if (!IsDocFormatAvailable(type)) return ZV_ERR_NOT_SUPPORTED;

    // Remembers digests by page address, so both documents must stay loaded until the layers are
    // merged; second is cleared only after that.
    CImageDigests digests;
    MergeSignatures(first, second);
    // Pages go before layers, so the pages just copied also take part in the layer merge, where
    // HasEquivalentLayer keeps layers they already hold from being doubled.
    CopyMissingPages(first, second, digests);
    MergeLayers(first, second, digests);
    t_lastFilesDigested = digests.FilesDigested();
    second.Clear();
    // Counted after the merge, so signatures that came from the second document also cause a
    // renewal.
    const bool renew = SignatureCount(first) > 0;
    const std::string key = OwnKey(first, password);
    return first.Save(nullptr, type, code, key.c_str(), renew, false);
}

}  // namespace kavotte
