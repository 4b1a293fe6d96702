// Merge Annotation Layers and Import Pages: the annotation layers, and for Import Pages also the missing
// pages, of another copy of this document. The other copy is opened by the command itself as a new document
// and closed again without saving; a file that is open already (this document among them) is refused, so
// no other document is ever changed or closed. Each image file is digested once per run.
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/security/DigestRecord.h"
#include "foundation/security/Sha1.h"
#include "model/document/TW2Doc1.h"
#include "model/library/ContentDigest.h"
#include "model/library/DocumentModel.h"
#include "model/library/Layer.h"
#include "model/library/PageIterator.h"
#include "model/library/PageNode.h"
#include "platform/ui/UiService.h"

namespace fs = std::filesystem;

namespace {

enum : UINT { ID_MERGE_ANNOTATION_LAYERS = 34218, ID_IMPORT_PAGES = 34165 };

constexpr const char* kFilter =
    "Zembrix & Tarnwell Documents|*.zem*; *.twd|Zembrix Documents (*.zem)|*.zem*|Tarnwell Documents "
    "(*.twd)|*.twd|All files (*.*)|*.*||";

std::string StemOf(const CString& path) {
    std::string s = path.str();
    for (char& c : s)
        if (c == '\\') c = '/';
    return fs::path(s).stem().string();
}

// The image digests of one run: a page's stored "IH" record, else its file's SHA-1, each file hashed once.
class CDigests {
public:
    // False for a page whose image cannot be read (it matches no page with an image).
    bool Of(const CPageNode* page, std::string& digest) {
        // Remembered per page: the "any of ours" searches ask about every page for every page.
        auto known = m_pages.find(page);
        if (known == m_pages.end()) {
            std::string d;
            const bool ok = Compute(page, d);
            known = m_pages.emplace(page, ok ? std::move(d) : std::string()).first;
        }
        digest = known->second;
        return !digest.empty();
    }
    // Whether two pages show the same image (both without one count as the same).
    bool Same(const CPageNode* a, const CPageNode* b) {
        if (!a || !b) return false;
        const bool noneA = NoImage(a), noneB = NoImage(b);
        if (noneA || noneB) return noneA && noneB;
        std::string da, db;
        return Of(a, da) && Of(b, db) && da == db;
    }
    int FilesHashed() const { return static_cast<int>(m_files.size()); }

private:
    bool NoImage(const CPageNode* page) {
        auto it = m_noImage.find(page);
        if (it == m_noImage.end())
            it = m_noImage.emplace(page, PageImagePathWithoutSuffix(*page).empty()).first;
        return it->second;
    }
    bool Compute(const CPageNode* page, std::string& digest) {
        if (const CDigestRecord* r = page->GetHashRecordIH(); r && !r->IsEmpty()) {
            digest.assign(reinterpret_cast<const char*>(r->GetBytes()), CDigestRecord::kSize);
            return true;
        }
        // The two copies reach one file from different folders ("ours/../images/x", "theirs/../images/x").
        const std::string file = std::filesystem::path(PageImageFile(*page)).lexically_normal().string();
        if (file.empty()) return false;
        auto it = m_files.find(file);
        if (it == m_files.end()) {
            CSha1 sha;
            std::string d;
            if (sha.HashFile(file)) {
                sha.Final();
                unsigned char bytes[20];
                sha.CopyDigest(bytes);
                d.assign(reinterpret_cast<const char*>(bytes), 20);
            }
            it = m_files.emplace(file, d).first;
        }
        digest = it->second;
        return !digest.empty();
    }

