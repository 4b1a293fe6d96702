// Text lines, the layout of a text block's frame and its drawing.

#include <QFontDatabase>
#include <QFontMetrics>
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

#include "model/library/EntityBlocks.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "platform/ui/DC.h"
#include "view/DrawMath.h"
#include "view/EntityDraw.h"

using namespace drawmath;

namespace {

// Turns a text block into a frame in page units and into lines drawn on a device context. Drawing
// first takes over the layer's attributes, lays the block out if its work flag is unset, then
// paints the background, the lines and, in some draw modes, an outline. Layout and drawing share
// the line splitting and the font sizing, so the frame fits what is drawn; a change to one must be
// made in both. Fonts and text widths are kept in static caches that are emptied when they grow
// too large.
bool IsBreak(char c) {
    return c == '\r' || c == '\n';
}

// The line breaks of a text: LF, CR, and CR LF as one. Returns the pieces, empty pieces counting.
std::vector<std::string> SplitLines(const std::string& t) {
    // Starting with one piece makes an empty text one empty line, and a final break adds an empty
    // piece: "a", CR LF, "b", LF gives "a", "b" and "".
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '\r' || t[i] == '\n') {
            if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ++i;
            lines.emplace_back();
        } else {
            lines.back() += t[i];
        }
    }
    return lines;
}

class CScreenMetrics : public ITextMetrics {
public:
    int TextWidth(const CFontSpec& f, const std::string& text) override;
};

// Frame margins as multiples of the character height: fx at both ends of the lines, fu above and
// fb below.
struct Margins {
    double fx, fu, fb;
};

// Bit 0x4000000 is tested first and so wins over the box flag. At height 10 a boxed text gets 10
// at the ends, 7.5 above and 6.6 below; a text with none of these marks gets 5 all round.
Margins MarginsOf(const CTextBlock& b) {
    const unsigned bg = static_cast<unsigned>(b.GetBackgroundColor());
    if (bg & 0x4000000u) return {1.0, 1.0, 1.0};
    if (b.GetBoxFlag() || (bg & 0x80000000u)) return {1.0, 0.75, 0.75 * 0.88};
    return {0.5, 0.5, 0.5};
}

// The result is used as a divisor, so a missing page or a scale of 0 counts as 1.
double PageScaleOf(CDrawHost& host) {
    CPageNode* page = host.CurrentPage();
    return page && page->GetScale() != 0 ? page->GetScale() : 1.0;
}

int TypeOfOwner(const CEntityBlock& b) {
    return b.GetEntity() ? b.GetEntity()->GetType() : 0;
}

CFontSpec FontOf(const CTextBlock& b, int height, int width, int escapement) {
    CFontSpec f;
    f.height = height;
    f.width = width;
    f.escapement = escapement;
    f.weight = b.GetWeight();
    f.italic = b.IsItalic();
    f.underline = b.IsUnderline();
    f.strikeOut = b.IsStrikeOut();
    f.face = b.GetFontName().empty() ? "Arial" : b.GetFontName();
    return f;
}

// The effective character height in page units.
double EffectiveHeight(double h, int lfHeight, CDrawHost& host) {
    // Undoes the 1.625 of TextFontHeight for display-sized texts: a font height of -13 at output
    // scale 1 gives 8 page units.
    return h >= 0 ? h : std::abs(lfHeight) * host.OutputScale() / 1.625;
}

