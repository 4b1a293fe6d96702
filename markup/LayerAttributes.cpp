/*
 * Builds the property page on which one layer's drawing attributes are edited, and writes the
 * result back to the layer. The private CLayer behind m_pValues is a working copy: LoadFromLayer
 * fills it from the layer, Fill shows it in the controls, Take reads the controls back into it,
 * and Apply copies it to the layer when the sheet is accepted. A typical handler runs Take,
 * changes one value, then runs Fill. m_bFilling keeps signals raised during Fill from altering the
 * copy, and m_bInitialized holds Take back until the controls exist. Apply needs a page that has
 * been built and loaded, which m_bVisited stands for.
 */
#include "markup/LayerAttributes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

#include "markup/LayerRules.h"
#include "markup/LayerTemplates.h"
#include "markup/ListViewLayers.h"
#include "markup/MarkupControls.h"
#include "model/document/DocumentHost.h"
#include "model/document/TW2Doc1.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"

namespace {

// Sizes are displayed with two decimals, so 0.333 shows as 0.33 and the next Take stores 0.33. A
// result longer than 63 characters is cut to fit the buffer.
std::string TwoDecimals(double v) {
    char t[64];
    std::snprintf(t, sizeof t, "%0.2lf", v);
    return t;
}

// atof reads the leading number and gives 0 when there is none: "1.5in" is 1.5, an empty field is
// 0. It uses the same C locale decimal point as TwoDecimals, so text written by one reads back
// through the other.
double Number(const CString& text) {
    return std::atof(text.c_str());
}

}  // namespace

// Runs in both directions, layer to working copy on load and back again on Apply. The ids are
// grouped by the accessor their value type needs; an attribute absent from these lists is neither
// shown from the layer nor saved to it.
void CopyLayerAttributes(const CLayer& from, CLayer& to) {
    for (int id = 0; id <= 6; ++id) to.SetFlagAttribute(id, from.GetFlagAttribute(id));
    for (int id : {7, 8, 9, 10, 11, 22, 24, 25, 26, 27}) to.SetColorAttribute(id, from.GetColorAttribute(id));
    for (int id : {12, 13, 14, 15, 23}) to.SetStyleAttribute(id, from.GetStyleAttribute(id));
    for (int id = 16; id <= 19; ++id) to.SetSizeAttribute(id, from.GetSizeAttribute(id));
    to.SetTextAttribute(kAttrFontName, from.GetTextAttribute(kAttrFontName));
}

// The working copy starts as a nameless layer with its constructor's values. It holds nothing of
// the real layer until LoadFromLayer runs, and a null layer just gives the page an empty title.
CLayerAttributes::CLayerAttributes(CLayer* layer, CTW2Doc1* document, CListViewLayers* pane)
    : CPropertyPage(IDD, CString(layer ? layer->GetName() : std::string())),
      m_pLayer(layer),
      m_pDocument(document),
      m_pPane(pane),
      m_pValues(std::make_unique<CLayer>(std::string(), true, 0)) {}

// Defined here because the header only forward-declares CLayer, and unique_ptr needs the complete
// type to delete it.
CLayerAttributes::~CLayerAttributes() = default;

bool CLayerAttributes::OnSetActive() {
    // OnOK applies a page only when this is set, so being shown once is enough to have the page
    // written back.
    m_bVisited = true;
    return true;
}

