/*
 * Puts message boxes, modal dialogs and file or folder questions to the user through Qt, or to an
 * installed answerer in the user's place. The answerer is checked before a Qt dialog is run, so
 * its reply takes the same way back to the caller. Framework button codes and filter strings are
 * translated to Qt's on the way in, and results are translated back. Filter strings are read by
 * two functions that must step through the entries alike, because RunFileDialog uses one index for
 * both lists.
 */
#include "platform/ui/UiService.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QStringList>
#include <algorithm>

#include "platform/ui/Dialog.h"

namespace {
// CString text is treated as UTF-8 in both directions, so non-ASCII titles and paths survive the
// round trip.
QString Q(const CString& s) {
    return QString::fromUtf8(s.c_str());
}
CString C(const QString& s) {
    return CString(s.toUtf8().toStdString());
}
}  // namespace

CUiService& CUiService::Instance() {
    static CUiService service;
    return service;
}

void CUiService::WarningTone() {
    if (m_answerer)
        m_answerer->OnBeep();
    else
        QApplication::beep();
}

int CUiService::MessageBox(const CString& text, UINT type, const CString& caption) {
    UINT icon = type & MB_ICONMASK;
    // The tone comes before the answerer is asked, so an answerer gets OnBeep first and then
    // OnMessageBox.
    if (icon == MB_ICONEXCLAMATION || icon == MB_ICONERROR) WarningTone();
    if (m_answerer) return m_answerer->OnMessageBox(text, caption, type);

    QMessageBox box(m_parent);
    box.setWindowTitle(Q(caption));
    box.setText(Q(text));
    switch (icon) {
        case MB_ICONERROR:
            box.setIcon(QMessageBox::Critical);
            break;
        case MB_ICONQUESTION:
            box.setIcon(QMessageBox::Question);
            break;
        case MB_ICONINFORMATION:
            box.setIcon(QMessageBox::Information);
            break;
        // Taken for MB_ICONEXCLAMATION and also for a type without icon bits, which shows the
        // warning sign but sounds no tone.
        default:
            box.setIcon(QMessageBox::Warning);
            break;
    }
    struct Btn {
        QMessageBox::StandardButton qt;
        int result;
    };
    // The order matters: the second entry is the one MB_DEFBUTTON2 makes the default.
    std::vector<Btn> buttons;
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL:
            buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
            break;
        case MB_ABORTRETRYIGNORE:
            buttons = {{QMessageBox::Abort, IDABORT},
                       {QMessageBox::Retry, IDRETRY},
                       {QMessageBox::Ignore, IDIGNORE}};
            break;
        case MB_YESNOCANCEL:
            buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
            break;
        case MB_YESNO:
            buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
            break;
        case MB_RETRYCANCEL:
            buttons = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
            break;
        default:
            buttons = {{QMessageBox::Ok, IDOK}};
            break;
    }
    QMessageBox::StandardButtons all;
    for (const Btn& b : buttons) all |= b.qt;
    box.setStandardButtons(all);
    // The size check keeps a lone OK button the default even when MB_DEFBUTTON2 is set.
    size_t def = (type & MB_DEFBUTTON2) && buttons.size() > 1 ? 1 : 0;
    box.setDefaultButton(buttons[def].qt);
    int pressed = box.exec();
    for (const Btn& b : buttons)
        if (pressed == b.qt) return b.result;
    // Esc or the close box: Cancel where there is one, else No, else OK.
    for (int fallback : {IDCANCEL, IDNO, IDOK})
        for (const Btn& b : buttons)
            if (b.result == fallback) return fallback;
    // Abort/Retry/Ignore has none of the fallback buttons, so closing that box ends here.
    return IDCANCEL;
}

// Clears the end flag and result first, so that a dialog object run a second time does not report
// its earlier outcome. Both paths prefer the result the dialog set when it ended.
int CUiService::RunModal(CDialog& dialog) {
    dialog.m_bEnded = false;
    dialog.m_nResult = IDCANCEL;
    if (m_answerer) {
        dialog.EnsureInitialized();
        int result = m_answerer->OnModalDialog(dialog);
        return dialog.HasEnded() ? dialog.GetResult() : result;
    }
    // The flags are passed again because setParent() without them would turn the dialog into an
    // embedded child widget instead of a window.
    if (!dialog.parentWidget() && m_parent) dialog.setParent(m_parent, dialog.windowFlags() | Qt::Dialog);
    dialog.EnsureInitialized();
    if (dialog.windowTitle().isEmpty()) dialog.setWindowTitle(kCaption);
    dialog.m_bRunning = true;
    int result = dialog.exec();
    dialog.m_bRunning = false;
    // When the dialog closed without ending itself, Qt's code is mapped: QDialog::Rejected is 0,
    // which is none of the ID codes.
    return dialog.HasEnded() ? dialog.GetResult() : result == QDialog::Accepted ? IDOK : IDCANCEL;
}

// Turns pairs of name and patterns into Qt's form. "Text (*.txt)|*.txt;*.log||" splits into two
// filled parts and two empty ones; the first pair gives "Text (*.txt *.log)" and the empty name
// after it ends the loop. Patterns already in the name are replaced, since Qt filters by what
// stands in the parentheses.
CString QtFilterFromFrameworkFilter(const CString& filter) {
    QStringList parts = Q(filter).split('|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i].trimmed();
        if (name.isEmpty()) break;
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(';', Qt::SkipEmptyParts)) patterns << p.trimmed();
        QString shown = name;
        if (!name.contains('('))
            shown += " (" + patterns.join(' ') + ")";
        else
            shown = name.left(name.indexOf('(')).trimmed() + " (" + patterns.join(' ') + ")";
        out << shown;
    }
    return C(out.join(";;"));
}