// Copies the layer's attributes into the block before it is drawn. Nothing changes when
// synchronizing is off, when the layer has a password, or for hotspots and attachments; notes take
// over only their colour, and symbols need syncSymbols as well.
void SyncText(CTextBlock& block, CDrawHost& host) {
    if (!host.synchronize) return;
    CEntity* e = block.GetEntity();
    CLayer* layer = e ? e->GetLayer() : nullptr;
    if (!layer || layer->HasPassword()) return;
    const int type = e->GetType();
    if (e->IsHotspotNoteOrAttachment() && type != kNote && type != kSymbol) return;
    if (type == kSymbol) {
        if (!host.syncSymbols) return;
        // The layer's symbol from the application's list; a counted quantity stays with the text.
        std::string symbol;
        // The stored style is passed one higher. If the host has no symbol for it, the block keeps
        // its text but still takes the layer's colour and size.
        if (host.CountingSymbolText(layer->GetStyleAttribute(kAttrSymbol) + 1, symbol)) {
            const std::string& old = block.GetText();
            // The quantity is carried over from the old text: "A <Qty=5>" with the new symbol "B"
            // becomes "B <Qty=5>".
            const size_t q = old.find(" <Qty=");
            block.SetText(symbol + (q == std::string::npos ? std::string() : old.substr(q)));
        }
        block.SetForegroundColor(layer->GetColorAttribute(kAttrSymbolColor));
        block.SetCharHeight(layer->GetFlagAttribute(kAttrSymbolAutoSize)
                                ? 0.025 * host.scaledPageWidth
                                : layer->GetSizeAttribute(kAttrSymbolSize));
    } else if (type == kNote) {
        // Only the colour: drawing never runs a note's hotspot action.
        block.SetBackgroundColor(layer->GetColorAttribute(kAttrNoteColor));
    } else {
        block.SetCharHeight(layer->GetSizeAttribute(kAttrTextHeight));
        block.SetCharWidth(layer->GetSizeAttribute(kAttrTextWidth));
        block.SetLineSpacing(layer->GetSizeAttribute(kAttrLineSpacing));
        block.SetFontName(layer->GetTextAttribute(kAttrFontName));
        block.SetJustification(layer->GetStyleAttribute(kAttrJustification));
        block.SetForegroundColor(layer->GetColorAttribute(kAttrTextColor));
        block.SetBackgroundColor(layer->GetColorAttribute(kAttrTextBackground));
    }
    // DrawEntityText skips the layout of a block whose work flag is set, so without this call the
    // frame could still belong to the old text and sizes.
    LayOutTextEntity(block, host);
}

// Gives the frame to the point-list drawing as a closed shape of five points, starting and ending
// at f[3]. The caller sets colours and stroke in temp beforehand. The const_cast is needed because
// layout writes the frame into the block.
void DrawFrameBlock(const CTextBlock& block, CPointListBlock& temp, CDC* dc, CDrawHost& host) {
    LayOutTextEntity(const_cast<CTextBlock&>(block), host);
    const CVector3* f = block.GetFrame();
    temp.GetPoints() = {f[3], f[0], f[1], f[2], f[3]};
    temp.SetDrawCode(block.GetDrawCode());
    temp.SetEntity(block.GetEntity());
    std::vector<CPoint> pts;
    for (const CVector3& p : temp.GetPoints()) pts.push_back(host.PageToWindow(p));
    // In print a single corner beyond 65535 drops the whole shape.
    if (dc->IsPrinting() &&
        std::any_of(pts.begin(), pts.end(), [](CPoint p) { return p.x > 65535 || p.y > 65535; }))
        return;
    DrawPointListShape(temp, pts, dc, host);
}

// Fonts made for texts, by everything that makes one font differ from another: making a font resolves its
// family, which costs more than drawing a short text with it.
const CFont& FontFor(const CFontSpec& f) {
    using Key = std::tuple<int, int, int, int, bool, bool, bool, std::string>;
    static std::map<Key, CFont> fonts;
    const Key key{f.height, f.width, f.escapement, f.weight, f.italic, f.underline, f.strikeOut, f.face};
    auto it = fonts.find(key);
    if (it != fonts.end()) return it->second;
    // Clearing ends every reference handed out before, so a caller must use the font at once and
    // not keep it across another call.
    if (fonts.size() > 512) fonts.clear();
    CFont font;
    font.CreateFont(f.height, f.width, f.escapement, 0, f.weight, f.italic, f.underline, f.strikeOut,
                    CString(f.face));
    return fonts.emplace(key, font).first->second;
}

}  // namespace

// A text's width is asked again for every hit test and repaint: shaping it costs far more than a look-up.
// Widths depend on the font and the text alone, so they are kept, the way FontFor keeps the fonts.
int CScreenMetrics::TextWidth(const CFontSpec& f, const std::string& text) {
    using Key = std::tuple<int, int, int, bool, bool, bool, std::string, std::string>;
    static std::map<Key, int> widths;
    static std::mutex lock;  // cheap beside shaping, and no caller has to know which thread lays out
    const std::lock_guard<std::mutex> hold(lock);
    // The escapement is left out because widths are measured upright: the same text at 0 and at 90
    // degrees shares one entry.
    Key key{f.height, f.width, f.weight, f.italic, f.underline, f.strikeOut, f.face, text};
    auto it = widths.find(key);
    if (it != widths.end()) return it->second;
    if (widths.size() > 65536) widths.clear();
    CFontSpec upright = f;
    upright.escapement = 0;
    const int width = QFontMetrics(FontFor(upright).Get()).horizontalAdvance(QString::fromUtf8(text.c_str()));
    widths.emplace(std::move(key), width);
    return width;
}

