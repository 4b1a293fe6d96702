#pragma once

// The framework's common base of stored objects; what the Parts keep of it is the virtual destructor, so
// that a list of base pointers can delete what it owns.
class CObject {
public:
    virtual ~CObject() = default;

protected:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};
