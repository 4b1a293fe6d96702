#pragma once

// The common functions library: settings, machine facts, connection state and small helpers, made by class
// identifier as the automation clients did.

#include <cstdint>
#include <memory>

#include "tolvane/AutomationError.h"
#include "tolvane/ComputerInfo.h"
#include "tolvane/Export.h"
#include "tolvane/MiscStuff.h"
#include "tolvane/RegSettings.h"
#include "tolvane/WinInetConnection.h"

// Results of tolvane_create, the system's numbers.
#define TOLVANE_S_OK 0
#define TOLVANE_E_NOINTERFACE ((std::int32_t)0x80004002)
#define TOLVANE_E_POINTER ((std::int32_t)0x80004003)
#define TOLVANE_E_CLASSNOTREG ((std::int32_t)0x80040154)
#define TOLVANE_E_OUTOFMEMORY ((std::int32_t)0x8007000E)

extern "C" {
// Makes a new object of the class named by clsid ("{...}", any case) and stores its interface iid in *object:
// the class's own interface, also when iid names one of its earlier identifiers; a null iid means the own
// one. The caller owns the object (delete it through the interface). TOLVANE_E_CLASSNOTREG for an unknown
// class, TOLVANE_E_NOINTERFACE for an identifier the class does not answer (*object is then null).
TOLVANE_API std::int32_t tolvane_create(const char* clsid, const char* iid, void** object);

// The library's version, "major.minor.patch".
TOLVANE_API const char* tolvane_version();
}

namespace tolvane {

// Makes the class by identifier and returns its interface I; throws AutomationError (source
// "tolvane_create") when the class is not known or does not answer I.
template <class I>
std::unique_ptr<I> Create(const char* clsid = I::CLSID, const char* iid = I::IID) {
    void* object = nullptr;
    const std::int32_t result = tolvane_create(clsid, iid, &object);
    if (result != TOLVANE_S_OK || !object)
        throw AutomationError(
            result, "tolvane_create",
            result == TOLVANE_E_CLASSNOTREG ? "Class not registered" : "No such interface supported");
    return std::unique_ptr<I>(static_cast<I*>(object));
}

}  // namespace tolvane