bool CLayerAttributes::OnInitDialog() {
    auto* layout = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    layout->addLayout(top);
    top->addWidget(new QLabel("Layer Name:", this), 0, 0);
    top->addWidget(RegisterControl(kName, new QLineEdit(this)), 0, 1);
    top->addWidget(RegisterControl(kLockText, new QLabel(this)), 0, 2);
    auto* use = new QCheckBox("Use Layer Attributes", this);
    top->addWidget(RegisterControl(kUseAttributes, use), 1, 0);
    // With Ctrl held, every page of the sheet takes the new value.
    connect(use, &QCheckBox::clicked, this, [this](bool on) {
        IDocumentHost* host = GetDocumentHost();
        auto* sheet = qobject_cast<CPropertySheet*>(window());
        // Without Ctrl there is nothing more to do: the tick on this page is picked up by the next
        // Take.
        if (!host || !host->IsCtrlDown() || !sheet) return;
        for (int i = 0; i < sheet->GetPageCount(); ++i)
            if (auto* page = dynamic_cast<CLayerAttributes*>(sheet->GetPage(i)); page && page != this)
                page->TakeUseAttributes(on);
    });
    top->addWidget(
        RegisterControl(kSaveAttributes,
                        new QCheckBox("Save Attributes with Document\n(can increase document size)", this)),
        1, 1);

    // Makes a check box whose click stores the controls, enforces the rules that tie one box to
    // other values, and shows the outcome. By the time clicked arrives the box has its new state,
    // so Take already sees it.
    auto check = [this](int id, const char* text) {
        auto* c = new QCheckBox(text, this);
        RegisterControl(id, c);
        connect(c, &QCheckBox::clicked, this, [this, id] {
            if (m_bFilling) return;
            Take();
            // Line and fill may not both be off. Clearing Line while Fill is clear switches Fill
            // on, and the next test does the reverse; which box was clicked decides which one is
            // forced.
            if (id == kLineOn && !m_pValues->GetFlagAttribute(kAttrDrawLines) &&
                !m_pValues->GetFlagAttribute(kAttrFill))
                m_pValues->SetFlagAttribute(kAttrFill, true);
            if (id == kFillOn && !m_pValues->GetFlagAttribute(kAttrFill) &&
                !m_pValues->GetFlagAttribute(kAttrDrawLines))
                m_pValues->SetFlagAttribute(kAttrDrawLines, true);
            // Ticking the box copies height to width at once; clearing it leaves the width as it
            // was and lets Fill enable the field again.
            if (id == kWidthEqualsHeight && m_pValues->GetFlagAttribute(kAttrWidthEqualsHeight))
                m_pValues->SetSizeAttribute(kAttrTextWidth, m_pValues->GetSizeAttribute(kAttrTextHeight));
            if (id == kMultiVertex) {
                unsigned s = unsigned(m_pValues->GetColorAttribute(kAttrArrowType));
                // Bit 31 is Multi-Vertex and bits 4 to 7 are the shaft size. The two exclude each
                // other, so turning Multi-Vertex on resets the shaft to 0; the shaft slider does
                // the opposite.
                if (s & 0x80000000u) s &= ~0xF0u;
                m_pValues->SetColorAttribute(kAttrArrowType, int(s));
            }
            Fill();
        });
        return c;
    };
    // Makes a colour button for one attribute. flag is the bit to add when the box
    // transparentCheck is ticked, with 0 meaning no such box; pastel passes the choice through
    // LightenPastelColor.
    auto swatch = [this](int id, int attribute, unsigned flag, int transparentCheck, bool pastel) {
        auto* s = new CColorSwatch(this);
        RegisterControl(id, s);
        connect(s, &QToolButton::clicked, this, [this, attribute, flag, transparentCheck, pastel] {
            // Typed but unsaved edits must be stored first, or the Fill below would overwrite them
            // with old values.
            Take();
            // The chooser gets the 24 colour bits alone; flag bits above them are put back after
            // the choice. If it returns false the attribute keeps its stored word.
            unsigned word = unsigned(m_pValues->GetColorAttribute(attribute)) & 0xFFFFFFu;
            if (!ChooseColorWord(this, word)) return;
            if (pastel) word = LightenPastelColor(word);
            if (transparentCheck && IsDlgButtonChecked(transparentCheck) == BST_CHECKED) word |= flag;
            // Bit 30 of the text background records that the background is off. Picking a colour
            // must not switch it on, so the bit is carried over from the old word.
            if (attribute == kAttrTextBackground)
                word |= unsigned(m_pValues->GetColorAttribute(attribute)) & 0x40000000u;
            m_pValues->SetColorAttribute(attribute, int(word));
            Fill();
        });
        return s;
    };
    // Lays out a label, an edit field and a spin button in one grid row and returns the last two,
    // so that the caller can connect the behaviour particular to that value.
    auto number = [this](QGridLayout* grid, int row, const char* label, int edit, int spin) {
        grid->addWidget(new QLabel(label, this), row, 0);
        auto* line = new QHBoxLayout;
        auto* e = new QLineEdit(this);
        e->setFixedWidth(60);
        auto* s = new CSpinButton(this);
        line->addWidget(RegisterControl(edit, e));
        line->addWidget(RegisterControl(spin, s));
        grid->addLayout(line, row, 1);
        return std::pair<QLineEdit*, CSpinButton*>(e, s);
    };

    // Takeoff line and fill.
    auto* takeoff = new QGroupBox("TakeOff Attributes", this);
    auto* tg = new QGridLayout(takeoff);
    tg->addWidget(check(kLineOn, "Line Color"), 0, 0);
    tg->addWidget(swatch(kLineColor, kAttrLineColor, 0x8000000u, kTransparent, false), 0, 1);
    tg->addWidget(check(kFillOn, "&Fill Color"), 1, 0);
    tg->addWidget(swatch(kFillColor, kAttrFillColor, 0, 0, false), 1, 1);
    tg->addWidget(check(kTransparent, "Transparent"), 2, 0);
    auto [width, widthSpin] = number(tg, 3, "Width", kLineWidth, kLineWidthSpin);
    tg->addWidget(new QLabel("Line Style", this), 4, 0);
    auto* styleRow = new QHBoxLayout;
    styleRow->addWidget(RegisterControl(kStylePreview, new CLineStylePreview(this)));
    auto* styleSpin = new CSpinButton(this);
    styleRow->addWidget(RegisterControl(kStyleSpin, styleSpin));
    tg->addLayout(styleRow, 4, 1);
    tg->addWidget(RegisterControl(kStyleName, new QLabel(this)), 5, 1);
    layout->addWidget(takeoff);
    // Take has already stored the clamped width, so only the style needs writing back. Typing 3
    // over a dashed style 2 gives style 0, while a cloud style such as 6 stays. textEdited reports
    // user edits and not setText, so rewriting the field does not call this again.
    connect(width, &QLineEdit::textEdited, this, [this] {
        Take();
        CLineLook look{m_pValues->GetStyleAttribute(kAttrLineWidth),
                       m_pValues->GetStyleAttribute(kAttrLineStyle)};
        OnLineWidthChanged(look);
        m_pValues->SetStyleAttribute(kAttrLineStyle, look.style);
        Fill();
    });
    connect(widthSpin, &CSpinButton::Stepped, this, [this](int step) {
        Take();
        CLineLook look{m_pValues->GetStyleAttribute(kAttrLineWidth),
                       m_pValues->GetStyleAttribute(kAttrLineStyle)};
        SpinLineWidth(look, step);
        m_pValues->SetStyleAttribute(kAttrLineWidth, look.width);
        m_pValues->SetStyleAttribute(kAttrLineStyle, look.style);
        Fill();
    });
    // Width is stored too, since stepping onto a dashed style forces it to 0. The false argument
    // lets the style run through 0 to 7 instead of the cloud styles alone.
    connect(styleSpin, &CSpinButton::Stepped, this, [this](int step) {
        Take();
        CLineLook look{m_pValues->GetStyleAttribute(kAttrLineWidth),
                       m_pValues->GetStyleAttribute(kAttrLineStyle)};
        SpinLineStyle(look, step, false);
        m_pValues->SetStyleAttribute(kAttrLineWidth, look.width);
        m_pValues->SetStyleAttribute(kAttrLineStyle, look.style);
        Fill();
    });

    // Text.
    auto* text = new QGroupBox("Text", this);
    auto* xg = new QGridLayout(text);
    auto [height, heightSpin] = number(xg, 0, "Height", kTextHeight, kTextHeightSpin);
    auto [textWidth, textWidthSpin] = number(xg, 1, "Width", kTextWidth, kTextWidthSpin);
    auto [spacing, spacingSpin] = number(xg, 2, "Spacing", kSpacing, kSpacingSpin);
    xg->addWidget(check(kWidthEqualsHeight, "Width = Height"), 3, 0);
    xg->addWidget(new QLabel("Foreground", this), 4, 0);
    xg->addWidget(swatch(kTextColor, kAttrTextColor, 0, 0, false), 4, 1);
    xg->addWidget(check(kBackground, "Background"), 5, 0);
    xg->addWidget(swatch(kBackColor, kAttrTextBackground, 0, 0, false), 5, 1);
    auto* justify = new QHBoxLayout;
    // The stored values do not follow the button order: left is 1, right is 2 and centre is 3.
    // Fill tests for the same numbers.
    for (auto [id, label, value] :
         {std::tuple<int, const char*, int>{kLeft, "L", 1}, {kCentre, "C", 3}, {kRight, "R", 2}}) {
        auto* b = new QPushButton(label, this);
        b->setCheckable(true);
        b->setFixedWidth(24);
        justify->addWidget(RegisterControl(id, b));
        const int v = value;
        // The buttons are checkable but not grouped. Fill ticks the one that matches the stored
        // value and clears the others, which also keeps a second click from leaving none pressed.
        connect(b, &QPushButton::clicked, this, [this, v] {
            Take();
            m_pValues->SetStyleAttribute(kAttrJustification, v);
            Fill();
        });
    }
    xg->addLayout(justify, 6, 1);
    auto* font = new QComboBox(this);
    xg->addWidget(RegisterControl(kFont, font), 7, 0, 1, 2);
    layout->addWidget(text);
    // Shared by the three text size spinners. The step starts from the displayed value because
    // Take runs first: 0.33 with one step up becomes 0.38.
    auto stepSize = [this](int attribute, int step) {
        Take();
        double v = m_pValues->GetSizeAttribute(attribute) + 0.05 * step;
        // Spinning stops at 0.05, so a step down from 0.05 stays there rather than reaching zero
        // or a negative size.
        if (v < 0.05) v = 0.05;
        m_pValues->SetSizeAttribute(attribute, v);
        if (attribute == kAttrTextHeight && m_pValues->GetFlagAttribute(kAttrWidthEqualsHeight))
            m_pValues->SetSizeAttribute(kAttrTextWidth, v);
        Fill();
    };
    connect(heightSpin, &CSpinButton::Stepped, this, [stepSize](int s) { stepSize(kAttrTextHeight, s); });
    connect(textWidthSpin, &CSpinButton::Stepped, this, [stepSize](int s) { stepSize(kAttrTextWidth, s); });
    connect(spacingSpin, &CSpinButton::Stepped, this, [stepSize](int s) { stepSize(kAttrLineSpacing, s); });
    // Fill is left out on purpose here: it would reformat the field at each keystroke, turning a
    // half-typed "1." into "1.00". Only the linked width is updated, taking the text as typed.
    connect(height, &QLineEdit::textEdited, this, [this] {
        Take();
        if (m_pValues->GetFlagAttribute(kAttrWidthEqualsHeight)) {
            m_pValues->SetSizeAttribute(kAttrTextWidth, m_pValues->GetSizeAttribute(kAttrTextHeight));
            SetDlgItemText(kTextWidth, GetDlgItemText(kTextHeight));
        }
    });
    (void)textWidth;
    (void)spacing;

    // Counting symbols, highlighter, arrows and notes.
    auto* more = new QGroupBox("Symbols, Highlighter Pen, Arrows, Notes", this);
    auto* mg = new QGridLayout(more);
    auto* symbol = new QComboBox(this);
    auto* symbolText = new QComboBox(this);
    mg->addWidget(RegisterControl(kSymbol, symbol), 0, 0);
    mg->addWidget(RegisterControl(kSymbolText, symbolText), 0, 1);
    // The two lists hold the same symbols in the same order and drive each other. This ends after
    // one round because currentIndexChanged is emitted only when the index really changes.
    connect(symbol, &QComboBox::currentIndexChanged, symbolText, &QComboBox::setCurrentIndex);
    connect(symbolText, &QComboBox::currentIndexChanged, symbol, &QComboBox::setCurrentIndex);
    mg->addWidget(check(kAutoSize, "Auto-Size"), 1, 0);
    mg->addWidget(RegisterControl(kSymbolSize, new QLineEdit(this)), 1, 1);
    mg->addWidget(swatch(kSymbolColor, kAttrSymbolColor, 0, 0, false), 1, 2);
    auto* pens = new QHBoxLayout;
    static const int kPens[9] = {1699, 1700, 1701, 1460, 1703, 1462, 1705, 1706, 1707};
    static const unsigned kPenColours[9] = {0x866FFFF, 0x8FF66FF, 0x8FFFF66, 0x89966FF, 0x899FF66,
                                            0x8FFCC99, 0x899CCFF, 0x8FF99CC, 0x8CCCCCC};
    for (int i = 0; i < 9; ++i) {
        auto* s = new CColorSwatch(this);
        s->setFixedSize(18, 18);
        s->SetColor(kPenColours[i]);
        pens->addWidget(RegisterControl(kPens[i], s));
        // Captured by value, so each pen button keeps its own colour word, including the bits
        // above the 24 colour bits.
        const unsigned c = kPenColours[i];
        connect(s, &QToolButton::clicked, this, [this, c] {
            Take();
            m_pValues->SetColorAttribute(kAttrHighlightColor, int(c));
            Fill();
        });
    }
    pens->addWidget(swatch(kHighlightCustom, kAttrHighlightColor, 0x8000000u, kHighlightCustom, false));
    mg->addLayout(pens, 2, 0, 1, 3);
    auto* pen = new QSlider(Qt::Horizontal, this);
    // Set before the connection below, so the jump from the default 0 to 10 does not reach the
    // handler.
    pen->setRange(10, 1000);
    mg->addWidget(RegisterControl(kHighlightSlider, pen), 3, 0, 1, 2);
    mg->addWidget(RegisterControl(kHighlightSize, new QLineEdit(this)), 3, 2);
    connect(pen, &QSlider::valueChanged, this, [this](int v) {
        // Fill moves this slider too. A stored size of 5 puts it at its minimum of 10, and without
        // this test that 10 would replace the 5.
        if (m_bFilling) return;
        // The highlighter size is stored negative: slider position 200 becomes -200. Fill shows
        // the absolute value and Take restores the sign.
        m_pValues->SetStyleAttribute(kAttrHighlightSize, -v);
        SetDlgItemInt(kHighlightSize, v);
    });
    // Head style and shaft size each occupy four bits of the arrow word, hence the range 0 to 15.
    auto slider = [this](int id) {
        auto* s = new QSlider(Qt::Horizontal, this);
        s->setRange(0, 15);
        RegisterControl(id, s);
        connect(s, &QSlider::valueChanged, this, [this, id] {
            if (m_bFilling) return;
            Take();
            unsigned w = unsigned(m_pValues->GetColorAttribute(kAttrArrowType));
            // A smaller head number needs a larger arrow size to stay visible, so the size is
            // checked again. Going to head 0 with size 20 raises the size to 40.
            if (id == kHead)
                m_pValues->SetColorAttribute(
                    kAttrArrowSize,
                    ApplyMinimumHead(m_pValues->GetColorAttribute(kAttrArrowSize), int(w & 0xF)));
            // A shaft size above 0 clears bit 31, Multi-Vertex, the counterpart of the rule in the
            // check box handler.
            if (id == kShaft && (w >> 4 & 0xF) > 0)
                m_pValues->SetColorAttribute(kAttrArrowType, int(w & 0x7FFFFFFFu));
            Fill();
        });
        return s;
    };
    mg->addWidget(new QLabel("Style", this), 4, 0);
    mg->addWidget(slider(kHead), 4, 1);
    mg->addWidget(new QLabel("Shaft Size", this), 5, 0);
    mg->addWidget(slider(kShaft), 5, 1);
    auto [arrowWidth, arrowWidthSpin] = number(mg, 6, "Line Width", kArrowWidth, kArrowWidthSpin);
    auto [arrowSize, arrowSizeSpin] = number(mg, 7, "Arrow\nSize", kArrowSize, kArrowSizeSpin);
    (void)arrowWidth;
    connect(arrowWidthSpin, &CSpinButton::Stepped, this, [this](int step) {
        Take();
        unsigned w = unsigned(m_pValues->GetColorAttribute(kAttrArrowType));
        // The line width sits in bits 16 to 27. The clamp to 4095 keeps it within those 12 bits,
        // so a step up from the maximum cannot spill into the Filled and Multi-Vertex bits.
        const int width = ClampArrowLineWidth(int(w >> 16 & 0xFFF) + step);
        m_pValues->SetColorAttribute(kAttrArrowType, int((w & ~(0xFFFu << 16)) | unsigned(width) << 16));
        Fill();
    });
    connect(arrowSizeSpin, &CSpinButton::Stepped, this, [this](int step) {
        Take();
        const int head = m_pValues->GetColorAttribute(kAttrArrowType) & 0xF;
        m_pValues->SetColorAttribute(
            kAttrArrowSize, ApplyMinimumHead(m_pValues->GetColorAttribute(kAttrArrowSize) + step, head));
        Fill();
    });
    // Waits until editing ends, unlike the line width field. Checking at each key would replace
    // the "4" of a "40" being typed with the minimum size.
    connect(arrowSize, &QLineEdit::editingFinished, this, [this] {
        Take();
        const int head = m_pValues->GetColorAttribute(kAttrArrowType) & 0xF;
        m_pValues->SetColorAttribute(kAttrArrowSize,
                                     ApplyMinimumHead(m_pValues->GetColorAttribute(kAttrArrowSize), head));
        Fill();
    });
    mg->addWidget(check(kFilled, "Filled"), 8, 0);
    mg->addWidget(check(kMultiVertex, "Multi-Vertex"), 8, 1);
    mg->addWidget(check(kArrowTransparent, "Transparent"), 9, 0);
    mg->addWidget(swatch(kArrowColor, kAttrArrowColor, 0x8000000u, kArrowTransparent, false), 9, 1);
    mg->addWidget(new QLabel("Pastel Color", this), 10, 0);
    mg->addWidget(swatch(kPastel, kAttrNoteColor, 0, 0, true), 10, 1);
    layout->addWidget(more);

    auto* buttons = new QHBoxLayout;
    auto* previous = new QPushButton("<  Previous", this);
    auto* next = new QPushButton("Next  >", this);
    buttons->addWidget(RegisterControl(kPrevious, previous));
    buttons->addWidget(RegisterControl(kNext, next));
    connect(previous, &QPushButton::clicked, this, [this] { Step(-1); });
    connect(next, &QPushButton::clicked, this, [this] { Step(1); });
    auto* save = new QPushButton("Save As Layer Template", this);
    auto* edit = new QPushButton("Edit Symbols", this);
    buttons->addWidget(RegisterControl(kSaveTemplate, save));
    buttons->addWidget(RegisterControl(kEditSymbols, edit));
    layout->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, [this] { SaveAsLayerTemplate(); });
    connect(edit, &QPushButton::clicked, this, [] {
        if (IDocumentHost* host = GetDocumentHost()) host->ShowOptionsSheet(105);
    });

    // The installed faces, each once; a face the layer names that is not installed stays as it is.
    for (const QString& family : QFontDatabase::families()) font->addItem(family);
    IDocumentHost* host = GetDocumentHost();
    // Symbols are numbered from 1 and the list ends at the first that fails or has neither symbol
    // nor label. Both boxes gain an entry per pass, so their indexes match; the stored index is
    // one less than the number, symbol 1 being index 0.
    for (int n = 1; host && n < 1000; ++n) {
        CString s, label;
        if (!host->GetCountingSymbol(n, s, label) || (s.IsEmpty() && label.IsEmpty())) break;
        symbol->addItem(QString::fromUtf8(s.c_str()));
        symbolText->addItem(QString::fromUtf8(label.c_str()));
    }
    // From here on Take may read the controls. The font and symbol lists have to be filled before
    // LoadFromLayer, which selects entries in them.
    m_bInitialized = true;
    LoadFromLayer();
    return true;
}

