#pragma once

// The page clipboard the application shares between its open documents: deep copies of the pages cut or
// copied from a page tree (layers, markup, page images and everything below them), and where they came
// from, so that a paste after a Cut takes over the hotspots that jumped to the cut pages.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CPageNode;
class CTW2Doc1;

class CPageClipboard {
public:
    static CPageClipboard& Instance();

    int GetCount() const { return static_cast<int>(m_pages.size()); }
    const std::vector<std::unique_ptr<CPageNode>>& GetPages() const { return m_pages; }
    // Destroys the pages held.
    void Clear();
    // A copy (kind 0, no title, no identifiers) of the page and everything below it, with the page
    // identifiers of the originals in depth-first order.
    void AddCopyOf(const CPageNode& page);
    // The document the pages came from; its folder is kept, since their references are relative to it.
    void SetSource(CTW2Doc1* document, bool cut);
    const std::string& GetSourceBase() const { return m_strSourceBase; }
    CTW2Doc1* GetSource() const { return m_pSource; }
    bool WasCut() const { return m_bCut; }
    // The identifiers of the originals of the n-th page and its pages, depth first (kNoPageId for none).
    const std::vector<std::uint32_t>& GetOriginalIds(int n) const { return m_ids[static_cast<size_t>(n)]; }
    // A document that closes is no longer a source.
    void ForgetDocument(const CTW2Doc1* document) {
        if (m_pSource == document) m_pSource = nullptr;
    }

private:
    std::vector<std::unique_ptr<CPageNode>> m_pages;
    std::vector<std::vector<std::uint32_t>> m_ids;
    CTW2Doc1* m_pSource = nullptr;
    std::string m_strSourceBase;
    bool m_bCut = false;
};

// Every page of the subtree, the page first, depth first.
void CollectSubtree(CPageNode* page, std::vector<CPageNode*>& pages);

// A paste after a Cut from the same document: each pasted page takes the identifier of the page it was
// cut from (when no page of the document holds it), and the hotspots that jumped to that page jump to it.
// Pasted anywhere else, the document the pages were cut from clears those hotspots, and the hotspots on
// the pasted pages that jumped to one of the copied pages jump to its copy; jumps to pages that were not
// copied are cleared, since the other document's identifiers mean other pages; the image references,
// relative to the other document's folder, are made to name the same files from this one. `pasted` are the
// pasted pages in the clipboard's order.
void LinkPastedPages(CTW2Doc1& target, const std::vector<CPageNode*>& pasted);
