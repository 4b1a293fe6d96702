/*
 * Builds the program's smaller windows in code: the settings dialog, the about box, the splash,
 * and a helper that asks for a distribution file. The settings dialog carries the logic. It fills
 * its proxy fields from the stored service settings and the secret store, and works on them in its
 * own widgets until Close and Save checks them and writes them back. Only after a successful write
 * does it pass the proxy state on to the main form, which it reads when it opens. Cancel just
 * rejects the dialog and stores nothing.
 */
#include "downloader/ui/OtherForms.h"

#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <charconv>

#include "downloader/core/Resources.h"
#include "downloader/ui/MainForm.h"
#include "platform/base/Registry.h"
#include "platform/ui/UiService.h"
#include "tolvane/Tolvane.h"

using namespace dunmerel;

namespace {

// The label belongs to the given parent, which deletes it. The size goes through setPointSizeF
// because 6.75 is not a whole number of points.
QLabel* SmallBold(const char* text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont f("Verdana");
    f.setPointSizeF(6.75);
    f.setBold(true);
    l->setFont(f);
    return l;
}

bool IsBlank(const QString& s) {
    return s.trimmed().isEmpty();
}

}  // namespace

std::string VersionText() {
    return std::string("Version ") + DUNMEREL_VERSION;
}

// The owner must not be null: it is read here for ProxyInUse and written again on saving. The
// fields are filled before the signals are connected, so setting up the dialog runs none of the
// handlers.
frmSetup::frmSetup(frmMain* owner) : QDialog(owner), m_owner(owner) {
    setWindowTitle("Setup Download Manager");
    setObjectName("frmSetup");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    auto* outer = new QVBoxLayout(this);
    auto* storage = new QHBoxLayout;
    Text1 = new QLineEdit(this);
    Text1->setReadOnly(true);
    Command1 = new QPushButton("...", this);
    storage->addWidget(Text1, 1);
    storage->addWidget(Command1);
    outer->addLayout(storage);
    outer->addWidget(new QLabel("Project Storage Location", this));
    Check1 = new QCheckBox("Use Proxy", this);
    outer->addWidget(Check1);
    Frame1 = new QGroupBox(this);
    auto* form = new QFormLayout(Frame1);
    cboProxyType = new QComboBox(Frame1);
    // The order of these entries is a contract: Fill selects by index, and CloseAndSave uses the
    // index to look up the stored number. A new entry needs a change in all three places.
    cboProxyType->addItems({"SOCKS 5", "SOCKS 4", "HTTP"});
    Text2 = new QLineEdit(Frame1);
    Text3 = new QLineEdit(Frame1);
    Text4 = new QLineEdit(Frame1);
    Text5 = new QLineEdit(Frame1);
    Text5->setEchoMode(QLineEdit::Password);
    form->addRow(SmallBold("Type", Frame1), cboProxyType);
    form->addRow(SmallBold("Server", Frame1), Text2);
    form->addRow(SmallBold("Port", Frame1), Text3);
    form->addRow(SmallBold("User Name", Frame1), Text4);
    form->addRow(SmallBold("Password", Frame1), Text5);
    outer->addWidget(Frame1);
    auto* buttons = new QHBoxLayout;
    Command3 = new QPushButton("&Close and Save", this);
    QFont bold = Command3->font();
    bold.setBold(true);
    Command3->setFont(bold);
    Command2 = new QPushButton("&Cancel", this);
    buttons->addStretch();
    buttons->addWidget(Command3);
    buttons->addWidget(Command2);
    outer->addLayout(buttons);

    Text1->setText(QString::fromStdString(StorageFolder()));
    Fill(m_owner->ProxyInUse, "0");

    // Listens to clicked and not to toggled: Fill calls setChecked on this same box, which would
    // emit toggled and run the handler again, whereas clicked comes only from the user.
    connect(Check1, &QCheckBox::clicked, this, [this](bool on) { SwitchProxy(on); });
    connect(Command2, &QPushButton::clicked, this, [this] { reject(); });
    connect(Command3, &QPushButton::clicked, this, [this] { CloseAndSave(); });
    connect(Command1, &QPushButton::clicked, this, [this] {
        try {
            const std::string folder = tolvane::Create<tolvane::miscStuff>()->FolderPicker(
                static_cast<long>(winId()), "Choose Storage Location", QDir::homePath().toStdString());
            // An empty result leaves the storage path shown so far. A folder that was picked is
            // only displayed here; it is stored by CloseAndSave.
            if (!folder.empty()) Text1->setText(QString::fromStdString(folder));
        } catch (const tolvane::AutomationError& e) {
            // The error is handled inside the handler because an exception must not travel out
            // through Qt's signal delivery.
            CUiService::Instance().MessageBox(e.Description().c_str(), MB_OK | MB_ICONEXCLAMATION,
                                              "System Message");
        }
    });
}

