/*
 * Exercises the application object's settings and folder services: user details, stored passwords,
 * project numbering, folder copies and moves, and the entries for browser, viewer and converter.
 * The tests build a CTarnwell2App directly, without a frame or a document, and use files below
 * TestEnvironment::Root(). They set up profile or registry values, call one service, then read the
 * outcome back from the profile, registry or disk as well as from the return value. Where a
 * message is expected, a CTestAnswerer is put in place before the call and its recorded messages
 * are checked.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "app/startup/Tarnwell2App.h"
#include "platform/base/Registry.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/TestAnswerer.h"

namespace fs = std::filesystem;
using zem::testing::ReadFile;
using zem::testing::TestEnvironment;
using zem::testing::WriteFile;

namespace {
// Passes the path on as written, so ".." parts and links reach the application unresolved.
CString S(const fs::path& p) {
    return CString(p.string());
}
}  // namespace

TEST(UserInfo, InitialsDisciplineAndLayerPrefix) {
    struct Case {
        const char* name;
        const char* initials;
    };
    // Three words give three letters and two give two. A single word gives up to three of its own
    // letters in capitals: "surveyor" becomes SUR, and "Bo" only BO. The blanks before "Bo" must
    // not count as a word.
    const Case cases[] = {{"John Q Public", "JQP"}, {"Ann Lee", "AL"}, {"surveyor", "SUR"}, {"  Bo", "BO"}};
    for (const Case& c : cases) {
        CTarnwell2App app;
        app.WriteProfileString("User Info", "User Name", c.name);
        // With the stored initials emptied, GetUserInfo has to derive them from the name.
        app.WriteProfileString("User Info", "User Initials", "");
        CString name, initials, discipline;
        app.GetUserInfo(name, initials, discipline, true);
        EXPECT_EQ(initials, c.initials) << c.name;
        // The derived initials must be stored as well as returned.
        EXPECT_EQ(app.GetProfileString("User Info", "User Initials", ""), c.initials);
    }
    // The two-word names give their first four letters, the single word comes back whole, and the
    // <NONE> entry gives an empty code.
    EXPECT_EQ(CTarnwell2App::GetDisciplineCode("Electrical Plans"), "Elec");
    EXPECT_EQ(CTarnwell2App::GetDisciplineCode("Civil Site"), "Civi");
    EXPECT_EQ(CTarnwell2App::GetDisciplineCode("Architectural"), "Architectural");
    EXPECT_EQ(CTarnwell2App::GetDisciplineCode("<NONE>"), "");

    CTarnwell2App app;
    app.WriteProfileString("User Info", "User Name", "Ann Lee");
    app.WriteProfileString("User Info", "User Initials", "AL");
    // Setting 2 uses the initials as prefix and 0 uses none; setting 1, the user name, is covered
    // by the next test.
    app.WriteProfileInt("User Info", "Layer Prefix", 2);
    EXPECT_EQ(app.GetLayerPrefix(), "AL");
    app.WriteProfileInt("User Info", "Layer Prefix", 0);
    EXPECT_EQ(app.GetLayerPrefix(), "");
}

TEST(UserInfo, LayerPrefixQuestionEndsWhenCancelledOrAnswered) {
    CTarnwell2App app;
    // Declared before the scope that uses it, so it is destroyed after it.
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    app.WriteProfileInt("User Info", "Layer Prefix", 1);
    int asked = 0;
    app.SetUserInformationHandler([&] {
        ++asked;
        return false;  // the user cancelled the page
    });
    // A cancelled page must end in an empty prefix after one call of the handler; asking until a
    // name exists would hold the user in the question.
    EXPECT_EQ(app.GetLayerPrefix(), "");
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_EQ(answerer.messages[0].text, "Please enter your name and intials.");

    app.SetUserInformationHandler([&] {
        app.WriteProfileString("User Info", "User Name", "Ann Lee");
        return true;
    });
    // The name was written inside the handler, so GetLayerPrefix has to read the profile again
    // after the handler returns true.
    EXPECT_EQ(app.GetLayerPrefix(), "Ann Lee");
}

TEST(CollabCredentials, PasswordNeverStoredAndScrambleIsStable) {
    CTarnwell2App app;
    CString scrambled = app.ScramblePassword("secret");
    EXPECT_EQ(scrambled.GetLength(), 12);
    EXPECT_EQ(scrambled, app.ScramblePassword("secret"));
    EXPECT_NE(scrambled, app.ScramblePassword("secreT"));
    app.SaveCollabCredentials("ann@example.com", scrambled);
    EXPECT_EQ(app.GetProfileString("Collab", "User", ""), "ann@example.com");
    // The default "x" would come back if the entry were missing, so the empty result shows an
    // entry that is there but blank.
    EXPECT_EQ(app.GetProfileString("Collab", "Password", "x"), "");
    EXPECT_EQ(app.GetSessionCollabPassword(), scrambled);
    // Nothing of it in the hive file either.
    EXPECT_EQ(ReadFile(CRegistry::HiveFilePath(HKEY_CURRENT_USER).str()).find(scrambled.str()),
              std::string::npos);
}

TEST(PagePasswords, SectionNamesSurvivePosixPathsAndStaleOnesGo) {
    // A backslash separates registry keys, so a section name containing one would split into
    // sub-keys. The third path already contains the text %5C, which must come back as those three
    // characters and not as a backslash.
    for (const char* path : {"/home/u/Plans/A 1.zemFR", "C:\\Jobs\\x.zemFR", "/odd/100%5C.zemFR"}) {
        CString section = CTarnwell2App::PagePasswordSection(path);
        EXPECT_EQ(section.Find('\\'), -1) << path;
        EXPECT_EQ(CTarnwell2App::DocumentPathFromSection(section), path);
    }
    CTarnwell2App app;
    fs::path kept = WriteFile(TestEnvironment::Root() / "docs/kept.zemFR", "x");
    fs::path gone = TestEnvironment::Root() / "docs/gone.zemFR";
    // Both documents get an entry in the "Page Passwords" list and a section of their own, but
    // only the first has a file on disk.
    for (const fs::path& p : {kept, gone}) {
        CString section = CTarnwell2App::PagePasswordSection(S(p));
        app.WriteProfileString("Page Passwords", section, "1");
        app.WriteProfileString(section, "Page 1", "hash");
    }
    app.PurgeStalePagePasswords();
    EXPECT_EQ(app.GetProfileString("Page Passwords", CTarnwell2App::PagePasswordSection(S(kept)), ""), "1");
    EXPECT_EQ(app.GetProfileString(CTarnwell2App::PagePasswordSection(S(kept)), "Page 1", ""), "hash");
    // Both the list entry and the document's own section must go; the default "none" shows that
    // they are absent.
    EXPECT_EQ(app.GetProfileString("Page Passwords", CTarnwell2App::PagePasswordSection(S(gone)), "none"),
              "none");
    EXPECT_EQ(app.GetProfileString(CTarnwell2App::PagePasswordSection(S(gone)), "Page 1", "none"), "none");
}

TEST(ProjectFolders, NewProjectNumbersAndOnlyEmptyProgramFoldersGo) {
    CTarnwell2App app;
    fs::path root = TestEnvironment::Root() / "projects";
    app.WriteProfileString("Project Location Options", "Project Location", S(root));
    // The stored location has no closing slash, but the returned one does, and the folder exists
    // after the call.
    EXPECT_EQ(app.GetProjectLocation(), S(root) + "/");
    EXPECT_TRUE(fs::is_directory(root));
    EXPECT_EQ(app.CreateNewProjectFolder(false), S(root / "Project_0001/"));

    // Project_0001 holds no document yet, so its number is offered again.
    CString first = app.GetNewProjectDocumentPath();
    EXPECT_EQ(first, S(root / "Project_0001/Project_0001.zemFR"));
    WriteFile(root / "Project_0001/Project_0001.zemFR", "doc");
    fs::create_directories(root / "Project_0003");
    // Number 2 is free, yet 3 is the answer: numbering follows the highest folder and takes it
    // while it is empty. Once it holds a document, the next call gives 4.
    EXPECT_EQ(app.CreateNewProjectFolder(false), S(root / "Project_0003/"));
    WriteFile(root / "Project_0003/Project_0003.zemTK", "doc");
    EXPECT_EQ(app.CreateNewProjectFolder(true), S(root / "Project_0004/"));
    EXPECT_EQ(ExtractProjectFolderName("/x/Project_0042/y.zemFR"), "Project_0042");
    EXPECT_EQ(ExtractProjectFolderName("/x/y.zemFR"), "");

    // User content in the projects root is never touched: only the empty folder the program made goes.
    WriteFile(root / "Project_0005/Plans.xml", "user document");
    fs::create_directories(root / "Project_0006");  // empty, but not made by the program
    WriteFile(root / "Photos/site.jpg", "jpg");
    // The one folder counted is Project_0004, from the call with true above.
    EXPECT_EQ(app.RemoveEmptyProjectFolders(), 1);
    EXPECT_FALSE(fs::exists(root / "Project_0004"));
    EXPECT_TRUE(fs::exists(root / "Project_0001/Project_0001.zemFR"));
    EXPECT_TRUE(fs::exists(root / "Project_0005/Plans.xml"));
    EXPECT_TRUE(fs::exists(root / "Project_0006"));
    EXPECT_TRUE(fs::exists(root / "Photos/site.jpg"));
}

TEST(FolderCopies, CopyFileStaysInsideItsTarget) {
    CTarnwell2App app;
    fs::path src = TestEnvironment::Root() / "src", dst = TestEnvironment::Root() / "dst";
    WriteFile(src / "sub/a.tif", "tif");
    WriteFile(TestEnvironment::Root() / "secret.txt", "keep");
    // The backslash is read as a folder separator and the ";PG3" page suffix is dropped, so the
    // file found is sub/a.tif.
    EXPECT_EQ(app.CopyFileToFolder(S(src), S(dst), "sub\\a.tif;PG3", false), 1);
    EXPECT_EQ(ReadFile(dst / "sub/a.tif"), "tif");
    EXPECT_EQ(app.CopyFileToFolder(S(src), S(dst), "sub/a.tif", true), 1);  // already there: nothing copied
    EXPECT_TRUE(fs::exists(src / "sub/a.tif"));
    EXPECT_EQ(app.CopyFileToFolder(S(src), S(dst), "missing.tif", false), 0);
    // "sub/../../secret.txt" begins inside the folder and still ends one level above it, so
    // looking at the first part alone would not do.
    for (const char* evil : {"../secret.txt", "sub/../../secret.txt", "/etc/passwd", "C:\\x.tif"}) {
        EXPECT_EQ(app.CopyFileToFolder(S(src / "sub"), S(dst / "deep"), evil, true), 0) << evil;
    }
    EXPECT_EQ(ReadFile(TestEnvironment::Root() / "secret.txt"), "keep");
    EXPECT_FALSE(fs::exists(dst / "secret.txt"));
}

TEST(FolderCopies, TreeCopyKeepsTheSourceUnlessEveryFileArrived) {
    CTarnwell2App app;
    fs::path src = TestEnvironment::Root() / "tree", dst = TestEnvironment::Root() / "copy";
    WriteFile(src / "a.zemFR", "A");
    WriteFile(src / "sheets/b.tif", "B");
    // A missing source gives -1 and a target that cannot be made gives -2. Neither may harm the
    // source, which the steps below still need.
    EXPECT_EQ(app.CopyDirectoryTree(S(TestEnvironment::Root() / "none"), S(dst), true), -1);
    EXPECT_EQ(app.CopyDirectoryTree(S(src), "/no-such-mount-zembrix/x", true), -2);

    // Permission bits do not hold root back, so the copy would succeed and this case could not
    // arise.
    if (::geteuid() != 0) {
        // A target file that cannot be written: the copy is incomplete and the source stays.
        fs::create_directories(dst / "sheets");
        // The file is made read-only against overwriting, and its folder against deleting or
        // replacing the file.
        WriteFile(dst / "sheets/b.tif", "old");
        ::chmod((dst / "sheets").c_str(), 0555);
        ::chmod((dst / "sheets/b.tif").c_str(), 0444);
        EXPECT_EQ(app.CopyDirectoryTree(S(src), S(dst), true), CTarnwell2App::kCopyIncomplete);
        EXPECT_TRUE(fs::exists(src / "sheets/b.tif"));
        ::chmod((dst / "sheets").c_str(), 0755);
        ::chmod((dst / "sheets/b.tif").c_str(), 0644);
    }
    // With write access restored the same call completes: "old" is replaced by "B", and only then
    // is the source removed.
    EXPECT_EQ(app.CopyDirectoryTree(S(src), S(dst), true), 0);
    EXPECT_EQ(ReadFile(dst / "sheets/b.tif"), "B");
    EXPECT_FALSE(fs::exists(src));
}

TEST(FolderCopies, MovingTheCollaborationFolderOnOneDiskRenames) {
    CTarnwell2App app;
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    fs::path from = TestEnvironment::Root() / "Hub", to = TestEnvironment::Root() / "Hub Projects";
    WriteFile(from / "p1/doc.zemFR", "D");
    EXPECT_EQ(app.MoveCollabRootDirectory(S(from), S(to)), 0);
    EXPECT_EQ(ReadFile(to / "p1/doc.zemFR"), "D");
    EXPECT_FALSE(fs::exists(from));
    // A successful move also records the new root folder and sets the "Rename" flag.
    EXPECT_EQ(app.GetProfileString("Collab", "Collab Root Dir", ""), S(to));
    EXPECT_EQ(app.GetProfileInt("Collab", "Rename", 0), 1);
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_EQ(answerer.messages[0].text.Find("projects directory was renamed"), 17);  // "Your Zembrix Hub "

    EXPECT_NE(app.MoveCollabRootDirectory(S(from), S(to)), 0);  // gone now
    // Index 1 is this second attempt's message, as the first move left its own at index 0.
    EXPECT_GE(answerer.messages[1].text.Find(" was not found."), 0);
}

TEST(SettingsServices, ServerBrowserViewerAndConverterEntries) {
    CTarnwell2App app;
    app.SetCollabServerAddress("hub.example.com");
    EXPECT_EQ(app.GetCollabServerAddress(), "hub.example.com");

    // The browser: the desktop's default for HTML, found with xdg-mime.
    fs::path bin = TestEnvironment::Root() / "bin";
    WriteFile(bin / "xdg-mime", "#!/bin/sh\necho web.desktop\n");
    ::chmod((bin / "xdg-mime").c_str(), 0755);
    WriteFile(bin / "webby", "#!/bin/sh\n");
    ::chmod((bin / "webby").c_str(), 0755);
    fs::path data = TestEnvironment::Root() / "data";
    // The stub xdg-mime names web.desktop, whose Exec line names webby; the %u placeholder is
    // dropped and the program is found through PATH.
    WriteFile(data / "applications/web.desktop", "[Desktop Entry]\nName=Web\nExec=webby %u\n");
    // Copied into a string because setenv may invalidate the pointer, and getenv returns null when
    // PATH is unset.
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    EXPECT_EQ(app.DetectBrowserPath(), S(bin / "webby"));
    EXPECT_EQ(app.GetBrowserPath(), S(bin / "webby"));
    app.WriteProfileInt("OS", "Use Browser", 0);
    EXPECT_EQ(app.GetBrowserPath(), "");
    // Detection with the browser switched off also blanks the stored path.
    EXPECT_EQ(app.DetectBrowserPath(), "");
    EXPECT_EQ(app.GetProfileString("OS", "Browser", "x"), "");
    ::setenv("PATH", oldPath.c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");

    // A viewer class registered by hand gives its program quoted; one without a program file is skipped.
    CRegistry::SetString(HKEY_CLASSES_ROOT, "Viewer.One\\shell\\open\\command", "", "viewer --open");
    CRegistry::SetString(HKEY_CLASSES_ROOT, "Viewer.Two\\shell\\open\\command", "",
                         "C:\\Viewer\\view.exe /p");
    app.WriteProfileString("PDF Options", "Acrobat Versions", "Viewer.One\r\nViewer.Two");
    // The /p argument is cut off and the program path gains quotes.
    EXPECT_EQ(app.FindAcrobatExecutable(), "\"C:\\Viewer\\view.exe\"");
    CRegistry::SetString(HKEY_CLASSES_ROOT, "Viewer.Two\\shell\\print\\command", "",
                         "\"/opt/v/view\" -p \"%1\"");
    // The new verb is built from the print command: the program and "%1" are kept, and -p gives
    // way to /s.
    EXPECT_TRUE(app.RegisterSilentPrintVerb("Viewer.Two"));
    CString verb;
    CRegistry::GetString(HKEY_CLASSES_ROOT, "Viewer.Two\\shell\\BatchPrint\\command", "", verb);
    EXPECT_EQ(verb, "\"/opt/v/view\" /s \"%1\"");

    EXPECT_EQ(app.RegisterPdfToTiffServer("/opt/p2tiff.so"), 1);
    const char* key = "SOFTWARE\\Classes\\CLSID\\{C69B07A8-FD4D-4D5B-B0D0-54F6ECF9307C}\\InprocServer32";
    CString value;
    CRegistry::GetString(HKEY_LOCAL_MACHINE, key, "ThreadingModel", value);
    EXPECT_EQ(value, "Apartment");
    // Registering again must replace the library path, not keep the first one.
    EXPECT_EQ(app.RegisterPdfToTiffServer("/new/p2tiff.so"), 1);
    CRegistry::GetString(HKEY_LOCAL_MACHINE, key, "", value);
    EXPECT_EQ(value, "/new/p2tiff.so");

    // The figure depends on the machine, so only its sign is checked.
    EXPECT_GT(CTarnwell2App::MeasureCpuFactor(20), 0);
}

TEST(FolderCopies, AFolderIsNeverCopiedOrMovedIntoItself) {
    CTarnwell2App app;
    CTestAnswerer answerer;
    CScopedAnswerer scope(answerer);
    const fs::path hub = TestEnvironment::Root() / "Hub";
    WriteFile(hub / "Project_0001/a.zemFR", "A");
    WriteFile(hub / "Project_0002/b.zemFR", "B");
    // By name the link lies outside Hub, so only resolving it shows that it leads inside.
    fs::create_symlink(hub / "Project_0002", TestEnvironment::Root() / "via-link");
    struct Case {
        const char* name;
        fs::path target;
    };
    // The targets include folders that do not exist yet, so the check must cope with paths that
    // cannot be fully resolved. "Hub/Project_0001/../." is Hub itself once its dots are worked
    // out.
    const Case cases[] = {
        {"a sub-folder", hub / "Project_0001" / "Hub"},
        {"a new sub-folder", hub / "moved" / "Hub"},
        {"the folder itself", hub},
        {"itself, named another way", hub / "Project_0001" / ".." / "."},
        {"below a link into it", TestEnvironment::Root() / "via-link" / "Hub"},
    };
    for (const Case& c : cases) {
        // The refusal must come before any folder is made, or the copy could walk into its own
        // output.
        EXPECT_EQ(app.CopyDirectoryTree(S(hub), S(c.target), true), CTarnwell2App::kTargetInsideSource)
            << c.name;
        // Emptied so that the single message counted below belongs to the move.
        answerer.messages.clear();
        EXPECT_EQ(app.MoveCollabRootDirectory(S(hub), S(c.target)), CTarnwell2App::kTargetInsideSource)
            << c.name;
        ASSERT_EQ(answerer.messages.size(), 1u) << c.name;
        EXPECT_NE(answerer.messages[0].text.Find("a folder cannot be moved into itself."), -1) << c.name;
        // Every project stays where it was, and nothing was made below it.
        EXPECT_EQ(ReadFile(hub / "Project_0001/a.zemFR"), "A") << c.name;
        EXPECT_EQ(ReadFile(hub / "Project_0002/b.zemFR"), "B") << c.name;
        EXPECT_FALSE(fs::exists(hub / "Project_0001" / "Hub")) << c.name;
        EXPECT_FALSE(fs::exists(hub / "moved")) << c.name;
    }
    // Refused moves must leave the setting unwritten, so the default comes back.
    EXPECT_EQ(app.GetProfileString("Collab", "Collab Root Dir", "unchanged"), "unchanged");
    // A sibling whose name only begins like the folder's is elsewhere: that move goes ahead.
    EXPECT_EQ(app.MoveCollabRootDirectory(S(hub), S(TestEnvironment::Root() / "Hub2")), 0);
    EXPECT_EQ(ReadFile(TestEnvironment::Root() / "Hub2/Project_0002/b.zemFR"), "B");
}