// Brings the layer into the working copy and the controls. The corrections below touch the copy
// alone; the layer changes only through Apply.
void CLayerAttributes::LoadFromLayer() {
    if (!m_pLayer) return;
    CopyLayerAttributes(*m_pLayer, *m_pValues);
    // A layer with both fill and lines off is shown with lines on, the same rule the check boxes
    // keep.
    if (!m_pValues->GetFlagAttribute(kAttrFill)) m_pValues->SetFlagAttribute(kAttrDrawLines, true);
    if (m_pValues->GetFlagAttribute(kAttrWidthEqualsHeight))
        m_pValues->SetSizeAttribute(kAttrTextWidth, m_pValues->GetSizeAttribute(kAttrTextHeight));
    SetDlgItemText(kName, CString(m_pLayer->GetName()));
    auto* font = GetDlgItemAs<QComboBox>(kFont);
    const QString face = QString::fromUtf8(m_pLayer->GetTextAttribute(kAttrFontName).c_str());
    // Has to precede Fill, which selects the face by exact match and would otherwise find no entry
    // for it.
    if (font && font->findText(face, Qt::MatchExactly) < 0) font->insertItem(0, face);
    Fill();
    const bool locked = m_pLayer->HasPassword();
    SetDlgItemText(kLockText, locked ? "Layer is LOCKED" : "");
    // A layer with a password gets its registered controls disabled, apart from the label that
    // says why.
    if (locked)
        for (const auto& [id, control] : Controls())
            if (id != kLockText) control->setEnabled(false);
}

