// The real program run by a script: /nomessages with /SaveAsZemFR, and --screenshot. Each run is the built
// program in a process of its own, offscreen, with a time limit, so a run that waits for an answer fails
// the test instead of hanging it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <tiffio.h>
#include <unistd.h>

#include <QImage>
#include <QProcess>
#include <filesystem>
#include <string>
#include <vector>

#include "app/startup/CommandLine.h"
#include "app/startup/Tarnwell2App.h"
#include "formats/DocFormat.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageNode.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/UiService.h"

namespace fs = std::filesystem;
using zem::testing::ReadFile;
using zem::testing::TestEnvironment;
using zem::testing::WriteFile;

namespace {

QString Zembrix() {
    return QString::fromStdString(std::string(ZEM_BINARY_DIR) + "/app/zembrix");
}

struct Ended {
    bool finished = false;
    int exitCode = -1;
    std::string output;
};

// Runs a program offscreen in the test's own folders for at most two minutes (the program is built with
// the sanitizers, which makes it slow to start).
Ended RunProgram(const QString& program, const QStringList& args) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(QString::fromStdString(TestEnvironment::Root().string()));
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    Ended ended;
    if (!process.waitForStarted(10000)) return ended;
    ended.finished = process.waitForFinished(120000);
    if (!ended.finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    ended.output = process.readAll().toStdString();
    ended.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return ended;
}

// The program as root of a private user and mount namespace, after a shell line that changes what it sees
// of the disk (a read-only or a full folder). False when this machine offers no such namespace.
bool NamespacesWork() {
    static const bool work = RunProgram("unshare", {"-rm", "true"}).exitCode == 0;
    return work;
}
QStringList InNamespace(const QString& setUp, const QStringList& args) {
    QStringList wrapped{"-rm", "sh", "-c", setUp + " && exec \"$0\" \"$@\"", Zembrix()};
    return wrapped + args;
}

// A two-page document as ZemMarkUp writes it.
void WriteMarkUpDocument(const fs::path& path) {
    CDocumentModel model;
    ASSERT_EQ(model.NewDocument(), ZV_OK);
    CPageNode* position = nullptr;
    for (const char* title : {"Cover", "Plan"})
        ASSERT_NE(model.GetRoot()->InsertNewPage(position, kPageKind, title, kInsertLastChild), nullptr);
    fs::create_directories(path.parent_path());
    ASSERT_EQ(model.Save(path.c_str(), DOC_TYPE_ZX2000, 2013, "", false, false), ZV_OK);
}

fs::path LogFile() {
    return TestEnvironment::ProgramFolder() / "ZembrixLog.txt";
}

enum class Obstacle { None, ReadOnlyFolder, LockedFile, FullDisk };

struct UnattendedCase {
    const char* name;
    Obstacle obstacle;
    const char* reason;  // in the log; "" for a save that works
};

class UnattendedSaveTest : public ::testing::TestWithParam<UnattendedCase> {};

}  // namespace

