/*
 * Tests CFile and the whole-file helpers against real files below the test root. The first tests
 * cover plain input and output, open modes and the cause each failure reports. The rest cover
 * WriteFileAtomic: after each outcome they look at the target's content and, where it matters, its
 * mode, its links and any temporary beside it, then at what LastWriteFailure and
 * WriteFailureReason say. Failures are arranged with real locks, folders, permissions and a tiny
 * file system, so the reasons come from the operating system's own errors.
 */
#include "platform/base/File.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/testing/TestEnvironment.h"

namespace fs = std::filesystem;
using zem::testing::ReadFile;
using zem::testing::TestEnvironment;
using zem::testing::WriteFile;

namespace {

std::string PathIn(const char* name) {
    return (TestEnvironment::Root() / name).string();
}

}  // namespace

TEST(CFile, WriteSeekReadAndLength) {
    std::string path = PathIn("a.bin");
    CFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeReadWrite | CFile::shareDenyWrite));
    file.Write("hello world", 11);
    EXPECT_EQ(file.GetLength(), 11u);
    EXPECT_EQ(file.GetPosition(), 11u);
    // Seek returns the new absolute position: 11 - 5 = 6, from which "world" is left to read.
    EXPECT_EQ(file.Seek(-5, CFile::end), 6u);
    char buf[16] = {};
    EXPECT_EQ(file.Read(buf, sizeof buf), 5u);  // a short read at the end is no error
    EXPECT_STREQ(buf, "world");
    EXPECT_EQ(file.Read(buf, sizeof buf), 0u);
    EXPECT_EQ(file.Seek(2, CFile::begin), 2u);
    EXPECT_EQ(file.Seek(3, CFile::current), 5u);
    // Cuts "hello world" to its first five bytes, which the last check reads back once the file is
    // closed.
    file.SetLength(5);
    EXPECT_EQ(file.GetLength(), 5u);
    file.Flush();
    EXPECT_EQ(file.GetFilePath().str(), path);
    EXPECT_EQ(file.GetFileName().str(), "a.bin");
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(ReadFile(path), "hello");
}

TEST(CFile, CreateTruncatesUnlessNoTruncate) {
    std::string path = WriteFile(PathIn("keep.txt"), "old content").string();
    {
        CFile file(path.c_str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite);
        // Moves behind the kept bytes, so that the plus is appended rather than written over the
        // old content.
        file.SeekToEnd();
        file.Write("+", 1);
    }
    EXPECT_EQ(ReadFile(path), "old content+");
    { CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite); }
    EXPECT_EQ(ReadFile(path), "");
}

TEST(CFile, OpenFailuresNameTheirCause) {
    WriteFile(PathIn("plain"), "x");
    fs::create_directories(PathIn("folder"));
    // A missing folder and a missing file share the cause fileNotFound; badPath stands for an
    // empty path or a path that runs through a plain file. Opening a folder as a file counts as
    // accessDenied.
    struct Case {
        std::string path;
        UINT flags;
        int cause;
    } cases[] = {
        {PathIn("missing.txt"), CFile::modeRead, CFileException::fileNotFound},
        {PathIn("no/such/folder.txt"), CFile::modeCreate | CFile::modeWrite, CFileException::fileNotFound},
        {PathIn("plain/below"), CFile::modeRead, CFileException::badPath},
        {PathIn("folder"), CFile::modeRead, CFileException::accessDenied},
        {"", CFile::modeRead, CFileException::badPath},
    };
    for (const Case& c : cases) {
        CFile file;
        CFileException error;
        EXPECT_FALSE(file.Open(c.path.c_str(), c.flags, &error)) << c.path;
        EXPECT_EQ(error.m_cause, c.cause) << c.path;
        EXPECT_EQ(error.m_strFileName.str(), c.path);
        EXPECT_FALSE(file.IsOpen());
        // The exception object is optional: Open still reports the failure through its result and
        // does not throw.
        EXPECT_FALSE(file.Open(c.path.c_str(), c.flags));  // without an exception object
    }
    // The constructor has no result to return, so the failure that Open reports as false arrives
    // here as a thrown CFileException.
    try {
        CFile file(cases[0].path.c_str(), CFile::modeRead);
        FAIL() << "no exception";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
        EXPECT_NE(e.GetErrorMessage().Find("file not found"), -1);
        EXPECT_NE(std::string(e.what()).find("missing.txt"), std::string::npos);
    }
}

