/*
 * Shows a note and its replies in a small floating window and writes edits back to the document.
 * One text box serves two purposes: it holds either the note with its replies or a single reply
 * being edited, and m_pReplyInEdit tells which. BuildBody fills the box from the model, while
 * StoreNoteText and FinishReplyEdit carry changed text the other way. Menu entries and keys both
 * end in the command handlers registered in OnInitDialog. Every way out runs through Close, after
 * pending text has been stored. The shortcut picker at the end hands its chosen word back to
 * ReplaceWord.
 */
#include "markup/NoteEditorDlg.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QVBoxLayout>
#include <ctime>

#include "markup/NoteText.h"
#include "model/document/TW2Doc1.h"
#include "model/document/UndoManager.h"
#include "model/library/ActionBlock.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "model/library/TextBlock.h"
#include "platform/base/Clock.h"
#include "platform/base/Profile.h"
#include "platform/ui/ScreenFit.h"

namespace {

// Month comes first, and each part is padded to two digits; a year of 2025 gives 25.
std::string DateStamp() {
    const CLocalDateTime t = CClock::LocalNow();
    return StringPrintf("%02d/%02d/%02d, %02d:%02d", t.month, t.day, t.year % 100, t.hour, t.minute);
}

// Leading blanks stay and only the end is cut, so "  a \n" becomes "  a". A text of nothing but
// blanks becomes empty, which FinishReplyEdit relies on to recognise an emptied reply.
std::string TrimmedRight(const std::string& s) {
    const size_t end = s.find_last_not_of(" \t\r\n");
    return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

// Escaping has to come before the line feeds are replaced, or the inserted <br> tags would be
// escaped too and show up as text.
QString Html(const std::string& text) {
    return QString::fromStdString(text).toHtmlEscaped().replace("\n", "<br>");
}

}  // namespace

// The window has no frame and so no title bar; the "X" button made in OnInitDialog takes the place
// of the system's close button.
CNoteEditorDlg::CNoteEditorDlg(CEntity* note, CTW2Doc1* document, INoteWindowHost* host, QWidget* parent)
    : CDialog(IDD, parent), m_pNote(note), m_pDocument(document), m_pHost(host) {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
}

// Null for a null entity and also when its block is of another type, so callers test this one
// result instead of both.
CActionBlock* CNoteEditorDlg::Action(CEntity* e) const {
    return e ? dynamic_cast<CActionBlock*>(e->GetBlock(kActionBlock)) : nullptr;
}

QTextEdit* CNoteEditorDlg::Body() const {
    return GetDlgItemAs<QTextEdit>(kBody);
}

// Empty when the note is not on a layer or the layer is not on a page. The order is the one
// CollectNoteReplies delivers, and EditLastReply takes the final element as the last reply.
std::vector<CEntity*> CNoteEditorDlg::Replies() const {
    std::vector<CEntity*> replies;
    CLayer* layer = m_pNote ? m_pNote->GetLayer() : nullptr;
    if (CPageNode* page = layer ? layer->GetPage() : nullptr) page->CollectNoteReplies(m_pNote, replies);
    return replies;
}

// A note without a layer counts as locked, so its text can be read but neither edited nor stored.
bool CNoteEditorDlg::IsNoteLocked() const {
    CLayer* layer = m_pNote ? m_pNote->GetLayer() : nullptr;
    return !layer || layer->HasPassword();
}

bool CNoteEditorDlg::OnInitDialog() {
    m_strTemplate = DefaultShortcutTemplate();
    QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen, 1024 x 768 at 96 dots per inch stands in, so the sizes below still come
    // out usable.
    const QSize size = screen ? screen->geometry().size() : QSize(1024, 768);
    const int ppi = screen ? int(screen->logicalDotsPerInchY()) : 96;
    // The size saved by Close wins; the first time, the window takes a quarter of the screen's
    // width and a fifth of its height. A 1920 x 1080 screen gives 480 x 216.
    m_nWidth = std::max(180, GetProfileInt("MarkUp Tools", "Note Width", size.width() / 4));
    m_nHeight = std::max(60, GetProfileInt("MarkUp Tools", "Note Height", size.height() / 5));
    // The saved size is capped by the screen's width, so a screen 528 pixels wide allows at most 8
    // points.
    const int fontSize =
        std::max(1, std::min(GetProfileInt("MarkUp Tools", "Note Font Size", 10), size.width() / 66));
    // Points become pixels at 72 to the inch, with a quarter added for line spacing: 10 points at
    // 96 dpi give 10 * 96 * 5 / 4 / 72 = 16. Multiplying first keeps the integer division from
    // losing precision.
    m_nHeaderHeight = fontSize * ppi * 5 / 4 / 72;

    QFont bold("Arial");
    bold.setPointSize(fontSize);
    bold.setBold(true);
    QFont plain = bold;
    plain.setBold(false);
    auto header = [&](int id) {
        auto* edit = new QTextEdit(this);
        edit->setReadOnly(true);
        edit->setFont(bold);
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        edit->setFrameStyle(0);
        // The header boxes are only one line high, so a document margin would push the text out of
        // view.
        edit->document()->setDocumentMargin(0);
        RegisterControl(id, edit);
    };
    header(kAuthor);
    header(kDate);
    auto* body = new QTextEdit(this);
    body->setFont(plain);
    body->setAcceptRichText(false);
    // Replaces the standard menu of the text box with a signal, which the handler below answers
    // with the note's own menu.
    body->setContextMenuPolicy(Qt::CustomContextMenu);
    body->installEventFilter(this);
    RegisterControl(kBody, body);
    connect(body, &QTextEdit::customContextMenuRequested, this, [this](const QPoint& at) {
        std::unique_ptr<QMenu> menu = CreateContextMenu();
        menu->exec(Body()->mapToGlobal(at));
    });
    auto* close = new QPushButton("X", this);
    close->setFont(bold);
    AddButton(IDCANCEL, close);
    // The context menu and the key filter send these same ids through OnCmdMsg, so a command has
    // one implementation however it is called.
    OnCommand(kAddReply, [this] { AddReply(); });
    OnCommand(kEditLastReply, [this] { EditLastReply(); });
    OnCommand(kPaste, [this] { Body()->paste(); });
    OnCommand(kTextShortcut, [this] { TextShortcut(); });
    OnCommand(kListShortcuts, [this] { ListTextShortcuts(); });
    OnCommand(kBold, [this] {
        QTextCharFormat f;
        f.setFontWeight(Body()->textCursor().charFormat().fontWeight() > QFont::Normal ? QFont::Normal
                                                                                       : QFont::Bold);
        Body()->textCursor().mergeCharFormat(f);
        Body()->setFocus();
    });

    // Needs the three text controls registered above, because it fills them by id.
    BuildBody();
    auto* text = m_pNote ? dynamic_cast<CTextBlock*>(m_pNote->GetBlock(kTextBlock)) : nullptr;
    const int bg = text ? text->GetBackgroundColor() : 0xFFFFFF;
    // Red sits in the lowest byte of the colour and blue in the third: 0x80FFFF gives rgb(255,
    // 255, 128), a light yellow.
    const QString sheet = QString("QTextEdit { background-color: rgb(%1, %2, %3); }")
                              .arg(bg & 0xFF)
                              .arg(bg >> 8 & 0xFF)
                              .arg(bg >> 16 & 0xFF);
    for (int id : {kBody, kAuthor, kDate}) GetDlgItem(id)->setStyleSheet(sheet);
    resize(m_nWidth, m_nHeight);
    // Called directly, as resizeEvent skips the layout until the dialog is initialized.
    LayOut();
    PlaceNearNote();
    // Puts the caret at the top, so that a long note opens at its first line.
    QTextCursor start = body->textCursor();
    start.movePosition(QTextCursor::Start);
    body->setTextCursor(start);
    return true;
}

// Rebuilds the window from the model and drops whatever the box held, so typed text must be stored
// before this runs. A note without replies is shown as plain text and can be edited in place. With
// replies, the box mixes the texts of several entities and could not be split up again, so it
// becomes read-only and replies are edited one at a time.
void CNoteEditorDlg::BuildBody() {
    CActionBlock* note = Action(m_pNote);
    if (!note) return;
    const std::vector<CEntity*> replies = Replies();
    std::vector<CNoteReplyText> texts;
    QString html = Html(note->GetText());
    for (CEntity* r : replies)
        if (CActionBlock* a = Action(r)) {
            texts.push_back({a->GetAuthor(), a->GetDate(), a->GetText()});
            html += "<br><br><b><u>Reply from: " + Html(a->GetAuthor()) + ", " + Html(a->GetDate()) +
                    "</u></b><br>" + Html(a->GetText());
        }
    // Kept beside the HTML on screen and built from the same texts, for GetBodyRtf.
    m_strBodyRtf = BuildNoteBodyRtf(note->GetText(), texts);
    SetDlgItemText(kAuthor, note->GetAuthor().c_str());
    SetDlgItemText(kDate, note->GetDate().c_str());
    QTextEdit* body = Body();
    if (replies.empty())
        body->setPlainText(QString::fromStdString(note->GetText()));
    else
        body->setHtml(html);
    body->setReadOnly(IsNoteLocked() || !replies.empty());
}

// The top row holds author, date and button with gaps of two pixels, and the body fills the rest.
// With w = 480 and a = 16, b is 362: the author covers 1 to 363, the date 365 to 461 and the
// button 463 to 479, one pixel short of the edge. The lower bound of 1 keeps the sizes positive in
// a very small window.
void CNoteEditorDlg::LayOut() {
    const int w = width(), h = height(), a = m_nHeaderHeight, b = w - 7 * a - 6;
    GetDlgItem(kAuthor)->setGeometry(1, 1, std::max(1, b), a);
    GetDlgItem(kDate)->setGeometry(b + 3, 1, 6 * a, a);
    GetDlgItem(IDCANCEL)->setGeometry(b + 6 * a + 5, 1, a, a);
    GetDlgItem(kBody)->setGeometry(1, a + 3, std::max(1, w - 2), std::max(1, h - a - 4));
}

void CNoteEditorDlg::resizeEvent(QResizeEvent* event) {
    CDialog::resizeEvent(event);
    // Resize events can arrive before the controls exist, and LayOut uses them without a check.
    if (!IsInitialized() || !GetDlgItem(kBody)) return;
    m_nWidth = width(), m_nHeight = height();
    LayOut();
}

void CNoteEditorDlg::PlaceNearNote() {
    if (!m_pHost || !m_pNote) return;
    int w = width(), h = height();
    // Takes w and h by reference and may shrink them where the main window has no room; the window
    // is resized only when that happened.
    const CPoint at =
        PlaceNoteWindow(m_pHost->NoteScreenRect(m_pNote), m_pHost->MainWindowScreenRect(), w, h);
    if (w != width() || h != height()) resize(w, h);
    move(at.x, at.y);
    // Following its note while shown: kept on the screen as it was when it opened.
    if (isVisible()) KeepOnScreen(*this);
    raise();
}

// Qt offers a key first as ShortcutOverride and, once that is accepted, sends it as an ordinary
// KeyPress instead of triggering a shortcut. The filter therefore sees its keys twice: the first
// time it only claims them, the second time it carries them out. Keys it doesn't know go on to the
// text box.
bool CNoteEditorDlg::eventFilter(QObject* watched, QEvent* event) {
    const bool press = event->type() == QEvent::KeyPress,
               shortcut = event->type() == QEvent::ShortcutOverride;
    if (watched == GetDlgItem(kBody) && (press || shortcut)) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool ctrl = key->modifiers() & Qt::ControlModifier;
        // Zero means that the key isn't one of the window's own.
        UINT command = 0;
        if (ctrl && key->key() == Qt::Key_H) command = kTextShortcut;
        if (ctrl && key->key() == Qt::Key_Space) command = kListShortcuts;
        if (ctrl && key->key() == Qt::Key_B) command = kBold;
        if (ctrl && key->key() == Qt::Key_F) command = 34189;
        if (key->key() == Qt::Key_F3) command = 34190;
        if (shortcut) {
            // The window's own keys come before the program's shortcuts.
            if (command) event->accept();
            return command != 0;
        }
        // Searching concerns the whole document, so these two go to the host. The key is used up
        // even without one.
        if (command == 34189 || command == 34190) {
            if (m_pHost) m_pHost->RunDocumentCommand(command);
            return true;
        }
        if (command) {
            OnCmdMsg(command, nullptr);
            return true;
        }
    }
    return CDialog::eventFilter(watched, event);
}

