/*
 * Moves pages within the document tree, either by dropping them on a target or by shifting them
 * one level down or up. Both moves take the pages in the order of the list and return those that
 * were moved. A page whose ancestor is also in the list is passed over, because it travels along
 * with that ancestor. When a single move fails the loop stops, and the pages moved so far stay in
 * their new places.
 */
#include "pages/PageTreeMoves.h"

#include <algorithm>

#include "model/library/PageNode.h"

namespace {

bool HasAncestorIn(const CPageNode* page, const std::vector<CPageNode*>& pages) {
    for (const CPageNode* p = page->GetParent(); p; p = p->GetParent())
        if (std::find(pages.begin(), pages.end(), p) != pages.end()) return true;
    return false;
}

}  // namespace

// Counts the target itself, unlike HasAncestorIn, which starts at the parent. A page can thus be
// dropped neither on itself nor below itself.
bool IsInsideSelection(const CPageNode* target, const std::vector<CPageNode*>& pages) {
    for (const CPageNode* p = target; p; p = p->GetParent())
        if (std::find(pages.begin(), pages.end(), p) != pages.end()) return true;
    return false;
}

int DropInsertMode(const CPageNode* target, bool ctrl) {
    const int kind = target->GetKind();
    const bool holder =
        kind == kFolderKind || kind == kExternalDocumentKind || kind == kExternalDocumentFolderKind;
    return holder && !ctrl ? kInsertFirstChild : kInsertAfter;
}

std::vector<CPageNode*> MovePagesOnto(const std::vector<CPageNode*>& pages, CPageNode* target, bool ctrl) {
    std::vector<CPageNode*> moved;
    if (!target || pages.empty() || IsInsideSelection(target, pages)) return moved;
    int mode = DropInsertMode(target, ctrl);
    CPageNode* anchor = target;
    for (CPageNode* page : pages) {
        if (!page->GetParent() || HasAncestorIn(page, pages)) continue;
        CPageNode* at = page->MoveTo(anchor, mode);
        if (!at) break;
        // The next page goes behind the one just placed, which keeps the order: A and B dropped on
        // a folder become its first and second child.
        anchor = at;
        mode = kInsertAfter;
        moved.push_back(page);
    }
    return moved;
}

std::vector<CPageNode*> ShiftPagesLevel(const std::vector<CPageNode*>& pages, int direction, bool ctrl,
                                        const CPageNode* root) {
    std::vector<CPageNode*> moved;
    if (pages.empty()) return moved;
    CPageNode* first = pages.front();
    CPageNode* parent = first->GetParent();
    if (direction > 0) {
        CPageNode* previous = first->GetPreviousSibling();
        if (!previous) return moved;
        // The previous sibling is about to get children, so it first takes the folder kind that
        // matches its own kind.
        const int kind = previous->GetKind();
        previous->SetKind(kind == kExternalDocumentKind || kind == kExternalDocumentFolderKind
                              ? kExternalDocumentFolderKind
                          : kind == kPdfTiffPageKind || kind == kPdfTiffFolderKind ? kPdfTiffFolderKind
                                                                                   : kFolderKind);
        for (CPageNode* page : pages) {
            if (HasAncestorIn(page, pages)) continue;
            if (!page->MoveTo(previous, kInsertLastChild)) break;
            moved.push_back(page);
        }
        return moved;
    }
    // Pages directly below the root cannot go up, as they would land beside it.
    if (!parent || parent == root || !parent->GetParent()) return moved;
    CPageNode* anchor = parent;
    for (CPageNode* page : pages) {
        if (HasAncestorIn(page, pages)) continue;
        // Read before the move, which gives the page another parent.
        CPageNode* oldParent = page->GetParent();
        CPageNode* at = page->MoveTo(anchor, kInsertAfter);
        if (!at) break;
        anchor = at;
        moved.push_back(page);
        if (oldParent && oldParent->GetChildCount() == 0) {
            const int kind = oldParent->GetKind();
            // A plain folder left empty becomes a page only with Ctrl; the other two folder kinds
            // change back regardless.
            if (kind == kFolderKind && ctrl) oldParent->SetKind(kPageKind);
            if (kind == kPdfTiffFolderKind) oldParent->SetKind(kPdfTiffPageKind);
            if (kind == kExternalDocumentFolderKind) oldParent->SetKind(kExternalDocumentKind);
        }
    }
    return moved;
}