TEST(CFile, MisuseThrowsFileExceptions) {
    std::string path = WriteFile(PathIn("r.txt"), "abc").string();
    CFile file(path.c_str(), CFile::modeRead);
    // Runs an action and returns the cause of the CFileException it throws, or none if it throws
    // nothing. The cast makes both returns int, as the lambda's deduced return type requires.
    auto causeOf = [](auto&& action) {
        try {
            action();
        } catch (const CFileException& e) {
            return e.m_cause;
        }
        return static_cast<int>(CFileException::none);
    };
    EXPECT_EQ(causeOf([&] { file.Write("x", 1); }), CFileException::accessDenied);
    EXPECT_EQ(causeOf([&] { file.Seek(-1, CFile::begin); }), CFileException::badSeek);
    file.Close();
    char c;
    // Reading from a closed file gives the same cause as writing to one opened for reading.
    EXPECT_EQ(causeOf([&] { file.Read(&c, 1); }), CFileException::accessDenied);
    EXPECT_EQ(ReadFile(path), "abc");
}

// A save killed midway left its temporary beside the target: the next save of that target removes the
// ones of its own pattern that are older than the program, and nothing else.
TEST(CFile, WriteFileAtomicRemovesStaleTemporariesOfItsTarget) {
    const std::string path = WriteFile(PathIn("set.zemFR"), "old").string();
    struct Case {
        const char* name;
        bool old;
        bool removed;
    } cases[] = {
        {"set.zemFR.tmp-Ab12Cd", true, true},    // a killed save of this target
        {"set.zemFR.tmp-Zz09aa", false, false},  // being written now by another instance
        {"set.zemFR.tmp-abc", true, false},      // not the pattern
        {"set.zemFR.tmp-Ab12Cd.bak", true, false}, {"other.zemFR.tmp-Ab12Cd", true, false},  // another target
    };
    for (const Case& c : cases) {
        const std::string temp = WriteFile(PathIn(c.name), "partial").string();
        if (c.old) {
            // Puts access and modification time back an hour, so the temporary looks older than
            // this test process. The others keep the time of the write just above and must count
            // as still in use.
            const struct timespec times[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, temp.c_str(), times, 0), 0);
        }
    }
    // One save has to do all the cleaning: the loop below then expects exactly the files marked as
    // removed to be gone.
    WriteFileAtomic(path.c_str(), "new");
    EXPECT_EQ(ReadFile(path), "new");
    for (const Case& c : cases) EXPECT_EQ(fs::exists(PathIn(c.name)), !c.removed) << c.name;
}

TEST(CFile, WriteFileAtomicReplacesWholeAndKeepsMode) {
    std::string path = WriteFile(PathIn("s.ini"), "old").string();
    ::chmod(path.c_str(), 0600);
    WriteFileAtomic(path.c_str(), "new content");
    EXPECT_EQ(ReadFile(path), "new content");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The replacement must carry the old file's 0600; a new file made with default permissions
    // could let others read it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadWholeFile(path.c_str()), "new content");
    // The expected 1 is s.ini itself, so the test root must hold no other regular file when this
    // test starts.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(TestEnvironment::Root()))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1);  // no temporary left behind

    // A folder in the way: the write fails, says so, and leaves the folder and no temporary.
    fs::create_directories(PathIn("dir.ini/inner"));
    EXPECT_THROW(WriteFileAtomic(PathIn("dir.ini").c_str(), "x"), CFileException);
    EXPECT_TRUE(fs::is_directory(PathIn("dir.ini/inner")));
    EXPECT_THROW(WriteFileAtomic(PathIn("none/x.ini").c_str(), "x"), CFileException);
    EXPECT_THROW(ReadWholeFile(PathIn("none.ini").c_str()), CFileException);
}

