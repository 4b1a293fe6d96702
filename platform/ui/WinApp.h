#pragma once

#include <memory>
#include <vector>

#include "platform/base/String.h"
#include "platform/ui/CmdTarget.h"
#include "platform/ui/DocTemplate.h"

class CDocument;
class CMDIFrameWnd;

// The framework's recent-file list: a fixed number of places, newest first, stored as "File1".."FileN" in the
// section "Recent File List".
class CRecentFileList {
public:
    CRecentFileList(int size, const CString& section = "Recent File List", const CString& entry = "File%d");
    int GetSize() const { return m_nSize; }
    const CString& operator[](int index) const { return m_files.at(static_cast<size_t>(index)); }
    int GetCount() const;  // filled places
    void Add(const CString& path);
    void Remove(int index);
    void ReadList();
    void WriteList() const;

private:
    int m_nSize;
    CString m_strSection;
    CString m_strEntry;
    std::vector<CString> m_files;
};

// The framework's command-line record: its own flags and the file to open. "/" and "-" begin a flag, except
// for an argument that names an existing file or folder.
class CCommandLineInfo {
public:
    enum ShellCommand { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppUnregister, FileNothing = -1 };

    virtual ~CCommandLineInfo() = default;
    // One argument; `flag` says whether it is a flag (its leading "/" or "-" removed).
    virtual void ParseParam(const CString& param, bool flag, bool last);
    // Whether an argument is a flag; the program refines the rule for its own switches.
    virtual bool IsFlag(const CString& argument) const;

    bool m_bShowSplash = true;
    bool m_bRunEmbedded = false;
    bool m_bRunAutomated = false;
    ShellCommand m_nShellCommand = FileNew;
    CString m_strFileName;
    CString m_strPrinterName;
    CString m_strDriverName;
    CString m_strPortName;

private:
    int m_nExtraParams = 0;  // printer, driver and port after /pt
};

// The framework's application object: settings profile, document templates, recent files, the main window and
// the idle pass. One exists per process.
class CWinApp : public CCmdTarget {
public:
    explicit CWinApp(const CString& appName);
    ~CWinApp() override;

    // The profile under HKEY_CURRENT_USER\Software\<registry key>\<app name>\<section>.
    void SetRegistryKey(const CString& key);
    const CString& GetAppName() const { return m_strAppName; }
    const CString& GetRegistryKey() const { return m_strRegistryKey; }
    CString GetAppRegistryPath() const;  // "Software\<key>\<app>"

    CString GetProfileString(const char* section, const char* entry, const char* defaultValue = "") const;
    int GetProfileInt(const char* section, const char* entry, int defaultValue) const;
    bool GetProfileBinary(const char* section, const char* entry, std::string& bytes) const;
    bool WriteProfileString(const char* section, const char* entry, const char* value);
    bool WriteProfileInt(const char* section, const char* entry, int value);
    bool WriteProfileBinary(const char* section, const char* entry, const std::string& bytes);

    // Templates and their documents.
    CDocTemplate* AddDocTemplate(std::unique_ptr<CDocTemplate> tmpl);
    int GetDocTemplateCount() const { return static_cast<int>(m_templates.size()); }
    CDocTemplate* GetDocTemplate(int index) const;
    bool HasDocManager() const { return !m_templates.empty(); }
    int CountOpenDocuments() const;
    virtual CDocument* OpenDocumentFile(const CString& path);
    void CloseAllDocuments(bool endSession);

    // Recent files.
    void LoadStdProfileSettings(int maxRecent = 4);
    CRecentFileList* GetRecentFileList() const { return m_pRecentFileList.get(); }
    virtual void AddToRecentFileList(const CString& path);
    void SaveStdProfileSettings() const;

    CMDIFrameWnd* m_pMainWnd = nullptr;
    int m_nCmdShow = 1;  // 1 normal, 3 maximised, 2 or 6 minimised, 0 hidden

    virtual bool OnIdle(long count);

    // The command line after the program name, as the program was started.
    void SetCommandLineArguments(std::vector<CString> arguments) { m_arguments = std::move(arguments); }
    const std::vector<CString>& GetCommandLineArguments() const { return m_arguments; }
    void ParseCommandLine(CCommandLineInfo& info) const;
    // Carries out the record's shell command: opens (or prints) its file or makes a new document; false when
    // that failed.
    bool ProcessShellCommand(CCommandLineInfo& info);

protected:
    std::unique_ptr<CRecentFileList> m_pRecentFileList;

private:
    CString m_strAppName;
    CString m_strRegistryKey;
    std::vector<std::unique_ptr<CDocTemplate>> m_templates;
    std::vector<CString> m_arguments;
};

CWinApp* AfxGetApp();

// Framework command ids the stand-in itself knows.
enum : UINT {
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_CLOSE = 57602,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_PRINT_SETUP = 57606,
    ID_FILE_PRINT = 57607,
    ID_FILE_PRINT_DIRECT = 57608,
    ID_FILE_MRU_FILE1 = 57616,
    ID_FILE_MRU_LAST = 57631,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_WINDOW_ARRANGE = 57649,
    ID_WINDOW_CASCADE = 57650,
    ID_WINDOW_TILE_HORZ = 57651,
    ID_WINDOW_TILE_VERT = 57652,
    AFX_IDW_STATUS_BAR = 59393,
    AFX_IDS_APP_TITLE = 57344,
};
