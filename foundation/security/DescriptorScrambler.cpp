#include "foundation/security/DescriptorScrambler.h"

dsEncrypt::dsEncrypt() : m_alphabet(DESCRIPTOR_FIXED_CHARACTERS) {
    m_alphabet += "\r\n\"";
}

std::string dsEncrypt::Row(int r) const {
    const std::size_t n = m_alphabet.size();
    if (r < 1 || static_cast<std::size_t>(r) > n) return {};
    const std::size_t turn = static_cast<std::size_t>(r - 1);
    return m_alphabet.substr(turn) + m_alphabet.substr(0, turn);
}

std::string dsEncrypt::Encrypt(std::string_view text) const {
    // The row whose character at the text character's position is the key character starts with the
    // character at (key - text) modulo the alphabet's length.
    const std::size_t n = m_alphabet.size();
    std::string out;
    out.reserve(text.size());
    std::size_t k = 0;
    for (char c : text) {
        const std::size_t p = m_alphabet.find(c);
        const char kc = m_key.empty() ? '\0' : m_key[k];
        const std::size_t q = m_alphabet.find(kc);
        if (p != std::string::npos && q != std::string::npos) out += m_alphabet[(q + n - p) % n];
        if (!m_key.empty()) k = (k + 1) % m_key.size();
    }
    return out;
}
