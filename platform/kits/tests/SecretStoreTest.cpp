#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/base/Registry.h"
#include "platform/kits/SecretStore.h"
#include "platform/testing/TestEnvironment.h"

namespace {

using zem::testing::ReadFile;

const char* const kPath = "Software\\Orvenby\\Brevalt";
const std::string kKey = "Brevalt/proxypassword";

std::string Hive() {
    return ReadFile(CRegistry::HiveFilePath(HKEY_CURRENT_USER).str());
}

class SecretStoreTest : public ::testing::Test {
protected:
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
    std::string error = "stale";
    EXPECT_EQ(SecretStore().Lookup("nothing", &error), std::nullopt);
    EXPECT_EQ(error, "");  // none kept is no failure
    EXPECT_TRUE(SecretStore().Remove(kKey));
    EXPECT_TRUE(SecretStore().Remove(kKey));
    EXPECT_EQ(SecretStore().Lookup(kKey), std::nullopt);
}

// A password found in the clear in the settings moves into the store, and the setting is left empty.
TEST_F(SecretStoreTest, AClearPasswordSettingMovesIntoTheStore) {
    ASSERT_EQ(CRegistry::SetString(HKEY_CURRENT_USER, kPath, "proxyuser", "anna"), ERROR_SUCCESS);
    ASSERT_EQ(CRegistry::SetString(HKEY_CURRENT_USER, kPath, "proxypassword", "hunter2"), ERROR_SUCCESS);
    std::string error;
    EXPECT_TRUE(MoveClearSecretToStore(HKEY_CURRENT_USER, kPath, "proxypassword", kKey, &error)) << error;
    EXPECT_EQ(store.Lookup(kKey), "hunter2");
    const std::string hive = Hive();
    EXPECT_EQ(hive.find("hunter2"), std::string::npos) << hive;
    EXPECT_NE(hive.find("\"proxypassword\"=\"\"\n"), std::string::npos) << hive;
    EXPECT_NE(hive.find("\"proxyuser\"=\"anna\"\n"), std::string::npos) << hive;

    // An empty or missing setting leaves what the store holds alone.
    EXPECT_TRUE(MoveClearSecretToStore(HKEY_CURRENT_USER, kPath, "proxypassword", kKey, &error));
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
    EXPECT_EQ(Hive(), before);
    EXPECT_FALSE(SecretStore().Store(kKey, "x", &error));
    EXPECT_EQ(SecretStore().Lookup(kKey, &error), std::nullopt);
    EXPECT_EQ(error, "the keyring is locked");
}

TEST(DesktopSecretStore, WithoutASecretServiceEveryCallSaysWhy) {
    SetSecretStore(nullptr);
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zembrix-bus", 1);
    std::string error;
    EXPECT_FALSE(SecretStore().Store(kKey, "x", &error));
    EXPECT_EQ(error.rfind("the secret service refused: ", 0), 0u) << error;
    error.clear();
    EXPECT_EQ(SecretStore().Lookup(kKey, &error), std::nullopt);
    EXPECT_FALSE(error.empty());
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace
