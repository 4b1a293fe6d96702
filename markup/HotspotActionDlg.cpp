/*
 * Lets the user choose what a hotspot does and stores it in the hotspot's action block.
 * ReadActionChoices turns a block into plain choices, UpdateData moves these to and from the
 * controls, and ApplyActionChoices writes them back. OnOK runs that last part and keeps a copy in
 * the document, which the repeat button assigns to another hotspot. The scale list comes from the
 * profile, and its rows run parallel to m_scaleFactors.
 */
#include "markup/HotspotActionDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdlib>

#include "model/document/TW2Doc1.h"
#include "model/library/ActionBlock.h"
#include "model/library/Entity.h"
#include "platform/base/Profile.h"
#include "platform/base/String.h"
#include "platform/ui/UiService.h"

namespace {

std::string Trimmed(const std::string& s) {
    // For a text of blanks alone both searches give npos, so a must be tested before substr is
    // reached.
    const size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// A page number as typed: 0 when it is negative or no number.
int PageNumberOf(const CString& text) {
    const std::string s = Trimmed(text.str());
    char* end = nullptr;
    // Parsing stops at the first character that is no digit, so "12abc" gives 12, while "abc"
    // leaves end at the start and gives 0. The upper limit keeps the cast to int from losing bits.
    const long n = std::strtol(s.c_str(), &end, 10);
    if (s.empty() || end == s.c_str() || n < 0 || n > 0x7FFFFFFF) return 0;
    return int(n);
}

QListWidget* List(const CDialog& dlg, int id) {
    return dlg.GetDlgItemAs<QListWidget>(id);
}

}  // namespace

// Accepts two forms. With a comma, "Half,0.5" gives the title "Half" and the factor 0.5. With a
// colon, "1:4" keeps the whole text as title and gives 4 / 1 = 4. An empty setting, or a ratio
// with a side that is not above zero, becomes "1 : 1" with factor 1. The comma is looked for
// first, so a title may itself contain a colon.
CScaleButton ReadScaleButton(const std::string& setting) {
    CScaleButton button;
    const size_t comma = setting.find(',');
    if (comma != std::string::npos) {
        button.title = setting.substr(0, comma).c_str();
        button.factor = std::atof(setting.c_str() + comma + 1);
        return button;
    }
    const size_t colon = setting.find(':');
    const double a = colon == std::string::npos ? 0.0 : std::atof(setting.substr(0, colon).c_str());
    const double b = colon == std::string::npos ? 0.0 : std::atof(setting.c_str() + colon + 1);
    if (a > 0 && b > 0) {
        button.title = setting.c_str();
        button.factor = b / a;
    } else {
        button.title = "1 : 1";
        button.factor = 1.0;
    }
    return button;
}

std::vector<CScaleButton> ReadScaleButtons() {
    std::vector<CScaleButton> buttons;
    const int n = GetProfileInt("Scale Factors", "Number of Buttons", 7);
    // Buttons are numbered from 0, and the cap of 1000 bounds the loop whatever count the profile
    // holds. A count of zero or less gives an empty list.
    for (int i = 0; i < n && i < 1000; ++i)
        buttons.push_back(ReadScaleButton(
            GetProfileString("Scale Factors", StringPrintf("Button%d", i).c_str(), "").str()));
    return buttons;
}

CHotspotActionChoices ReadActionChoices(const CActionBlock& block) {
    CHotspotActionChoices c;
    c.execute = block.GetProgramCommand() > 0;
    // Stored commands count from 1 and list rows from 0, so command 3 is row 2, and 0 (no command)
    // becomes -1, which selects no row.
    c.commandChoice = block.GetProgramCommand() - 1;
    c.runCommand = block.GetCommandFlag();
    c.playSound = block.GetSoundFlag();
    c.jumpDocument = block.GetDocumentFlag();
    // A block counts as a jump within the document either by its zoom flag or by a non-zero action
    // type without the document flag.
    c.jumpWithin = block.GetZoomFlag() || (block.GetActionType() != 0 && !block.GetDocumentFlag());
    c.documentPath = block.GetDocumentPath().c_str();
    c.command = block.GetCommandText().c_str();
    c.sound = block.GetSoundFile().c_str();
    c.initialPage = block.GetActionValue() != 0 && !c.jumpWithin;
    // The action value is shown as a page number only when the block does not jump within the
    // document.
    if (!c.jumpWithin) c.pageNumber = StringPrintf("%d", block.GetActionValue()).c_str();
    return c;
}

void ApplyActionChoices(const CHotspotActionChoices& c, const std::vector<double>& factors,
                        CActionBlock& block) {
    // Ticking the box without selecting a row gives -1 + 1 = 0, the same as no command.
    const int command = c.execute ? c.commandChoice + 1 : 0;
    block.SetProgramCommand(command);
    if (command == 3) {
        double factor = c.scaleChoice >= 0 && size_t(c.scaleChoice) < factors.size()
                            ? factors[size_t(c.scaleChoice)]
                            : 1.0;
        // Written as a negation so that NaN is replaced too, along with zero and negative factors
        // from the profile.
        if (!(factor > 0)) factor = 1.0;
        CVector3 origin = block.GetZoomCorner1();
        // The scale factor travels in the z of the first zoom corner; x and y are read first so
        // that they are kept.
        origin.z = factor;
        block.SetZoomCorner1(origin);
    }
    // A flag needs both its tick and a text. The text is stored even when the box is clear, so it
    // is still there when the hotspot is edited again. Document path and sound follow the same
    // rule.
    block.SetCommandFlag(!c.command.IsEmpty() && c.runCommand);
    block.SetCommandText(c.command.str());
    block.SetDocumentFlag(!c.documentPath.IsEmpty() && c.jumpDocument);
    block.SetDocumentPath(c.documentPath.str());
    block.SetSoundFlag(!c.sound.IsEmpty() && c.playSound);
    block.SetSoundFile(c.sound.str());
    // The jump within the document wins if both jumps are set: 2 is that jump, 1 is another
    // document, 0 is none.
    const int type = c.jumpWithin ? 2 : c.jumpDocument ? 1 : 0;
    block.SetActionType(type);
    if (type == 2) return;  // the target page stays until the jump and zoom window sets another
    // Types 0 and 1 drop the target page and keep a plain page number instead; a blank field
    // stores 0.
    if (block.GetTargetPage()) block.SetTargetPage(nullptr);
    block.SetActionValue(PageNumberOf(c.pageNumber));
}

CDefineHotspotActionDlg::CDefineHotspotActionDlg(CTW2Doc1* document, CEntity* hotspot, QWidget* parent)
    : CDialog(IDD, parent), m_pDocument(document), m_pHotspot(hotspot) {}

// Builds and connects the controls first, then loads the choices and fills the scale list, and
// only then calls UpdateData(false), because that selects rows which must already exist.
// FollowBoxes comes last, since it enables controls according to the ticks and rows just set.
bool CDefineHotspotActionDlg::OnInitDialog() {
    setWindowTitle(m_bEdit ? "Edit Hotspot Action" : "Define Hotspot Action");
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    int row = 0;
    // Adds a check box in column 0 without moving to the next row, so that an edit call after it
    // lands beside it. Only edit advances row by itself; other callers do it by hand.
    auto box = [&](int id, const char* text) {
        auto* b = new QCheckBox(text, this);
        grid->addWidget(RegisterControl(id, b), row, 0);
        // In Qt, clicked reports the user's clicks and not setChecked calls, so changing a tick
        // from code does not run this handler.
        connect(b, &QCheckBox::clicked, this, [this, id](bool on) {
            // The two jumps exclude each other.
            if (on && id == kJumpWithin) CheckDlgButton(kJumpDocument, 0);
            if (on && id == kJumpDocument) CheckDlgButton(kJumpWithin, 0);
            FollowBoxes();
        });
        return b;
    };
    auto edit = [&](int id, int browse) {
        grid->addWidget(RegisterControl(id, new QLineEdit(this)), row, 1);
        if (browse) grid->addWidget(AddButton(browse, new QPushButton("...", this)), row, 2);
        ++row;
    };
    box(kJumpWithin, "Jump / Zoom within this Document");
    ++row;
    box(kJumpDocument, "Jump to Another Document");
    grid->addWidget(new QLabel("Path and document filename:", this), row, 1);
    ++row;
    edit(kDocumentPath, kBrowseDocument);
    box(kInitialPage, "Initial Page");
    edit(kPageNumber, 0);
    box(kRunCommand, "Run a Command");
    edit(kCommand, kBrowseCommand);
    box(kPlaySound, "Play a Wave (Sound) File");
    edit(kSound, kBrowseSound);
    box(kExecute, "Execute a Zembrix Command");
    auto* commands = new QListWidget(this);
    // The order matters: row + 1 is the command number stored in the block, and FollowBoxes and
    // ApplyActionChoices both rely on the scale command being third.
    commands->addItems({"Toggle Document Explorer", "Exit Zembrix", "Set Measurement Scale"});
    commands->setMaximumHeight(60);
    grid->addWidget(RegisterControl(kCommandList, commands), row, 1);
    ++row;
    grid->addWidget(new QLabel("Scale:", this), row, 0);
    auto* scales = new QListWidget(this);
    scales->setMaximumHeight(80);
    grid->addWidget(RegisterControl(kScaleList, scales), row, 1);
    ++row;
    layout->addLayout(grid);
    auto* autoBox = new QCheckBox("Automatically activate this dialog during hotspot creation.", this);
    layout->addWidget(RegisterControl(kAutoActivate, autoBox));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(AddButton(kRepeat, new QPushButton("Repeat Action\nof Last Hotspot", this)));
    buttons->addWidget(AddButton(kChangeSizeColor, new QPushButton("Change\nSize && Color", this)));
    buttons->addStretch();
    auto* apply = new QPushButton("Apply", this);
    // Enter applies what was entered.
    apply->setDefault(true);
    buttons->addWidget(AddButton(kApply, apply));
    buttons->addWidget(AddButton(IDCANCEL, new QPushButton("Ca&ncel", this)));
    layout->addLayout(buttons);

    // Selecting a command also ticks its box. The signal comes for rows set by UpdateData too, and
    // -1, meaning no selection, must leave the box as it is.
    connect(commands, &QListWidget::currentRowChanged, this, [this](int r) {
        if (r < 0) return;
        CheckDlgButton(kExecute, 1);
        FollowBoxes();
    });
    OnCommand(kApply, [this] { OnOK(); });
    OnCommand(kRepeat, [this] {
        auto* block = m_pHotspot ? dynamic_cast<CActionBlock*>(m_pHotspot->GetBlock(kActionBlock)) : nullptr;
        // Takes over the whole stored action, so the controls are not read here. The copy exists
        // only after OnOK has stored one for this document.
        if (block && m_pDocument && m_pDocument->m_pLastHotspotAction)
            block->Assign(*m_pDocument->m_pLastHotspotAction);
        EndDialog(IDOK);
    });
    OnCommand(kChangeSizeColor, [this] {
        // Closes without writing the choices to the block; the flag tells the caller this IDOK
        // apart from that of Apply.
        m_bChangeSizeColor = true;
        EndDialog(IDOK);
    });
    OnCommand(kBrowseDocument, [this] {
        Browse(kDocumentPath, kJumpDocument, "Jump to Another Document",
               "Zembrix & Tarnwell Documents|*.zem*; *.twd|Zembrix Documents (*.zem)|*.zem*|Tarnwell "
               "Documents (*.twd)|*.twd|All files (*.*)|*.*||");
    });
    OnCommand(kBrowseCommand, [this] {
        Browse(kCommand, kRunCommand, "Run a Command", "Applications (*.exe)|*.exe|All files (*.*)|*.*||");
    });
    OnCommand(kBrowseSound, [this] {
        Browse(kSound, kPlaySound, "Play a Wave (Sound) File", "Wave Files (*.wav)|*.wav||");
    });

    CheckDlgButton(kAutoActivate,
                   GetProfileString("Hotspot", "Auto Define Action", "YES").CompareNoCase("YES") == 0);
    EnableDlgItem(kAutoActivate, !m_bEdit);
    ShowDlgItem(kChangeSizeColor, m_bEdit);
    if (m_bEdit && m_pHotspot) {
        auto* block = dynamic_cast<CActionBlock*>(m_pHotspot->GetBlock(kActionBlock));
        // A hotspot without an action block gets one here, so that ReadActionChoices has a block
        // to read.
        if (!block) block = static_cast<CActionBlock*>(m_pHotspot->NewBlock(kActionBlock));
        m_choices = ReadActionChoices(*block);
    }
    for (const CScaleButton& b : ReadScaleButtons()) {
        scales->addItem(QString::fromStdString(StringPrintf("%s  is  %0.3lf", b.title.c_str(), b.factor)));
        // Both lists grow together, so the selected row is also the index into m_scaleFactors. A
        // "1:4" button is listed as "1:4  is  4.000".
        m_scaleFactors.push_back(b.factor);
    }
    UpdateData(false);
    FollowBoxes();
    return true;
}

// Brings the enabled state in line with the ticks and the selected command. It has to run after
// each change to them made from code.
void CDefineHotspotActionDlg::FollowBoxes() {
    const bool document = IsDlgButtonChecked(kJumpDocument) != 0;
    for (int id : {kDocumentPath, kBrowseDocument, kInitialPage, kPageNumber}) EnableDlgItem(id, document);
    QListWidget* scales = List(*this, kScaleList);
    const bool scale = List(*this, kCommandList)->currentRow() == 2;
    EnableDlgItem(kScaleList, scale);
    // Selects the first scale when none is chosen, so the scale command has a factor. With an
    // empty list the row stays -1 and ApplyActionChoices uses 1.0.
    if (scale && scales->currentRow() < 0 && scales->count() > 0) scales->setCurrentRow(0);
}

void CDefineHotspotActionDlg::Browse(int edit, int box, const char* title, const char* filter) {
    const CString chosen = CUiService::Instance().GetOpenFileName(title, filter, GetDlgItemText(edit));
    // An empty name means nothing was chosen, so field and tick stay as they were.
    if (chosen.IsEmpty()) return;
    const CString stored = m_pDocument ? m_pDocument->GetRelativePath(chosen) : chosen;
    SetDlgItemText(edit, stored);
    // Choosing a file also ticks the matching box. For documents this cannot leave both jumps
    // ticked, since the browse button is enabled only while the document box is ticked.
    if (!stored.IsEmpty()) CheckDlgButton(box, 1);
    FollowBoxes();
}

bool CDefineHotspotActionDlg::UpdateData(bool save) {
    CHotspotActionChoices& c = m_choices;
    // The tables hold references into m_choices, so one list of pairs serves both directions and a
    // new box or field needs a single entry.
    const struct {
        int id;
        bool& value;
    } boxes[] = {{kJumpWithin, c.jumpWithin}, {kJumpDocument, c.jumpDocument}, {kInitialPage, c.initialPage},
                 {kRunCommand, c.runCommand}, {kPlaySound, c.playSound},       {kExecute, c.execute}};
    const struct {
        int id;
        CString& value;
    } edits[] = {{kDocumentPath, c.documentPath},
                 {kPageNumber, c.pageNumber},
                 {kCommand, c.command},
                 {kSound, c.sound}};
    if (save) {
        for (const auto& b : boxes) b.value = IsDlgButtonChecked(b.id) != 0;
        for (const auto& e : edits) e.value = GetDlgItemText(e.id);
        c.commandChoice = List(*this, kCommandList)->currentRow();
        c.scaleChoice = List(*this, kScaleList)->currentRow();
    } else {
        for (const auto& b : boxes) CheckDlgButton(b.id, b.value);
        for (const auto& e : edits) SetDlgItemText(e.id, e.value);
        List(*this, kCommandList)->setCurrentRow(c.commandChoice);
        // A negative choice leaves the list's selection alone, and FollowBoxes picks a row if one
        // is needed.
        if (c.scaleChoice >= 0) List(*this, kScaleList)->setCurrentRow(c.scaleChoice);
    }
    return true;
}

// Reads the controls, then writes them to the hotspot's action block, creating it if needed.
// Without a hotspot nothing is stored, but the dialog still closes with IDOK.
void CDefineHotspotActionDlg::OnOK() {
    UpdateData(true);
    auto* block = m_pHotspot ? dynamic_cast<CActionBlock*>(m_pHotspot->GetBlock(kActionBlock)) : nullptr;
    if (!block && m_pHotspot) block = static_cast<CActionBlock*>(m_pHotspot->NewBlock(kActionBlock));
    if (block) {
        ApplyActionChoices(m_choices, m_scaleFactors, *block);
        if (m_pDocument) {
            if (!m_pDocument->m_pLastHotspotAction)
                m_pDocument->m_pLastHotspotAction = std::make_unique<CActionBlock>();
            // The document keeps its own block and assigns into it, so later edits of this hotspot
            // do not change what the repeat button offers.
            m_pDocument->m_pLastHotspotAction->Assign(*block);
            m_pDocument->MarkModified(true);
        }
        // ReadActionChoices takes a set zoom flag for a jump within the document, so a leftover
        // flag would tick that box again at the next edit.
        if (!m_choices.jumpWithin) block->SetZoomFlag(false);
    }
    // Tells the caller that the jump's target still has to be set, which needs a block to hold it.
    m_bDefineJump = block && m_choices.jumpWithin;
    EndDialog(IDOK);
}