// Built anew for each request, so the enabled states match the moment it opens. The caller owns
// the menu and has to show it.
std::unique_ptr<QMenu> CNoteEditorDlg::CreateContextMenu() {
    auto menu = std::make_unique<QMenu>(this);
    bool replyEditable = false;
    // Each pass overwrites the flag, so it ends up describing the last reply, the one
    // EditLastReply would open. Without replies it stays false.
    for (CEntity* r : Replies()) replyEditable = r->GetLayer() && !r->GetLayer()->HasPassword();
    const struct {
        UINT id;
        const char* text;
        bool enabled;
    } items[] = {{kAddReply, "Add Reply", true},
                 {kEditLastReply, "Edit Last Reply", replyEditable},
                 {kPaste, "Paste", !Body()->isReadOnly()},
                 {kTextShortcut, "Text Shortcut\tCtrl+H", !Body()->isReadOnly()},
                 {kListShortcuts, "List Text Shortcuts\tCtrl+Space", !Body()->isReadOnly()}};
    for (const auto& item : items) {
        QAction* a = menu->addAction(item.text);
        a->setData(int(item.id));
        a->setEnabled(item.enabled);
        // The id is copied for the lambda because the items array is gone by the time an entry is
        // chosen.
        const UINT id = item.id;
        connect(a, &QAction::triggered, this, [this, id] { OnCmdMsg(id, nullptr); });
    }
    return menu;
}