// Shows the working copy and changes nothing in it. setValue and setCurrentIndex emit signals as
// they run, so the flag must stay set until the last control is written.
void CLayerAttributes::Fill() {
    m_bFilling = true;
    const CLayer& v = *m_pValues;
    auto tick = [this](int id, bool on) { CheckDlgButton(id, on ? BST_CHECKED : BST_UNCHECKED); };
    tick(kSaveAttributes, v.GetFlagAttribute(kAttrSaveAttributes));
    tick(kUseAttributes, v.GetFlagAttribute(kAttrUseLayerAttributes));
    tick(kAutoSize, v.GetFlagAttribute(kAttrSymbolAutoSize));
    tick(kTransparent, v.GetFlagAttribute(kAttrUnderForeground));
    tick(kFillOn, v.GetFlagAttribute(kAttrFill));
    tick(kLineOn, v.GetFlagAttribute(kAttrDrawLines));
    tick(kWidthEqualsHeight, v.GetFlagAttribute(kAttrWidthEqualsHeight));
    // The bit means "no background", so the tick is its inverse; Take inverts it again.
    tick(kBackground, !(v.GetColorAttribute(kAttrTextBackground) & 0x40000000));
    // One word packs the arrow: head in bits 0 to 3, shaft in 4 to 7, line width in 16 to 27,
    // Filled in bit 30 and Multi-Vertex in bit 31. For example 0x40030025 is head 5, shaft 2,
    // width 3, filled.
    const unsigned arrow = unsigned(v.GetColorAttribute(kAttrArrowType));
    tick(kFilled, arrow & 0x40000000u);
    tick(kMultiVertex, arrow & 0x80000000u);
    tick(kArrowTransparent, v.GetColorAttribute(kAttrArrowColor) & 0x8000000);
    for (auto [id, attribute] : {std::pair<int, int>{kLineColor, kAttrLineColor},
                                 {kFillColor, kAttrFillColor},
                                 {kTextColor, kAttrTextColor},
                                 {kBackColor, kAttrTextBackground},
                                 {kSymbolColor, kAttrSymbolColor},
                                 {kArrowColor, kAttrArrowColor},
                                 {kPastel, kAttrNoteColor},
                                 {kHighlightCustom, kAttrHighlightColor}})
        if (auto* s = GetDlgItemAs<CColorSwatch>(id)) s->SetColor(unsigned(v.GetColorAttribute(attribute)));
    SetDlgItemInt(kLineWidth, v.GetStyleAttribute(kAttrLineWidth));
    const int style = v.GetStyleAttribute(kAttrLineStyle);
    if (auto* p = GetDlgItemAs<CLineStylePreview>(kStylePreview))
        p->SetStyle(style, !m_pLayer || !m_pLayer->HasPassword());
    SetDlgItemText(kStyleName, LineStyleName(style));
    SetDlgItemText(kTextHeight, CString(TwoDecimals(v.GetSizeAttribute(kAttrTextHeight))));
    SetDlgItemText(kTextWidth, CString(TwoDecimals(v.GetSizeAttribute(kAttrTextWidth))));
    SetDlgItemText(kSpacing, CString(TwoDecimals(v.GetSizeAttribute(kAttrLineSpacing))));
    SetDlgItemText(kSymbolSize, CString(TwoDecimals(v.GetSizeAttribute(kAttrSymbolSize))));
    const bool locked = m_pLayer && m_pLayer->HasPassword();
    // The lock is tested again because Fill could otherwise enable the width of a locked layer.
    EnableDlgItem(kTextWidth, !locked && !v.GetFlagAttribute(kAttrWidthEqualsHeight));
    EnableDlgItem(kTextWidthSpin, !locked && !v.GetFlagAttribute(kAttrWidthEqualsHeight));
    const int justification = v.GetStyleAttribute(kAttrJustification);
    tick(kLeft, justification == 1);
    tick(kCentre, justification == 3);
    tick(kRight, justification == 2);
    if (auto* font = GetDlgItemAs<QComboBox>(kFont))
        font->setCurrentIndex(
            font->findText(QString::fromUtf8(v.GetTextAttribute(kAttrFontName).c_str()), Qt::MatchExactly));
    if (auto* symbol = GetDlgItemAs<QComboBox>(kSymbol))
        symbol->setCurrentIndex(v.GetStyleAttribute(kAttrSymbol));
    const int pen = std::abs(v.GetStyleAttribute(kAttrHighlightSize));
    // The slider limits itself to 10 to 1000, while the number beside it shows the real size; Take
    // reads the number.
    if (auto* slider = GetDlgItemAs<QSlider>(kHighlightSlider)) slider->setValue(pen);
    SetDlgItemInt(kHighlightSize, pen);
    if (auto* head = GetDlgItemAs<QSlider>(kHead)) head->setValue(int(arrow & 0xF));
    if (auto* shaft = GetDlgItemAs<QSlider>(kShaft)) shaft->setValue(int(arrow >> 4 & 0xF));
    SetDlgItemInt(kArrowWidth, int(arrow >> 16 & 0xFFF));
    SetDlgItemInt(kArrowSize, v.GetColorAttribute(kAttrArrowSize));
    m_bFilling = false;
}

