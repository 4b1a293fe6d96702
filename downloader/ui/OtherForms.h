#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <string>

class frmMain;

// Edits the storage folder and the proxy settings; Close and Save stores all of them or none.
class frmSetup : public QDialog {
public:
    explicit frmSetup(frmMain* owner);

    QLineEdit* Text1 = nullptr;       // storage folder, read-only
    QPushButton* Command1 = nullptr;  // "..."
    QGroupBox* Frame1 = nullptr;
    QCheckBox* Check1 = nullptr;
    QComboBox* cboProxyType = nullptr;  // SOCKS 5, SOCKS 4, HTTP
    QLineEdit* Text2 = nullptr;         // server
    QLineEdit* Text3 = nullptr;         // port
    QLineEdit* Text4 = nullptr;         // user
    QLineEdit* Text5 = nullptr;         // password
    QPushButton* Command3 = nullptr;    // Close and Save
    QPushButton* Command2 = nullptr;    // Cancel

    void CloseAndSave();

private:
    void Fill(bool proxyOn, const char* portDefault);
    void SwitchProxy(bool on);
    frmMain* m_owner;
};

class frmAbout : public QDialog {
public:
    explicit frmAbout(QWidget* owner);
    QLabel* lblTitle = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblDescription = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdSysInfo = nullptr;
    void StartSysInfo();
};

class frmSplash : public QWidget {
public:
    frmSplash();
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* lblPlatform = nullptr;
    QLabel* lblVersion = nullptr;
};

// "Version 6.0.0": the program's major, minor and revision numbers.
std::string VersionText();

// Asks for a distribution file; "" when the user cancels.
std::string ShowDistributionOpenDialog(QWidget* owner, const std::string& title,
                                       const std::string& firstFolder);
