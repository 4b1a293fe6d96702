/*
 * Checks how command line arguments become settings, at three levels. A table runs single
 * arguments through ParseCommandLineSwitch into a new record and inspects the fields, with
 * separate tests for number formats and for paths that look like switches. The application test
 * then feeds switches to one application object in turn, so each step builds on the state left by
 * those before it. The last two tests cover the framework's own record, which picks the file to
 * open from a whole argument list.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "app/startup/CommandLine.h"
#include "app/startup/Tarnwell2App.h"
#include "model/document/TW2Doc1.h"
#include "platform/base/Profile.h"
#include "platform/testing/TestEnvironment.h"

namespace {

// One row of the table. The check also runs for arguments that are not matched, where it confirms
// that the setting has kept its default.
struct SwitchCase {
    const char* argument;
    bool matched;
    std::function<void(const CCommandLineSwitches&)> check;
};

// Values a print request has when its fields are left out: scale 0, one copy, no collating, no
// reversing and no page ranges.
void ExpectDefaultPrint(const CCommandLineSwitches& s) {
    EXPECT_DOUBLE_EQ(s.m_dPrintScale, 0.0);
    EXPECT_EQ(s.m_nPrintCopies, 1);
    EXPECT_EQ(s.m_nPrintCollate, 0);
    EXPECT_EQ(s.m_nPrintReverse, 0);
    EXPECT_EQ(s.m_strPrintRanges, "");
}

const std::vector<SwitchCase>& Cases() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Matching ignores case, and some switches accept further letters while others do not:
    // "/minimized" counts, "/hide2" does not.
    static const std::vector<SwitchCase> cases = {
        {"/LogFile", true, [](auto& s) { EXPECT_TRUE(s.m_bLogOn); }},
        {"/LOGFILE", true, [](auto& s) { EXPECT_TRUE(s.m_bLogOn); }},
        {"/LogFile2", false, [](auto& s) { EXPECT_FALSE(s.m_bLogOn); }},
        {"--logfile", true, [](auto& s) { EXPECT_TRUE(s.m_bLogOn); }},
        {"-nomessages", true, [](auto& s) { EXPECT_TRUE(s.m_bNoMessages); }},
        {"/xDocExplorer", true, [](auto& s) { EXPECT_TRUE(s.m_bHidePageBar); }},
        {"/minimize", true, [](auto& s) { EXPECT_EQ(s.m_nShowState, 2); }},
        {"/minimized", true, [](auto& s) { EXPECT_EQ(s.m_nShowState, 2); }},
        {"/normalwindow", true, [](auto& s) { EXPECT_EQ(s.m_nShowState, 1); }},
        {"/hide", true, [](auto& s) { EXPECT_EQ(s.m_nShowState, 0); }},
        {"/hide2", false, [](auto& s) { EXPECT_EQ(s.m_nShowState, -1); }},
        {"/xopen", true, [](auto& s) { EXPECT_TRUE(s.m_bOpenDisabled); }},
        {"/nosplash", true, [](auto& s) { EXPECT_TRUE(s.m_bNoSplash); }},
        {"/xSaveAs", true,
         [](auto& s) {
             // The flag is kept apart from the text because the bare switch is valid and leaves
             // the text empty. In the next row the text is the second field, after an empty first
             // one.
             EXPECT_TRUE(s.m_bSaveAsGiven);
             EXPECT_EQ(s.m_strSaveAsText, "");
         }},
        {"/xSaveAs,,Really save a copy?", true,
         [](auto& s) { EXPECT_EQ(s.m_strSaveAsText, "Really save a copy?"); }},
        {"/dobatch", true,
         [](auto& s) {
             // Without a file name the batch is still requested. The row below shows that the name
             // ends at the next comma, so "a,b.txt" yields only "a".
             EXPECT_TRUE(s.m_bRunBatch);
             EXPECT_EQ(s.m_strBatchFile, "");
         }},
        {"/dobatch,C:\\jobs\\a,b.txt", true, [](auto& s) { EXPECT_EQ(s.m_strBatchFile, "C:\\jobs\\a"); }},
        {"/savepath,/srv/out", true,
         [](auto& s) {
             EXPECT_TRUE(s.m_bSavePathGiven);
             EXPECT_EQ(s.m_strSavePath, "/srv/out");
         }},
        {"/imagepath,images", true,
         [](auto& s) {
             EXPECT_TRUE(s.m_bImagePathGiven);
             EXPECT_EQ(s.m_strImagePath, "images");
         }},
        {"/preview", true,
         [](auto& s) {
             // The bare switch sets 3 pages, size step 4 and weight 1.
             EXPECT_TRUE(s.m_bMakePreviews);
             EXPECT_EQ(s.m_nPreviewPages, 3);
             EXPECT_EQ(s.m_nPreviewSizeStep, 4);
             EXPECT_EQ(s.m_nPreviewWeight, 1);
         }},
        {"/previewx,1,,2,5", true,
         [](auto& s) {
             // Fields count by position: 1 is the pages, the empty second field is passed over, 2
             // is the size step and 5 the weight. The extra letter after the name does no harm.
             EXPECT_TRUE(s.m_bMakePreviews);
             EXPECT_EQ(s.m_nPreviewPages, 1);
             EXPECT_EQ(s.m_nPreviewSizeStep, 2);
             EXPECT_EQ(s.m_nPreviewWeight, 5);
         }},
        {"/exportpagelistX", true,
         [](auto& s) {
             EXPECT_TRUE(s.m_bExportPageList);
             EXPECT_FALSE(s.m_bPrint);
         }},
        {"/SaveAsZemFRnow", true, [](auto& s) { EXPECT_TRUE(s.m_bSaveAsCurrentFormat); }},
        {"/SaveAsZemFR,2011", true, [](auto& s) { EXPECT_TRUE(s.m_bSaveAsCurrentFormat); }},
        {"/print", true,
         [](auto& s) {
             EXPECT_TRUE(s.m_bPrint);
             ExpectDefaultPrint(s);
         }},
        {"/print,0.5,2,1,0,1-3, 7", true,
         [](auto& s) {
             // The first four fields end at a comma, but the ranges take all the rest, so the
             // comma and the blank in "1-3, 7" are kept.
             EXPECT_DOUBLE_EQ(s.m_dPrintScale, 0.5);
             EXPECT_EQ(s.m_nPrintCopies, 2);
             EXPECT_EQ(s.m_nPrintCollate, 1);
             EXPECT_EQ(s.m_nPrintReverse, 0);
             EXPECT_EQ(s.m_strPrintRanges, "1-3, 7");
         }},
        // The last field counts without a comma after it.
        {"/print,0.5", true,
         [](auto& s) {
             EXPECT_DOUBLE_EQ(s.m_dPrintScale, 0.5);
             EXPECT_EQ(s.m_nPrintCopies, 1);
         }},
        {"/print,0.25,3", true,
         [](auto& s) {
             EXPECT_DOUBLE_EQ(s.m_dPrintScale, 0.25);
             EXPECT_EQ(s.m_nPrintCopies, 3);
         }},
        {"/print,1.5,,1,1,", true,
         [](auto& s) {
             // An empty field keeps its default, here one copy, and the fields after it still land
             // in their own places.
             EXPECT_DOUBLE_EQ(s.m_dPrintScale, 1.5);
             EXPECT_EQ(s.m_nPrintCopies, 1);
             EXPECT_EQ(s.m_nPrintCollate, 1);
             EXPECT_EQ(s.m_nPrintReverse, 1);
             EXPECT_EQ(s.m_strPrintRanges, "");
         }},
        {"-print,-1", true, [](auto& s) { EXPECT_DOUBLE_EQ(s.m_dPrintScale, -1.0); }},
        // A preview switch hides the tests that follow it.
        {"/preview,1,1,1/print", true, [](auto& s) { EXPECT_FALSE(s.m_bPrint); }},
        {"plan.zemFR", false, [](auto& s) { EXPECT_FALSE(s.m_bPrint); }},
        {"/", false, [](auto& s) { EXPECT_FALSE(s.m_bLogOn); }},
    };
    return cases;
}

}  // namespace

TEST(CommandLineSwitch, EachArgumentRecordsWhatItAsks) {
    for (const SwitchCase& c : Cases()) {
        SCOPED_TRACE(c.argument);
        // A new record for each argument, so nothing set by an earlier row can satisfy a later
        // check.
        CCommandLineSwitches s;
        EXPECT_EQ(ParseCommandLineSwitch(c.argument, s), c.matched);
        c.check(s);
    }
}

TEST(CommandLineSwitch, NumbersIgnoreTheUserLocale) {
    // Qt programs take the user's locale: a decimal comma there must not cut the scale.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the string that the returned pointer
    // refers to.
    std::string saved = old ? old : "C";
    // Where the German locale is not installed the test runs with "C", and the decimal comma is
    // then not exercised.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) std::setlocale(LC_NUMERIC, "C");
    CCommandLineSwitches s;
    ParseCommandLineSwitch("/print,0.75,2", s);
    // The locale belongs to the whole process, so it is put back before anything else runs.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_DOUBLE_EQ(s.m_dPrintScale, 0.75);
    EXPECT_EQ(s.m_nPrintCopies, 2);
}

TEST(CommandLineSwitch, AnExistingFileOrFolderIsNeverASwitch) {
    auto folder = zem::testing::TestEnvironment::Root() / "hide";
    // On systems where absolute paths begin with a slash, the full path of this folder starts like
    // a switch and ends in the name of one. Being there on disk is what makes it a path.
    std::filesystem::create_directories(folder);
    auto file = zem::testing::WriteFile(zem::testing::TestEnvironment::Root() / "-print", "x");
    CCommandLineSwitches s;
    EXPECT_FALSE(ParseCommandLineSwitch(CString(folder.string()), s));
    EXPECT_TRUE(NormalizeSwitch(CString(file.string())).IsEmpty());
    EXPECT_EQ(s.m_nShowState, -1);
    // One or two leading dashes become a single slash, so later matching has to know just one
    // form.
    EXPECT_EQ(NormalizeSwitch("--hide"), "/hide");
    EXPECT_EQ(NormalizeSwitch("-hide"), "/hide");
}

TEST(CommandLineSwitch, TheApplicationAppliesShowStatePageBarAndBatchFile) {
    CTarnwell2App app;
    EXPECT_EQ(app.m_nCmdShow, 3);
    app.ParseSwitch("/minimize");
    EXPECT_EQ(app.m_nCmdShow, 2);
    // Not a known switch, so the 2 set by "/minimize" must stay.
    app.ParseSwitch("/hide2");
    EXPECT_EQ(app.m_nCmdShow, 2);
    app.ParseSwitch("-normal");
    EXPECT_EQ(app.m_nCmdShow, 1);

    // The fallback "unset" shows that nothing was stored beforehand, so the NO below comes from
    // the switch.
    EXPECT_EQ(GetProfileString("Toolbar Visibility", "PageBar", "unset"), "unset");
    app.ParseSwitch("/XDOCEXPLORER");
    EXPECT_EQ(GetProfileString("Toolbar Visibility", "PageBar", "unset"), "NO");

    app.ParseSwitch("/dobatch,/srv/jobs/run.txt");
    EXPECT_TRUE(app.GetSwitches().m_bRunBatch);
    EXPECT_EQ(app.m_strBatchFilePath, "/srv/jobs/run.txt");
    app.ParseSwitch("/nomessages");
    EXPECT_TRUE(app.IsNoMessages());
    app.ParseSwitch("/LogFile");
    EXPECT_TRUE(app.m_bLogOn);

    // Bare page image names of the documents opened afterwards come from the /imagepath folder.
    app.ParseSwitch("/imagepath,/srv/sheets");
    EXPECT_EQ(CTW2Doc1::GetImageFolder(), "/srv/sheets");
    // The folder is a static setting that outlives this application object, so it is reset for the
    // tests that follow.
    CTW2Doc1::SetImageFolder("");
}

TEST(CommandLineSwitch, TheFrameworkRecordTakesTheFirstFileAndItsOwnFlags) {
    struct Case {
        std::vector<CString> args;
        CCommandLineInfo::ShellCommand command;
        const char* file;
        bool embedded;
    };
    auto existing = zem::testing::WriteFile(zem::testing::TestEnvironment::Root() / "sheet.zemFR", "x");
    // The table keeps a pointer from path.c_str(), so path must stay alive and unchanged while the
    // cases run.
    CString path(existing.string());
    const std::vector<Case> cases = {
        {{}, CCommandLineInfo::FileNew, "", false},
        {{"a.zemFR", "b.zemFR"}, CCommandLineInfo::FileOpen, "a.zemFR", false},
        {{"/nosplash", "a.zemFR"}, CCommandLineInfo::FileOpen, "a.zemFR", false},
        {{"/p", "a.zemFR"}, CCommandLineInfo::FilePrint, "a.zemFR", false},
        {{"-Embedding"}, CCommandLineInfo::FileNew, "", true},
        // An absolute path is a file, whether it is there or not.
        {{path}, CCommandLineInfo::FileOpen, path.c_str(), false},
        {{"/srv/none/missing.zemFR"}, CCommandLineInfo::FileOpen, "/srv/none/missing.zemFR", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Each case gets its own application and record, so a file name or flag from one argument
        // list does not carry over to the next.
        CWinApp app("Zembrix 6");
        app.SetCommandLineArguments(c.args);
        CCommandLineInfo info;
        app.ParseCommandLine(info);
        EXPECT_EQ(info.m_nShellCommand, c.command);
        EXPECT_EQ(info.m_strFileName, c.file);
        EXPECT_EQ(info.m_bRunEmbedded, c.embedded);
    }
}

TEST(CommandLineSwitch, TheProgramsOwnSwitchesAreNoFileWhereverTheyPoint) {
    CWinApp app("Zembrix 6");
    // The first two arguments begin with a slash, just like an absolute path, which the previous
    // test shows to be taken as a file even when it does not exist. The program's own record has
    // to pass over them, and the plan in third place becomes the file.
    app.SetCommandLineArguments({"/dobatch,/srv/jobs/run.txt", "/savepath,/srv/out", "/srv/plans/a.zemFR"});
    CZembrixCommandLineInfo info;
    app.ParseCommandLine(info);
    EXPECT_EQ(info.m_nShellCommand, CCommandLineInfo::FileOpen);
    EXPECT_EQ(info.m_strFileName, "/srv/plans/a.zemFR");
}