CString CUiService::GetOpenFileName(const CString& title, const CString& filter, const CString& initial) {
    if (m_answerer) return m_answerer->OnFileDialog(true, title, filter, initial);
    return C(QFileDialog::getOpenFileName(m_parent, Q(title.IsEmpty() ? CString("Open") : title), Q(initial),
                                          Q(QtFilterFromFrameworkFilter(filter))));
}

CString CUiService::GetSaveFileName(const CString& title, const CString& filter, const CString& initial) {
    if (m_answerer) return m_answerer->OnFileDialog(false, title, filter, initial);
    return C(QFileDialog::getSaveFileName(m_parent, Q(title.IsEmpty() ? CString("Save As") : title),
                                          Q(initial), Q(QtFilterFromFrameworkFilter(filter))));
}

// Must skip and stop exactly as QtFilterFromFrameworkFilter does, so that entry n here is filter n
// there. The names keep their own parentheses and spacing.
CStringArray FilterEntryNames(const CString& filter) {
    CStringArray names;
    QStringList parts = Q(filter).split('|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].trimmed().isEmpty()) break;
        names.Add(C(parts[i]));
    }
    return names;
}

// The default for answerers that handle only the plain question: a path counts as OK, an empty one
// as Cancel. It never calls onTypeChange, and on Cancel the state is untouched.
bool IUiAnswerer::OnFileDialogEx(const CFileDialogRequest& request, CFileDialogState& state) {
    CString chosen = OnFileDialog(request.open, request.title, request.filter, request.initial);
    if (chosen.IsEmpty()) return false;
    state.fileName = chosen;
    state.fileNames = {chosen};
    return true;
}

namespace {
// The file dialog of the program: the name box may also hold a web address, which an open dialog takes
// as it stands instead of looking for it on disk.
class CProgramFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    // Stays empty unless an address was accepted, which is how RunFileDialog tells the two
    // outcomes apart.
    QString typedAddress;
    // Looks up the name box of Qt's own widget dialog by object name; callers must allow for null.
    QLineEdit* NameEdit() const { return findChild<QLineEdit*>("fileNameEdit"); }
    void accept() override {
        QLineEdit* edit = NameEdit();
        // QFileDialog::accept() would refuse a name that is no existing file, so text with "://"
        // goes straight to QDialog::accept().
        if (acceptMode() == QFileDialog::AcceptOpen && edit && edit->text().contains("://")) {
            typedAddress = edit->text().trimmed();
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }
};
}  // namespace

bool CUiService::RunFileDialog(const CFileDialogRequest& request, CFileDialogState& state) {
    CStringArray names = FilterEntryNames(request.filter);
    state.fileName = request.initial;
    // Clamps the wanted type to the list: with three entries, 7 becomes 2 and -4 becomes 0.
    // Without entries it is -1 and the type text is empty. The answerer receives the state already
    // filled in.
    state.typeIndex =
        names.GetSize() > 0 ? std::min(std::max(request.typeIndex, 0), names.GetSize() - 1) : -1;
    state.typeText = state.typeIndex >= 0 ? names[state.typeIndex] : CString();
    if (m_answerer) return m_answerer->OnFileDialogEx(request, state);

    CProgramFileDialog dialog(m_parent);
    // A native dialog has no Qt child widgets, so NameEdit() would find nothing and neither
    // addresses nor name changes would work.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setWindowTitle(
        Q(request.title.IsEmpty() ? CString(request.open ? "Open" : "Save As") : request.title));
    dialog.setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(request.open ? (request.multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile)
                                    : QFileDialog::AnyFile);
    QStringList filters = Q(QtFilterFromFrameworkFilter(request.filter)).split(";;", Qt::SkipEmptyParts);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        if (state.typeIndex >= 0 && state.typeIndex < filters.size())
            dialog.selectNameFilter(filters[state.typeIndex]);
    }
    if (!request.initial.IsEmpty()) dialog.selectFile(Q(request.initial));
    if (!request.nameLabel.IsEmpty()) dialog.setLabelText(QFileDialog::FileName, Q(request.nameLabel));
    // Sends the current name through the caller's callback and writes it back, so the callback
    // can, for instance, change the extension to suit the new type. Capturing locals by reference
    // holds because the dialog ends within this function.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& filter) {
        state.typeIndex = static_cast<int>(filters.indexOf(filter));
        state.typeText = state.typeIndex >= 0 ? names[state.typeIndex] : CString();
        QLineEdit* edit = dialog.NameEdit();
        state.fileName = edit ? C(edit->text()) : CString();
        if (request.onTypeChange) request.onTypeChange(state);
        if (edit) edit->setText(Q(state.fileName));
    });
    if (dialog.exec() != QDialog::Accepted) return false;
    // The address is tested first, because it does not come from the dialog's file selection.
    if (!dialog.typedAddress.isEmpty()) {
        state.fileName = C(dialog.typedAddress);
    } else {
        QStringList files = dialog.selectedFiles();
        if (files.isEmpty()) return false;
        state.fileName = C(files.first());
        for (const QString& file : files) state.fileNames.push_back(C(file));
    }
    return true;
}

CString CUiService::BrowseForFolder(const CString& title, const CString& initial) {
    if (m_answerer) return m_answerer->OnFolderDialog(title, initial);
    return C(QFileDialog::getExistingDirectory(m_parent, Q(title), Q(initial)));
}

int AfxMessageBox(const CString& text, UINT type) {
    // A call without an icon becomes a warning: MB_YESNO, 0x4, turns into 0x34 and therefore also
    // sounds the tone.
    if ((type & MB_ICONMASK) == 0) type |= MB_ICONEXCLAMATION;
    return CUiService::Instance().MessageBox(text, type);
}