TEST_P(UnattendedSaveTest, EndsAndTellsTheLogWhy) {
    const UnattendedCase& c = GetParam();
    const fs::path folder = TestEnvironment::Root() / "jobs" / "Tower";
    const fs::path document = folder / "Plans.zemMU";
    const fs::path saved = folder / "Plans.zemFR";
    WriteMarkUpDocument(document);
    const QStringList args{"/nomessages", "/LogFile", "/SaveAsZemFR",
                           QString::fromStdString(document.string())};
    const QString dir = QString::fromStdString(folder.string());

    QString program = Zembrix();
    QStringList arguments = args;
    int lockHolder = -1;
    switch (c.obstacle) {
        case Obstacle::None:
            break;
        case Obstacle::ReadOnlyFolder:
            if (::geteuid() != 0) {
                fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
            } else {
                // Root writes into any folder it may not write to: the folder is made read-only on the disk.
                if (!NamespacesWork()) GTEST_SKIP() << "running as root without a private mount namespace";
                program = "unshare";
                arguments = InNamespace("mount --bind '" + dir + "' '" + dir +
                                            "' && mount -o remount,bind,ro '" + dir + "' '" + dir + "'",
                                        args);
            }
            break;
        case Obstacle::LockedFile:
            WriteFile(saved, "old");
            lockHolder = ::open(saved.c_str(), O_RDONLY);
            ASSERT_EQ(::flock(lockHolder, LOCK_EX), 0);
            break;
        case Obstacle::FullDisk: {
            if (!NamespacesWork()) GTEST_SKIP() << "no private mount namespace for a small disk of its own";
            // A 64 KiB disk holding the document and filled up with a file beside it.
            const QString staged = QString::fromStdString((TestEnvironment::Root() / "Plans.zemMU").string());
            fs::copy_file(document, staged.toStdString());
            program = "unshare";
            arguments =
                InNamespace("mount -t tmpfs -o size=64k none '" + dir + "' && cp '" + staged + "' '" + dir +
                                "/' && (dd if=/dev/zero of='" + dir + "/fill' bs=4096 2>/dev/null; true)",
                            args);
            break;
        }
    }

    const Ended ended = RunProgram(program, arguments);
    if (lockHolder >= 0) ::close(lockHolder);
    fs::permissions(folder, fs::perms::owner_all);
    ASSERT_TRUE(ended.finished) << "the program waited for an answer that never comes";
    const std::string log = ReadFile(LogFile());
    if (!*c.reason) {
        EXPECT_EQ(ended.exitCode, 0) << ended.output;
        int type = 0, code = 0;
        EXPECT_EQ(ProbeDocumentFile(saved.c_str(), type, code), ZV_OK);
        EXPECT_EQ(code, 2011);
        EXPECT_EQ(log.find("Failed (/nomessages)"), std::string::npos) << log;
        return;
    }
    EXPECT_NE(ended.exitCode, 0) << ended.output;
    const size_t failed = log.find("Failed (/nomessages): Unable to save | ");
    ASSERT_NE(failed, std::string::npos) << log;
    EXPECT_NE(log.find(c.reason, failed), std::string::npos) << log;
    if (c.obstacle == Obstacle::LockedFile) {
        EXPECT_EQ(ReadFile(saved), "old");
    }
    if (c.obstacle == Obstacle::ReadOnlyFolder) {
        EXPECT_FALSE(fs::exists(saved));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Obstacles, UnattendedSaveTest,
    ::testing::Values(UnattendedCase{"NothingInTheWay", Obstacle::None, ""},
                      UnattendedCase{"ReadOnlyFolder", Obstacle::ReadOnlyFolder, "read-only"},
                      UnattendedCase{"FileLockedByAnotherProgram", Obstacle::LockedFile,
                                     "is locked by another program."},
                      UnattendedCase{"FullDisk", Obstacle::FullDisk, "The disk is full."}),
    [](const ::testing::TestParamInfo<UnattendedCase>& info) { return std::string(info.param.name); });

TEST(Screenshot, OfAnImageFileEndsAfterTheShot) {
    // An image opened as a document is a new, unsaved document: closing it would ask whether to save.
    const fs::path image = TestEnvironment::Root() / "sheet.tif";
    TIFF* tif = TIFFOpen(image.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 256);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 128);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 128);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 200.0);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 200.0);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    std::vector<unsigned char> row(32);
    for (int y = 0; y < 128; ++y) {
        for (size_t x = 0; x < row.size(); ++x) row[x] = y % 16 < 2 ? 0xFF : 0x00;
        ASSERT_EQ(TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0), 1);
    }
    TIFFClose(tif);

    const fs::path shot = TestEnvironment::Root() / "shot.png";
    // The sanitizers watch the whole run: a timer that reads a variable gone out of scope ends it non-zero.
    const Ended ended = RunProgram(Zembrix(), {"--screenshot", QString::fromStdString(shot.string()),
                                               "-nosplash", QString::fromStdString(image.string())});
    ASSERT_TRUE(ended.finished) << "the program waited after the shot";
    EXPECT_EQ(ended.exitCode, 0) << ended.output;
    QImage grabbed(QString::fromStdString(shot.string()));
    ASSERT_FALSE(grabbed.isNull());
    EXPECT_GT(grabbed.width(), 200);
    EXPECT_FALSE(fs::exists(TestEnvironment::Root() / "sheet.zemFR"));  // nothing was saved on the way out
}

