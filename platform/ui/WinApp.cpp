/*
 * Holds the application object and the services around it: recent files, the settings profile,
 * document templates and the command line. The constructor publishes the object through AfxGetApp,
 * and the recent-file list reads and writes its places through that pointer. At a start the
 * arguments are set, then ParseCommandLine fills a record and ProcessShellCommand acts on it, with
 * documents opened through OpenDocumentFile. SetRegistryKey chooses the profile root, so it
 * belongs before the first profile access.
 */
#include "platform/ui/WinApp.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/base/Profile.h"
#include "platform/ui/Document.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/View.h"

namespace {
CWinApp* g_app = nullptr;
}

CWinApp* AfxGetApp() {
    return g_app;
}

CRecentFileList::CRecentFileList(int size, const CString& section, const CString& entry)
    : m_nSize(size < 0 ? 0 : size),
      m_strSection(section),
      m_strEntry(entry),
      m_files(static_cast<size_t>(m_nSize)) {}

int CRecentFileList::GetCount() const {
    int n = 0;
    for (const CString& f : m_files)
        if (!f.IsEmpty()) ++n;
    return n;
}

void CRecentFileList::Add(const CString& path) {
    if (m_nSize == 0 || path.IsEmpty()) return;
    // The framework's rule: an entry already listed moves to the top, otherwise the last one drops off.
    size_t found = m_files.size() - 1;
    // When the path is not listed, found stays at the last place. From A, B, C, D, adding C gives
    // C, A, B, D, while adding E gives E, A, B, C.
    for (size_t i = 0; i < m_files.size(); ++i) {
        if (m_files[i] == path) {
            found = i;
            break;
        }
    }
    for (size_t i = found; i > 0; --i) m_files[i] = m_files[i - 1];
    m_files[0] = path;
}

void CRecentFileList::Remove(int index) {
    if (index < 0 || index >= m_nSize) return;
    // Closes the gap by moving later entries up; the vector keeps its length and the last place
    // becomes empty. The check above also guarantees that back() exists.
    for (size_t i = static_cast<size_t>(index); i + 1 < m_files.size(); ++i) m_files[i] = m_files[i + 1];
    m_files.back().Empty();
}

void CRecentFileList::ReadList() {
    CWinApp* app = AfxGetApp();
    if (!app) return;
    for (int i = 0; i < m_nSize; ++i) {
        CString key;
        // Keys count from 1 while the places count from 0, so with the default pattern place 0 is
        // "File1".
        key.Format(m_strEntry.c_str(), i + 1);
        m_files[static_cast<size_t>(i)] = app->GetProfileString(m_strSection, key, "");
    }
    // An older list may hold one document twice: the newer place keeps it.
    for (size_t i = 0; i < m_files.size(); ++i)
        for (size_t j = i + 1; j < m_files.size(); ++j)
            if (!m_files[i].IsEmpty() && m_files[j] == m_files[i]) {
                // The step back on j makes the loop look next at the entry that slid into the
                // erased place. A, B, A, C becomes A, B, C and an empty place.
                m_files.erase(m_files.begin() + static_cast<std::ptrdiff_t>(j--));
                // Restores the length to m_nSize, which Remove and WriteList rely on when they
                // index.
                m_files.emplace_back();
            }
}

void CRecentFileList::WriteList() const {
    CWinApp* app = AfxGetApp();
    if (!app) return;
    for (int i = 0; i < m_nSize; ++i) {
        CString key;
        key.Format(m_strEntry.c_str(), i + 1);
        // Empty places are written too, so a removed entry does not come back from the profile at
        // the next read.
        app->WriteProfileString(m_strSection, key, m_files[static_cast<size_t>(i)]);
    }
}

CWinApp::CWinApp(const CString& appName) : m_strAppName(appName) {
    // Must be set before the recent-file list is loaded, since ReadList returns without reading
    // when AfxGetApp gives null.
    g_app = this;
    // The framework's own commands: the recent-file places open their file.
    OnCommandRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_LAST, [this](UINT id) {
        // The range has sixteen ids, giving 0 to 15, but the list may be shorter. The size is
        // tested before the element is read because operator[] throws when out of range.
        int index = static_cast<int>(id - ID_FILE_MRU_FILE1);
        if (m_pRecentFileList && index < m_pRecentFileList->GetSize() &&
            !(*m_pRecentFileList)[index].IsEmpty())
            OpenDocumentFile((*m_pRecentFileList)[index]);
    });
}