ITextMetrics& ScreenTextMetrics() {
    static CScreenMetrics metrics;
    return metrics;
}

// Calls back for one installed family after another until the callback returns false; does nothing
// unless the context is printing.
void EnumPrinterFonts(CDC* dc, const std::function<bool(const CPrinterFont&)>& callback) {
    if (!dc || !dc->IsPrinting() || !callback) return;
    // The installed families, taken once: asking the font database is slower than drawing a text.
    static const std::vector<CPrinterFont> fonts = [] {
        std::vector<CPrinterFont> list;
        for (const QString& family : QFontDatabase::families()) {
            CPrinterFont f;
            f.face = family.toStdString();
            const bool fixed = QFontDatabase::isFixedPitch(family);
            const bool sans = family.contains("Sans"), serif = family.contains("Serif");
            // The order of the tests matters: fixed pitch or "Mono" comes first, and a name with
            // both "Sans" and "Serif" counts as Sans. A proportional Sans family ends up as 2 |
            // 0x20 = 0x22, a fixed one as 0x31.
            const unsigned char kind = fixed || family.contains("Mono") ? 0x30
                                       : serif && !sans                 ? 0x10
                                       : sans                           ? 0x20
                                                                        : 0;
            f.pitchAndFamily = static_cast<unsigned char>((fixed ? 1 : 2) | kind);
            list.push_back(f);
        }
        return list;
    }();
    for (const CPrinterFont& f : fonts)
        if (!callback(f)) return;
}

// Returning true asks for the next font; the first face of the same name sets the block's value
// and ends the search.
bool MatchPrinterFontProc(const CPrinterFont& font, CTextBlock& block) {
    if (font.face != block.GetFontName()) return true;
    block.SetPitchAndFamily(font.pitchAndFamily);
    return false;
}

namespace {
// While this is null, texts pass through Expanded unchanged.
TextMacroExpander g_macroExpander = nullptr;

CString Expanded(const std::string& text) {
    return CString(g_macroExpander ? g_macroExpander(text) : text);
}
}  // namespace

void SetTextMacroExpander(TextMacroExpander expander) {
    g_macroExpander = expander;
}

// Breaks at the end add no lines, but empty lines in between count: "a", LF, LF, "b", LF gives 3.
// A text of nothing but breaks gives 0.
int CTextLines::GetLineCount() const {
    const std::string& t = m_text.str();
    size_t last = t.size();
    while (last > 0 && IsBreak(t[last - 1])) --last;
    if (last == 0) return 0;
    return static_cast<int>(SplitLines(t.substr(0, last)).size());
}

// Lines are numbered from 1, and an index out of range gives an empty string. With a lineCount of
// 1 the text is expanded whole, without splitting, whatever the index.
CString CTextLines::GetLines(int index, int lineCount) const {
    if (lineCount == 1) return Expanded(m_text.str());
    const std::vector<std::string> lines = SplitLines(m_text.str());
    if (index < 1 || index > static_cast<int>(lines.size())) return CString();
    return Expanded(lines[size_t(index - 1)]);
}

// Returns line n, counted from 1, without macro expansion and cut before the quantity: "Door
// <Qty=12>" gives "Door". Layout and drawing both use it, so a quantity is neither measured nor
// shown.
std::string GetTextLine(const std::string& text, int n) {
    if (n <= 0) return std::string();
    const std::vector<std::string> lines = SplitLines(text);
    if (n > static_cast<int>(lines.size())) return std::string();
    std::string line = lines[size_t(n - 1)];
    const size_t q = line.find(" <Qty=");
    if (q != std::string::npos) line.resize(q);
    return line;
}

