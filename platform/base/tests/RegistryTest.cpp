/*
 * Exercises CRegistry against the text files that hold its hives, mostly by changing values
 * through the API and then looking both at the file and at what the API reads back. ParseHive
 * serves as the independent check: it accepts or rejects a hive text and can hand back the text it
 * would write for it. The later tests cover what happens around the file: damaged hives, several
 * processes writing at once, rewrites in quick succession, and batches that hold changes back.
 * Several tests expect exact contents or leave a broken file behind, so each depends on starting
 * with fresh hives.
 */
#include "platform/base/Registry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/testing/TestEnvironment.h"

using zem::testing::ReadFile;
using zem::testing::WriteFile;

namespace {

// All parts of this path are created on the first write; no test creates the key beforehand.
constexpr const char* kKey = "Software\\Zembrix\\Zembrix 6\\General";

// Reads the hive as raw bytes, past CRegistry, so that a test sees what is really on disk and not
// what the process holds in memory.
std::string HiveText(HKEY root = HKEY_CURRENT_USER) {
    return ReadFile(CRegistry::HiveFilePath(root).str());
}

}  // namespace

TEST(Registry, TypedValuesRoundTripThroughTheFile) {
    // The length is passed because the data starts with a NUL, which would otherwise end the
    // string at once.
    const std::string binary("\x00\x01\xff\x7f", 4);
    CStringArray multi;
    multi.Add("one");
    multi.Add("two words");
    ASSERT_EQ(CRegistry::SetString(HKEY_CURRENT_USER, kKey, "Title", "quote \" back \\ é"), ERROR_SUCCESS);
    // A line break inside a value must not break the line-based file; the read below expects the
    // same four bytes a, CR, LF, b.
    ASSERT_EQ(CRegistry::SetString(HKEY_CURRENT_USER, kKey, "Lines", "a\r\nb"), ERROR_SUCCESS);
    // A null name addresses the key's default value, which the file writes as @ instead of a
    // quoted name.
    ASSERT_EQ(CRegistry::SetString(HKEY_CURRENT_USER, kKey, nullptr, "default"), ERROR_SUCCESS);
    ASSERT_EQ(CRegistry::SetDword(HKEY_CURRENT_USER, kKey, "Count", 0xFFFFFFFF), ERROR_SUCCESS);
    ASSERT_EQ(CRegistry::SetBinary(HKEY_CURRENT_USER, kKey, "Bytes", binary.data(), 4), ERROR_SUCCESS);
    ASSERT_EQ(CRegistry::SetMultiString(HKEY_CURRENT_USER, kKey, "List", multi), ERROR_SUCCESS);
    // The size counts the terminator: five characters of $HOME and one NUL make 6. Reading it back
    // with GetString gives $HOME without the NUL and without expanding it.
    ASSERT_EQ(CRegistry::SetValue(HKEY_CURRENT_USER, kKey, "Path", REG_EXPAND_SZ, "$HOME\0", 6),
              ERROR_SUCCESS);

    std::string text = HiveText();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(text.rfind("REGEDIT4\n", 0), 0u);
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Zembrix\\Zembrix 6\\General]\n"), std::string::npos);
    EXPECT_NE(text.find("\"Title\"=\"quote \\\" back \\\\ é\"\n"), std::string::npos);
    EXPECT_NE(text.find("@=\"default\"\n"), std::string::npos);
    EXPECT_NE(text.find("\"Count\"=dword:ffffffff\n"), std::string::npos);
    EXPECT_NE(text.find("\"Bytes\"=hex:00,01,ff,7f\n"), std::string::npos);

    // Read back from a fresh parse of what another process would see.
    std::string again;
    ASSERT_TRUE(zem::registry::ParseHive(text, "HKEY_CURRENT_USER", &again).ok);
    // Writing out the parsed text must reproduce it exactly, which shows that the writer's format
    // is stable and that the parser drops nothing.
    EXPECT_EQ(again, text);

    CString s;
    DWORD n = 0;
    std::string bytes;
    CStringArray list;
    // Value names are looked up without regard to case: title finds Title here, and COUNT finds
    // Count below.
    EXPECT_EQ(CRegistry::GetString(HKEY_CURRENT_USER, kKey, "title", s), ERROR_SUCCESS);
    EXPECT_EQ(s.str(), "quote \" back \\ é");
    EXPECT_EQ(CRegistry::GetString(HKEY_CURRENT_USER, kKey, "Lines", s), ERROR_SUCCESS);
    EXPECT_EQ(s.str(), "a\r\nb");
    EXPECT_EQ(CRegistry::GetString(HKEY_CURRENT_USER, kKey, "", s), ERROR_SUCCESS);
    EXPECT_EQ(s.str(), "default");
    EXPECT_EQ(CRegistry::GetDword(HKEY_CURRENT_USER, kKey, "COUNT", n), ERROR_SUCCESS);
    EXPECT_EQ(n, 0xFFFFFFFFu);
    EXPECT_EQ(CRegistry::GetBinary(HKEY_CURRENT_USER, kKey, "Bytes", bytes), ERROR_SUCCESS);
    EXPECT_EQ(bytes, binary);
    EXPECT_EQ(CRegistry::GetMultiString(HKEY_CURRENT_USER, kKey, "List", list), ERROR_SUCCESS);
    ASSERT_EQ(list.GetSize(), 2);
    EXPECT_EQ(list[1].str(), "two words");
    EXPECT_EQ(CRegistry::GetString(HKEY_CURRENT_USER, kKey, "Path", s), ERROR_SUCCESS);
    EXPECT_EQ(s.str(), "$HOME");

    CRegValue raw;
    EXPECT_EQ(CRegistry::QueryValue(HKEY_CURRENT_USER, kKey, "Title", raw), ERROR_SUCCESS);
    EXPECT_EQ(raw.type, REG_SZ);
    // The é takes two bytes in UTF-8, so the text is 17 bytes long and the raw data 18.
    EXPECT_EQ(raw.data.size(), std::string("quote \" back \\ é").size() + 1);  // with its NUL

    // Wrong type and missing value are told apart.
    EXPECT_EQ(CRegistry::GetDword(HKEY_CURRENT_USER, kKey, "Title", n), ERROR_INVALID_DATA);
    EXPECT_EQ(CRegistry::GetString(HKEY_CURRENT_USER, kKey, "Nothing", s), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(CRegistry::GetString(HKEY_CURRENT_USER, "Software\\None", "x", s), ERROR_FILE_NOT_FOUND);
}

