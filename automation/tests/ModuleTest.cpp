/*
 * Tests the library's plain entry points and the checks an object makes before it does any work.
 * The library starter and the number of living objects belong to the whole process, not to one
 * test, so a test must put the starter back and release what it creates. Out parameters are first
 * filled with some other value, which shows that the call really wrote its result.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "automation/lib/KavotteModule.h"
#include "automation/lib/MainInterface.h"
#include "automation/tests/KavotteFixtures.h"
#include "platform/kits/KitLibraries.h"
#include "platform/testing/TestEnvironment.h"

namespace {

// Reports 7, binary 111: three libraries started, whatever was asked for.
unsigned ThreeOfFour(unsigned, unsigned) {
    return 7;
}

// Runs also when an ASSERT leaves the test early; otherwise the false starter would stay in place
// and later tests could create no object.
struct RealStarterAfterwards {
    ~RealStarterAfterwards() { kavotte::SetLibraryStarter(nullptr); }
};

TEST(KavotteModule, TheImagingKitLoadsAllFourLibraries) {
    EXPECT_EQ(KitLoadLibraries(KIT_LIBRARIES_ALL, 255), unsigned(KIT_LIBRARIES_ALL));
}

TEST(KavotteModule, CreationFailsUnlessAllFourLibrariesStart) {
    RealStarterAfterwards restore;
    kavotte::SetLibraryStarter(&ThreeOfFour);
    // An address that is not null, so that the check below proves that a failed creation clears
    // the caller's pointer.
    IMainInterface* object = reinterpret_cast<IMainInterface*>(1);
    EXPECT_EQ(kavotte_create(&object), KAVOTTE_E_MOD_NOT_FOUND);
    EXPECT_EQ(object, nullptr);
    kavotte::SetLibraryStarter(nullptr);
    ASSERT_EQ(kavotte_create(&object), KAVOTTE_S_OK);
    ASSERT_NE(object, nullptr);
    kavotte_release(object);
    EXPECT_EQ(kavotte_create(nullptr), KAVOTTE_E_POINTER);
}

TEST(KavotteModule, CanUnloadOnlyWhenNoObjectLives) {
    EXPECT_EQ(kavotte_can_unload(), KAVOTTE_S_OK);
    IMainInterface* a = nullptr;
    IMainInterface* b = nullptr;
    ASSERT_EQ(kavotte_create(&a), KAVOTTE_S_OK);
    ASSERT_EQ(kavotte_create(&b), KAVOTTE_S_OK);
    EXPECT_EQ(kavotte_can_unload(), KAVOTTE_S_FALSE);
    kavotte_release(a);
    // Two objects tell a count from a mere flag: after the first release one still lives, so the
    // answer must not change yet.
    EXPECT_EQ(kavotte_can_unload(), KAVOTTE_S_FALSE);
    kavotte_release(b);
    EXPECT_EQ(kavotte_can_unload(), KAVOTTE_S_OK);
    EXPECT_EQ(kavotte_register(), KAVOTTE_S_OK);
    EXPECT_EQ(kavotte_unregister(), KAVOTTE_S_OK);
}

TEST(KavotteInterface, ErrorTexts) {
    kavfix::Object object;
    // Known codes give their sentence, others the signed decimal value and eight hex digits:
    // 0xE0FF0001 lies above the signed range, so it shows as 0xE0FF0001 - 2^32 = -520159231.
    const struct {
        uint32_t code;
        const char* text;
    } cases[] = {
        {0, "Success"},
        {0xE0000001u, "Wrong value for argument"},
        {0xE0010004u, "Could not write file"},
        {0xE0010002u, "File not found"},
        {12345, "12345 (0x00003039)"},
        {0xE0FF0001u, "-520159231 (0xe0ff0001)"},
    };
    for (const auto& c : cases) {
        char* text = object->GetErrorText(c.code);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.text) << std::hex << c.code;
        // The text belongs to the caller, who gives it back to the library that made it.
        kavotte_free_string(text);
    }
}

TEST(KavotteInterface, EachObjectKeepsItsOwnSettingsRoot) {
    kavfix::Object first;
    uint32_t code = 7;
    EXPECT_EQ(first->SetHKEY(0x80000002u, &code), 0);
    EXPECT_EQ(code, 0u);
    // Made after the first object's root has changed, so a root shared between objects would show
    // up here.
    kavfix::Object second;
    EXPECT_EQ(static_cast<CMainInterface*>(first.o)->GetRootKey(), 0x80000002u);
    EXPECT_EQ(static_cast<CMainInterface*>(second.o)->GetRootKey(), KAVOTTE_HKEY_CURRENT_USER);
}

// Every method given a null text stores the argument code, returns 0 and touches no file.
TEST(KavotteInterface, NullTextsAreRefusedBeforeAnyFileIsTouched) {
    kavfix::Object o;
    const auto folder = zem::testing::TestEnvironment::TempFolder();
    const std::string out = (folder / "out.txt").string();
    std::vector<std::pair<const char*, std::function<int32_t(uint32_t*)>>> calls = {
        {"SaveAs", [&](uint32_t* e) { return o->SaveAs(nullptr, out.c_str(), 2, 2011, e); }},
        {"SaveAs out", [&](uint32_t* e) { return o->SaveAs("in.zemFR", nullptr, 2, 2011, e); }},
        {"SaveAsEx", [&](uint32_t* e) { return o->SaveAsEx(nullptr, out.c_str(), 2, 2011, 1, "x", e); }},
        {"ExportPageList", [&](uint32_t* e) { return o->ExportPageList(nullptr, out.c_str(), e); }},
        {"ExportPageList out", [&](uint32_t* e) { return o->ExportPageList("in.zemFR", nullptr, e); }},
        {"ExportPageDimensions",
         [&](uint32_t* e) { return o->ExportPageDimensions(nullptr, out.c_str(), e); }},
        {"GeneratePreviewImages", [&](uint32_t* e) { return o->GeneratePreviewImages(nullptr, 8, 50, e); }},
        {"InsertDocument", [&](uint32_t* e) { return o->InsertDocument(nullptr, 1, 4, "b.zemFR", e); }},
        {"InsertDocument 2", [&](uint32_t* e) { return o->InsertDocument("a.zemFR", 1, 4, nullptr, e); }},
        {"MergeDocuments", [&](uint32_t* e) { return o->MergeDocuments(nullptr, "b.zemFR", e); }},
        {"MergeDocuments 2", [&](uint32_t* e) { return o->MergeDocuments("a.zemFR", nullptr, e); }},
    };
    for (auto& [name, call] : calls) {
        uint32_t code = 0;
        EXPECT_EQ(call(&code), 0) << name;
        EXPECT_EQ(code, KAVOTTE_ERR_ARGUMENT) << name;
    }
    // The folder has to be empty at the start as well; an out.txt left by one of the calls fails
    // the test.
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

}  // namespace