// Gives a negative font height, or 0 when nothing can be drawn. Height 10 at output scale 0.5 is
// -32.5, cut to -32; printed or burnt in on a page of scale 2 it becomes -16.
int TextFontHeight(const CTextBlock&, CDrawHost& host, bool /*forDrawing*/, bool printing, double h) {
    const double k = host.OutputScale();
    if (h >= 0) {
        if (k <= 0) return 0;
        double lf = std::trunc(h * -1.625 / k);
        if (printing || host.burnIn) lf = std::trunc(lf / PageScaleOf(host));
        return static_cast<int>(std::clamp(lf, -100000.0, 100000.0));
    }
    // Display-sized texts ignore the output scale and are held to a quarter of their size: -40
    // gives at most 10, and in preview mode, where 40 shrinks to 8, at most 2.
    const int P = static_cast<int>(std::trunc(host.previewMode ? 0.2 * std::abs(h) : std::abs(h)));
    return -std::min(host.ScaleToDisplay(P), P / 4);
}

int TextFontWidth(const CTextBlock& b, CDrawHost& host, bool printing) {
    // A width of 0 leaves the proportions to the font; equal width and height ask for just that.
    // Otherwise width 10 at output scale 0.5 gives 14.
    if (b.GetCharWidth() == b.GetCharHeight() || b.GetCharHeight() < 0) return 0;
    const double k = host.OutputScale();
    if (k <= 0) return 0;
    double w = std::trunc(b.GetCharWidth() * 0.7 / k);
    if (printing) w = std::trunc(w / PageScaleOf(host));
    return static_cast<int>(std::clamp(w, 0.0, 100000.0));
}

// Computes the frame corners: f[0] and f[1] are the upper corners at the start and end of the
// lines, f[2] and f[3] the lower ones at the end and start, and f[4] repeats f[0] so that the
// outline closes.
void LayOutTextEntity(CTextBlock& b, CDrawHost& host) {
    const Margins m = MarginsOf(b);
    CVector3* f = b.GetFrame();
    const CVector3 A = b.GetAnchor();
    // An empty text gets a small frame around its anchor, using the direction already stored. The
    // work flag is not set on this path.
    if (b.GetText().empty()) {
        const CVector3 D = b.GetDirection(), U = b.GetUpVector();
        const double h = b.GetCharHeight();
        f[0] = A - D * (h * m.fx) + U * (h * m.fu);
        f[1] = A + D * (h * m.fx) + U * (h * m.fu);
        f[2] = A + D * (h * m.fx) - U * (h * m.fb);
        f[3] = A - D * (h * m.fx) - U * (h * m.fb);
        f[4] = f[0];
        return;
    }
    // Angles are in tenths of a degree: 900 becomes pi/2, so D points to (0, 1) and U to (-1, 0).
    const double a = b.GetAngle() * kPi / 1800;
    const CVector3 D(std::cos(a), std::sin(a), 0), U(-std::sin(a), std::cos(a), 0);
    b.SetDirection(D);
    b.SetUpVector(U);
    const double h = b.GetCharHeight();
    int lf = TextFontHeight(b, host, false, false, h);
    // A font height of 0 would ask for a default size and give far too wide a frame for a tiny
    // text.
    if (lf == 0) lf = -1;
    const double hp = EffectiveHeight(h, lf, host);
    const CFontSpec font = FontOf(b, lf, TextFontWidth(b, host, false), 0);
    const int n = b.GetLineCount();
    int widest = 0;
    for (int i = 1; i <= n; ++i)
        widest = std::max(widest, host.Metrics().TextWidth(font, GetTextLine(b.GetText(), i)));
    const double W = widest * host.OutputScale();
    // Justification 2 ends the lines at the anchor, 3 centres them on it, and any other value
    // starts them there; DrawEntityText sets its text alignment by the same values.
    if (b.GetJustification() == 2) {
        f[1] = A + U * hp;
        f[0] = f[1] - D * W;
    } else if (b.GetJustification() == 3) {
        f[0] = A + U * hp - D * (W / 2);
        f[1] = f[0] + D * W;
    } else {
        f[0] = A + U * hp;
        f[1] = f[0] + D * W;
    }
    // With height 10, line spacing 1.5 and three lines this is 10 + 1.5 * 10 * 2 = 40; underlining
    // adds 2 more.
    CVector3 T = U * (hp + b.GetLineSpacing() * hp * (n - 1));
    if (b.IsUnderline()) T = T + U * (hp * 0.2);
    f[2] = f[1] - T;
    f[3] = f[0] - T;
    // Margins come last: the lower corners were derived from the upper ones, and would take the
    // end margins twice if those had already been widened.
    f[0] = f[0] - D * (hp * m.fx) + U * (hp * m.fu);
    f[1] = f[1] + D * (hp * m.fx) + U * (hp * m.fu);
    f[2] = f[2] + D * (hp * m.fx) - U * (hp * m.fb);
    f[3] = f[3] - D * (hp * m.fx) - U * (hp * m.fb);
    f[4] = f[0];
    b.SetWorkFlag(true);
}