// Pending text has to be stored before the host adds the reply: from then on the note has replies,
// and StoreNoteText would return without storing anything. When no reply can be made, the window
// keeps showing what it did.
void CNoteEditorDlg::AddReply() {
    // What was typed into the note itself is kept before its body turns into the reply's.
    if (m_pReplyInEdit)
        FinishReplyEdit();
    else
        StoreNoteText();
    CEntity* reply = m_pHost ? m_pHost->AddNoteReply(m_pNote) : nullptr;
    CActionBlock* action = Action(reply);
    if (!action) return;
    m_pReplyInEdit = reply;
    // A note that already had replies left the box read-only.
    Body()->setReadOnly(false);
    Body()->setPlainText("");
    Body()->setFocus();
    SetDlgItemText(kAuthor, CString("Reply from: ") + action->GetAuthor().c_str());
    SetDlgItemText(kDate, action->GetDate().c_str());
}

// Turns the box over to the last reply until FinishReplyEdit brings the note back. It asks for the
// same thing as the menu entry: a layer that has no password.
void CNoteEditorDlg::EditLastReply() {
    const std::vector<CEntity*> replies = Replies();
    if (replies.empty() || !replies.back()->GetLayer() || replies.back()->GetLayer()->HasPassword()) return;
    if (m_pReplyInEdit) FinishReplyEdit();
    m_pReplyInEdit = replies.back();
    CActionBlock* action = Action(m_pReplyInEdit);
    Body()->setReadOnly(false);
    Body()->setPlainText(QString::fromStdString(action->GetText()));
    Body()->setFocus();
    SetDlgItemText(kAuthor, CString("Reply from: ") + action->GetAuthorName().c_str());
    SetDlgItemText(kDate, action->GetDate().c_str());
}

