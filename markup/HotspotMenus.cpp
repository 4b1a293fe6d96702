/*
 * Builds pages of linked hotspots by walking the page tree depth first. For each page Build places
 * return links to the ancestors, then one grid cell per child, and descends into that child before
 * moving on. MakeLink creates and sizes a link, while Build sets its anchor; the host does the
 * creating, layout and removal. Positions are in inches from the top left corner with y running
 * downwards as negative numbers, so a page covers x from 0 to W and y from 0 to -H. A text frame
 * is current only after LayOut, which is why it is called after each change that matters.
 */
#include "markup/HotspotMenus.h"

#include <algorithm>

#include "model/library/ActionBlock.h"
#include "model/library/Entity.h"
#include "model/library/PageNode.h"
#include "model/library/TextBlock.h"

bool IsMenuFolder(const CPageNode* page) {
    return page && (page->GetKind() == 1 || page->GetKind() == 8);
}

// Makes the text and action blocks if they are absent and keeps an action block that is already
// there. A sample without a text block leaves the text style as it is.
void CopySampleStyle(CEntity& hotspot, const CEntity& sample) {
    auto* text = dynamic_cast<CTextBlock*>(hotspot.GetBlock(kTextBlock));
    if (!text) text = static_cast<CTextBlock*>(hotspot.NewBlock(kTextBlock));
    // Field by field: a block's copy would take the sample's owner along.
    if (const auto* style = dynamic_cast<const CTextBlock*>(sample.GetBlock(kTextBlock))) {
        text->SetFontName(style->GetFontName());
        text->SetCharHeight(style->GetCharHeight());
        text->SetCharWidth(style->GetCharWidth());
        text->SetLineSpacing(style->GetLineSpacing());
        text->SetJustification(style->GetJustification());
        text->SetForegroundColor(style->GetForegroundColor());
        text->SetBackgroundColor(style->GetBackgroundColor());
        text->SetWeight(style->GetWeight());
        text->SetItalic(style->IsItalic());
        text->SetUnderline(style->IsUnderline());
        text->SetAngle(style->GetAngle());
        text->SetBoxFlag(style->GetBoxFlag());
        text->SetText(style->GetText());
    }
    if (!hotspot.GetBlock(kActionBlock)) hotspot.NewBlock(kActionBlock);
}

