/*
 * Tests the two ways of making the library's objects. The C function tolvane_create returns a
 * result code and hands the object over as a void pointer, which the test must delete itself; the
 * Create template returns an owning typed pointer or throws. A table of class and interface
 * identifiers covers the first, and a few direct calls cover the second.
 */
#include <gtest/gtest.h>
#include <strings.h>

#include "TolvaneTestSupport.h"
#include "tolvane/Tolvane.h"

namespace {

using namespace tolvane;

// Deleting through a void pointer would run no destructor, so the class identifier decides which
// interface type the object is cast back to. Letter case is ignored because the table also spells
// identifiers out by hand. A class added to the table needs a line here, or its objects are never
// freed.
void DeleteObject(const char* clsid, void* object) {
    if (strcasecmp(clsid, RegSettings::CLSID) == 0) delete static_cast<RegSettings*>(object);
    if (strcasecmp(clsid, computerInfo::CLSID) == 0) delete static_cast<computerInfo*>(object);
    if (strcasecmp(clsid, CWinInetConnection::CLSID) == 0) delete static_cast<CWinInetConnection*>(object);
    if (strcasecmp(clsid, miscStuff::CLSID) == 0) delete static_cast<miscStuff*>(object);
}

struct Request {
    const char* clsid;
    // Null asks for no particular interface, so the class identifier alone decides the result.
    const char* iid;
    std::int32_t result;
};

// Each class answers its own interface and the earlier identifiers of it, in any case, and nothing else.
TEST(TolvaneFactory, MakesEachClassByIdentifierAndAnswersItsInterfaces) {
    const Request table[] = {
        {RegSettings::CLSID, RegSettings::IID, TOLVANE_S_OK},
        {RegSettings::CLSID, RegSettings::IID_EARLIER, TOLVANE_S_OK},
        {"{cbce1ece-1ead-4cac-9a73-1a957b405876}", "{64dbf357-091e-4d8f-bdd4-f84159faf365}", TOLVANE_S_OK},
        {RegSettings::CLSID, nullptr, TOLVANE_S_OK},
        {RegSettings::CLSID, miscStuff::IID, TOLVANE_E_NOINTERFACE},
        {computerInfo::CLSID, computerInfo::IID, TOLVANE_S_OK},
        {computerInfo::CLSID, RegSettings::IID, TOLVANE_E_NOINTERFACE},
        {CWinInetConnection::CLSID, CWinInetConnection::IID, TOLVANE_S_OK},
        {miscStuff::CLSID, miscStuff::IID, TOLVANE_S_OK},
        {miscStuff::CLSID, miscStuff::IID_EARLIER_1, TOLVANE_S_OK},
        {miscStuff::CLSID, miscStuff::IID_EARLIER_2, TOLVANE_S_OK},
        {miscStuff::IID, nullptr, TOLVANE_E_CLASSNOTREG},  // an interface is no class
        {"{00000000-0000-0000-0000-000000000000}", nullptr, TOLVANE_E_CLASSNOTREG},
        {"", nullptr, TOLVANE_E_CLASSNOTREG},
        {nullptr, nullptr, TOLVANE_E_CLASSNOTREG},
    };
    for (const Request& r : table) {
        SCOPED_TRACE(std::string(r.clsid ? r.clsid : "(null)") + " " + (r.iid ? r.iid : "(null)"));
        // Starting from a value that is not null shows that a failed call resets the pointer,
        // rather than merely leaving it as it was.
        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(tolvane_create(r.clsid, r.iid, &object), r.result);
        EXPECT_EQ(object != nullptr, r.result == TOLVANE_S_OK);
        if (!object) continue;
        DeleteObject(r.clsid, object);
    }
    // With nowhere to store the object, a known class is still refused, with a result code of its
    // own.
    EXPECT_EQ(tolvane_create(RegSettings::CLSID, nullptr, nullptr), TOLVANE_E_POINTER);
}

TEST(TolvaneFactory, TheTypedFormGivesTheInterfaceOrThrows) {
    auto misc = Create<miscStuff>(miscStuff::CLSID, miscStuff::IID_EARLIER_2);
    ASSERT_TRUE(misc);
    // A real call shows that an object asked for by an earlier identifier works: FF is 15 * 16 +
    // 15 = 255.
    EXPECT_EQ(misc->BaseConvert("FF", 16, 10), "255");
    // Here the class exists but lacks the interface; in the next check no class has the
    // identifier, so the codes and texts differ.
    ExpectAutomationError([] { Create<RegSettings>(miscStuff::CLSID); }, TOLVANE_E_NOINTERFACE,
                          "tolvane_create", "No such interface supported");
    ExpectAutomationError([] { Create<computerInfo>("{11111111-2222-3333-4444-555555555555}"); },
                          TOLVANE_E_CLASSNOTREG, "tolvane_create", "Class not registered");
}

}  // namespace