// Reads the controls into the working copy. It does nothing before the page is built, when there
// are no controls to read, or during Fill, when some still show old values.
void CLayerAttributes::Take() {
    if (!m_bInitialized || m_bFilling) return;
    CLayer& v = *m_pValues;
    auto on = [this](int id) { return IsDlgButtonChecked(id) == BST_CHECKED; };
    v.SetFlagAttribute(kAttrSaveAttributes, on(kSaveAttributes));
    v.SetFlagAttribute(kAttrUseLayerAttributes, on(kUseAttributes));
    v.SetFlagAttribute(kAttrSymbolAutoSize, on(kAutoSize));
    v.SetFlagAttribute(kAttrUnderForeground, on(kTransparent));
    v.SetFlagAttribute(kAttrFill, on(kFillOn));
    v.SetFlagAttribute(kAttrDrawLines, on(kLineOn));
    v.SetFlagAttribute(kAttrWidthEqualsHeight, on(kWidthEqualsHeight));
    // Transparent is kept twice, as the flag set above and as bit 27 of the line colour.
    // Rebuilding the word from its 24 colour bits keeps the two in step.
    const unsigned line = unsigned(v.GetColorAttribute(kAttrLineColor)) & 0xFFFFFFu;
    v.SetColorAttribute(kAttrLineColor, int(line | (on(kTransparent) ? 0x8000000u : 0u)));
    // Only bit 30 is replaced here, so the other bits of the background word survive.
    const unsigned back = unsigned(v.GetColorAttribute(kAttrTextBackground)) & ~0x40000000u;
    v.SetColorAttribute(kAttrTextBackground, int(back | (on(kBackground) ? 0u : 0x40000000u)));
    const unsigned arrowColour = unsigned(v.GetColorAttribute(kAttrArrowColor)) & 0xFFFFFFu;
    v.SetColorAttribute(kAttrArrowColor, int(arrowColour | (on(kArrowTransparent) ? 0x8000000u : 0u)));
    v.SetStyleAttribute(kAttrLineWidth,
                        std::clamp(ParseTypedWidth(GetDlgItemText(kLineWidth).str()), 0, 2000));
    v.SetSizeAttribute(kAttrTextHeight, Number(GetDlgItemText(kTextHeight)));
    v.SetSizeAttribute(kAttrTextWidth, Number(GetDlgItemText(kTextWidth)));
    v.SetSizeAttribute(kAttrLineSpacing, Number(GetDlgItemText(kSpacing)));
    v.SetSizeAttribute(kAttrSymbolSize, Number(GetDlgItemText(kSymbolSize)));
    // Index -1 means nothing is selected; the font already in the copy is then kept.
    if (auto* font = GetDlgItemAs<QComboBox>(kFont); font && font->currentIndex() >= 0)
        v.SetTextAttribute(kAttrFontName, font->currentText().toStdString());
    if (auto* symbol = GetDlgItemAs<QComboBox>(kSymbol); symbol && symbol->currentIndex() >= 0)
        v.SetStyleAttribute(kAttrSymbol, symbol->currentIndex());
    v.SetStyleAttribute(kAttrHighlightSize, -std::abs(ParseTypedWidth(GetDlgItemText(kHighlightSize).str())));
    // The sliders are used without a null test, which relies on the m_bInitialized check at the
    // top.
    const int head = GetDlgItemAs<QSlider>(kHead)->value();
    const int shaft = GetDlgItemAs<QSlider>(kShaft)->value();
    const int width = ClampArrowLineWidth(ParseTypedWidth(GetDlgItemText(kArrowWidth).str()));
    // Uses the bit layout that Fill unpacks. Head 5, shaft 2 and width 3 give 0x30025 before the
    // two flag bits are added.
    unsigned style = unsigned(head & 0xF) | unsigned(shaft & 0xF) << 4 | unsigned(width) << 16;
    if (on(kFilled)) style |= 0x40000000u;
    if (on(kMultiVertex)) style |= 0x80000000u;
    v.SetColorAttribute(kAttrArrowType, int(style));
    // An empty or unreadable field parses as 0 and so becomes 4, the smallest arrow size.
    v.SetColorAttribute(kAttrArrowSize,
                        std::clamp(ParseTypedWidth(GetDlgItemText(kArrowSize).str()), 4, 4095));
}

