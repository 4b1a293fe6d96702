#pragma once

#include <functional>
#include <set>

#include "app/startup/BatchRunner.h"

class CPageNode;
class CTarnwell2App;
class CTW2Doc1;

// The operations of batch files and directory commands that other areas of the program provide: the
// page tree's insertions, menus and sorting, the directory assemblies and printing. An area fills its entry
// when it is built; while an entry is empty the command that needs it says that it is not available yet.
struct CBatchServices {
    // The page tree inserts a document file as an external document (mode 1).
    std::function<void(CTW2Doc1&, const CString& path, int mode)> insertExternalDocument;
    // The page tree makes the hotspot menu of one folder directly under the root (mode 1).
    std::function<void(CTW2Doc1&, CPageNode* folder, int mode)> createHotspotMenus;
    // A ZEMML document file from a directory tree; the path written, empty on failure.
    // (empty: the document's own assembly, without menu pages)
    std::function<CString(CTW2Doc1&, const CString& directory)> createXmlDocumentFromDirectory;
    // Open Directory: the options dialog (dialog 867) and the project it builds.
    struct OpenDirectoryChoice {
        CString directory;
        int menuPages = 0;
        CString menuFile;
        int overwrite = 0;
    };
    std::function<bool(OpenDirectoryChoice&)> openDirectoryOptions;
    // (empty: the document's own project from a directory)
    std::function<CString(CTW2Doc1&, const OpenDirectoryChoice&)> createProjectFromDirectory;
    std::function<void(CTW2Doc1&)> finishOpenDirectory;
    // Stand-ins for the document's own batch file writer and document writer, which serve when these are
    // empty (tests record through them).
    std::function<CString(CTW2Doc1&, const CString& directory)> writeDirectoryBatchFile;
    // Kind and header code as the document writers take them; false when nothing was written.
    std::function<bool(CTW2Doc1&, const CString& path, int kind, int code)> saveToFile;
    // The page view prints the document without the Print dialog.
    std::function<void(CTW2Doc1&, const CBatchPrintJob&)> printDocument;
};

CBatchServices& BatchServices();

// The application's side of a batch run: the real documents of the program, its main frame and its events.
class CAppBatchCommands : public IBatchCommands {
public:
    // The saved-document list is the application's, kept from run to run.
    CAppBatchCommands(CTarnwell2App& app, CStringArray& savedDocuments)
        : m_app(app), m_saved(savedDocuments) {}

    CDocument* GetCurrentDocument() override;
    void AppendZemDoc(CDocument* document, const CString& path) override;
    CString GetDocFilename(CDocument* document) override;
    void SetDocFilename(CDocument* document, const CString& path) override;
    void SetDocTitle(CDocument* document, const CString& title) override;
    void CloseDoc(CDocument* document) override;
    void NewDoc(CDocument* document) override;
    void OpenDoc(const CString& path) override;
    void OpenDir(const CString& directory) override;
    void CreateHotspotMenus(CDocument* document) override;
    bool SaveAsZemFR(CDocument* document, const CString& path) override;
    void Print(CDocument* document, const CBatchPrintJob& job) override;
    void Report(const CString& text) override;
    void PostExit() override;
    bool PumpMessages() override;

    // Says once per run that a feature is missing.
    void NotAvailable(const CString& feature);

    // The whole of a batch file (nothing when it is missing or unreadable); the batch file Run Batch File
    // (34103) asks for, empty when cancelled; Open Directory (34104) and the batch file for a directory
    // tree (34109).
    void RunFile(const CString& path);
    CString AskForBatchFile();
    void OpenDirectory();
    void SaveDirectoryTreeAs();

    // The filter of Run Batch File.
    static constexpr const char* kBatchFilter = "Batch Files|*.txt|All files (*.*)|*.*||";

private:
    CTW2Doc1* NewLastDocument();
    bool SaveDocument(CTW2Doc1& document, const CString& path, int kind, int code);

    CTarnwell2App& m_app;
    CStringArray& m_saved;
    bool m_bExitPosted = false;
    std::set<std::string> m_reported;
};

// Sorts a document's page tree through its page tree pane (nothing without one).
void SortDocumentPages(CTW2Doc1& document, int method);