// Paints the frame's area and its edge in the background colour. The layout is refreshed even
// without a device context.
void EraseTextFrame(CTextBlock& block, CDC* dc, CDrawHost& host) {
    LayOutTextEntity(block, host);
    if (!dc) return;
    CPoint pts[5];
    for (int i = 0; i < 5; ++i) pts[i] = host.PageToWindow(block.GetFrame()[i]);
    dc->SaveDC();
    dc->SelectObject(CBrush(host.background));
    dc->SelectObject(CPen(PS_SOLID, 1, host.background));
    dc->Polygon(pts, 5);
    dc->RestoreDC(-1);
}

// The draw code picks the way of drawing: 0 and above is a text colour in itself, and negative
// codes select special looks. Synchronizing has to come first, as it can change the sizes that the
// frame and the font depend on.
void DrawEntityText(CTextBlock& block, CDC* dc, CDrawHost& host) {
    SyncText(block, host);
    if (!block.GetWorkFlag()) LayOutTextEntity(block, host);
    if (!dc) return;
    const int mode = block.GetDrawCode();
    // Erasing does not end the work: mode -5 goes on to draw the text in the background colour and
    // its outline in the text colour.
    if (mode == -5) EraseTextFrame(block, dc, host);
    if (!host.hasPageImage) return;
    {
        std::vector<CPoint> frame;
        for (int i = 0; i < 4; ++i) frame.push_back(host.PageToWindow(block.GetFrame()[i]));
        if (!MayShow(host, frame, 8)) return;
    }
    const int type = TypeOfOwner(block);
    const bool printing = dc->IsPrinting();
    const double h = type == kNote ? host.defaultTextHeight : block.GetCharHeight();
    const int lfHeight = TextFontHeight(block, host, true, printing, h);
    if (lfHeight == 0) return;
    const int lfWidth = h < 0 ? 0 : TextFontWidth(block, host, printing);
    // Cleared first, so that a face not found among the printer fonts does not keep the value of
    // an earlier print.
    block.SetPitchAndFamily(0);
    if (printing) EnumPrinterFonts(dc, [&](const CPrinterFont& f) { return MatchPrinterFontProc(f, block); });
    int escapement = block.GetAngle();
    // Each rotation step adds 90 degrees: a text at 450 on a page with rotation 2 is drawn at
    // 2250.
    if (host.burnIn && host.rotation >= 1 && host.rotation <= 3) escapement += 900 * host.rotation;
    const CFontSpec spec = FontOf(block, lfHeight, lfWidth, escapement);
    const unsigned bg = static_cast<unsigned>(block.GetBackgroundColor());
    const int fg = block.GetForegroundColor() & 0xFFFFFF;

    if (mode != -2 && mode != -3 && mode != -4 && mode != -5) {
        CPointListBlock temp;
        // Bit 0x4000000 asks for an outlined frame, with a fill unless 0x40000000 is also set. An
        // arrow's text borrows the stroke of the arrow's own point list where there is one.
        if (bg & 0x4000000u) {
            temp.SetStrokeColor(fg);
            temp.SetStrokeWidth(-2.0);
            if (type == kArrow) {
                if (auto* outline =
                        dynamic_cast<CPointListBlock*>(block.GetEntity()->GetBlock(kPointListBlock, 2))) {
                    temp.SetStrokeColor(outline->GetStrokeColor() & 0xFFFFFF);
                    temp.SetStrokeWidth(outline->GetStrokeWidth());
                }
            }
            temp.SetFilled(!(bg & 0x40000000u));
            temp.SetFillColor(static_cast<int>(bg & 0xFFFFFF));
            DrawFrameBlock(block, temp, dc, host);
        } else if (!(bg & 0x40000000u)) {
            temp.SetStrokeColor(static_cast<int>(bg));
            temp.SetFillColor(static_cast<int>(bg));
            temp.SetStrokeWidth(0);
            temp.SetFilled(true);
            DrawFrameBlock(block, temp, dc, host);
        }
    }

    CPoint at = host.PageToWindow(block.GetAnchor());
    if (printing && (at.x > 65535 || at.y > 65535)) return;
    dc->SaveDC();
    dc->SelectObject(FontFor(spec));
    const int j = block.GetJustification();
    dc->SetTextAlign(j == 2 ? TA_BASELINE | TA_RIGHT : j == 3 ? TA_BASELINE | TA_CENTER : TA_BASELINE);
    // The fill painted above has to show through between the letters.
    dc->SetBkMode(TRANSPARENT);
    COLORREF colour = static_cast<COLORREF>(fg);
    switch (mode) {
        case -1:
        case -3:
        case -6:
            break;
        case -2:
            colour = host.selectionColor;
            break;
        case -4:
            colour = static_cast<COLORREF>(fg) ^ host.background;
            break;
        case -5:
            colour = host.background;
            break;
        case -9:
        case -10:
            colour = FadedColor(host.pageForeground, host.pageBackground);
            break;
        default:
            if (mode >= 0) colour = static_cast<COLORREF>(mode) & 0xFFFFFF;
            break;
    }
    dc->SetTextColor(colour);
    if (mode == -4) dc->SetROP2(R2_XORPEN);
    const double hp = EffectiveHeight(h, lfHeight, host);
    CVector3 p = block.GetAnchor();
    const int n = block.GetLineCount();
    for (int i = 1; i <= n; ++i) {
        // The first line sits on the anchor. Later baselines are stepped in page units along the
        // up vector and converted one by one, so slanted texts step the right way and rounding
        // does not add up.
        dc->TextOut(at.x, at.y, CString(GetTextLine(block.GetText(), i)));
        p = p - block.GetUpVector() * (block.GetLineSpacing() * hp);
        at = host.PageToWindow(p);
    }
    dc->RestoreDC(-1);

    // Notes are outlined in every mode, other texts only in modes -2 to -6.
    const bool frame = type == kNote || (mode <= -2 && mode >= -6);
    if (!frame) return;
    CPoint pts[5];
    for (int i = 0; i < 5; ++i) {
        pts[i] = host.PageToWindow(block.GetFrame()[i]);
        if (printing && (pts[i].x > 65535 || pts[i].y > 65535)) return;
    }
    const COLORREF back = host.background;
    COLORREF pen = static_cast<COLORREF>(fg);
    int width = 1;
    switch (mode) {
        case -3:
            pen = back;
            break;
        case -4:
            // Drawn with XOR over the background, this pen shows the text colour. If both are
            // equal the XOR would be 0 and leave no mark, so the text's background colour is tried
            // instead.
            pen = static_cast<COLORREF>(fg) != back ? (static_cast<COLORREF>(fg) ^ back)
                  : (bg & 0xFFFFFF) != back         ? ((bg & 0xFFFFFF) ^ back)
                                                    : back;
            break;
        case -5:
            pen = static_cast<COLORREF>(fg);
            break;
        case -6:
            pen = static_cast<COLORREF>(fg) ^ host.selectionColor;
            break;
        case -2:
            pen = back;
            width = 4;
            break;
        default:
            pen = (mode == -9 || mode == -10) ? FadedColor(host.pageForeground, host.pageBackground)
                                              : static_cast<COLORREF>(fg);
            break;
    }
    // Modes -3 and -5 overwrite the pixels, and so does a note outside modes -2 to -5. The rest
    // use XOR, where drawing the same outline a second time brings the pixels back.
    const bool xorFrame = !(mode == -3 || mode == -5 || (type == kNote && !(mode <= -2 && mode >= -5)));
    dc->SaveDC();
    dc->SelectObject(CPen(PS_SOLID, width, pen & 0xFFFFFF));
    dc->SetROP2(xorFrame ? R2_XORPEN : R2_COPYPEN);
    dc->Polyline(pts, 5);
    dc->SetROP2(R2_COPYPEN);
    dc->RestoreDC(-1);
}