    std::map<std::string, std::string> m_files;
    std::unordered_map<const CPageNode*, std::string> m_pages;
    std::unordered_map<const CPageNode*, bool> m_noImage;
};

std::vector<CPageNode*> PagesOf(CDocumentModel* model) {
    std::vector<CPageNode*> pages;
    for (CPageIterator it(model); CPageNode* page = it.Current(); it.Next()) pages.push_back(page);
    return pages;
}

// Copies the annotation layers of `from` onto `to`, rescaled when the pages' scales differ; the number of
// layers copied.
int CopyLayers(CTW2Doc1& doc, CPageNode* from, CPageNode* to, const std::string& prefix) {
    int copied = 0;
    if (from->GetScale() != to->GetScale() && from->GetScale() != 0) {
        const double f = to->GetScale() / from->GetScale();
        from->ScaleEntities(CVector3(f, f, f), CVector3(0, 0, 0));
    }
    for (int i = 0; i < from->GetItemCount(); ++i) {
        CLayer* layer = from->GetLayerAt(i);
        if (!layer || layer->IsHotspotsLayer() || layer->IsPrinterExtents() || layer->IsForegroundImage())
            continue;
        to->AddLayerCopy(*layer, prefix);
        doc.MarkModified(true);
        ++copied;
    }
    return copied;
}

// A page's image reference as stored, separators made alike and without case: the name two copies of a
// job in different folders share for the same sheet.
std::string StoredName(const CPageNode* page) {
    std::string name = page->GetImageFile(false);
    for (char& c : name) c = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// The image references of an imported page and its sub-pages, made right for this document's folder.
void RebaseReferences(CPageNode* page, const CTW2Doc1& from, const CTW2Doc1& to) {
    const std::string reference = page->GetImageFile(false);
    if (!reference.empty()) {
        const size_t cut = reference.find(';');
        const std::string suffix = cut == std::string::npos ? std::string() : reference.substr(cut);
        const CString absolute = from.GetAbsolutePath(reference.substr(0, cut).c_str());
        page->SetImageFile(to.GetRelativePath(absolute).str() + suffix, false);
    }
    for (const auto& child : page->GetChildPages()) RebaseReferences(child.get(), from, to);
}

// Whether two paths name the same file, however they are written.
bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    if (std::filesystem::equivalent(a, b, ec)) return true;
    return std::filesystem::path(a).lexically_normal() == std::filesystem::path(b).lexically_normal();
}

// A page's image reference as the file it names from its document's folder, with any ";" suffix kept:
// the two copies may store the same file relative to different folders.
std::string ResolvedFile(const CTW2Doc1& doc, const CPageNode* page) {
    const std::string reference = page->GetImageFile(false);
    if (reference.empty()) return {};
    const size_t cut = reference.find(';');
    const std::string suffix = cut == std::string::npos ? std::string() : reference.substr(cut);
    const std::string absolute = doc.GetAbsolutePath(reference.substr(0, cut).c_str()).str();
    return std::filesystem::path(absolute).lexically_normal().string() + suffix;
}

// A document's pages by the file they name, resolved once per run; of two pages naming one file the first
// in document order answers.
class CFileIndex {
public:
    explicit CFileIndex(CTW2Doc1& doc) : m_doc(doc) {
        for (CPageIterator it(doc.GetDocumentModel()); CPageNode* page = it.Current(); it.Next())
            if (std::string file = ResolvedFile(doc, page); !file.empty())
                m_pages.emplace(std::move(file), page);
    }
    CPageNode* Find(const std::string& file) const {
        if (file.empty()) return nullptr;
        auto it = m_pages.find(file);
        return it == m_pages.end() ? nullptr : it->second;
    }
    // A page inserted into the document, with its sub-pages.
    void Added(CPageNode* page) {
        if (std::string file = ResolvedFile(m_doc, page); !file.empty()) {
            auto [it, fresh] = m_pages.emplace(std::move(file), page);
            if (!fresh && Precedes(page, it->second)) it->second = page;
        }
        for (const auto& child : page->GetChildPages()) Added(child.get());
    }

private:
    bool Precedes(const CPageNode* a, const CPageNode* b) const {
        for (CPageIterator it(m_doc.GetDocumentModel()); CPageNode* page = it.Current(); it.Next()) {
            if (page == a) return true;
            if (page == b) return false;
        }
        return false;
    }

    CTW2Doc1& m_doc;
    std::unordered_map<std::string, CPageNode*> m_pages;
};

}  // namespace