// Names match whatever their case, and the spelling used at creation stays. The second write
// therefore replaces the value of FileOne and adds neither a key nor a value.
TEST(Registry, NamesIgnoreCaseAndKeepTheFirstSpelling) {
    ASSERT_EQ(CRegistry::SetString(HKEY_CURRENT_USER, "Software\\Zembrix\\Recent", "FileOne", "a"), 0);
    ASSERT_EQ(CRegistry::SetString(HKEY_CURRENT_USER, "SOFTWARE\\zembrix\\RECENT", "FILEONE", "b"), 0);
    ASSERT_EQ(CRegistry::SetString(HKEY_CURRENT_USER, "software\\Zembrix\\beta", "v", "x"), 0);
    ASSERT_EQ(CRegistry::SetString(HKEY_CURRENT_USER, "software\\Zembrix\\Alpha", "v", "x"), 0);
    ASSERT_EQ(CRegistry::SetString(HKEY_CURRENT_USER, "software\\Zembrix\\Recent", "Another", "x"), 0);

    CStringArray keys;
    ASSERT_EQ(CRegistry::EnumKeys(HKEY_CURRENT_USER, "Software\\Zembrix", keys), ERROR_SUCCESS);
    ASSERT_EQ(keys.GetSize(), 3);
    // Keys come back sorted without regard to case. Plain byte order would put Recent before beta,
    // because capitals sort before small letters.
    EXPECT_EQ(keys[0].str(), "Alpha");
    EXPECT_EQ(keys[1].str(), "beta");
    EXPECT_EQ(keys[2].str(), "Recent");

    std::vector<CRegValue> values;
    ASSERT_EQ(CRegistry::EnumValues(HKEY_CURRENT_USER, "software\\zembrix\\recent", values), ERROR_SUCCESS);
    ASSERT_EQ(values.size(), 2u);
    // Values, unlike keys, keep the order in which they were created: Another was added last and
    // stays last although it sorts first.
    EXPECT_EQ(values[0].name.str(), "FileOne");
    EXPECT_EQ(values[0].GetString().str(), "b");
    EXPECT_EQ(values[1].name.str(), "Another");
    EXPECT_NE(HiveText().find("[HKEY_CURRENT_USER\\Software\\Zembrix\\Recent]"), std::string::npos);
}