// Brings the checkbox, the frame and the fields into one state. The fields are cleared even when
// the proxy is off, and when it is on they are loaded from the stored settings, not from what was
// typed before. The port default differs by caller: "0" when the dialog opens, empty when the box
// is clicked.
void frmSetup::Fill(bool proxyOn, const char* portDefault) {
    Check1->setChecked(proxyOn);
    Frame1->setEnabled(proxyOn);
    for (QLineEdit* e : {Text2, Text3, Text4, Text5}) {
        e->setEnabled(proxyOn);
        e->clear();
    }
    cboProxyType->setEnabled(proxyOn);
    if (!proxyOn) return;
    Text2->setText(QString::fromStdString(GetServiceSetting("proxy", "")));
    Text3->setText(QString::fromStdString(GetServiceSetting("proxyport", portDefault)));
    Text4->setText(QString::fromStdString(GetServiceSetting("proxyuser", "")));
    Text5->setText(QString::fromStdString(ReadProxyPassword()));
    const ProxyKind kind = ReadProxyKind();
    // Any kind other than the two SOCKS ones selects index 2, HTTP.
    cboProxyType->setCurrentIndex(kind == ProxyKind::Socks5 ? 0 : kind == ProxyKind::Socks4 ? 1 : 2);
}

// Switching off and on again reloads the stored values, so typing that was not yet saved is lost.
void frmSetup::SwitchProxy(bool on) {
    Fill(on, "");
}

void frmSetup::CloseAndSave() {
    auto tell = [](const std::string& text, UINT icon) {
        CUiService::Instance().MessageBox(text.c_str(), MB_OK | icon, "System Message");
    };
    // A ticked box with a blank server counts as no proxy: the port is then not checked, and the
    // proxy's server, port and user are stored empty.
    const bool proxy = Check1->isChecked() && !IsBlank(Text2->text());
    // Everything is checked before anything is stored, and then it is stored in one write.
    unsigned port = 0;
    if (proxy) {
        const std::string text = Text3->text().trimmed().toStdString();
        // from_chars takes no sign for an unsigned number and stops at the first character that is
        // not a digit, so the end must be compared too. "80a" stops early and "-1" fails to parse,
        // both reported as not numeric; "70000" parses but fails the range test below; a number
        // too big for unsigned gets the range message as well.
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
        const char* why = nullptr;
        if (text.empty() || ec != std::errc() || end != text.data() + text.size())
            why = ec == std::errc::result_out_of_range ? "Proxy port must lie between 1 and 65535 ..."
                                                       : "Proxy port must be numeric ...";
        else if (port < 1 || port > 65535)
            why = "Proxy port must lie between 1 and 65535 ...";
        if (why) {
            tell(why, MB_ICONINFORMATION);
            // The dialog stays open with the faulty port selected, so that typing replaces it.
            Text3->selectAll();
            Text3->setFocus();
            return;
        }
    }
    // Without a reachable secret store the password alone is not kept: the other settings still are, and
    // removing a password from a store that is not there needs no word at all.
    const std::string password = proxy ? Text5->text().toStdString() : std::string();
    std::string passwordWhy;
    // The save is tried first, also for an empty password, which is how an old one gets removed.
    // Only a failure with a password that is not empty counts as not kept.
    const bool passwordKept = SaveProxyPassword(password, passwordWhy) || password.empty();
    // Indexed by the combo box: SOCKS 5 at index 0 is stored as 3, SOCKS 4 as 2 and HTTP as 1.
    const int kinds[] = {3, 2, 1};
    LONG rc = ERROR_SUCCESS;
    {
        CRegistryBatch batch(HKEY_CURRENT_USER);
        // After the first failure the remaining calls do nothing, so rc keeps the first error and
        // the commit below is skipped.
        auto set = [&](const char* name, const std::string& value) {
            if (rc == ERROR_SUCCESS)
                rc = CRegistry::SetString(HKEY_CURRENT_USER, kServiceKey, name, value.c_str());
        };
        set("Storage", Text1->text().toStdString());
        set("proxy", proxy ? Text2->text().trimmed().toStdString() : "");
        set("proxyport", proxy ? std::to_string(port) : "");
        set("proxyuser", proxy ? Text4->text().toStdString() : "");
        set("proxypassword", "");  // the password lives in the secret store
        set("proxytype", std::to_string(kinds[std::max(0, cboProxyType->currentIndex())]));
        if (rc == ERROR_SUCCESS) rc = batch.Commit();
    }
    // Returning without accept keeps the dialog and its entries on screen for another try, and the
    // main form keeps its proxy state.
    if (rc != ERROR_SUCCESS) {
        tell("The settings could not be stored: " + std::string(CRegistry::GetLastErrorText()),
             MB_ICONEXCLAMATION);
        return;
    }
    // Uses the same flag that decided what was stored, so the running main form and the settings
    // agree.
    m_owner->ProxyInUse = proxy;
    if (!passwordKept)
        tell("The settings were saved, but the proxy password was not kept: " + passwordWhy +
                 ". Type it again in Setup when the desktop's password store is running ...",
             MB_ICONEXCLAMATION);
    accept();
}

