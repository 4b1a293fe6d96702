/*
 * Creates the library's objects for callers on the far side of a C interface. tolvane_create picks
 * the class by its id, and Make then checks the interface id and constructs the implementation.
 * The result pointer is cleared before the ids are compared, so an unknown id or a failed
 * allocation leaves it null.
 */
#include <strings.h>

#include <memory>
#include <new>

#include "ComputerInfoImpl.h"
#include "MiscStuffImpl.h"
#include "RegSettingsImpl.h"
#include "WinInetConnectionImpl.h"
#include "tolvane/Tolvane.h"

namespace tolvane {

RegSettings::~RegSettings() = default;
computerInfo::~computerInfo() = default;
CWinInetConnection::~CWinInetConnection() = default;
miscStuff::~miscStuff() = default;

namespace {

// A null id matches nothing, and letter case is ignored.
bool SameId(const char* a, const char* b) {
    return a && b && strcasecmp(a, b) == 0;
}

// The object is stored as an Interface pointer, not an Impl pointer, because that is the type the
// caller must cast the void pointer back to.
template <class Interface, class Impl>
std::int32_t Make(const char* iid, std::initializer_list<const char*> answered, void** object) {
    // A null iid asks for no particular interface and is accepted.
    bool known = !iid;
    for (const char* id : answered) known = known || SameId(iid, id);
    if (!known) return TOLVANE_E_NOINTERFACE;
    // No exception crosses the C boundary.
    Interface* made = new (std::nothrow) Impl();
    if (!made) return TOLVANE_E_OUTOFMEMORY;
    *object = made;
    return TOLVANE_S_OK;
}

}  // namespace
}  // namespace tolvane

extern "C" std::int32_t tolvane_create(const char* clsid, const char* iid, void** object) {
    using namespace tolvane;
    if (!object) return TOLVANE_E_POINTER;
    *object = nullptr;
    if (SameId(clsid, RegSettings::CLSID))
        return Make<RegSettings, RegSettingsImpl>(iid, {RegSettings::IID, RegSettings::IID_EARLIER}, object);
    if (SameId(clsid, computerInfo::CLSID))
        return Make<computerInfo, ComputerInfoImpl>(iid, {computerInfo::IID}, object);
    if (SameId(clsid, CWinInetConnection::CLSID))
        return Make<CWinInetConnection, WinInetConnectionImpl>(iid, {CWinInetConnection::IID}, object);
    if (SameId(clsid, miscStuff::CLSID))
        return Make<miscStuff, MiscStuffImpl>(
            iid, {miscStuff::IID, miscStuff::IID_EARLIER_1, miscStuff::IID_EARLIER_2}, object);
    return TOLVANE_E_CLASSNOTREG;
}

extern "C" const char* tolvane_version() {
    return TOLVANE_VERSION_TEXT;
}