bool CNoteEditorDlg::FinishReplyEdit() {
    CEntity* reply = m_pReplyInEdit;
    // Cleared first, so the window leaves reply editing even when the entity has no action block
    // and nothing can be stored.
    m_pReplyInEdit = nullptr;
    CActionBlock* action = Action(reply);
    if (!action) return false;
    const std::string text = TrimmedRight(Body()->toPlainText().toStdString());
    // Unchanged text leaves the date and the document's modified state alone, so merely opening a
    // reply has no effect on the document.
    if (text != action->GetText()) {
        if (text.empty()) {
            // An emptied reply goes, with its creation in the undo list.
            if (m_pDocument) m_pDocument->GetUndoList().RemoveAddition(reply);
            reply->Delete();
        } else {
            action->SetCommandText(text);
            // The time of the edit is passed through SetSoundFile, for replies here and for the
            // note in StoreNoteText.
            action->SetSoundFile(DateStamp());
        }
        if (m_pDocument) m_pDocument->MarkModified(true);
    }
    // Returns the box and both header fields to the note, with the edited reply now listed below
    // it.
    BuildBody();
    return true;
}

// Does nothing for a note with replies, because the box then also holds their texts and storing it
// would copy them into the note. An emptied note is stored as empty, whereas an emptied reply is
// deleted.
void CNoteEditorDlg::StoreNoteText() {
    CActionBlock* note = Action(m_pNote);
    if (!note || IsNoteLocked() || !Replies().empty()) return;
    const std::string text = TrimmedRight(Body()->toPlainText().toStdString());
    if (text == note->GetText()) return;
    note->SetCommandText(text);
    note->SetSoundFile(DateStamp());
    if (m_pDocument) m_pDocument->MarkModified(true);
}

// Leaving a reply takes two steps: the first call stores it and goes back to the note, the second
// closes the window.
void CNoteEditorDlg::OnCancel() {
    if (m_bClosing) return;
    if (m_pReplyInEdit) {
        FinishReplyEdit();
        return;
    }
    StoreNoteText();
    Close();
}