// Writes the page to the layer, then updates what depends on it: toolbars, name, document and
// layer list. A locked layer is left before anything is read or written.
void CLayerAttributes::Apply() {
    if (!m_pLayer || m_pLayer->HasPassword()) return;
    Take();
    CopyLayerAttributes(*m_pValues, *m_pLayer);
    if (m_pDocument) {
        const int tool = m_pDocument->GetCurrentTool();
        const bool multi = unsigned(m_pValues->GetColorAttribute(kAttrArrowType)) & 0x80000000u;
        // Tool 42 goes with Multi-Vertex off and 43 with it on. Both tests use the tool read
        // beforehand, so the switch made by the first cannot be undone by the second.
        if (tool == 42 && multi) m_pDocument->ShowToolbarsForTool(43);
        if (tool == 43 && !multi) m_pDocument->ShowToolbarsForTool(42);
    }
    const std::string prefix = m_pPane ? m_pPane->LayerPrefix() : std::string();
    const std::string name = AppliedLayerName(GetDlgItemText(kName).str(), prefix);
    // An empty name keeps the old one, and an unchanged name skips the renaming.
    if (!name.empty() && name != m_pLayer->GetName()) {
        m_pLayer->SetName(name);
        // Comes before RenameRow, so the list is told once the name is final.
        m_pLayer->MakeNameUnique();
        if (m_pPane) m_pPane->RenameRow(m_pLayer);
    }
    if (m_pDocument) {
        m_pDocument->MarkModified(true);
        if (IDocumentView* view = m_pDocument->GetView()) view->Repaint();
    }
    if (m_pPane) {
        m_pPane->Repaint();
        m_pPane->RefreshToolbars();
    }
}