namespace {

// Working values of one page: its size and resolution from the host, the text height h and the
// column width cw.
struct MenuPage {
    CPageNode* page;
    double W, H, resolution;
    double h, cw;
    std::vector<CEntity*> made;  // this run's hotspots on the page
};

// Null when the entity has no text block; Build can use the result directly because MakeLink has
// made sure of the block.
CTextBlock* TextOf(CEntity* e) {
    return dynamic_cast<CTextBlock*>(e->GetBlock(kTextBlock));
}

// A hotspot with the target's title that jumps to it, narrowed to the column when its title is wider.
CEntity* MakeLink(MenuPage& m, CPageNode* target, const CEntity& sample, IHotspotMenuHost& host) {
    CEntity* e = host.NewHotspot(m.page, sample);
    if (!e) return nullptr;
    CTextBlock* text = TextOf(e);
    if (!text) text = static_cast<CTextBlock*>(e->NewBlock(kTextBlock));
    text->SetText(target->GetDisplayTitle(false));
    text->SetCharHeight(m.h);
    // Drops the width copied from the sample, so that the title is measured before any narrowing.
    text->SetCharWidth(0);
    auto* action = dynamic_cast<CActionBlock*>(e->GetBlock(kActionBlock));
    if (!action) action = static_cast<CActionBlock*>(e->NewBlock(kActionBlock));
    action->SetActionType(2);
    action->SetTargetPage(target);
    if (target->GetKind() == 2 || target->GetKind() == 5) {
        action->SetDocumentFlag(true);
        action->SetDocumentPath(target->GetImageFile(false));
    }
    host.LayOut(e);
    const double wt = text->GetFrame()[1].x - text->GetFrame()[0].x;
    // Two text heights are left out of both widths before scaling, and the second test keeps the
    // divisor positive. With h 0.2, cw 2 and wt 4 the width is 0.2 * 1.6 / 3.6 * 0.98, about
    // 0.087.
    if (wt > m.cw && wt > 2 * m.h) text->SetCharWidth(m.h * (m.cw - 2 * m.h) / (wt - 2 * m.h) * 0.98);
    m.made.push_back(e);
    return e;
}

// The anchor is the column's right edge for 2, its centre for 3 and its left edge otherwise. With
// margin 0.75, width 2 and column 1 that is 4.75, 3.75 or 2.75.
double AnchorX(const CHotspotMenuOptions& o, int justification, int c, double cw) {
    if (justification == 2) return o.marginLeft + cw + c * cw;
    if (justification == 3) return o.marginLeft + c * cw + 0.5 * cw;
    return o.marginLeft + c * cw;
}

void Build(CPageNode* item, CPageNode* top, const CHotspotMenuOptions& o, const CEntity& sample,
           IHotspotMenuHost& host, std::vector<CEntity*>& all) {
    if (!item || !host.IsPageShown(item)) return;
    MenuPage m{item, 0, 0, 0, 0, 0, {}};
    if (!host.GetPageSize(item, m.W, m.H, m.resolution)) return;
    // At least one column, so the division below cannot be by zero.
    const int columns = std::clamp(o.columns, 1, 20);
    m.h = m.H * o.heightFraction;
    m.cw = (m.W - o.marginLeft - o.marginRight) / columns;
    const auto* sampleText = dynamic_cast<const CTextBlock*>(sample.GetBlock(kTextBlock));
    const int justification = sampleText ? sampleText->GetJustification() : 1;
    const bool columnsFirst = o.rowOrColumnFirst == 1;
    const double h = m.h;
    int c = 0, r = 0;
    double right = 0, bottom = 0;
    double ox = 0, oy = 0;
    switch (host.GetRotation(item) & 3) {
        case 1:
            ox = -m.H;
            break;
        case 2:
            ox = -m.W, oy = m.H;
            break;
        case 3:
            oy = m.W;
            break;
        default:
            break;
    }

    if (o.returnLinks && item != top) {
        std::vector<CPageNode*> ancestors;
        // Collects from the parent upwards and stops at the top page; the reversal below puts the
        // top page first.
        for (CPageNode* a = item->GetParent(); a; a = a->GetParent()) {
            if (!a->GetParent() && a != top) break;  // the root itself is no menu entry
            ancestors.push_back(a);
            if (a == top) break;
        }
        std::reverse(ancestors.begin(), ancestors.end());
        for (CPageNode* a : ancestors) {
            CEntity* link = MakeLink(m, a, sample, host);
            if (!link) continue;
            CTextBlock* text = TextOf(link);
            // On a folder page the return links fill column 0, one row each, and r carries on so
            // that the children start below them.
            if (IsMenuFolder(item)) {
                text->SetJustification(justification);
                text->SetAnchor(
                    CVector3(AnchorX(o, justification, 0, m.cw), -o.marginTop - h - 3 * h * r, 0));
                ++r;
                c = 0;
            } else {
                text->SetJustification(1);
                text->SetAnchor(CVector3(2 * h + ox, -2.5 * h + oy, 0));
                host.LayOut(link);
                const CVector3* f = text->GetFrame();
                // Elsewhere the links form one running line: each step follows the frame's top
                // edge, plus one text height as a gap in x.
                ox += f[1].x - f[0].x + h;
                oy += f[1].y - f[0].y;
            }
            host.LayOut(link);
        }
        // When columns fill first, the return links keep column 0 and the children start at the
        // top of the next one.
        if (columnsFirst && !ancestors.empty()) ++c, r = 0;
    }

    bool overflowed = false;
    for (const auto& child : item->GetChildPages()) {
        CPageNode* C = child.get();
        if (IsMenuFolder(C) || !o.linksToFoldersOnly) {
            host.Status(CString("Creating Hotspot to ") + C->GetTitle().c_str());
            if (CEntity* e = MakeLink(m, C, sample, host)) {
                CTextBlock* text = TextOf(e);
                host.LayOut(e);
                text->SetJustification(justification);
                double y = -o.marginTop - h - 3 * h * r;
                // Moves to the next column once a row would pass the bottom margin. With H 11, h
                // 0.22 and margins 3 and 0.5, row 11 lies at -10.48 and fits, while row 12 at
                // -11.14 wraps.
                if (columnsFirst && y < o.marginBottom - m.H) {
                    r = 0, ++c;
                    y = -o.marginTop - h;
                }
                text->SetAnchor(CVector3(AnchorX(o, justification, c, m.cw), y, 0));
                host.LayOut(e);
                right = std::max(right, text->GetFrame()[2].x);
                bottom = std::min(bottom, text->GetFrame()[2].y);
            }
        }
        Build(C, top, o, sample, host, all);
        if (columnsFirst) {
            ++r;
        } else if (++c > columns - 1) {
            c = 0, ++r;
        }
        // Exceeding a margin raises the flag for the rest of this page, but the removal below
        // tests against the image edges, so a hotspot lying merely in the margin stays.
        if (right > m.W - o.marginRight || bottom < o.marginBottom - m.H) overflowed = true;
        if (overflowed && m.resolution > 0) {
            // Only this run's hotspots that left the image go; what the user placed stays.
            std::vector<CEntity*> kept;
            for (CEntity* e : m.made) {
                const CVector3* f = TextOf(e)->GetFrame();
                bool outside = false;
                for (int i = 0; i < 4; ++i)
                    outside = outside || f[i].x < 0 || f[i].x > m.W || f[i].y > 0 || f[i].y < -m.H;
                if (outside)
                    host.RemoveHotspot(e);
                else
                    kept.push_back(e);
            }
            m.made.swap(kept);
        }
    }
    // Added only after the removals, so the result holds no hotspot taken out above. Those of the
    // pages below come first.
    all.insert(all.end(), m.made.begin(), m.made.end());
}

}  // namespace

std::vector<CEntity*> BuildHotspotMenu(CPageNode* item, CPageNode* topPage,
                                       const CHotspotMenuOptions& options, const CEntity& sample,
                                       IHotspotMenuHost& host) {
    std::vector<CEntity*> made;
    Build(item, topPage, options, sample, host, made);
    return made;
}