void CNoteEditorDlg::CloseNote() {
    if (m_bClosing) return;
    if (m_pReplyInEdit) FinishReplyEdit();
    // FinishReplyEdit has reloaded the box from the model by now, so this never stores a reply's
    // text as the note's.
    StoreNoteText();
    Close();
}

// The flag goes up first, so a call to OnCancel or CloseNote arriving during the steps below
// returns at once. Deletion waits for the event loop, which lets the handler that led here finish
// on an object that still exists.
void CNoteEditorDlg::Close() {
    m_bClosing = true;
    WriteProfileInt("MarkUp Tools", "Note Width", std::max(180, width()));
    WriteProfileInt("MarkUp Tools", "Note Height", std::max(60, height()));
    EndDialog(IDCANCEL);
    hide();
    if (m_pHost) m_pHost->NoteWindowClosed(m_pNote);
    deleteLater();
}

// Replaces either the selection or the word before the caret. An empty word means that the
// replaced text is itself the shortcut; the picker passes its choice instead, which may differ
// from what was typed.
void CNoteEditorDlg::ReplaceWord(const CString& word, bool useSelection) {
    QTextEdit* body = Body();
    if (body->isReadOnly()) return;
    QTextCursor cursor = body->textCursor();
    if (!useSelection || !cursor.hasSelection()) {
        const std::string text = body->toPlainText().toStdString();
        // The caret counts characters; the word is looked for in the UTF-8 text before it.
        const std::string before = body->toPlainText().left(cursor.position()).toStdString();
        const int start = WordStartBeforeCaret(before, int(before.size()));
        // The start is a byte offset while the cursor counts UTF-16 units, so the word is
        // converted back to measure it: "éa" is three bytes but two units. With "see abc" and the
        // caret at 7, the start is 4 and the cursor moves back by 3.
        const int chars = int(QString::fromStdString(before.substr(size_t(start))).size());
        cursor.setPosition(cursor.position() - chars, QTextCursor::KeepAnchor);
        (void)text;
    }
    const CString key = word.IsEmpty() ? CString(cursor.selectedText().toStdString()) : word;
    const CString replacement = ExpandTextShortcut(key, m_strTemplate);
    if (replacement.IsEmpty()) return;
    // Expanded shortcuts carry "\r\n", but the text box needs a single line feed per break.
    cursor.insertText(QString::fromStdString(replacement.str()).replace("\r\n", "\n"));
    // textCursor() returned a copy, so the caret has to be handed back to the widget.
    body->setTextCursor(cursor);
}

void CNoteEditorDlg::TextShortcut() {
    ReplaceWord(CString(), true);
}

// The word before the caret only preselects a line in the picker. Cancelling leaves the text as it
// is.
void CNoteEditorDlg::ListTextShortcuts() {
    QTextEdit* body = Body();
    if (body->isReadOnly()) return;
    QTextCursor cursor = body->textCursor();
    const std::string before = body->toPlainText().left(cursor.position()).toStdString();
    const std::string word = before.substr(size_t(WordStartBeforeCaret(before, int(before.size()))));
    CNotePickerDlg picker(word.c_str(), m_strTemplate, this);
    if (picker.DoModal() != IDOK || picker.m_strWord.IsEmpty()) return;
    ReplaceWord(picker.m_strWord, false);
}

// The word works both ways: it comes in as the text to look for and goes out as the choice.
CNotePickerDlg::CNotePickerDlg(const CString& word, const CString& templateName, QWidget* parent)
    : CDialog(IDD, parent), m_strWord(word), m_strTemplate(templateName) {}

bool CNotePickerDlg::OnInitDialog() {
    setWindowTitle("Double-click to select a note.");
    auto* layout = new QVBoxLayout(this);
    auto* list = new QListWidget(this);
    list->setMinimumWidth(560);
    layout->addWidget(RegisterControl(kList, list));
    const QString word = QString::fromStdString(m_strWord.str());
    for (const CString& line : ShortcutPickerLines(m_strTemplate)) {
        list->addItem(QString::fromStdString(line.str()));
        // Only the first match is selected, since after that the current row is no longer
        // negative. Case is ignored, so "AB" finds a line starting with "abc".
        if (list->currentRow() < 0 && !word.isEmpty() &&
            QString::fromStdString(line.str()).startsWith(word, Qt::CaseInsensitive))
            list->setCurrentRow(list->count() - 1);
    }
    connect(list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // A line is the word, a tab and its replacement; only the part before the tab goes back.
        m_strWord = item->text().section('\t', 0, 0).toStdString().c_str();
        EndDialog(IDOK);
    });
    return true;
}