TEST(Registry, DeletingValuesAndKeys) {
    const HKEY cu = HKEY_CURRENT_USER;
    ASSERT_EQ(CRegistry::SetString(cu, "A\\B\\C", "v", "1"), 0);
    ASSERT_EQ(CRegistry::SetString(cu, "A\\B", "w", "2"), 0);
    ASSERT_EQ(CRegistry::CreateKey(cu, "A\\Empty"), 0);
    EXPECT_TRUE(CRegistry::KeyExists(cu, "a\\empty"));

    // The calls run while the array is being filled, in the order of its entries, and the loop
    // only compares the results. The order matters: the refused deletions come first and must
    // leave everything in place for the successful ones after them. DeleteKey refuses A\B because
    // C lies below it.
    struct Case {
        const char* what;
        LONG got;
        LONG want;
    } cases[] = {
        {"missing value", CRegistry::DeleteValue(cu, "A\\B", "nope"), ERROR_FILE_NOT_FOUND},
        {"value of missing key", CRegistry::DeleteValue(cu, "A\\X", "v"), ERROR_FILE_NOT_FOUND},
        {"key with subkeys", CRegistry::DeleteKey(cu, "A\\B"), ERROR_ACCESS_DENIED},
        {"missing key", CRegistry::DeleteKey(cu, "A\\X"), ERROR_FILE_NOT_FOUND},
        {"the root", CRegistry::DeleteTree(cu, ""), ERROR_ACCESS_DENIED},
        {"a value", CRegistry::DeleteValue(cu, "a\\b", "W"), ERROR_SUCCESS},
        {"an empty key", CRegistry::DeleteKey(cu, "A\\Empty"), ERROR_SUCCESS},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    EXPECT_FALSE(CRegistry::KeyExists(cu, "A\\Empty"));
    CString s;
    EXPECT_EQ(CRegistry::GetString(cu, "A\\B", "w", s), ERROR_FILE_NOT_FOUND);
    // Deleting the value w of A\B must not touch the subkey C or its value.
    EXPECT_EQ(CRegistry::GetString(cu, "A\\B\\C", "v", s), ERROR_SUCCESS);

    EXPECT_EQ(CRegistry::DeleteTree(cu, "a\\B"), ERROR_SUCCESS);
    EXPECT_FALSE(CRegistry::KeyExists(cu, "A\\B\\C"));
    // DeleteTree takes the key and all below it but leaves the parent, even when the parent is now
    // empty.
    EXPECT_TRUE(CRegistry::KeyExists(cu, "A"));
}

TEST(Registry, CopyTreeAndRoots) {
    const HKEY cu = HKEY_CURRENT_USER;
    ASSERT_EQ(CRegistry::SetString(cu, "Software\\Zembrix\\Zembrix 3\\General", "Name", "old"), 0);
    ASSERT_EQ(CRegistry::SetDword(cu, "Software\\Zembrix\\Zembrix 3\\Recent\\Deep", "n", 7), 0);
    ASSERT_EQ(CRegistry::SetString(cu, "Software\\Zembrix\\Zembrix 6\\General", "Kept", "mine"), 0);
    // The target already has a General key of its own, so this checks a merge: Name arrives from
    // the source, Kept stays, and the nested key Recent\Deep is copied with its value.
    ASSERT_EQ(CRegistry::CopyTree(cu, "Software\\Zembrix\\Zembrix 3", "Software\\Zembrix\\Zembrix 6"), 0);
    CString s;
    DWORD n = 0;
    EXPECT_EQ(CRegistry::GetString(cu, "Software\\Zembrix\\Zembrix 6\\General", "Name", s), 0);
    EXPECT_EQ(s.str(), "old");
    EXPECT_EQ(CRegistry::GetString(cu, "Software\\Zembrix\\Zembrix 6\\General", "Kept", s), 0);
    EXPECT_EQ(CRegistry::GetDword(cu, "Software\\Zembrix\\Zembrix 6\\Recent\\Deep", "n", n), 0);
    EXPECT_EQ(n, 7u);
    EXPECT_EQ(CRegistry::CopyTree(cu, "Software\\Nothing", "Software\\X"), ERROR_FILE_NOT_FOUND);
    // A copy from a missing source must fail before it creates the target key.
    EXPECT_FALSE(CRegistry::KeyExists(cu, "Software\\X"));

    // The classes root is a view of the machine hive; HKEY_USERS is not kept.
    ASSERT_EQ(CRegistry::SetString(HKEY_CLASSES_ROOT, "CLSID\\{X}", nullptr, "conv"), 0);
    // CLSID\{X} under the classes root is the same key as SOFTWARE\Classes\CLSID\{X} in the
    // machine hive, so a value written through one path is read through the other. The user hive
    // must not mention it.
    EXPECT_EQ(CRegistry::GetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\CLSID\\{X}", "", s), 0);
    EXPECT_EQ(s.str(), "conv");
    EXPECT_EQ(HiveText().find("CLSID"), std::string::npos);
    EXPECT_EQ(CRegistry::SetString(HKEY_USERS, "x", "y", "z"), ERROR_INVALID_HANDLE);
    // Key and value names with a line break are refused, since each stands on a single line of the
    // file; line breaks are accepted in value data.
    EXPECT_EQ(CRegistry::SetString(cu, "Bad\nKey", "y", "z"), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(CRegistry::SetString(cu, "Key", "bad\nname", "z"), ERROR_INVALID_PARAMETER);
}

TEST(Registry, ABrokenHiveIsReportedAndNeverOverwritten) {
    // The first four lines are well formed and only the fifth, with the unknown qword type, is
    // wrong. One bad line spoils the whole hive: even the value a, which stands before it, is not
    // returned.
    const std::string broken = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software]\n\"a\"=\"1\"\n\"b\"=qword:5\n";
    std::string path = CRegistry::HiveFilePath(HKEY_CURRENT_USER).str();
    WriteFile(path, broken);
    CString s;
    EXPECT_EQ(CRegistry::GetString(HKEY_CURRENT_USER, "Software", "a", s), ERROR_BADDB);
    std::string why = CRegistry::GetLastErrorText().str();
    // The reason must name both the file and the line, so that a user can find and repair the
    // damage by hand.
    EXPECT_NE(why.find(path), std::string::npos) << why;
    EXPECT_NE(why.find("line 5"), std::string::npos) << why;
    EXPECT_EQ(CRegistry::SetString(HKEY_CURRENT_USER, "Software", "c", "3"), ERROR_BADDB);
    EXPECT_EQ(CRegistry::DeleteTree(HKEY_CURRENT_USER, "Software"), ERROR_BADDB);
    // Writing back only what could be parsed would lose the rest, so the failed set and delete
    // must leave the file untouched.
    EXPECT_EQ(ReadFile(path), broken);
    // The other hive is not affected.
    EXPECT_EQ(CRegistry::SetString(HKEY_LOCAL_MACHINE, "Software", "c", "3"), ERROR_SUCCESS);
    // A successful call clears the reason left by an earlier failure, so the text has to be read
    // right after the call that failed.
    EXPECT_EQ(CRegistry::GetLastErrorText().str(), "");
}

// Each text is parsed as a user hive. The accepted ones show the tolerated variations: no content,
// CRLF line ends, a byte order mark, a root name in small letters, comment lines and hex data
// continued with a backslash. The rejected ones each contain a single mistake, and the error text
// must contain the given part.
TEST(RegistryFile, ParserTable) {
    struct Case {
        const char* text;
        bool ok;
        const char* errorPart;  // for failures
    } cases[] = {
        {"", true, ""},
        {"\n\n", true, ""},
        {"REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n\"x\"=\"1\"\r\n", true, ""},
        {"\xEF\xBB\xBFREGEDIT4\n[hkey_current_user\\A]\n; note\n@=dword:1\n", true, ""},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"b\"=hex:01,02,\\\n  03,04\n", true, ""},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"m\"=hex(7):61,00,00\n", true, ""},
        {"Windows Registry Editor Version 5.00\n", false, "line 1"},
        {"REGEDIT4\n\"x\"=\"1\"\n", false, "before the first key"},
        {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n", false, "outside"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A\n", false, "without ]"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A\\\\B]\n", false, "empty key name"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=\"open\n", false, "line 3"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=dword:123456789\n", false, "dword"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=dword:\n", false, "dword"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=hex:1,,2\n", false, "hex"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=hex:01,\n", false, "comma"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=hex:0102\n", false, "commas"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=hex(zz):01\n", false, "hex(type)"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=hex:01,\\", false, "continued"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=-\n", false, "unknown"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\nx=\"1\"\n", false, "quoted"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\" \"1\"\n", false, "without ="},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=\"1\" junk\n", false, "after"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=\"a\\q\"\n", false, "line 3"},
    };
    for (const Case& c : cases) {
        std::string again;
        zem::registry::ParseResult r = zem::registry::ParseHive(c.text, "HKEY_CURRENT_USER", &again);
        EXPECT_EQ(r.ok, c.ok) << c.text << " -> " << r.error;
        if (!c.ok) {
            EXPECT_NE(r.error.find(c.errorPart), std::string::npos) << c.text << " -> " << r.error;
        } else {
            // The text written for an accepted input may differ from that input, for example in
            // line ends or in the case of the root name. The comparison therefore starts from the
            // first written text, which must parse and come out unchanged.
            std::string third;
            ASSERT_TRUE(zem::registry::ParseHive(again, "HKEY_CURRENT_USER", &third).ok) << again;
            EXPECT_EQ(third, again);
        }
    }
}