TEST(CFile, WriteFileAtomicThroughALinkReplacesTheFileItLeadsTo) {
    fs::create_directories(PathIn("real"));
    const std::string real = WriteFile(PathIn("real/plans.zemFR"), "old").string();
    ::chmod(real.c_str(), 0640);
    const std::string link = PathIn("plans.zemFR");
    fs::create_symlink("real/plans.zemFR", link);
    // A link to a link, and one that leads to a file not made yet.
    fs::create_symlink("plans.zemFR", PathIn("again.zemFR"));
    // This link dangles until the write below creates its target. Relative link targets count from
    // the folder that holds the link, so the file belongs in real.
    fs::create_symlink("real/later.zemFR", PathIn("later.zemFR"));

    // Follows two links, again.zemFR to plans.zemFR to real/plans.zemFR. Replacing the name that
    // was passed in would turn the link into a plain file and leave the real one old.
    WriteFileAtomic(PathIn("again.zemFR").c_str(), "new");
    WriteFileAtomic(PathIn("later.zemFR").c_str(), "made");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), "real/plans.zemFR");
    EXPECT_TRUE(fs::is_symlink(PathIn("again.zemFR")));
    EXPECT_TRUE(fs::is_symlink(PathIn("later.zemFR")));
    EXPECT_EQ(ReadFile(real), "new");
    EXPECT_EQ(ReadFile(PathIn("real/later.zemFR")), "made");
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // A successful write leaves no error code behind, so an earlier failure cannot be taken for a
    // current one.
    EXPECT_EQ(LastWriteFailure().osError, 0);

    // Links that lead round in a circle are refused, and nothing is written beside them.
    fs::create_symlink("loop-b", PathIn("loop-a"));
    fs::create_symlink("loop-a", PathIn("loop-b"));
    EXPECT_THROW(WriteFileAtomic(PathIn("loop-a").c_str(), "x"), CFileException);
    EXPECT_EQ(LastWriteFailure().osError, ELOOP);
    EXPECT_TRUE(fs::is_symlink(PathIn("loop-a")));
}

TEST(CFile, WriteFileAtomicSaysWhyItCouldNotWrite) {
    struct Case {
        const char* name;
        // Runs just before its own write rather than when the table is built, so each obstacle is
        // set up in the loop.
        std::function<std::string()> arrange;  // the path to write; its old content is "old" when it exists
        const char* reasonStart;
    };
    // Lives outside the table because the lock must last through the write: flock holds until the
    // open file is closed, which happens after the loop.
    int lockHolder = -1;
    const std::vector<Case> cases = {
        {"locked by another program",
         [&] {
             const std::string p = WriteFile(PathIn("locked.zemFR"), "old").string();
             lockHolder = ::open(p.c_str(), O_RDONLY);  // another open file: its lock counts as another's
             EXPECT_EQ(::flock(lockHolder, LOCK_EX), 0);
             return p;
         },
         "The file "},
        {"a folder in the way",
         [] {
             fs::create_directories(PathIn("folder.zemFR/inside"));
             return PathIn("folder.zemFR");
         },
         "A folder named "},
        {"a folder that is a file", [] { return (WriteFile(PathIn("plain"), "old") / "x.zemFR").string(); },
         "A part of the path "},
        {"a folder that is missing", [] { return PathIn("none/x.zemFR"); }, "The folder "},
    };
    for (const Case& c : cases) {
        const std::string path = c.arrange();
        // Taken before the write, since the check for old content makes sense only where a regular
        // file was there to begin with.
        const bool existed = fs::is_regular_file(path);
        EXPECT_THROW(WriteFileAtomic(path.c_str(), "new"), CFileException) << c.name;
        EXPECT_EQ(LastWriteFailure().path, path) << c.name;
        const CString reason = WriteFailureReason(LastWriteFailure());
        // Position 0 means that the reason begins with the expected words, not merely that it
        // contains them.
        EXPECT_EQ(reason.Find(c.reasonStart), 0) << c.name << ": " << reason.str();
        if (existed) {
            EXPECT_EQ(ReadFile(path), "old") << c.name;
        }
    }
    // Reads the failure of the last case, the missing folder, so a case added to the end of the
    // table would break this check.
    EXPECT_NE(WriteFailureReason(LastWriteFailure()).Find("does not exist"), -1);
    ::close(lockHolder);
    // Once the lock is gone the file is written.
    WriteFileAtomic(PathIn("locked.zemFR").c_str(), "new");
    EXPECT_EQ(ReadFile(PathIn("locked.zemFR")), "new");
}

