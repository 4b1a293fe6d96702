/*
 * Checks dialogs that address their controls by id, and the message and file questions of the UI
 * service, without anyone at the screen. A CTestAnswerer put in force by a CScopedAnswerer takes
 * the place of the user: it runs a script for a dialog id, hands out queued answers and records
 * what was asked. Scripts and answers must be set up before the call that needs them.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/Dialog.h"
#include "platform/ui/TestAnswerer.h"

namespace {

// A dialog of the usual shape: an edit, a check box, a combo, OK, Cancel and a button with its own command.
class NameDlg : public CDialog {
public:
    NameDlg() : CDialog(555) {}
    CString m_name;
    bool m_flag = false;
    int m_applied = 0;

protected:
    // The controls are built here and not in the constructor, so the ids work only once the dialog
    // is initialized. RegisterControl and AddButton hand the widget back, which lets it go
    // straight into the layout; the dialog is its Qt parent and deletes it.
    bool OnInitDialog() override {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(RegisterControl(1001, new QLineEdit(this)));
        layout->addWidget(RegisterControl(1002, new QCheckBox("Flag", this)));
        auto* combo = new QComboBox(this);
        combo->addItems({"one", "two"});
        layout->addWidget(RegisterControl(1003, combo));
        layout->addWidget(AddButton(IDOK, new QPushButton("OK", this)));
        layout->addWidget(AddButton(IDCANCEL, new QPushButton("Cancel", this)));
        layout->addWidget(AddButton(1004, new QPushButton("Apply", this)));
        OnCommand(1004, [this] { ++m_applied; });
        SetDlgItemText(1001, "start");
        return true;
    }
    // The direction argument is ignored: values are only copied from the controls to the members.
    bool UpdateData(bool) override {
        m_name = GetDlgItemText(1001);
        m_flag = IsDlgButtonChecked(1002) == BST_CHECKED;
        return !m_name.IsEmpty();  // an empty name refuses OK
    }
};

}  // namespace

TEST(Dialog, ControlsById) {
    NameDlg dlg;
    // Builds the controls without running the dialog; the id calls below depend on it.
    dlg.EnsureInitialized();
    EXPECT_EQ(dlg.GetDlgItemText(1001), "start");
    dlg.SetDlgItemText(1003, "two");
    EXPECT_EQ(dlg.GetDlgItemText(1003), "two");
    dlg.CheckDlgButton(1002, BST_CHECKED);
    EXPECT_EQ(dlg.IsDlgButtonChecked(1002), BST_CHECKED);
    dlg.SetDlgItemInt(1001, -42);
    EXPECT_EQ(dlg.GetDlgItemInt(1001), -42);
    dlg.EnableDlgItem(1004, false);
    EXPECT_FALSE(dlg.IsDlgItemEnabled(1004));
    dlg.ClickButton(1004);  // a disabled button does nothing
    EXPECT_EQ(dlg.m_applied, 0);
    EXPECT_EQ(dlg.GetDlgItem(9999), nullptr);
    EXPECT_EQ(dlg.GetDlgItemText(9999), "");
}

TEST(Dialog, AnswererFillsControlsAndChoosesTheButton) {
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    // The script runs inside DoModal once the controls exist, and the id it returns is the button
    // that ends the dialog.
    answerer.AnswerDialog(555, [](CDialog& d) {
        d.SetDlgItemText(1001, "Ann Lee");
        d.CheckDlgButton(1002, BST_CHECKED);
        // Runs the command of button 1004 at once and leaves the dialog open, so m_applied is 1 at
        // the end.
        d.ClickButton(1004);
        return IDOK;
    });
    NameDlg dlg;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_name, "Ann Lee");
    EXPECT_TRUE(dlg.m_flag);
    EXPECT_EQ(dlg.m_applied, 1);
    EXPECT_EQ(answerer.dialogs, std::vector<UINT>{555});
}

TEST(Dialog, RefusedOkAndUnscriptedDialogsEndAsCancel) {
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    answerer.AnswerDialog(555, [](CDialog& d) {
        // UpdateData returns false for an empty name and so refuses OK; with no user to try again,
        // DoModal ends as IDCANCEL.
        d.SetDlgItemText(1001, "");
        return IDOK;
    });
    NameDlg refused;
    EXPECT_EQ(refused.DoModal(), IDCANCEL);

    CTestAnswerer other;
    // The inner answerer takes over from the outer one while it is in scope. It has no script for
    // 555, yet it still records the dialog.
    CScopedAnswerer inner(other);
    NameDlg unscripted;
    EXPECT_EQ(unscripted.DoModal(), IDCANCEL);
    EXPECT_EQ(other.dialogs.size(), 1u);
}

TEST(UiService, MessagesAreRecordedWithTheCaptionAndTone) {
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    answerer.QueueMessageAnswer(IDNO);
    EXPECT_EQ(AfxMessageBox("Delete?", MB_YESNO), IDNO);
    // The single queued answer is used up by the first question. From here the default button
    // answers: OK here, and No below, where MB_DEFBUTTON2 picks the second of Yes, No, Cancel.
    EXPECT_EQ(AfxMessageBox("Done."), IDOK);
    EXPECT_EQ(AfxMessageBox("Really?", MB_YESNOCANCEL | MB_DEFBUTTON2), IDNO);
    ASSERT_EQ(answerer.messages.size(), 3u);
    EXPECT_EQ(answerer.messages[0].text, "Delete?");
    EXPECT_EQ(answerer.messages[0].caption, "Zembrix 6");
    EXPECT_EQ(answerer.messages[0].type & MB_TYPEMASK, static_cast<UINT>(MB_YESNO));
    EXPECT_EQ(answerer.beeps, 3);
    EXPECT_EQ(CUiService::Instance().MessageBox("Info", MB_OK | MB_ICONINFORMATION), IDOK);
    EXPECT_EQ(answerer.beeps, 3);  // information is quiet
}

TEST(UiService, FileQuestionsAndFilters) {
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    answerer.QueueFileAnswer("/tmp/x.zemFR");
    EXPECT_EQ(CUiService::Instance().GetOpenFileName("Open", "Docs|*.zem*; *.twd|All files (*.*)|*.*||"),
              "/tmp/x.zemFR");
    // With the queue empty the question counts as cancelled and gives an empty name.
    EXPECT_EQ(CUiService::Instance().GetOpenFileName("Open", ""), "");
    // Semicolons between patterns become spaces, bars become ";;" between entries, and a label
    // that already shows its pattern does not get it twice.
    EXPECT_EQ(QtFilterFromFrameworkFilter("Docs|*.zem*; *.twd|All files (*.*)|*.*||"),
              "Docs (*.zem* *.twd);;All files (*.*)");
}
