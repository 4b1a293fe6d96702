// The signature object dialog (881) with ".dso" files made by zembrix-make-dso, the validity symbols
// dialog (877), and the commands that run them.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/security/DigitalSignature.h"
#include "model/document/AuthenticationDialogs.h"
#include "model/document/ExternalLauncher.h"
#include "model/document/tests/DocumentTestSupport.h"
#include "model/library/DocumentModel.h"
#include "model/library/SignatureList.h"
#include "platform/base/PlatformDirs.h"
#include "platform/base/Profile.h"

namespace fs = std::filesystem;

namespace {

// The dialogs take this as the present moment, which lets the tests compare whole date texts.
constexpr std::time_t kNow = 1781712000;  // June 17, 2026, 16:00:00 UTC

// An 800 x 400 picture: red left half, blue right half, a green stripe from x 400 to 409.
std::string Picture() {
    QImage image(800, 400, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, 400, 400, Qt::red);
    p.fillRect(400, 0, 400, 400, Qt::blue);
    // Painted last, because it covers the first ten columns of the blue half.
    p.fillRect(400, 0, 10, 400, Qt::green);
    // The painter has to finish before the image is encoded below.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Stands in for the desktop: it notes the path of each Open call and answers with the value of
// opens, so no real program starts. The other two calls report that there is no program.
class OpenRecorder : public IExternalLauncher {
public:
    bool RunProgram(const CString&, const std::vector<CString>&) override { return false; }
    bool Open(const CString& path) override {
        // Noted before the answer is given, so a refused path is in the list as well.
        opened.push_back(path.str());
        return opens;
    }
    CString FindProgram(const CString&) override { return CString(); }
    std::vector<std::string> opened;
    bool opens = true;  // false: no program on the desktop takes the file
};

// Pins down what the signature dialogs depend on: the clock, the time zone, the program folder and
// the installation's identity. MakeDso puts files into that folder, and Run then shows the dialog
// that lists them.
class SignatureDialog : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        // The dialog prints local time. With the zone forced to UTC, kNow reads 16:00:00 on every
        // machine, and tzset makes the C library take up the new zone.
        setenv("TZ", "UTC", 1);
        tzset();
        SetAuthenticationClock([] { return kNow; });
        folder = CPlatformDirs::ProgramFolder().str();
        fs::create_directories(folder);
        identity = GetSigningIdentity().str();
    }
    void TearDown() override {
        SetAuthenticationClock(nullptr);
        // A test installs its recorder by address from a local variable, which no longer exists
        // here, so the pointer must not stay behind.
        SetExternalLauncher(nullptr);
        DocumentTest::TearDown();
    }
    // Runs the tool users have; "" for the installation's own identity.
    void MakeDso(const std::string& name, const std::string& signatory, std::string key = "",
                 const std::string& extra = "") {
        // An empty key stands for this installation, so only a test that wants a foreign object
        // passes one.
        if (key.empty()) key = identity;
        // The shell sees the signatory and the path in single quotes, so neither may contain such
        // a quote. The key and extra go in as they are: a caller that passes a path in extra has
        // to quote it itself.
        const std::string command = std::string("'") + ZEM_BINARY_DIR +
                                    "/tools/zembrix-make-dso' --identity " + key + " --name '" + signatory +
                                    "' --company Acme --info 'Licence 42' " + extra + " '" +
                                    (fs::path(folder) / (name + ".dso")).string() + "' >/dev/null";
        // The assertion leaves this helper only. After a failure the calling test runs on and
        // fails again where it misses the file.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    // Runs the dialog through the UI service with a script that sees it as the user does.
    int Run(CSelectSignatureObjectDlg& dialog, std::function<int(CSelectSignatureObjectDlg&)> script) {
        // The script is registered under the dialog's id before the dialog runs, and the number it
        // returns becomes the result of RunModal.
        answerer.AnswerDialog(CSelectSignatureObjectDlg::IDD,
                              [&](CDialog& d) { return script(static_cast<CSelectSignatureObjectDlg&>(d)); });
        return CUiService::Instance().RunModal(dialog);
    }
    static void Choose(CSelectSignatureObjectDlg& d, int index) {
        auto* list = d.GetDlgItemAs<QComboBox>(CSelectSignatureObjectDlg::IDC_ENTRIES);
        // Qt sends activated only when a user picks an entry, not for setCurrentIndex, so the
        // signal is emitted by hand. Without it, code that waits for the user's choice would not
        // run.
        list->setCurrentIndex(index);
        emit list->activated(index);
    }

    // The program folder, where the dialog looks for ".dso" files.
    std::string folder;
    // The identity of this installation; an object made for another one cannot be signed with.
    std::string identity;
};

}  // namespace

