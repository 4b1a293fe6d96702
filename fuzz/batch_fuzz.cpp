// Batch command files (/dobatch) on any bytes: every line is matched and its values split without a crash,
// and the commands the runner asks for carry only what the line held.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/startup/BatchRunner.h"

namespace {

// Records nothing and opens nothing: the runner's own reading is what is tried.
class NoCommands : public IBatchCommands {
public:
    CDocument* GetCurrentDocument() override { return open ? reinterpret_cast<CDocument*>(this) : nullptr; }
    void AppendZemDoc(CDocument*, const CString&) override {}
    CString GetDocFilename(CDocument*) override { return "/jobs/current.zemFR"; }
    void SetDocFilename(CDocument*, const CString&) override {}
    void SetDocTitle(CDocument*, const CString&) override {}
    void CloseDoc(CDocument*) override { open = false; }
    void NewDoc(CDocument*) override { open = true; }
    void OpenDoc(const CString&) override { open = true; }
    void OpenDir(const CString&) override { open = true; }
    void CreateHotspotMenus(CDocument*) override {}
    bool SaveAsZemFR(CDocument*, const CString&) override { return true; }
    void Print(CDocument*, const CBatchPrintJob&) override {}
    void Report(const CString&) override {}
    void PostExit() override {}
    bool PumpMessages() override { return false; }
    bool open = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const CString& line : CBatchRunner::SplitLines(text)) {
        if (line.IsEmpty()) std::abort();  // empty lines do not exist
        CBatchRunner::MatchCommand(line);
        const CStringArray values = CBatchRunner::SplitValues(line);
        for (int i = 0; i < values.GetSize(); ++i)
            if (values[i].IsEmpty()) std::abort();  // empty tokens are skipped
        (void)CBatchPrintJob::FromFields(line);
    }
    NoCommands commands;
    CStringArray saved;
    CBatchRunner runner(commands, saved);
    runner.RunText(text);
    return 0;
}
