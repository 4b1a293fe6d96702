/*
 * Checks that passwords are kept in a secret store and that a password found in the clear in the
 * settings is moved there. The code under test reaches its store through one global pointer, so
 * each test chooses a store first: an in-memory one that can be made to fail, or, with a null
 * pointer, the desktop's secret service. The desktop store is tried once with no service to reach
 * and once on a private message bus with its own keyring daemon. The settings file is read back as
 * text to see what is really left on disk.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>

#include <cstdlib>
#include <string>

#include "platform/base/Registry.h"
#include "platform/kits/SecretStore.h"
#include "platform/testing/TestEnvironment.h"

namespace {

using zem::testing::ReadFile;

const char* const kPath = "Software\\Orvenby\\Brevalt";
const std::string kKey = "Brevalt/proxypassword";

// Reads the settings file itself and not the registry functions, so it shows what is stored on
// disk, including any leftover of an old value.
std::string Hive() {
    return ReadFile(CRegistry::HiveFilePath(HKEY_CURRENT_USER).str());
}

class SecretStoreTest : public ::testing::Test {
protected:
    // The global keeps a pointer to this fixture's member, so it must be reset in TearDown before
    // the fixture is destroyed.
    void SetUp() override { SetSecretStore(&store); }
    void TearDown() override { SetSecretStore(nullptr); }
    CMemorySecretStore store;
};

TEST_F(SecretStoreTest, ASecretIsKeptPerKeyAndForgotten) {
    EXPECT_TRUE(SecretStore().Store(kKey, "s3cret"));
    EXPECT_TRUE(SecretStore().Store("Collaboration/login", "other"));
    EXPECT_TRUE(SecretStore().Store(kKey, "changed"));
    EXPECT_EQ(SecretStore().Lookup(kKey), "changed");
    EXPECT_EQ(SecretStore().Lookup("Collaboration/login"), "other");
    // Starts with text in it to show that a lookup that finds nothing clears the message. Callers
    // tell "none kept" from a failure only by this.
    std::string error = "stale";
    EXPECT_EQ(SecretStore().Lookup("nothing", &error), std::nullopt);
    EXPECT_EQ(error, "");  // none kept is no failure
    EXPECT_TRUE(SecretStore().Remove(kKey));
    // Removing a key that is already gone counts as success.
    EXPECT_TRUE(SecretStore().Remove(kKey));
    EXPECT_EQ(SecretStore().Lookup(kKey), std::nullopt);
}

// A password found in the clear in the settings moves into the store, and the setting is left empty.
TEST_F(SecretStoreTest, AClearPasswordSettingMovesIntoTheStore) {
    // A neighbouring value, there to show that the move touches only the password.
    ASSERT_EQ(CRegistry::SetString(HKEY_CURRENT_USER, kPath, "proxyuser", "anna"), ERROR_SUCCESS);
    ASSERT_EQ(CRegistry::SetString(HKEY_CURRENT_USER, kPath, "proxypassword", "hunter2"), ERROR_SUCCESS);
    std::string error;
    EXPECT_TRUE(MoveClearSecretToStore(HKEY_CURRENT_USER, kPath, "proxypassword", kKey, &error)) << error;
    EXPECT_EQ(store.Lookup(kKey), "hunter2");
    const std::string hive = Hive();
    EXPECT_EQ(hive.find("hunter2"), std::string::npos) << hive;
    // The value remains as an empty string; it is not deleted.
    EXPECT_NE(hive.find("\"proxypassword\"=\"\"\n"), std::string::npos) << hive;
    EXPECT_NE(hive.find("\"proxyuser\"=\"anna\"\n"), std::string::npos) << hive;

    // An empty or missing setting leaves what the store holds alone.
    EXPECT_TRUE(MoveClearSecretToStore(HKEY_CURRENT_USER, kPath, "proxypassword", kKey, &error));
    // A missing settings key is a success with nothing to do, just like an empty value.
    EXPECT_TRUE(MoveClearSecretToStore(HKEY_CURRENT_USER, "Software\\Absent", "proxypassword", kKey, &error));
    EXPECT_EQ(store.Lookup(kKey), "hunter2");
}

TEST_F(SecretStoreTest, AStoreThatRefusesKeepsTheSettingSoNothingIsLost) {
    ASSERT_EQ(CRegistry::SetString(HKEY_CURRENT_USER, kPath, "proxypassword", "hunter2"), ERROR_SUCCESS);
    const std::string before = Hive();
    store.SetFailure("the keyring is locked");
    std::string error;
    EXPECT_FALSE(MoveClearSecretToStore(HKEY_CURRENT_USER, kPath, "proxypassword", kKey, &error));
    EXPECT_EQ(error, "the keyring is locked");
    // The setting may be emptied only after the store has accepted the secret. In the other order,
    // a refusal would lose the password.
    EXPECT_EQ(Hive(), before);
    EXPECT_FALSE(SecretStore().Store(kKey, "x", &error));
    EXPECT_EQ(SecretStore().Lookup(kKey, &error), std::nullopt);
    EXPECT_EQ(error, "the keyring is locked");
}

TEST(DesktopSecretStore, WithoutASecretServiceEveryCallSaysWhy) {
    SetSecretStore(nullptr);
    // Points to a socket that does not exist, so the connection fails even on a machine with a
    // running keyring.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zembrix-bus", 1);
    std::string error;
    EXPECT_FALSE(SecretStore().Store(kKey, "x", &error));
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(error.rfind("the secret service refused: ", 0), 0u) << error;
    // Cleared so that the next check sees a message from Lookup and not the one left by Store.
    error.clear();
    EXPECT_EQ(SecretStore().Lookup(kKey, &error), std::nullopt);
    EXPECT_FALSE(error.empty());
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace

namespace {

namespace fs = std::filesystem;
using zem::testing::TestEnvironment;

// A private session bus with GNOME's secret service on it, as a desktop session has, torn down with the bus.
class KeyringSession : public ::testing::Test {
protected:
    // The order matters: both daemons inherit the environment, so the folders must be set before
    // the bus starts and the bus address before the keyring starts.
    void SetUp() override {
        const fs::path root = TestEnvironment::Root();
        fs::create_directories(root / "run");
        fs::permissions(root / "run", fs::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        // With --fork the command returns once the bus is running, after printing its address and
        // then its process id, one per line.
        FILE* bus = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
        ASSERT_TRUE(bus);
        char address[512] = {};
        char pid[32] = {};
        bool read = fgets(address, sizeof address, bus) && fgets(pid, sizeof pid, bus);
        // The pipe is closed before the check, because a failed ASSERT leaves the function at
        // once.
        pclose(bus);
        ASSERT_TRUE(read) << "dbus-daemon did not start";
        m_busPid = std::atoi(pid);
        std::string busAddress = address;
        // fgets keeps the line end, which must not become part of the address.
        busAddress.erase(busAddress.find_last_not_of("\n") + 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", busAddress.c_str(), 1);
        // printf %s sends the keyring password without a line end, which would otherwise count as
        // part of it.
        ASSERT_EQ(std::system(
                      "printf %s keyring-pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null"),
                  0)
            << "gnome-keyring-daemon did not start";
        SetSecretStore(nullptr);
    }
    void TearDown() override {
        // gtest runs TearDown even when SetUp failed. The id is then still 0, and kill with 0
        // would signal the test's own process group.
        if (m_busPid > 0) kill(m_busPid, SIGTERM);  // the keyring daemon leaves with its bus
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    pid_t m_busPid = 0;
};

TEST_F(KeyringSession, TheDesktopStoreKeepsTheSecretEncryptedOutsideTheSettings) {
    ASSERT_EQ(CRegistry::SetString(HKEY_CURRENT_USER, kPath, "proxypassword", "Clear-Text-Pw-4711"),
              ERROR_SUCCESS);
    std::string error;
    ASSERT_TRUE(MoveClearSecretToStore(HKEY_CURRENT_USER, kPath, "proxypassword", kKey, &error)) << error;
    EXPECT_EQ(SecretStore().Lookup(kKey, &error), "Clear-Text-Pw-4711") << error;
    EXPECT_EQ(Hive().find("Clear-Text-Pw-4711"), std::string::npos);

    // The keyring's files on disk hold it only encrypted.
    for (const auto& entry : fs::recursive_directory_iterator(TestEnvironment::Root() / "data")) {
        // The walk also yields folders, which cannot be read as files.
        if (entry.is_regular_file()) {
            EXPECT_EQ(ReadFile(entry.path()).find("Clear-Text-Pw-4711"), std::string::npos) << entry.path();
        }
    }

    EXPECT_TRUE(SecretStore().Store(kKey, "second", &error)) << error;
    EXPECT_EQ(SecretStore().Lookup(kKey, &error), "second");
    EXPECT_TRUE(SecretStore().Remove(kKey, &error)) << error;
    EXPECT_EQ(SecretStore().Lookup(kKey, &error), std::nullopt);
    // As with the in-memory store, a removed secret is reported as absent without an error.
    EXPECT_EQ(error, "");
}

}  // namespace