// Walks through the entries one after the other in a single run of the dialog, so each choice also
// has to replace what the one before it left in the controls.
TEST_F(SignatureDialog, ListsTheSignatureObjectsSortedAndLoadsTheChosenOne) {
    MakeDso("beta", "Bea Quinn");
    MakeDso("Alpha", "Al Smith");
    MakeDso("system plan", "Someone");
    // The key is not this installation's identity, which makes this the foreign object.
    MakeDso("foreign", "Other Office", "0011223344556677");
    // A folder with the right ending is not a signature object and must stay out of the list.
    fs::create_directory(fs::path(folder) / "folder.dso");
    auto doc = MakeDocument(1);
    CSelectSignatureObjectDlg dialog(doc.get(), false, false, "");
    const int result = Run(dialog, [&](CSelectSignatureObjectDlg& d) {
        using D = CSelectSignatureObjectDlg;
        // Choose relies on this order: 1 is beta, 2 is foreign, 3 is system plan. The built-in
        // entry comes after the files.
        EXPECT_EQ(d.Entries(),
                  (std::vector<CString>{"Alpha", "beta", "foreign", "system plan", D::kSystemEntry}));
        // The first entry is loaded on opening.
        EXPECT_EQ(d.GetDlgItemText(D::IDC_SIGNATORY), "Al Smith");
        EXPECT_EQ(d.GetDlgItemText(D::IDC_OTHER_INFORMATION), "Company Name: Acme\nLicence 42");
        EXPECT_TRUE(d.IsDlgItemEnabled(IDOK));
        EXPECT_TRUE(d.IsDlgItemEnabled(D::IDC_PASSWORD_CHECK));
        // The password can be asked for, but its field stays off until the box is ticked.
        EXPECT_FALSE(d.IsDlgItemEnabled(D::IDC_PASSWORD));
        // Made for another installation: said, and nothing can be signed with it.
        Choose(d, 2);
        EXPECT_FALSE(d.IsDlgItemEnabled(IDOK));
        EXPECT_EQ(d.GetDlgItemText(D::IDC_SIGNATORY), "");
        EXPECT_NE(d.GetDlgItemText(D::IDC_STATUS).Find("another installation"), -1);
        // "system plan" begins with "System": it is the built-in entry.
        Choose(d, 3);
        EXPECT_TRUE(d.IsDlgItemEnabled(IDOK));
        // The file was made for "Someone", but the built-in entry signs with the installation's
        // identity instead.
        EXPECT_EQ(d.GetDlgItemText(D::IDC_SIGNATORY), identity.c_str());
        EXPECT_EQ(d.GetDlgItemText(D::IDC_OTHER_INFORMATION), "Secured  June 17, 2026  16:00:00 by user: ");
        Choose(d, 1);
        d.CheckDlgButton(D::IDC_PASSWORD_CHECK, 1);
        // The box was set from code, so its handler is called here to bring the password field up
        // to date.
        d.OnPasswordCheck();
        EXPECT_TRUE(d.IsDlgItemEnabled(D::IDC_PASSWORD));
        d.SetDlgItemText(D::IDC_PASSWORD, "s3cret");
        d.SetDlgItemText(D::IDC_NOTES, "For tender");
        return IDOK;
    });
    ASSERT_EQ(result, IDOK);
    // The members still hold the input after the dialog has closed. The signatory is that of beta,
    // the last entry chosen, and not of Alpha, which was loaded first.
    EXPECT_EQ(dialog.m_strSignatoryName, "Bea Quinn");
    EXPECT_EQ(dialog.m_strIdentity, identity.c_str());
    EXPECT_EQ(dialog.m_strNotes, "For tender");
    EXPECT_EQ(dialog.m_bPassword, 1);
    EXPECT_EQ(dialog.m_strPassword, "s3cret");
}