void CLayerAttributes::Step(int delta) {
    auto* sheet = qobject_cast<CPropertySheet*>(window());
    if (!sheet || sheet->GetPageCount() == 0) return;
    const int n = sheet->GetPageCount();
    // C++ gives a negative remainder for a negative index, so n is added before the second
    // remainder. With three pages, going back from page 0 gives (-1 + 3) % 3 = 2.
    sheet->SetActivePage(((sheet->GetActiveIndex() + delta) % n + n) % n);
}

void CLayerAttributes::TakeUseAttributes(bool on) {
    // The page may not have been shown yet. Its controls must exist and hold the layer's values,
    // or Take would return at once and the tick would be lost.
    EnsureInitialized();
    if (m_pLayer && m_pLayer->HasPassword()) return;
    CheckDlgButton(kUseAttributes, on ? BST_CHECKED : BST_UNCHECKED);
    Take();
    // Makes OnOK apply this page even if the user does not open it.
    m_bVisited = true;
}

void CLayerAttributes::OnOK() {
    // A page that was not built still has the constructor's values in its working copy, and
    // applying it would overwrite the layer with them.
    if (m_bVisited) Apply();
}

// Saves the values and name as they stand in the controls, whether or not they have been applied;
// the layer itself is not changed.
void CLayerAttributes::SaveAsLayerTemplate() {
    Take();
    SaveLayerTemplate(*m_pValues, GetDlgItemText(kName).str(), LayerTemplatesFile());
}