CWinApp::~CWinApp() {
    // Runs while the members and g_app are still valid, so code called during the closing can
    // still reach the application.
    for (auto& t : m_templates) t->CloseAllDocuments(true);
    // Leaves the pointer alone if another application object has taken it over since.
    if (g_app == this) g_app = nullptr;
}

void CWinApp::SetRegistryKey(const CString& key) {
    m_strRegistryKey = key;
    // The key is stored first because GetAppRegistryPath builds the root from it.
    CProfile::Application().SetRootKey(GetAppRegistryPath());
}

CString CWinApp::GetAppRegistryPath() const {
    return "Software\\" + m_strRegistryKey + "\\" + m_strAppName;
}

CString CWinApp::GetProfileString(const char* section, const char* entry, const char* defaultValue) const {
    return CProfile::Application().GetProfileString(section, entry, defaultValue ? defaultValue : "");
}

int CWinApp::GetProfileInt(const char* section, const char* entry, int defaultValue) const {
    return CProfile::Application().GetProfileInt(section, entry, defaultValue);
}

bool CWinApp::GetProfileBinary(const char* section, const char* entry, std::string& bytes) const {
    std::vector<BYTE> data;
    // On failure the caller's bytes stay as they were.
    if (!CProfile::Application().GetProfileBinary(section, entry, data)) return false;
    bytes.assign(data.begin(), data.end());
    return true;
}

bool CWinApp::WriteProfileString(const char* section, const char* entry, const char* value) {
    return CProfile::Application().WriteProfileString(section, entry, value) != FALSE;
}

bool CWinApp::WriteProfileInt(const char* section, const char* entry, int value) {
    return CProfile::Application().WriteProfileInt(section, entry, value) != FALSE;
}

bool CWinApp::WriteProfileBinary(const char* section, const char* entry, const std::string& bytes) {
    return CProfile::Application().WriteProfileBinary(section, entry,
                                                      reinterpret_cast<const BYTE*>(bytes.data()),
                                                      static_cast<UINT>(bytes.size())) != FALSE;
}

CDocTemplate* CWinApp::AddDocTemplate(std::unique_ptr<CDocTemplate> tmpl) {
    m_templates.push_back(std::move(tmpl));
    // The application owns the template; the returned pointer stays good when the vector grows,
    // because only the unique_ptr moves.
    return m_templates.back().get();
}

CDocTemplate* CWinApp::GetDocTemplate(int index) const {
    if (index < 0 || index >= GetDocTemplateCount()) return nullptr;
    return m_templates[static_cast<size_t>(index)].get();
}

int CWinApp::CountOpenDocuments() const {
    int n = 0;
    for (const auto& t : m_templates) n += t->GetDocumentCount();
    return n;
}

CDocument* CWinApp::OpenDocumentFile(const CString& path) {
    if (m_templates.empty()) return nullptr;
    // The first template opens every path that comes through here; the others still count in
    // CountOpenDocuments and CloseAllDocuments.
    return m_templates.front()->OpenDocumentFile(path);
}

void CWinApp::CloseAllDocuments(bool endSession) {
    for (auto& t : m_templates) t->CloseAllDocuments(endSession);
}

void CWinApp::LoadStdProfileSettings(int maxRecent) {
    // A repeated call replaces the list object, so pointers taken earlier from GetRecentFileList
    // no longer hold.
    m_pRecentFileList = std::make_unique<CRecentFileList>(maxRecent);
    m_pRecentFileList->ReadList();
}

void CWinApp::SaveStdProfileSettings() const {
    if (m_pRecentFileList) m_pRecentFileList->WriteList();
}

void CWinApp::AddToRecentFileList(const CString& path) {
    if (!m_pRecentFileList || path.IsEmpty()) return;
    // A file goes in by its absolute name, so that a start from another folder still finds it and the same
    // document reached by two names is listed once; an address stays as it is.
    CString listed = path;
    if (path.Find("://") < 0) {
        std::error_code ec;
        const std::filesystem::path full = std::filesystem::absolute(path.str(), ec);
        // Normalising works on the text alone: "/srv/a/../plan" becomes "/srv/plan". If no
        // absolute path can be formed, the name goes in as given.
        if (!ec) listed = full.lexically_normal().string().c_str();
    }
    m_pRecentFileList->Add(listed);
    // Written at once: a crash keeps the list as it last stood.
    m_pRecentFileList->WriteList();
}

