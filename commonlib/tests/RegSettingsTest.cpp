/*
 * Checks RegSettings both through its own calls and against the stored hive. Values are written
 * through RegSettings or directly through CRegistry, then read back the other way, so an error
 * shared by saving and reading cannot hide. Several tests compare the whole hive text before and
 * after a call to show that nothing was touched. Reading falls back to a default, deleting answers
 * true or false, and a failed save raises an error.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TolvaneTestSupport.h"
#include "platform/base/Registry.h"
#include "platform/testing/TestEnvironment.h"
#include "tolvane/Tolvane.h"

namespace {

using namespace tolvane;
using zem::testing::ReadFile;
using zem::testing::WriteFile;

const char* const kPath = "Software\\Orvenby\\Brevalt";

// Returns the hive file's raw text, so a test can see keys and types as they are stored and
// compare the file byte for byte.
std::string Hive(HKEY root = HKEY_CURRENT_USER) {
    return ReadFile(CRegistry::HiveFilePath(root).str());
}

class RegSettingsTest : public ::testing::Test {
protected:
    std::unique_ptr<RegSettings> reg = Create<RegSettings>();
};

TEST_F(RegSettingsTest, ReadingGivesTheValueAsTextOrTheDefault) {
    // The length is given because the first byte is zero and would otherwise end the string at
    // once.
    const std::string binary("\x00\x01\xff", 3);
    ASSERT_EQ(CRegistry::SetString(HKEY_CURRENT_USER, kPath, "Text", "abc"), ERROR_SUCCESS);
    ASSERT_EQ(CRegistry::SetString(HKEY_CURRENT_USER, kPath, "Empty", ""), ERROR_SUCCESS);
    ASSERT_EQ(CRegistry::SetDword(HKEY_CURRENT_USER, kPath, "Zero", 0), ERROR_SUCCESS);
    ASSERT_EQ(CRegistry::SetDword(HKEY_CURRENT_USER, kPath, "AllOnes", 0xFFFFFFFF), ERROR_SUCCESS);
    // 7 bytes are the six characters of %HOME% and the closing NUL.
    ASSERT_EQ(CRegistry::SetValue(HKEY_CURRENT_USER, kPath, "Expand", REG_EXPAND_SZ, "%HOME%", 7),
              ERROR_SUCCESS);
    // Two strings with a NUL each take 4 bytes; the fifth is the literal's own NUL, which ends the
    // list.
    ASSERT_EQ(CRegistry::SetValue(HKEY_CURRENT_USER, kPath, "Multi", REG_MULTI_SZ, "a\0b\0", 5),
              ERROR_SUCCESS);
    ASSERT_EQ(CRegistry::SetBinary(HKEY_CURRENT_USER, kPath, "Bytes", binary.data(), 3), ERROR_SUCCESS);

    struct Case {
        const char* path;
        const char* entry;
        const char* expected;
    } table[] = {
        {kPath, "Text", "abc"},
        {kPath, "text", "abc"},  // names ignore case
        {kPath, "Empty", "x"},
        {kPath, "Missing", "x"},  // a stored "" reads as the default
        {kPath, "Zero", "0"},
        {kPath, "AllOnes", "-1"},  // dwords as signed decimal
        {kPath, "Expand", "x"},
        {kPath, "Multi", "x"},                        // types that are not read
        {kPath, "Bytes", "0001FF"},                   // bytes in hexadecimal
        {"Software\\Orvenby\\Nowhere", "Text", "x"},  // a key that does not open
    };
    for (const Case& c : table) {
        SCOPED_TRACE(std::string(c.path) + " " + c.entry);
        // The default "x" differs from each stored value, so a result of "x" shows that the
        // default was used.
        EXPECT_EQ(reg->GetSettingEx(vsHK_Current_User, c.path, c.entry, "x"), c.expected);
    }
    EXPECT_EQ(reg->GetSettingEx(vsHK_Current_User, kPath, "Missing"), "");
    EXPECT_EQ(reg->GetSettingEx(vsHK_Users, kPath, "Text", "kept"), "kept");  // a root that is not kept
}

TEST_F(RegSettingsTest, AMissingKeyIsNotCreatedByReadingOrDeleting) {
    reg->SaveSettingEx(vsHK_Current_User, kPath, "Keep", "1", vsStringVal);
    const std::string before = Hive();
    EXPECT_EQ(reg->GetSettingEx(vsHK_Current_User, "Software\\Absent\\Key", "Name", "d"), "d");
    EXPECT_FALSE(reg->DeleteSettingEx(vsHK_Current_User, "Software\\Absent\\Key", "Name"));
    EXPECT_FALSE(reg->DeleteAppEntriesEx(vsHK_Current_User, "Software\\Absent\\Key"));
    // Equal text shows that neither the read nor the two failed deletes left an empty key behind.
    EXPECT_EQ(Hive(), before);
}

TEST_F(RegSettingsTest, SavingCreatesTheWholePathAndWritesTheType) {
    reg->SaveSettingEx(vsHK_Current_User, "Software\\One\\Two\\Three", "Letter", "v", vsStringVal);
    reg->SaveSettingEx(vsHK_Current_User, "Software\\One\\Two\\Three", "Count", "-1", vsDWORDVal);
    // Blanks around a number are accepted, and 2147483647 is stored as 7fffffff. The -1 above is
    // stored as its 32-bit pattern ffffffff.
    reg->SaveSettingEx(vsHK_Current_User, "Software\\One\\Two\\Three", "Big", " 2147483647 ", vsDWORDVal);
    reg->SaveSettingEx(vsHK_Current_User, "Software\\Other\\Kind", "Nothing", "v", static_cast<RegType>(2));

    const std::string hive = Hive();
    // Searching for one unbroken piece of text also checks that the three values follow each other
    // in the order they were saved.
    EXPECT_NE(hive.find("[HKEY_CURRENT_USER\\Software\\One\\Two\\Three]\n\"Letter\"=\"v\"\n"
                        "\"Count\"=dword:ffffffff\n\"Big\"=dword:7fffffff\n"),
              std::string::npos)
        << hive;
    // Another type makes the key and writes nothing.
    EXPECT_NE(hive.find("[HKEY_CURRENT_USER\\Software\\Other\\Kind]\n"), std::string::npos) << hive;
    EXPECT_EQ(hive.find("Nothing"), std::string::npos) << hive;

    CRegValue value;
    ASSERT_EQ(CRegistry::QueryValue(HKEY_CURRENT_USER, "Software\\One\\Two\\Three", "Letter", value),
              ERROR_SUCCESS);
    EXPECT_EQ(value.type, REG_SZ);
    EXPECT_EQ(value.data, std::string("v\0", 2));  // the character and its NUL
    // The dword ffffffff reads back as signed, so the text that was saved returns unchanged.
    EXPECT_EQ(reg->GetSettingEx(vsHK_Current_User, "Software\\One\\Two\\Three", "Count"), "-1");
}

TEST_F(RegSettingsTest, ThePlainFormsWorkBelowTheMachineSoftwareKey) {
    // The application and section names become two key levels, here SOFTWARE\Brevalt\Projects.
    reg->SaveSetting("Brevalt", "Projects", "Name", "Tower", vsStringVal);
    EXPECT_NE(Hive(HKEY_LOCAL_MACHINE)
                  .find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brevalt\\Projects]\n\"Name\"=\"Tower\"\n"),
              std::string::npos)
        << Hive(HKEY_LOCAL_MACHINE);
    EXPECT_EQ(reg->GetSetting("Brevalt", "Projects", "Name", "d"), "Tower");
    EXPECT_EQ(reg->GetSetting("Brevalt", "Projects", "Other", "d"), "d");
    EXPECT_EQ(reg->GetSetting("Brevalt", "Projects", "Other"), "");
    EXPECT_EQ(reg->GetSettingEx(vsHK_Local_Machine, "SOFTWARE\\Brevalt\\Projects", "Name"), "Tower");

    EXPECT_FALSE(reg->DeleteAppEntries("Brevalt"));  // it still has the Projects subkey
    EXPECT_TRUE(reg->DeleteSetting("Brevalt", "Projects", "Name"));
    // The value is already gone, so deleting it again answers false instead of raising.
    EXPECT_FALSE(reg->DeleteSetting("Brevalt", "Projects", "Name"));
    // Deleting the last value leaves its key, and the keys above it, in place.
    EXPECT_TRUE(CRegistry::KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Brevalt"));
}

TEST_F(RegSettingsTest, DeletingAKeyRemovesOnlyThatKey) {
    reg->SaveSettingEx(vsHK_Current_User, "Software\\P\\A1234", "Name", "n", vsStringVal);
    reg->SaveSettingEx(vsHK_Current_User, "Software\\P\\A1234\\Sub", "Name", "n", vsStringVal);
    // The Sub key blocks the delete, and the next line shows that the refused call left the key's
    // values alone.
    EXPECT_FALSE(reg->DeleteAppEntriesEx(vsHK_Current_User, "Software\\P\\A1234"));  // not walked
    EXPECT_EQ(reg->GetSettingEx(vsHK_Current_User, "Software\\P\\A1234", "Name"), "n");
    // The inner key has to go first; after that its parent has no subkey and can be deleted as
    // well.
    EXPECT_TRUE(reg->DeleteAppEntriesEx(vsHK_Current_User, "Software\\P\\A1234\\Sub"));
    EXPECT_TRUE(reg->DeleteAppEntriesEx(vsHK_Current_User, "Software\\P\\A1234"));
    EXPECT_EQ(Hive().find("A1234"), std::string::npos) << Hive();
}

// A write the store refuses is an error the caller sees, and what was saved before stays as it was.
TEST_F(RegSettingsTest, AFailedWriteRaisesAndLeavesTheStoreAsItWas) {
    reg->SaveSettingEx(vsHK_Current_User, kPath, "Port", "1080", vsDWORDVal);
    const std::string before = Hive();

    // The text starts with digits but is not wholly a number, so it is refused rather than cut to
    // 10.
    ExpectAutomationError([&] { reg->SaveSettingEx(vsHK_Current_User, kPath, "Port", "10x80", vsDWORDVal); },
                          ERR_TYPE_MISMATCH, "SaveSettingEx", "Type mismatch");
    // Empty text is no number either. The key is new, so creating it before checking the value
    // would show up in the hive comparison below.
    ExpectAutomationError(
        [&] { reg->SaveSettingEx(vsHK_Current_User, "Software\\New", "Port", "", vsDWORDVal); },
        ERR_TYPE_MISMATCH, "SaveSettingEx", "Type mismatch");
    // 4294967296 is 2^32, one more than a dword can hold, so it fails as an overflow and not as a
    // type mismatch.
    ExpectAutomationError(
        [&] { reg->SaveSettingEx(vsHK_Current_User, kPath, "Port", "4294967296", vsDWORDVal); }, 6,
        "SaveSettingEx", "Overflow");
    EXPECT_EQ(Hive(), before);  // not even the key of a bad number is made

    // Reading from this root quietly gives the default, but saving to it raises, since the value
    // would otherwise be lost unnoticed.
    ExpectAutomationError(
        [&] { reg->SaveSettingEx(vsHK_Users, kPath, "Port", "1", vsStringVal); }, ERROR_INVALID_HANDLE,
        "SaveSettingEx",
        "The setting \"Port\" of \"Software\\Orvenby\\Brevalt\" could not be saved: registry root "
        "0x80000003 is not kept");

    // A hive file that no longer parses is never overwritten.
    const std::string broken = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software]\n\"Port\"=nonsense\n";
    WriteFile(CRegistry::HiveFilePath(HKEY_CURRENT_USER).str(), broken);
    // The error is caught by hand because its description is checked only in parts: the fixed
    // wording and the name of the hive file.
    try {
        reg->SaveSettingEx(vsHK_Current_User, kPath, "Port", "2", vsStringVal);
        // Reached only if the save returns normally; without it the test would pass when no error
        // is raised.
        ADD_FAILURE() << "the write into a broken hive reported success";
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.Number(), ERROR_BADDB);
        EXPECT_EQ(e.Source(), "SaveSettingEx");
        EXPECT_NE(e.Description().find("could not be saved: "), std::string::npos) << e.Description();
        EXPECT_NE(e.Description().find("HKEY_CURRENT_USER.reg"), std::string::npos) << e.Description();
    }
    // The damaged text is still there unchanged, so whatever it holds can still be recovered by
    // hand.
    EXPECT_EQ(Hive(), broken);
}

}  // namespace