// Covers the two ways in which the user gets nothing to choose: an empty folder, and a name handed
// over by the caller.
TEST_F(SignatureDialog, WithoutSignatureObjectsItSaysSoAndAPreselectedNameClosesIt) {
    auto doc = MakeDocument(1);
    {
        CSelectSignatureObjectDlg dialog(doc.get(), false, false, "");
        Run(dialog, [](CSelectSignatureObjectDlg& d) {
            EXPECT_EQ(d.GetDlgItemAs<QComboBox>(CSelectSignatureObjectDlg::IDC_ENTRIES)->currentIndex(), -1);
            EXPECT_FALSE(d.IsDlgItemEnabled(IDOK));
            return IDCANCEL;
        });
        ASSERT_EQ(answerer.messages.size(), 1u);
        // The message ends the folder with a slash, so one is added here only if the folder does
        // not have it already.
        EXPECT_EQ(answerer.messages[0].text,
                  "No DSO files found in\n" + CString(folder.c_str()) + (folder.back() == '/' ? "" : "/"));
    }
    MakeDso("Office", "Al Smith");
    struct Case {
        const char* preselected;
        int result;
        // nullptr stands for the installation's identity, which is known only at run time and
        // cannot be in the table.
        const char* signatory;
    };
    // "System" takes the built-in entry. The second name finds "Office" although it has a path, an
    // ending and a small first letter. "nobody" matches no entry, so the dialog is cancelled with
    // no signatory.
    for (const Case& c : {Case{"System", IDOK, nullptr}, Case{"C:\\seals\\office.dso", IDOK, "Al Smith"},
                          Case{"nobody", IDCANCEL, ""}}) {
        SCOPED_TRACE(c.preselected);
        CSelectSignatureObjectDlg dialog(doc.get(), false, true, c.preselected);
        bool scripted = false;
        const int result = Run(dialog, [&](CSelectSignatureObjectDlg&) {
            scripted = true;
            // The script would cancel, so a result of IDOK can only come from the dialog itself.
            return IDCANCEL;
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(dialog.m_strSignatoryName, c.signatory ? CString(c.signatory) : CString(identity.c_str()));
        EXPECT_EQ(dialog.m_bPassword, 0);
    }
}

// Show mode lists the document's signatures; auxiliary mode never offers a password.
TEST_F(SignatureDialog, ShowModeAndAuxiliaryModeThroughTheirCommands) {
    // The object is there for the auxiliary half of the test; show mode must list the document's
    // own signature and not this file.
    MakeDso("Office", "Al Smith");
    auto doc = MakeDocument(1);
    CDigitalSignature* seal =
        doc->AddDigitalSignature("0123456789ABCDEF", "Pat Lee", "Acme", "Checked", nullptr, 0, 0, "");
    // One day of 86400 seconds before the fixed clock, hence June 16 at the same hour in the
    // notes.
    seal->SetTimeStamp(static_cast<std::int32_t>(kNow - 86400));
    bool shown = false;
    answerer.AnswerDialog(CSelectSignatureObjectDlg::IDD, [&](CDialog& dialog) {
        auto& d = static_cast<CSelectSignatureObjectDlg&>(dialog);
        using D = CSelectSignatureObjectDlg;
        // The checks in this script count for nothing if the command never opens the dialog, so
        // the flag is tested afterwards.
        shown = true;
        EXPECT_EQ(d.Entries(), std::vector<CString>{seal->GetCompactName().c_str()});
        EXPECT_EQ(d.GetDlgItemText(D::IDC_NOTES), "Signed  June 16, 2026  16:00:00\n\nChecked");
        EXPECT_TRUE(d.IsDlgItemEnabled(IDOK));
        EXPECT_FALSE(d.IsDlgItemEnabled(D::IDC_PASSWORD_CHECK));
        EXPECT_FALSE(d.IsDlgItemEnabled(D::IDC_PASSWORD));
        return IDOK;
    });
    ASSERT_TRUE(doc->OnCmdMsg(ID_SHOW_DIGITAL_SIGNATURE, nullptr));
    EXPECT_TRUE(shown);
    // Leaving show mode with OK signs nothing: the count is still that of the one signature made
    // above.
    EXPECT_EQ(doc->GetDocumentModel()->GetSignatures()->GetCount(), 1);

    answerer.AnswerDialog(CSelectSignatureObjectDlg::IDD, [&](CDialog& dialog) {
        auto& d = static_cast<CSelectSignatureObjectDlg&>(dialog);
        EXPECT_FALSE(d.IsDlgItemEnabled(CSelectSignatureObjectDlg::IDC_PASSWORD_CHECK));
        // Ticked from code although the user cannot reach the box; the lock of the added signature
        // must still be 0.
        d.CheckDlgButton(CSelectSignatureObjectDlg::IDC_PASSWORD_CHECK, 1);
        d.SetDlgItemText(CSelectSignatureObjectDlg::IDC_NOTES, "Reviewed");
        return IDOK;
    });
    // Queued ahead of the command, because the question about saving comes up while the command is
    // running. With IDNO the document stays modified.
    answerer.QueueMessageAnswer(IDNO);
    ASSERT_TRUE(doc->OnCmdMsg(ID_ADD_AUXILIARY_SIGNATURE, nullptr));
    ASSERT_EQ(doc->GetDocumentModel()->GetSignatures()->GetCount(), 2);
    // Index 0 is the signature made at the start, index 1 the one just added.
    const CDigitalSignature* added = doc->GetDocumentModel()->GetSignature(1);
    EXPECT_EQ(added->GetField(SIG_FIELD_SIGNATORY), "Al Smith");
    EXPECT_EQ(added->GetField(SIG_FIELD_ID), identity);
    EXPECT_EQ(added->GetField(SIG_FIELD_NOTES), "Reviewed");
    EXPECT_EQ(added->GetLock(), 0);
    EXPECT_EQ(added->GetTimeStamp(), kNow);
    EXPECT_EQ(answerer.messages.back().text,
              "The Digital Signature was added to the document.\nDo you want to save the document now?");
    EXPECT_TRUE(doc->IsModified());
}

// Fit shows the whole picture, full width and centred; Zoom shows it unscaled around its centre, a click
// moves the centre by its distance from the control's middle, and Fit then Zoom centres it again.
TEST_F(SignatureDialog, ThePictureFitsOrZooms) {
    const std::string picture = (fs::path(folder) / "picture.png").string();
    // The picture has to be on disk before the tool runs, since its path is passed on the command
    // line.
    zem::testing::WriteFile(picture, Picture());
    MakeDso("Office", "Al Smith", "", "--picture '" + picture + "'");
    auto doc = MakeDocument(1);
    CSelectSignatureObjectDlg dialog(doc.get(), false, false, "");
    Run(dialog, [&](CSelectSignatureObjectDlg& d) {
        using D = CSelectSignatureObjectDlg;
        QWidget* control = d.GetDlgItem(D::IDC_PICTURE);
        control->setFixedSize(200, 239);  // 198 x 237 inside the frame
        // Draws the control anew for each call, so a check sees the present state. The coordinates
        // include the one pixel of frame.
        auto at = [&](int x, int y) { return control->grab().toImage().pixelColor(x, y); };
        // Fit: 198 x 99 from y 70.
        EXPECT_EQ(at(50, 120), QColor(Qt::red));
        EXPECT_EQ(at(150, 120), QColor(Qt::blue));
        EXPECT_EQ(at(101, 120), QColor(Qt::green));  // x 400 to 409 of 800 land at 1 + 99 to 1 + 101
        // Row 30 lies above the picture and shows the bare control.
        EXPECT_EQ(at(50, 30), control->palette().color(QPalette::Button));
        // A click has a meaning only in Zoom, so in Fit the control is off.
        EXPECT_FALSE(d.IsDlgItemEnabled(D::IDC_PICTURE));
        // Zoom: 198 x 99 pixels around (400, 200): the stripe at 1 + 99.
        d.CheckDlgButton(D::IDC_ZOOM, 1);
        d.OnZoom();
        EXPECT_TRUE(d.IsDlgItemEnabled(D::IDC_PICTURE));
        // Picture column 400 lies at control x 100, so x 105 shows column 405, inside the stripe,
        // and x 120 shows column 420, past it.
        EXPECT_EQ(at(105, 120), QColor(Qt::green));
        EXPECT_EQ(at(120, 120), QColor(Qt::blue));
        d.OnImageClicked(150, 120);  // 50 right of the middle
        // The centre is now column 450, which moves everything 50 to the left: x 55 shows column
        // 405 and x 105 shows column 455.
        EXPECT_EQ(at(55, 120), QColor(Qt::green));
        EXPECT_EQ(at(105, 120), QColor(Qt::blue));
        d.CheckDlgButton(D::IDC_FIT, 1);
        d.OnFitToWindow();
        d.CheckDlgButton(D::IDC_ZOOM, 1);
        d.OnZoom();
        EXPECT_EQ(at(105, 120), QColor(Qt::green));
        return IDCANCEL;
    });
}

TEST_F(SignatureDialog, TheValiditySymbolsAndTheirMoreInformation) {
    OpenRecorder launcher;
    SetExternalLauncher(&launcher);
    auto doc = MakeDocument(1);
    int rows = 0;
    answerer.AnswerDialog(CValiditySymbolsDlg::IDD, [&](CDialog& d) {
        for (const auto& row : CValiditySymbolsDlg::Rows()) {
            // A row counts only if its control is a label with a picture loaded, so a missing
            // image lowers the number.
            auto* label = qobject_cast<QLabel*>(d.GetDlgItem(row.symbol));
            if (label && !label->pixmap().isNull()) ++rows;
        }
        return CValiditySymbolsDlg::IDC_DONE;
    });
    ASSERT_TRUE(doc->OnCmdMsg(ID_VALIDITY_SYMBOLS_HELP, nullptr));
    // Has to be changed together with the rows of the dialog.
    EXPECT_EQ(rows, 11);
    // Closing with Done must not open the help page.
    EXPECT_TRUE(launcher.opened.empty());
    answerer.AnswerDialog(CValiditySymbolsDlg::IDD,
                          [](CDialog&) { return CValiditySymbolsDlg::IDC_MORE_INFORMATION; });
    ASSERT_TRUE(doc->OnCmdMsg(ID_VALIDITY_SYMBOLS_HELP, nullptr));
    // The page that opens is the shipped help page, and it explains the symbols the dialog shows.
    ASSERT_EQ(launcher.opened.size(), 1u);
    EXPECT_EQ(fs::path(launcher.opened[0]).filename(), "validity-symbols.html");
    std::ifstream in(launcher.opened[0]);
    ASSERT_TRUE(in.good()) << launcher.opened[0];
    const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(page.find("The page image file was replaced or changed after signing."), std::string::npos);
    EXPECT_NE(page.find("added to the document after the digital signature"), std::string::npos);
    EXPECT_TRUE(answerer.messages.empty());

    // No program takes it: the user is told so, with the page's path.
    launcher.opens = false;
    // The script registered last is still in force and asks for more information again.
    ASSERT_TRUE(doc->OnCmdMsg(ID_VALIDITY_SYMBOLS_HELP, nullptr));
    // There was no message before this run, so the one found here belongs to the refused page.
    ASSERT_EQ(answerer.messages.size(), 1u);
    const std::string told = answerer.messages[0].text.str();
    EXPECT_NE(told.find("validity-symbols.html"), std::string::npos) << told;
    EXPECT_NE(told.find("cannot be opened"), std::string::npos) << told;
}

TEST_F(SignatureDialog, MoreInformationWithoutTheHelpPagesSaysTheyAreMissingAndOpensNothing) {
    OpenRecorder launcher;
    SetExternalLauncher(&launcher);
    auto doc = MakeDocument(1);
    // The share folder exists but holds no help page, so it is the search for the page that fails.
    const fs::path empty = fs::path(folder) / "no-share";
    fs::create_directories(empty);
    ::setenv("ZEMBRIX_SHARE", empty.c_str(), 1);
    answerer.AnswerDialog(CValiditySymbolsDlg::IDD,
                          [](CDialog&) { return CValiditySymbolsDlg::IDC_MORE_INFORMATION; });
    ASSERT_TRUE(doc->OnCmdMsg(ID_VALIDITY_SYMBOLS_HELP, nullptr));
    ::unsetenv("ZEMBRIX_SHARE");
    // The launcher is not even asked. A missing page "cannot be found", while one that no program
    // takes "cannot be opened".
    EXPECT_TRUE(launcher.opened.empty());
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_NE(answerer.messages[0].text.str().find("cannot be found"), std::string::npos);
}

// The desktop's launcher refuses a local file that is not there, so its caller can say so.
TEST(DesktopLauncher, AMissingLocalFileIsNotOpened) {
    // This is the real launcher and not the recorder; as the file does not exist, the test starts
    // nothing on the desktop.
    CDesktopLauncher launcher;
    EXPECT_FALSE(launcher.Open((fs::temp_directory_path() / "zembrix-no-such-page.html").string().c_str()));
}
