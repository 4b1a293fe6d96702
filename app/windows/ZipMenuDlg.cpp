/*
 * Builds the fixed tool row in the constructor, while AddItem only records what is to follow below
 * it. OnInitDialog then turns the records into buttons, measures them and places the window, so
 * the items, the current tool and the placer must be set before the palette opens. A tool button
 * sends its command to the view and then closes with IDCANCEL; an item closes first, with its own
 * id as the result, and then has its command routed.
 */
#include "app/windows/ZipMenuDlg.h"

#include <QCursor>
#include <QFontMetrics>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <algorithm>

#include "app/frame/MainFrame.h"
#include "app/startup/Tarnwell2App.h"
#include "platform/ui/Fonts.h"

namespace {
// The template's row, in pixels: 99 x 14 dialog units of an 8-point font.
constexpr int kTemplateWidth = 148;
constexpr int kButtonWidth = 22;
constexpr int kButtonHeight = 22;
}  // namespace

CZipMenuDlg::CZipMenuDlg(QWidget* parent) : CDialog(IDD, parent) {
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    // A screen reader hears the palette and its icon buttons by name (it has no title bar to read).
    setAccessibleName("Zip Menu");
    struct Fixed {
        int id;
        int x;
        const char* tip;
        QStyle::StandardPixmap icon;
    };
    // Close's x of 126 fills the template row exactly (126 + 22 = 148) but is provisional:
    // OnInitDialog moves the button once the final width is known.
    const Fixed fixed[] = {{IDC_ZIP_NAVIGATION, 0, "Navigation Tool", QStyle::SP_ArrowUp},
                           {IDC_ZIP_PAN, 25, "Pan Tool", QStyle::SP_ArrowRight},
                           {IDC_ZIP_FIT_PAGE, 63, "Fit Page to Window", QStyle::SP_TitleBarMaxButton},
                           {IDC_ZIP_CANCEL_ACTION, 100, "Cancel Action", QStyle::SP_BrowserStop},
                           {IDC_ZIP_CLOSE, 126, "Close Zip Menu", QStyle::SP_TitleBarCloseButton}};
    for (const Fixed& f : fixed) {
        auto* b = new QToolButton(this);
        b->setGeometry(f.x, 0, kButtonWidth, kButtonHeight);
        b->setToolTip(f.tip);
        b->setAccessibleName(f.tip);
        b->setIcon(style()->standardIcon(f.icon));
        AddButton(f.id, b);
    }
    resize(kTemplateWidth, kButtonHeight);
    OnCommand(IDC_ZIP_NAVIGATION, [this] { OnToolButton(ID_TOOL_NAVIGATION); });
    OnCommand(IDC_ZIP_PAN, [this] { OnToolButton(ID_TOOL_PAN); });
    OnCommand(IDC_ZIP_FIT_PAGE, [this] { OnToolButton(ID_VIEW_WHOLE_PAGE); });
    OnCommand(IDC_ZIP_CANCEL_ACTION, [this] { OnToolButton(ID_ESCAPE); });
}

CZipMenuDlg::~CZipMenuDlg() = default;

// The five vectors grow together, so one index serves them all. The button slot is filled in
// OnInitDialog.
void CZipMenuDlg::AddItem(const CString& text, UINT commandId, DWORD style, int check) {
    m_itemTexts.push_back(text);
    m_itemCommands.push_back(commandId);
    m_itemStyles.push_back(style);
    m_itemChecks.push_back(check);
    m_itemButtons.push_back(nullptr);
}

QAbstractButton* CZipMenuDlg::GetItemButton(int index) const {
    return index >= 0 && index < GetItemCount() ? m_itemButtons[static_cast<size_t>(index)] : nullptr;
}

// With tool 4 navigation gives 700 and pan 693; a control that is neither of the two gives 0.
int CZipMenuDlg::ToolImage(int control, int currentTool) {
    if (control == IDC_ZIP_NAVIGATION) return currentTool == 0 ? 701 : 700;
    if (control == IDC_ZIP_PAN) return currentTool == 4 ? 693 : 694;
    return 0;
}

