#pragma once

#include <QFrame>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <chrono>
#include <memory>
#include <string>

#include "downloader/core/Resources.h"

class QAction;
class QMenu;
class CQtSocketPump;
class CHandOverServer;
class DataConnection;

// The download manager's one main window: the registered projects, and the processing of a distribution file
// (download, unpacking, registration).
class frmMain : public QMainWindow {
public:
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    static constexpr const char* kCaption = "Brevalt Download Manager";

    // The form's Load: placement, columns, the old-project conversion and the first sort mark.
    void Load();

    std::string DistributionPath;
    bool Processing = false;
    bool ProxyInUse = false;

    void Process_File();
    std::string StartDistributionDownload(const std::string& url);
    void DownloadFile(const std::string& folder, const std::string& url, const std::string& file,
                      unsigned port, bool useProxy, const std::string& user, const std::string& password,
                      const std::string& server);
    void RefreshProjectList();
    void EnableControls(bool enabled);
    void OpenSelectedProject();
    void ClearSelectedProject();
    void LoadDistributionFile();
    void ShowSetup();
    void ShowAbout();
    void SortByColumn(int column);  // a click on the column's header

    // Controls by their form names, for the tests' hands.
    QTreeWidget* ListView1 = nullptr;
    QPushButton* Command1 = nullptr;  // Close
    QPushButton* Command2 = nullptr;  // Open Project
    QPushButton* Command3 = nullptr;  // Clear Project
    QFrame* Frame2 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* UNZipStatus = nullptr;
    QMenu* mnuFile = nullptr;
    QAction* mnuFile_File = nullptr;
    QAction* mnuFile_Project = nullptr;
    QAction* mnuFile_Clear = nullptr;
    QAction* mnuFile_Close = nullptr;
    QAction* mnuSetup = nullptr;
    QAction* mnuAbout = nullptr;

    bool SortToggle = false;
    bool SortDescending = false;
    int SortColumn = 2;

    // How long the server may send nothing before the download is dropped.
    std::chrono::milliseconds IdleTimeout{60000};

    // Shortest time between two repaints of the progress while bytes arrive; the last count always shows.
    std::chrono::milliseconds ProgressInterval{100};

    // The last download's outcome, for those who ask why it failed.
    long LastFailure() const { return m_lastFailure; }

    // Listens for distribution files that a second start hands over; each is processed in turn and its
    // project shows in this window's list. False when another window listens already.
    bool StartHandOverServer();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowProgressArea(bool downloading);
    void HideProgressArea();
    void SetHeaderSortMark();
    void SortItems();
    void ConvertOldProjects();
    bool EnumerateSubKeys(const std::string& path, int branch);
    void AddKeyToList(int branch, const std::string& path);
    void SaveLayout();
    void ShowDownloadProgress(std::int64_t received, std::int64_t length, bool force);

    void TakeHandedFile();

    std::unique_ptr<CQtSocketPump> m_pump;
    std::unique_ptr<CHandOverServer> m_handOver;
    std::vector<std::string> m_handed;  // distribution files handed over, waiting for their turn
    QFrame* Frame1 = nullptr;
    dunmerel::DescriptorList m_descriptor;
    std::string m_keyList;
    std::string m_workArchive;  // the private file the archive downloads to
    bool DownloadDone = false;
    bool DownloadHasFailed = false;
    long m_lastFailure = -1;
    std::string m_failureDetail;
    DataConnection* m_remote = nullptr;  // the download in progress
    bool m_downloading = false;
    bool m_closeRequested = false;
    std::chrono::steady_clock::time_point m_lastPaint;
};

// The program's start: the splash, the main form, and the distribution file named on the command line (its
// quotes removed, taken whole as one path) or the project list. splash is how long the splash stays.
frmMain* StartUp(const std::string& commandLine, std::chrono::milliseconds splash);

// The command line as the one path it names: double quotes removed, blanks trimmed at both ends.
std::string DistributionPathOf(const std::string& commandLine);
// A second start hands its distribution file to the running window: Taken or Refused by it, or NoAnswer
// when no window runs (or one that never answers), and this start goes on by itself.
enum class HandOverResult { Taken, Refused, NoAnswer };
HandOverResult HandDistributionToRunning(const std::string& path);