bool CWinApp::OnIdle(long) {
    return false;
}

// --- the command line ---

bool CCommandLineInfo::IsFlag(const CString& argument) const {
    if (argument.IsEmpty() || (argument[0] != '/' && argument[0] != '-')) return false;
    std::error_code ec;
    // The error_code form reports a failed lookup as false instead of throwing, and the argument
    // is then judged by its text.
    if (std::filesystem::exists(std::filesystem::path(argument.str()), ec)) return false;
    // No flag holds a "/" of its own: "/srv/plan.zemFR" is a file even before it exists.
    return argument[0] == '-' || argument.Find('/', 1) < 0;
}

void CCommandLineInfo::ParseParam(const CString& param, bool flag, bool) {
    if (flag) {
        // Any flag ends the collection of printer fields; "pt" starts it again below.
        m_nExtraParams = 0;
        if (param.CompareNoCase("pt") == 0) {
            m_nShellCommand = FilePrintTo;
            m_nExtraParams = 3;
        } else if (param.CompareNoCase("p") == 0) {
            m_nShellCommand = FilePrint;
        } else if (param.CompareNoCase("Unregister") == 0 || param.CompareNoCase("Unregserver") == 0) {
            m_nShellCommand = AppUnregister;
        } else if (param.CompareNoCase("dde") == 0) {
            m_nShellCommand = FileDDE;
        } else if (param.CompareNoCase("Embedding") == 0) {
            m_bRunEmbedded = true;
            m_bShowSplash = false;
        } else if (param.CompareNoCase("Automation") == 0) {
            m_bRunAutomated = true;
            m_bShowSplash = false;
        }
        return;
    }
    if (m_strFileName.IsEmpty()) {
        m_strFileName = param;
        // Replaces the default command but keeps one set by a flag, so "/p plan" prints; "plan /p"
        // does too, as the flag then overrides FileOpen.
        if (m_nShellCommand == FileNew) m_nShellCommand = FileOpen;
        return;
    }
    if (m_nShellCommand != FilePrintTo || m_nExtraParams == 0) return;
    // The count runs 3, 2, 1, so the index runs 0, 1, 2: printer, driver, port. At 0 the check
    // above drops further arguments.
    CString* fields[] = {&m_strPrinterName, &m_strDriverName, &m_strPortName};
    *fields[3 - m_nExtraParams--] = param;
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info) const {
    for (size_t i = 0; i < m_arguments.size(); ++i) {
        const CString& arg = m_arguments[i];
        bool last = i + 1 == m_arguments.size();
        if (info.IsFlag(arg)) {
            // Both "--pt" and "/pt" reach ParseParam as "pt".
            CString word = arg.Left(2) == "--" ? arg.Mid(2) : arg.Mid(1);
            info.ParseParam(word, true, last);
        } else {
            info.ParseParam(arg, false, last);
        }
    }
}

bool CWinApp::ProcessShellCommand(CCommandLineInfo& info) {
    switch (info.m_nShellCommand) {
        case CCommandLineInfo::FileNew:
            // An empty path asks for a new document. The template test comes first because
            // OpenDocumentFile is virtual and an override may not make it.
            return HasDocManager() && OpenDocumentFile(CString()) != nullptr;
        case CCommandLineInfo::FileOpen:
            return OpenDocumentFile(info.m_strFileName) != nullptr;
        case CCommandLineInfo::FilePrint:
        case CCommandLineInfo::FilePrintTo: {
            // Printed at once without the Print dialog, then closed again.
            CDocument* doc = OpenDocumentFile(info.m_strFileName);
            // Without a document there is neither a view to send the print command to nor anything
            // to close.
            if (!doc) return false;
            if (CView* view = doc->GetFirstView()) view->OnCmdMsg(ID_FILE_PRINT_DIRECT, nullptr);
            doc->OnCloseDocument();
            return true;
        }
        case CCommandLineInfo::FileDDE:
        case CCommandLineInfo::AppUnregister:
        case CCommandLineInfo::FileNothing:
            return true;
    }
    return true;
}