// Two processes write many different values at once while a third keeps reading the file: no change is lost
// and every state of the file parses.
TEST(Registry, TwoProcessesWritingAtOnceLoseNothing) {
    constexpr int kEach = 60;
    // Runs in a forked child and must end with _exit: a return would carry on with the test body
    // in the child, and a normal exit would run the parent's exit handlers there. Code 2 means
    // that a write failed. The names differ between the writers, so a missing value can only come
    // from one writer overwriting the other's change.
    auto writer = [](int who) {
        for (int i = 0; i < kEach; ++i) {
            std::string name = "w" + std::to_string(who) + "_" + std::to_string(i);
            if (CRegistry::SetDword(HKEY_CURRENT_USER, "Software\\Shared", name.c_str(),
                                    static_cast<DWORD>(i)) != 0)
                _exit(2);
        }
        _exit(0);
    };
    std::string path = CRegistry::HiveFilePath(HKEY_CURRENT_USER).str();
    pid_t reader = fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        // The raw read takes no part in any locking by CRegistry, so it can hit the file at any
        // moment. A half-written hive would fail to parse and end the child with code 3.
        for (int round = 0; round < 400; ++round) {
            std::string text;
            // Before the first write the file may not exist; the text then stays empty, which the
            // parser accepts.
            if (FILE* f = std::fopen(path.c_str(), "rb")) {
                char buf[4096];
                size_t got;
                while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, got);
                std::fclose(f);
            }
            if (!zem::registry::ParseHive(text, "HKEY_CURRENT_USER").ok) _exit(3);
            CStringArray keys;
            LONG rc = CRegistry::EnumKeys(HKEY_CURRENT_USER, "Software", keys);
            // Until a writer has created Software, not found is a proper answer; any other error
            // ends the child with code 4.
            if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) _exit(4);
        }
        _exit(0);
    }
    pid_t a = fork();
    if (a == 0) writer(1);
    pid_t b = fork();
    if (b == 0) writer(2);
    for (pid_t child : {a, b, reader}) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A child killed by a signal fails as well, not only one that returned 2, 3 or 4.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child exit " << WEXITSTATUS(status);
    }
    std::vector<CRegValue> values;
    ASSERT_EQ(CRegistry::EnumValues(HKEY_CURRENT_USER, "Software\\Shared", values), ERROR_SUCCESS);
    // Two writers with 60 values each must leave 120; a lower count means that one process wrote
    // back an old copy of the hive.
    EXPECT_EQ(values.size(), 2u * kEach);
    for (int who = 1; who <= 2; ++who) {
        for (int i = 0; i < kEach; ++i) {
            DWORD n = 999;
            std::string name = "w" + std::to_string(who) + "_" + std::to_string(i);
            EXPECT_EQ(CRegistry::GetDword(HKEY_CURRENT_USER, "Software\\Shared", name.c_str(), n), 0) << name;
            EXPECT_EQ(n, static_cast<DWORD>(i));
        }
    }
}

