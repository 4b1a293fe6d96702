/*
 * Checks where the program's folders lie and that they are created. Each test sets or clears
 * environment variables first and then asks CPlatformDirs, which must follow the values of the
 * moment. The temporary folder gets the strictest checks, since other users can write beside it.
 */
#include "platform/base/PlatformDirs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/testing/TestEnvironment.h"

namespace fs = std::filesystem;
using zem::testing::TestEnvironment;

namespace {

std::string Str(const CString& s) {
    return s.str();
}

}  // namespace

TEST(PlatformDirs, FoldersFollowTheEnvironmentAndAreCreated) {
    fs::path root = TestEnvironment::Root();
    ::setenv("ZEMBRIX_HOME", (root / "data/a").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "cfg").c_str(), 1);
    EXPECT_EQ(Str(CPlatformDirs::ProgramFolder()), (root / "data/a").string() + "/");
    // ZEMBRIX_HOME is taken as the folder itself, while XDG_CONFIG_HOME is shared by programs and
    // so gets a zembrix folder below it.
    EXPECT_EQ(Str(CPlatformDirs::SettingsFolder()), (root / "cfg/zembrix").string() + "/");
    EXPECT_EQ(Str(CPlatformDirs::WindowsFolder()), Str(CPlatformDirs::SettingsFolder()));
    EXPECT_TRUE(fs::is_directory(root / "data/a"));
    EXPECT_TRUE(fs::is_directory(root / "cfg/zembrix"));

    // A change between calls is seen at once.
    ::setenv("ZEMBRIX_HOME", (root / "data/b").c_str(), 1);
    EXPECT_EQ(Str(CPlatformDirs::ProgramFolder()), (root / "data/b").string() + "/");
}

TEST(PlatformDirs, DefaultsUnderHome) {
    fs::path root = TestEnvironment::Root();
    ::unsetenv("ZEMBRIX_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", (root / "user").c_str(), 1);
    EXPECT_EQ(Str(CPlatformDirs::ProgramFolder()), (root / "user/.local/share/zembrix/").string());
    EXPECT_EQ(Str(CPlatformDirs::SettingsFolder()), (root / "user/.config/zembrix/").string());
}

TEST(PlatformDirs, TempFolderIsPrivate) {
    std::string temp = Str(CPlatformDirs::TempFolder());
    // rfind from position 0 returns 0 only if temp begins with the test's temporary folder.
    ASSERT_EQ(temp.rfind(TestEnvironment::TempFolder().string(), 0), 0u) << temp;
    struct stat st {};
    // lstat does not follow links, so a link to a folder would fail the check below.
    ASSERT_EQ(::lstat(temp.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u);
    EXPECT_EQ(Str(CPlatformDirs::TempFolder()), temp);
}

TEST(PlatformDirs, TempFolderNotTakenFromALinkOrAnOpenFolder) {
    fs::path tmp = TestEnvironment::TempFolder();
    fs::path shared = tmp / ("zembrix-" + std::to_string(::getuid()));
    fs::create_directories(tmp / "elsewhere");
    fs::create_directory_symlink(tmp / "elsewhere", shared);
    std::string temp = Str(CPlatformDirs::TempFolder());
    // For a path that ends in a slash, parent_path drops just the slash: /tmp/x/ gives /tmp/x, and
    // a second call gives /tmp.
    EXPECT_NE(fs::path(temp).parent_path(), shared);
    EXPECT_EQ(fs::path(temp).parent_path().parent_path(), tmp);

    // Removes the link, not the folder it leads to, so a real folder can take the name.
    fs::remove(shared);
    fs::create_directory(shared);
    // Sets the mode explicitly, as the umask would have narrowed it at creation.
    fs::permissions(shared, fs::perms::all);
    EXPECT_NE(fs::path(Str(CPlatformDirs::TempFolder())).parent_path(), shared);
}

TEST(PlatformDirs, ShareFolder) {
    ::setenv("ZEMBRIX_SHARE", "/opt/z/share", 1);
    EXPECT_EQ(Str(CPlatformDirs::ShareFolder()), "/opt/z/share/");
    ::unsetenv("ZEMBRIX_SHARE");
    std::string share = Str(CPlatformDirs::ShareFolder());
    EXPECT_EQ(share.back(), '/');
    EXPECT_FALSE(share.empty());
}