frmAbout::frmAbout(QWidget* owner) : QDialog(owner) {
    setWindowTitle("About Download Manager");
    setObjectName("frmAbout");
    setStyleSheet("QDialog { background: white; }");
    auto* outer = new QVBoxLayout(this);
    lblTitle = new QLabel("Brevalt - Download Manager for 32-bit Windows Systems", this);
    QFont title("Verdana");
    title.setPointSizeF(9.75);
    title.setBold(true);
    lblTitle->setFont(title);
    lblVersion = new QLabel(QString::fromStdString(VersionText()), this);
    lblDescription =
        new QLabel("Downloads the projects of the Brevalt plan service and opens them in Zembrix.", this);
    lblDescription->setWordWrap(true);
    outer->addWidget(lblTitle);
    outer->addWidget(lblVersion);
    outer->addWidget(lblDescription);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    outer->addWidget(line);
    outer->addWidget(new QLabel("Copyright the Zembrix developers. All rights reserved.", this));
    auto* buttons = new QHBoxLayout;
    cmdOK = new QPushButton("&Close", this);
    QFont bold = cmdOK->font();
    bold.setBold(true);
    cmdOK->setFont(bold);
    cmdOK->setDefault(true);
    cmdSysInfo = new QPushButton("&System Info...", this);
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdSysInfo);
    outer->addLayout(buttons);
    connect(cmdOK, &QPushButton::clicked, this, [this] { accept(); });
    connect(cmdSysInfo, &QPushButton::clicked, this, [this] { StartSysInfo(); });
}

void frmAbout::StartSysInfo() {
    // This platform has no system information program.
    CUiService::Instance().MessageBox("System Information Is Unavailable At This Time", MB_OK, "Dunmerel");
}

// The splash has no parent, so no other widget deletes it. The style rule selects by object name,
// which keeps the white background off the child labels. The size works out to 456 by 224.
frmSplash::frmSplash() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName("frmSplash");
    setStyleSheet("QWidget#frmSplash { background: white; }");
    resize(6840 / 15, 3360 / 15);
    auto* outer = new QVBoxLayout(this);
    Label1 = new QLabel("Brevalt - Download Manager", this);
    Label1->setStyleSheet("background: black; color: white; padding: 6px;");
    QFont arial("Arial");
    arial.setPointSize(12);
    arial.setBold(true);
    Label1->setFont(arial);
    Label2 = new QLabel("Download Manager", this);
    QFont big("Arial");
    big.setPointSize(18);
    big.setBold(true);
    Label2->setFont(big);
    lblPlatform = new QLabel("32-bit Operating Systems", this);
    QFont platform("Arial");
    platform.setPointSizeF(14.25);
    platform.setBold(true);
    lblPlatform->setFont(platform);
    lblVersion = new QLabel(QString::fromStdString(VersionText()), this);
    lblVersion->setFont(arial);
    for (QLabel* l : {Label1, Label2, lblPlatform, lblVersion}) outer->addWidget(l);
    outer->addStretch();
}

// The filter is a pair of description and pattern, closed by a double bar. The slash is appended
// to firstFolder unconditionally, so an empty folder is passed as "/". The result is copied into a
// std::string before the CString that holds it goes away.
std::string ShowDistributionOpenDialog(QWidget* owner, const std::string& title,
                                       const std::string& firstFolder) {
    CUiService::Instance().SetDialogParent(owner);
    const CString path = CUiService::Instance().GetOpenFileName(
        title.c_str(), "Brevalt Distribution Files (*.qtdf)|*.qtdf||", (firstFolder + "/").c_str());
    return std::string(static_cast<const char*>(path));
}
