// The line, highlight and arrow bars of the frame: each shows the value that applies to the active layer
// of the current page, and its colour buttons, width boxes and "v" buttons change it.
#include <QAbstractButton>
#include <QLineEdit>
#include <QSignalBlocker>

#include "app/frame/MainFrame.h"
#include "markup/ColorChooserDlg.h"
#include "markup/LayerRules.h"
#include "markup/MarkupBars.h"
#include "model/document/DocumentHost.h"
#include "model/document/TW2Doc1.h"
#include "model/library/Layer.h"
#include "platform/ui/UiService.h"
#include "platform/ui/View.h"
#include "resources/CommandIds.h"

namespace {

// The colour word keeps red in its lowest byte, then green, then blue, while the style sheet wants
// red first: 0xFF8000 is shown as "#0080ff".
void ShowColour(QWidget* button, int word) {
    if (!button) return;
    const unsigned w = unsigned(word);
    button->setStyleSheet(
        QString("QToolButton { background: #%1%2%3; border: 1px solid #808080; margin: 3px; }")
            .arg(w & 0xFF, 2, 16, QChar('0'))
            .arg(w >> 8 & 0xFF, 2, 16, QChar('0'))
            .arg(w >> 16 & 0xFF, 2, 16, QChar('0')));
    // The button itself remembers its colour; the click handler in ConnectMarkupBars reads this
    // property to preset the chooser.
    button->setProperty("colorWord", word);
    button->update();
}

void ShowWidth(QLineEdit* edit, int width) {
    if (!edit) return;
    // Keeps textChanged quiet, so a width shown by the program is not stored back into the layer
    // as if the user had typed it.
    const QSignalBlocker quiet(edit);
    edit->setText(QString::number(width));
    edit->update();
}

}  // namespace

void CMainFrame::ConnectMarkupBars() {
    // Looked up anew at each use, because the current document changes while these connections
    // stay.
    auto current = [this] { return dynamic_cast<CTW2Doc1*>(GetCurrentDocument()); };
    struct Colour {
        UINT id;
        int attribute;
        DocBar bar;
    };
    for (Colour c : {Colour{ID_LINE_COLOR, kAttrLineColor, DocBar::LineBar},
                     Colour{ID_HIGHLIGHT_COLOR, kAttrHighlightColor, DocBar::HighlightBar},
                     Colour{ID_ARROW_COLOR, kAttrArrowColor, DocBar::ArrowColorBar}}) {
        // Controls are found by object name, "ctl" followed by the command id. One that does not
        // exist is skipped, and the others are still connected.
        auto* button = findChild<QAbstractButton*>(QString("ctl%1").arg(c.id));
        if (!button) continue;
        connect(button, &QAbstractButton::clicked, this, [this, button, c, current] {
            CColorChooserDlg dialog(unsigned(button->property("colorWord").toInt()), this);
            if (CUiService::Instance().RunModal(dialog) != IDOK) return;
            const int chosen = int(dialog.GetColor());
            // A colour chosen while the layer does not use its attributes only changes the bar's display.
            ShowColour(button, chosen);
            CTW2Doc1* doc = current();
            // The document may be null here. The lines below use it only after a true result, so
            // StoreBarColor must return false when there is no document.
            if (StoreBarColor(doc, c.attribute, chosen))
                if (auto* list = dynamic_cast<QWidget*>(doc->GetLayerListView())) list->update();
        });
    }
    for (auto [id, attribute] : {std::pair<UINT, int>{ID_LINE_WIDTH, kAttrLineWidth},
                                 std::pair<UINT, int>{ID_HIGHLIGHT_WIDTH, kAttrHighlightSize}}) {
        auto* edit = findChild<QLineEdit*>(QString("ctl%1").arg(id));
        if (!edit) continue;
        // A plain copy, because C++17 does not let a lambda capture a name from a structured
        // binding.
        const int attr = attribute;
        connect(edit, &QLineEdit::textChanged, this, [attr, current](const QString& text) {
            // Runs at every change of the text, not just when editing ends, so half-typed values
            // pass through ParseTypedWidth as well.
            StoreBarWidth(current(), attr, ParseTypedWidth(text.toStdString()));
        });
    }
    auto runOnView = [this](UINT command) {
        // The command goes to whichever view is current at the click; with no view the button does
        // nothing.
        if (CView* view = GetCurrentView()) view->OnCmdMsg(command, nullptr);
    };
    if (auto* more = findChild<QAbstractButton*>(QString("ctl%1").arg(ID_LINE_MORE)))
        connect(more, &QAbstractButton::clicked, this, [runOnView] { runOnView(33936); });
    if (auto* more = findChild<QAbstractButton*>(QString("ctl%1").arg(ID_ARROW_MORE)))
        connect(more, &QAbstractButton::clicked, this, [runOnView, current] {
            CTW2Doc1* doc = current();
            if (!doc) return;
            // The tool is read at the moment of the click, so one button serves both commands.
            runOnView(doc->GetCurrentTool() == 46 ? 34267 : 34266);
        });
    // Fills the bars once now, so they show values before the first change of document or layer.
    for (DocBar bar : {DocBar::LineBar, DocBar::HighlightBar, DocBar::ArrowColorBar})
        RefreshMarkupBar(static_cast<int>(bar));
}

void CMainFrame::RefreshMarkupBar(int which) {
    // May be null when no suitable document is current; the value functions are then called with
    // null and supply what the bar shows.
    CTW2Doc1* doc = dynamic_cast<CTW2Doc1*>(GetCurrentDocument());
    auto button = [this](UINT id) { return findChild<QWidget*>(QString("ctl%1").arg(id)); };
    auto edit = [this](UINT id) { return findChild<QLineEdit*>(QString("ctl%1").arg(id)); };
    // The number is a DocBar value; one that names none of these three bars changes nothing.
    switch (static_cast<DocBar>(which)) {
        case DocBar::LineBar:
            ShowColour(button(ID_LINE_COLOR), LineBarColor(doc));
            ShowWidth(edit(ID_LINE_WIDTH), LineBarThickness(doc));
            break;
        case DocBar::HighlightBar:
            ShowColour(button(ID_HIGHLIGHT_COLOR), HighlightBarColor(doc));
            ShowWidth(edit(ID_HIGHLIGHT_WIDTH), HighlightBarThickness(doc));
            break;
        case DocBar::ArrowColorBar:
            ShowColour(button(ID_ARROW_COLOR), ArrowBarColor(doc));
            break;
        default:
            break;
    }
}