// Each round changes a single hex digit, so the file keeps its size and may keep its timestamp
// where the clock is coarse. A reader that judged a cached hive by these two alone would return
// the previous number.
TEST(Registry, RewritesOfTheSameSizeAreSeenAtOnce) {
    for (DWORD i = 0; i < 10; ++i) {
        ASSERT_EQ(CRegistry::SetDword(HKEY_CURRENT_USER, "S", "k", i), ERROR_SUCCESS);
        DWORD n = 99;
        ASSERT_EQ(CRegistry::GetDword(HKEY_CURRENT_USER, "S", "k", n), ERROR_SUCCESS);
        ASSERT_EQ(n, i);
    }
}

TEST(Registry, ABatchWritesOnceAtItsEnd) {
    const HKEY cu = HKEY_CURRENT_USER;
    ASSERT_EQ(CRegistry::SetString(cu, "Software\\Bars", "Before", "1"), 0);
    // Taken after a first value was written, so the comparison inside the batch has real content
    // to match.
    std::string before = HiveText();
    {
        CRegistryBatch batch(cu);
        for (int i = 0; i < 50; ++i)
            ASSERT_EQ(CRegistry::SetDword(cu, "Software\\Bars", ("Bar" + std::to_string(i)).c_str(), i), 0);
        ASSERT_EQ(CRegistry::DeleteValue(cu, "Software\\Bars", "Before"), 0);
        {
            CRegistryBatch inner(cu);  // joins the outer one
            ASSERT_EQ(CRegistry::SetString(cu, "Software\\Bars", "Inner", "x"), 0);
        }
        // The inner batch has ended by now, but only the end of the outermost one may write.
        EXPECT_EQ(HiveText(), before);  // nothing written yet
        DWORD n = 0;
        EXPECT_EQ(CRegistry::GetDword(cu, "Software\\Bars", "Bar49", n), 0);  // this thread sees its changes
        EXPECT_EQ(n, 49u);
        // The other hive is not part of the batch.
        EXPECT_EQ(CRegistry::SetString(HKEY_LOCAL_MACHINE, "Software", "m", "1"), 0);
        EXPECT_NE(HiveText(HKEY_LOCAL_MACHINE).find("\"m\"=\"1\""), std::string::npos);
    }
    std::string after = HiveText();
    // The last loop value, 49, is 31 in hex.
    EXPECT_NE(after.find("\"Bar49\"=dword:00000031"), std::string::npos);
    EXPECT_NE(after.find("\"Inner\"=\"x\""), std::string::npos);
    // A deletion made inside the batch has to reach the file along with the additions.
    EXPECT_EQ(after.find("Before"), std::string::npos);
    std::string again;
    EXPECT_TRUE(zem::registry::ParseHive(after, "HKEY_CURRENT_USER", &again).ok);

    // After a commit, changes go straight to the file again.
    CRegistryBatch batch(cu);
    EXPECT_EQ(batch.Commit(), ERROR_SUCCESS);
    ASSERT_EQ(CRegistry::SetString(cu, "Software\\Bars", "Later", "y"), 0);
    EXPECT_NE(HiveText().find("\"Later\"=\"y\""), std::string::npos);
}

// The batch's constructor cannot return an error, so the broken hive has to show up in each call
// made under it and again in Commit, and the file must stay as it was.
TEST(Registry, ABatchOnABrokenHiveFailsEveryCall) {
    std::string path = CRegistry::HiveFilePath(HKEY_CURRENT_USER).str();
    WriteFile(path, "not a hive\n");
    CRegistryBatch batch(HKEY_CURRENT_USER);
    CString s;
    EXPECT_EQ(CRegistry::SetString(HKEY_CURRENT_USER, "A", "b", "c"), ERROR_BADDB);
    EXPECT_EQ(CRegistry::GetString(HKEY_CURRENT_USER, "A", "b", s), ERROR_BADDB);
    EXPECT_NE(CRegistry::GetLastErrorText().Find(path.c_str()), -1);
    EXPECT_EQ(batch.Commit(), ERROR_BADDB);
    EXPECT_EQ(ReadFile(path), "not a hive\n");
}