bool CZipMenuDlg::OnInitDialog() {
    for (int control : {int(IDC_ZIP_NAVIGATION), int(IDC_ZIP_PAN)}) {
        // The unchecked cast relies on the constructor having made both of these controls as
        // QToolButton.
        auto* b = static_cast<QToolButton*>(GetDlgItem(control));
        const bool current = (control == IDC_ZIP_NAVIGATION && m_nCurrentTool == 0) ||
                             (control == IDC_ZIP_PAN && m_nCurrentTool == 4);
        // The current tool shows pressed on light grey.
        b->setCheckable(true);
        // Qt ignores setChecked on a button that is not checkable, so the order of these two calls
        // matters.
        b->setChecked(current);
        b->setStyleSheet(current ? "QToolButton { background-color: #dfdfdf; }" : "");
        b->setProperty("imageId", ToolImage(control, m_nCurrentTool));
    }

    QFont font(MapFontFamily("MS Sans Serif"));
    font.setPointSize(8);
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const CString& text : m_itemTexts)
        if (!text.IsEmpty())
            widest = std::max(widest, metrics.horizontalAdvance(QString::fromUtf8(text.GetString())));
    QWidget* close = GetDlgItem(IDC_ZIP_CLOSE);
    // Close sits at the items' right edge, clear of the row's other buttons.
    const int row = GetDlgItem(IDC_ZIP_CANCEL_ACTION)->geometry().right() + 1 + close->width() + 6;
    // Cancel ends at 122, so row is 122 + 22 + 6 = 150 and outweighs the template's 148. With a
    // widest text of 200 the width is 218 and Close moves to 190.
    const int width = std::max({kTemplateWidth, widest + 18, row});
    close->move(width - close->width() - 6, 0);

    // Items start one pixel above the bottom of the button row.
    int y = GetDlgItem(IDC_ZIP_FIT_PAGE)->geometry().bottom();
    // From y = 21, a command takes 21 to 39; a separator after it is drawn at 42 and the next item
    // starts at 47. An empty text only adds a gap of 2.
    for (size_t i = 0; i < m_itemTexts.size(); ++i) {
        const CString& text = m_itemTexts[i];
        const bool disabled = (m_itemStyles[i] & kDisabledStyle) != 0;
        if (text == kSeparator) {
            y += kSeparatorHeight;
            auto* line = new QPushButton(this);
            line->setGeometry(0, y, width - 6, kSeparatorHeight);
            line->setEnabled(false);
            line->setFocusPolicy(Qt::NoFocus);
            // The line is not registered through AddButton, so it carries no command.
            m_itemButtons[i] = line;
            y += kSeparatorHeight + 2;
        } else if (!text.IsEmpty()) {
            auto* b = new QPushButton(QString::fromUtf8(text.GetString()), this);
            b->setGeometry(0, y, width - 6, kItemHeight);
            b->setFont(font);
            b->setStyleSheet("QPushButton { text-align: left; padding-left: 4px; }");
            if (m_itemChecks[i]) {
                b->setCheckable(true);
                b->setChecked(true);
            }
            b->setEnabled(!disabled);
            // The handler runs long after this loop, so it captures its own copy of the id.
            const UINT id = m_itemCommands[i];
            AddButton(static_cast<int>(id), b);
            OnCommand(id, [this, id] { OnItem(id); });
            m_itemButtons[i] = b;
            y += kItemHeight;
        } else {
            y += 2;
        }
    }
    const QSize size(width, y + 6);
    // The placer needs the finished size, so placing comes after the layout.
    const QPoint where =
        m_placer ? m_placer(size) : QCursor::pos() - QPoint(size.width() / 2, size.height() / 2);
    setGeometry(QRect(where, size));
    raise();
    return true;
}

// The view gets the command before the palette ends; without a view the button just closes it.
void CZipMenuDlg::OnToolButton(UINT command) {
    if (m_pView) m_pView->OnCmdMsg(command, nullptr);
    EndDialog(IDCANCEL);
}

void CZipMenuDlg::OnItem(UINT command) {
    // m_router is read after this call, so ending the dialog must not destroy the object.
    EndDialog(static_cast<int>(command));
    if (m_router) {
        m_router(command);
    } else if (CTarnwell2App* app = GetApp()) {
        if (CMainFrame* frame = app->GetMainFrame()) frame->ExecuteCommand(command);
    }
}
