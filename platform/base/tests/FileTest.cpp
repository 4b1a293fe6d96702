#include "platform/base/File.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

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
    EXPECT_EQ(file.Seek(-5, CFile::end), 6u);
    char buf[16] = {};
    EXPECT_EQ(file.Read(buf, sizeof buf), 5u);  // a short read at the end is no error
    EXPECT_STREQ(buf, "world");
    EXPECT_EQ(file.Read(buf, sizeof buf), 0u);
    EXPECT_EQ(file.Seek(2, CFile::begin), 2u);
    EXPECT_EQ(file.Seek(3, CFile::current), 5u);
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
        EXPECT_FALSE(file.Open(c.path.c_str(), c.flags));  // without an exception object
    }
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
    EXPECT_EQ(causeOf([&] { file.Read(&c, 1); }), CFileException::accessDenied);
    EXPECT_EQ(ReadFile(path), "abc");
}

TEST(CFile, WriteFileAtomicReplacesWholeAndKeepsMode) {
    std::string path = WriteFile(PathIn("s.ini"), "old").string();
    ::chmod(path.c_str(), 0600);
    WriteFileAtomic(path.c_str(), "new content");
    EXPECT_EQ(ReadFile(path), "new content");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadWholeFile(path.c_str()), "new content");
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