TEST(UnattendedRun, ADocumentThatCannotBeOpenedEndsTheRunWithItsReason) {
    // Only the opened document's view ends a run with a job: a file that does not open must end it too,
    // with a failure, whether it is empty, of no kind the program knows, or damaged.
    const struct {
        const char* name;
        const char* bytes;
        const char* says;  // after the path
    } cases[] = {
        {"empty.zemMU", "", "Unable to Open | %s | The file is empty."},
        {"notes.zemMU", "Plain notes, not a document of any kind.\n",
         "Zembrix does not recognize this file type. | %s | It is neither a Zembrix document nor a page "
         "image."},
        {"cut.twd", "TWDOC;VERZX2000.1.0;JUMP1 Set\na.tif A\n",
         "Unable to Open | %s | The document is damaged: it breaks off in line 2: the page list that begins "
         "in "
         "line 2 has no \";ENDOFBLOCK\"."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path document = TestEnvironment::Root() / "jobs" / c.name;
        WriteFile(document, c.bytes);
        fs::remove(LogFile());
        const Ended ended = RunProgram(Zembrix(), {"/nomessages", "/LogFile", "/SaveAsZemFR",
                                                   QString::fromStdString(document.string())});
        ASSERT_TRUE(ended.finished) << "the program went on running with nothing to do";
        EXPECT_NE(ended.exitCode, 0) << ended.output;
        std::string says = std::string("Failed (/nomessages): ") + c.says;
        says.replace(says.find("%s"), 2, document.string());
        const std::string log = ReadFile(LogFile());
        EXPECT_NE(log.find(says), std::string::npos) << log;
        EXPECT_NE(ended.output.find(says), std::string::npos) << ended.output;  // the reason on stderr too
        fs::path saved = document;
        EXPECT_FALSE(fs::exists(saved.replace_extension(".zemFR")));
    }
}

TEST(UnattendedRun, NothingWaitsForAnAnswerAndTheLogKeepsEveryMessage) {
    ASSERT_EQ(CUiService::Instance().Answerer(), nullptr);
    {
        CTarnwell2App app;
        app.SetCpuMeasureMilliseconds(5);
        app.SetCommandLineArguments({"/nomessages", "/LogFile"});
        ASSERT_TRUE(app.InitInstance());
        // Answered at once, in the user's place, with the answer that changes least.
        EXPECT_EQ(AfxMessageBox("Your projects directory was renamed", MB_OK), IDOK);
        EXPECT_EQ(AfxMessageBox("Do you want to save the changes?", MB_YESNOCANCEL | MB_ICONQUESTION),
                  IDCANCEL);
        EXPECT_EQ(AfxMessageBox("Replace the file?", MB_YESNO | MB_ICONQUESTION), IDNO);
        EXPECT_EQ(app.GetUnattendedFailureCount(), 0);
        EXPECT_EQ(CUiService::Instance().MessageBox("Unable to save\n\nx.zemFR", MB_OK | MB_ICONERROR), IDOK);
        EXPECT_EQ(app.GetUnattendedFailureCount(), 1);
        EXPECT_EQ(app.MessageWithCheck("Enter a password now?", "Enter Page Password", 1), IDCANCEL);
        app.ExitInstance();
    }
    EXPECT_EQ(CUiService::Instance().Answerer(), nullptr);  // gone with the application
    const std::string log = ReadFile(LogFile());
    for (const char* line :
         {"Not shown (/nomessages): Your projects directory was renamed",
          "Not shown (/nomessages): Do you want to save the changes? | (answered Cancel)",
          "Not shown (/nomessages): Replace the file? | (answered No)",
          "Failed (/nomessages): Unable to save | x.zemFR", "Not shown (/nomessages): Enter a password now?"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

// The usage text comes on a terminal without any display: every spelling prints the switches and ends with 0.
TEST(UnattendedRun, HelpPrintsTheSwitchesWithoutADisplay) {
    for (const char* asked : {"--help", "-h", "/?", "-help"}) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(QString::fromStdString(TestEnvironment::Root().string()));
        process.start(Zembrix(), {asked});
        ASSERT_TRUE(process.waitForFinished(60000)) << asked;
        const std::string out = process.readAllStandardOutput().toStdString();
        const std::string err = process.readAllStandardError().toStdString();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << asked;
        EXPECT_EQ(process.exitCode(), 0) << asked << "\n" << err;
        for (const char* line :
             {"Usage: zembrix", "--screenshot FILE.png", "/dobatch,FILE", "/nomessages", "/print[,scale",
              "/preview", "/exportpagelist", "/SaveAsZemFR", "/xDocExplorer"})
            EXPECT_NE(out.find(line), std::string::npos) << asked << ": " << line << "\n" << out;
        EXPECT_EQ(err.find("could not connect to display"), std::string::npos) << err;
    }
    // A file of that name is opened, not taken for the switch.
    EXPECT_TRUE(IsHelpSwitch("--help"));
    WriteFile(TestEnvironment::Root() / "-h", "x");
    const fs::path here = fs::current_path();
    fs::current_path(TestEnvironment::Root());
    EXPECT_FALSE(IsHelpSwitch("-h"));
    fs::current_path(here);
    EXPECT_FALSE(IsHelpSwitch("/hide"));
    EXPECT_FALSE(IsHelpSwitch("plan.zemFR"));
}