CTW2Doc1* CTW2Doc1::OpenOtherCopy(CString& path) {
    IDocumentHost* host = GetDocumentHost();
    int filterIndex = 1;
    path.Empty();
    if (!host || !host->ChooseDocumentFile(true, CString(), kFilter, CString(), path, filterIndex, this) ||
        path.IsEmpty())
        return nullptr;
    // A document that is open already is not opened a second time: closing that copy afterwards would
    // close the user's window.
    bool open = false;
    for (CTW2Doc1* doc : host->GetOpenDocuments())
        if (doc && SameFile(doc->GetPathName().str(), path.str())) open = true;
    if (open) {
        CUiService::Instance().MessageBox(
            "Can't open " + path + "\n\nIt is open in Zembrix already: close its window and try again.",
            MB_OK);
        path.Empty();
        return nullptr;
    }
    CTW2Doc1* other = host->OpenNewDocument(path);
    if (!other || other == this) {
        CUiService::Instance().MessageBox("Can't open " + path, MB_OK);
        path.Empty();
        return nullptr;
    }
    return other;
}

void CTW2Doc1::OnMergeAnnotationLayers() {
    CString path;
    CTW2Doc1* other = OpenOtherCopy(path);
    if (!other) return;
    const std::string prefix = StemOf(path) + "-";
    const CFileIndex theirFiles(*other);
    // The stored image file name first (a colleague's copy of the job keeps its own copies of the sheets),
    // then the file it resolves to.
    std::unordered_map<std::string, CPageNode*> theirNames;
    for (CPageNode* page : PagesOf(other->GetDocumentModel()))
        if (!page->GetImageFile(false).empty()) theirNames.emplace(StoredName(page), page);
    int pages = 0, layers = 0;
    for (CPageNode* page : PagesOf(m_pModel.get())) {
        ShowStatusMessage("Page %d, %s", m_pModel->GetPageIndex(page), page->GetDisplayTitle(false).c_str());
        if (page->GetImageFile(false).empty()) continue;
        auto named = theirNames.find(StoredName(page));
        CPageNode* match =
            named != theirNames.end() ? named->second : theirFiles.Find(ResolvedFile(*this, page));
        if (!match) continue;
        if (const int copied = CopyLayers(*this, match, page, prefix); copied > 0) {
            ++pages;
            layers += copied;
        }
    }
    other->MarkModified(false);
    other->OnCloseDocument();
    if (pages > 0) {
        m_nPagesChanged = 1;
        RebuildPageTree();
    }
    CUiService::Instance().MessageBox(
        pages == 0 ? CString("No annotation layers were merged: no page of ") + path +
                         " names an image file of this document with annotation layers on it."
                   : CString(StringPrintf("%d annotation layer%s merged onto %d page%s from ", layers,
                                          layers == 1 ? "" : "s", pages, pages == 1 ? "" : "s")
                                 .c_str()) +
                         path + ".",
        MB_OK | MB_ICONINFORMATION);
}