TEST(CFile, WriteFileAtomicIntoAReadOnlyFolderSaysSo) {
    // Root passes permission checks on folders, so the write would succeed and there would be
    // nothing to test.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders; the full-disk test covers root";
    fs::create_directories(PathIn("ro"));
    const std::string path = WriteFile(PathIn("ro/plans.zemFR"), "old").string();
    ::chmod(PathIn("ro").c_str(), 0555);
    // The existing file is writable, yet replacing it as a whole needs a new entry in the folder,
    // and mode 0555 forbids that. EXPECT_THROW does not leave the test, so the folder's mode is
    // restored even if no exception comes.
    EXPECT_THROW(WriteFileAtomic(path.c_str(), "new"), CFileException);
    ::chmod(PathIn("ro").c_str(), 0755);
    EXPECT_EQ(WriteFailureReason(LastWriteFailure()),
              "The folder " + CString(PathIn("ro")) + " is read-only: you may not write files there.");
    EXPECT_EQ(ReadFile(path), "old");
}

TEST(CFile, WriteFileAtomicOnAFullDiskSaysSoAndKeepsTheOldFile) {
    // A small file system of its own: a private mount namespace with a 16 KiB tmpfs, in a child process.
    const std::string mount = PathIn("small");
    fs::create_directories(mount);
    // Carries the child's message to the parent; the child's exit code tells whether that message
    // is the reason to compare, a failure or a cause to skip.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        // Ends the child with _exit, so it runs neither the exit handlers nor the remaining tests
        // it inherited from the parent. Code 0 sends the reason text, 1 a failed check and 77 a
        // system that does not allow the setup.
        auto report = [&](const std::string& text, int code) {
            (void)!::write(pipeFds[1], text.data(), text.size());
            ::_exit(code);
        };
        // Both ids are read before unshare, because inside the new user namespace they show as
        // unmapped until the maps below are written.
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        // The new user namespace lets an ordinary user mount, and the new mount namespace keeps
        // the tmpfs out of the parent's view.
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) report(std::strerror(errno), 77);
        auto put = [](const char* file, const std::string& line) {
            const int fd = ::open(file, O_WRONLY);
            if (fd >= 0) (void)!::write(fd, line.data(), line.size());
            if (fd >= 0) ::close(fd);
        };
        // The order matters: without privileges the kernel accepts a gid_map only after setgroups
        // is denied. The maps then make the current user and group id 0 inside the namespace.
        put("/proc/self/setgroups", "deny");
        put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
        put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
        if (::mount("none", mount.c_str(), "tmpfs", 0, "size=16k") != 0) report(std::strerror(errno), 77);
        const std::string path = mount + "/plans.zemFR";
        WriteFile(path, "old");
        std::string text;
        try {
            // 64 KiB is four times what the tmpfs holds, so the write must run out of space
            // whatever the page size rounds to.
            WriteFileAtomic(path.c_str(), std::string(64 * 1024, 'x'));
            report("written", 1);
        } catch (const CFileException&) {
            text = WriteFailureReason(LastWriteFailure()).str();
        }
        if (ReadFile(path) != "old") report("the old file changed", 1);
        // Counts what is left on the small disk: only plans.zemFR may remain, as a leftover
        // temporary would keep the disk full.
        int files = 0;
        for (const auto& entry : fs::directory_iterator(mount)) files += entry.is_regular_file();
        if (files != 1) report("a temporary file was left", 1);
        report(text, 0);
    }
    ::close(pipeFds[1]);
    std::string said;
    char buffer[256];
    // Reads until end of file, which comes only once all write ends are closed; that is why the
    // parent closes its own first. Reading before waitpid also keeps the child from blocking on a
    // full pipe.
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, size_t(n));
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // 77 means the namespace or the mount was refused, which says nothing about WriteFileAtomic,
    // so the test is skipped with the system's message.
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private mount namespace here: " << said;
    EXPECT_EQ(WEXITSTATUS(status), 0) << said;
    EXPECT_EQ(said, "The disk is full.");
}
