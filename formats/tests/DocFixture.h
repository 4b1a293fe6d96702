#pragma once

// Helpers of the format tests: byte fixtures written by hand and small model builders.
#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/ErrorCodes.h"

namespace zem::fixture {

// Builds the plain byte stream of a tagged document piece by piece.
class Bytes {
public:
    Bytes& Raw(const std::string& s) {
        m_s += s;
        return *this;
    }
    Bytes& Tag(const char* t) { return Raw(std::string(t, 4)); }
    Bytes& U32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) m_s += static_cast<char>(v >> (8 * i));
        return *this;
    }
    Bytes& I32(std::int32_t v) { return U32(static_cast<std::uint32_t>(v)); }
    Bytes& Byte(std::uint8_t v) {
        m_s += static_cast<char>(v);
        return *this;
    }
    Bytes& Double(double d) {
        std::uint64_t bits;
        std::memcpy(&bits, &d, 8);
        for (int i = 0; i < 8; ++i) m_s += static_cast<char>(bits >> (8 * i));
        return *this;
    }
    Bytes& Text(const std::string& t) { return U32(static_cast<std::uint32_t>(t.size())).Raw(t); }
    Bytes& Opt(const char* t, std::uint32_t v) { return Tag(t).U32(4).U32(v); }
    const std::string& str() const { return m_s; }
    std::size_t size() const { return m_s.size(); }

private:
    std::string m_s;
};

template <class F>
ZV_ERR Thrown(F&& f) {
    try {
        f();
    } catch (ZV_ERR e) {
        return e;
    }
    return ZV_OK;
}

}  // namespace zem::fixture
