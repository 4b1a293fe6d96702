#pragma once

#include <string>
#include <vector>

#include "platform/base/String.h"

class CDocument;

// The print job of a batch "print" line, read from its fields as the /print switch reads them: print
// scale, copies, collate, reverse order, then the page ranges (the whole rest, commas included).
struct CBatchPrintJob {
    double scale = 0.0;
    int copies = 1;
    int collate = 0;
    int reverse = 0;
    CString pageRanges;

    static CBatchPrintJob FromFields(const CString& line);
};

// What the lines of a batch file do to the program. The application runs its real operations behind it;
// tests put a recorder in its place.
class IBatchCommands {
public:
    virtual ~IBatchCommands() = default;
    // The document of the active view, else the first open document; null when none is open.
    virtual CDocument* GetCurrentDocument() = 0;
    virtual void AppendZemDoc(CDocument* document, const CString& path) = 0;
    virtual CString GetDocFilename(CDocument* document) = 0;
    virtual void SetDocFilename(CDocument* document, const CString& path) = 0;
    virtual void SetDocTitle(CDocument* document, const CString& title) = 0;
    virtual void CloseDoc(CDocument* document) = 0;
    virtual void NewDoc(CDocument* document) = 0;
    virtual void OpenDoc(const CString& path) = 0;
    virtual void OpenDir(const CString& directory) = 0;
    virtual void CreateHotspotMenus(CDocument* document) = 0;
    // Saves in the tagged binary format as ".zemFR"; false when nothing was written.
    virtual bool SaveAsZemFR(CDocument* document, const CString& path) = 0;
    virtual void Print(CDocument* document, const CBatchPrintJob& job) = 0;
    // A line that could not do its work and says why (the run goes on).
    virtual void Report(const CString& text) = 0;
    virtual void PostExit() = 0;
    // Lets waiting events run; true when the program is ending.
    virtual bool PumpMessages() = 0;
};

// The commands of a batch file, in the order they are tested.
enum class BatchCommand {
    None,
    AppendZemDoc,
    AppendDocListAsFolders,
    SetDocFilename,
    SetDocTitle,
    ExitZembrix,
    CloseDoc,
    NewDoc,
    OpenDoc,
    OpenDir,
    CreateHotspotMenus,
    SaveAsZemFR,
    Print,
};

// Runs batch command files: one command a line, the command word matched without regard to case on its
// own length (so "CloseDocument" runs CloseDoc), its values after commas.
class CBatchRunner {
public:
    // The saved-document list is the application's: it outlives a run.
    CBatchRunner(IBatchCommands& commands, CStringArray& savedDocuments);

    // The lines of a text, split at every run of CR and LF; empty lines do not exist.
    static std::vector<CString> SplitLines(const std::string& text);
    static BatchCommand MatchCommand(const CString& line);
    // The comma-separated tokens of a line, empty ones skipped; the first is the command word.
    static CStringArray SplitValues(const CString& line);

    // False (and nothing run) when the file is missing or cannot be read.
    bool RunFile(const CString& path);
    void RunText(const std::string& text);
    // One line; false once the program is ending and no further line may run.
    bool RunLine(const CString& line);

    bool IsExitRequested() const { return m_bExit; }
    bool WasStopped() const { return m_bStopped; }

private:
    void Execute(BatchCommand command, const CString& line);

    IBatchCommands& m_commands;
    CStringArray& m_saved;
    bool m_bExit = false;
    bool m_bStopped = false;
};