int CTW2Doc1::OnImportPages() {
    CString path;
    int added = 0;
    CDigests digests;
    CTW2Doc1* other = OpenOtherCopy(path);
    // Nothing chosen, or a file that could not be opened: the document stays as it was.
    if (!other) return path.IsEmpty() ? 0 : -1;
    if (other) {
        CDocumentModel* theirs = other->GetDocumentModel();
        const std::string theirName = StemOf(path), ourName = StemOf(GetDocumentBasePath());
        const std::string prefix = theirName + "-";
        std::set<CPageNode*> imported;      // their pages copied in pass 1
        std::set<CPageNode*> importedHere;  // the copies, with their sub-pages: not merged again
        auto ours = [&] { return PagesOf(m_pModel.get()); };
        CFileIndex ourFiles(*this);
        const CFileIndex theirFiles(*other);

        // Pass 1: the pages this document lacks.
        for (CPageNode* z : PagesOf(theirs)) {
            ShowStatusMessage("Document %s, Page %d, %s", theirName.c_str(), theirs->GetPageIndex(z),
                              z->GetDisplayTitle(false).c_str());
            const std::string title = z->GetDisplayTitle(false);
            bool present = false;
            if (CPageNode* p = ourFiles.Find(ResolvedFile(*other, z)); p && digests.Same(p, z))
                present = true;
            if (!present)
                if (CPageNode* p = m_pModel->FindPageByTitle(title); p && digests.Same(p, z)) present = true;
            if (!present && !PageImagePathWithoutSuffix(*z).empty())
                for (CPageNode* p : ours())
                    if (digests.Same(p, z)) {
                        present = true;
                        break;
                    }
            if (!present && PageImagePathWithoutSuffix(*z).empty())
                if (const CDigestRecord* r = z->GetHashRecordIH();
                    r && std::memcmp(r->GetBytes(), "HASH", 4) == 0)
                    for (CPageNode* p : ours())
                        if (const CDigestRecord* q = p->GetHashRecordIH();
                            q && std::memcmp(q->GetBytes(), r->GetBytes(), CDigestRecord::kSize) == 0) {
                            present = true;
                            break;
                        }
            if (present) continue;
            // Its sub-pages came with a copied parent already.
            bool carried = false;
            for (CPageNode* up = z->GetParent(); up; up = up->GetParent())
                if (imported.count(up)) carried = true;
            if (carried) continue;

            CPageNode* root = m_pModel->GetRoot();
            if (!root) continue;
            CPageNode* target = root;
            if (CPageNode* parent = z->GetParent(); parent && parent->GetParent())
                if (CPageNode* p = m_pModel->FindPageByTitle(parent->GetDisplayTitle(false))) target = p;
            int mode = kInsertAfter;
            CPageNode* anchor = target;
            if (target->GetKind() == kFolderKind || target == root) {
                mode = kInsertFirstChild;
                if (CPageNode* sibling = z->GetPreviousSibling())
                    if (CPageNode* p = m_pModel->FindPageByTitle(sibling->GetDisplayTitle(false))) {
                        anchor = p;
                        mode = kInsertAfter;
                    }
            }
            auto copy = std::make_unique<CPageNode>(*z);
            CPageNode* made = copy.get();
            if (!anchor->InsertPage(copy, mode)) continue;
            RebaseReferences(made, *other, *this);
            ourFiles.Added(made);
            imported.insert(z);
            std::vector<CPageNode*> stack{made};
            while (!stack.empty()) {
                CPageNode* n = stack.back();
                stack.pop_back();
                importedHere.insert(n);
                for (const auto& c : n->GetChildPages()) stack.push_back(c.get());
            }
            ++added;
        }

        // Passes 2 and 3: the layers of the pages both documents hold.
        std::vector<std::pair<CPageNode*, CPageNode*>> matches;
        for (CPageNode* r : ours()) {
            ShowStatusMessage("Document %s, Page %d, %s", ourName.c_str(), m_pModel->GetPageIndex(r),
                              r->GetDisplayTitle(false).c_str());
            if (importedHere.count(r)) continue;  // it brought its layers along
            std::vector<CPageNode*> candidates;
            if (CPageNode* p = theirFiles.Find(ResolvedFile(*this, r))) {
                if (digests.Same(p, r)) candidates.push_back(p);
            } else if (CPageNode* q = theirs->FindPageByTitle(r->GetDisplayTitle(false))) {
                if (digests.Same(q, r)) candidates.push_back(q);
            } else {
                for (CPageNode* z : PagesOf(theirs))
                    if (digests.Same(z, r)) candidates.push_back(z);
            }
            if (candidates.empty()) continue;
            CPageNode* match = candidates.front();
            if (candidates.size() > 1) {
                CPageNode* mine = r->GetPreviousSibling();
                for (CPageNode* c : candidates) {
                    CPageNode* theirsBefore = c->GetPreviousSibling();
                    if ((!mine && !theirsBefore) ||
                        (mine && theirsBefore && digests.Same(mine, theirsBefore))) {
                        match = c;
                        break;
                    }
                }
            }
            matches.emplace_back(r, match);
        }
        for (const auto& [r, match] : matches) CopyLayers(*this, match, r, prefix);
        other->MarkModified(false);
        other->OnCloseDocument();
    }
    NumberPages(m_pPageTree && m_pPageTree->GetPageNumberMode() == 2);
    RebuildPageTree();
    if (m_pPageTree) m_pPageTree->SetRedraw(true);
    m_nPagesChanged = 1;
    MarkModified(true);
    m_nLastImportHashes = digests.FilesHashed();
    return added;
}

void CTW2Doc1::RegisterImportCommands() {
    OnCommand(ID_MERGE_ANNOTATION_LAYERS, [this] { OnMergeAnnotationLayers(); });
    OnCommand(ID_IMPORT_PAGES, [this] { OnImportPages(); });
    for (UINT id : {ID_MERGE_ANNOTATION_LAYERS, ID_IMPORT_PAGES})
        OnUpdateCommand(id, [](CCmdUI* ui) { ui->Enable(true); });
}
