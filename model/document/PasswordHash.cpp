/*
 * Turns a password into a text record that can be kept in its place, and later checks a password
 * against such a record. Hash draws a random salt, runs PBKDF2 over password and salt, and joins
 * scheme, rounds, salt and hash with "$". Verify parses the record, repeats the derivation with
 * the salt and rounds found there and compares the results, so records made with different round
 * counts stay checkable. The session fingerprint is separate: an HMAC under a random key held in
 * static memory, which shares nothing with the records.
 */
#include "model/document/PasswordHash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cstdint>
#include <mutex>
#include <vector>

namespace {
constexpr const char* kScheme = "pbkdf2-sha256";
constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;

std::string ToHex(const unsigned char* p, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// Accepts either letter case, though ToHex writes lower case. An odd length or a non-hex character
// gives false, and in the latter case out keeps the bytes decoded so far; an empty string gives
// true with no bytes.
bool FromHex(const std::string& s, std::vector<unsigned char>& out) {
    if (s.size() % 2) return false;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    out.clear();
    for (size_t i = 0; i < s.size(); i += 2) {
        const int hi = nibble(s[i]), lo = nibble(s[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<unsigned char>(hi * 16 + lo));
    }
    return true;
}

struct Parsed {
    int iterations = 0;
    std::vector<unsigned char> salt;
    std::vector<unsigned char> hash;
};

// On false, p may be partly filled, so callers use it only after true.
bool Parse(const std::string& record, Parsed& p) {
    const std::string prefix = std::string(kScheme) + "$";
    if (record.compare(0, prefix.size(), prefix) != 0) return false;
    const size_t a = prefix.size();
    const size_t b = record.find('$', a);
    // At most nine digits are let through, so n stays below 1000000000 and the cast to int further
    // down cannot overflow.
    if (b == std::string::npos || b == a || b - a > 9) return false;
    const size_t c = record.find('$', b + 1);
    if (c == std::string::npos) return false;
    long long n = 0;
    for (size_t i = a; i < b; ++i) {
        if (record[i] < '0' || record[i] > '9') return false;
        n = n * 10 + (record[i] - '0');
    }
    if (n < CPasswordHash::kMinIterations || n > CPasswordHash::kMaxIterations) return false;
    p.iterations = static_cast<int>(n);
    if (!FromHex(record.substr(b + 1, c - b - 1), p.salt) || p.salt.size() < 8) return false;
    // The hash runs to the end of the record, so a further "$" or trailing space fails as non-hex.
    if (!FromHex(record.substr(c + 1), p.hash) || p.hash.size() != kHashBytes) return false;
    return true;
}

bool Derive(const std::string& password, const std::vector<unsigned char>& salt, int iterations,
            unsigned char* out) {
    return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                             static_cast<int>(salt.size()), iterations, EVP_sha256(),
                             static_cast<int>(kHashBytes), out) == 1;
}
}  // namespace

std::string CPasswordHash::Hash(const std::string& password, int iterations) {
    // An out-of-range count becomes the default rather than the nearest limit: 500 gives 120000,
    // not 10000. Parse would refuse a record written with the count as passed.
    if (iterations < kMinIterations || iterations > kMaxIterations) iterations = kDefaultIterations;
    std::vector<unsigned char> salt(kSaltBytes);
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) return std::string();
    unsigned char hash[kHashBytes];
    if (!Derive(password, salt, iterations, hash)) return std::string();
    return std::string(kScheme) + "$" + std::to_string(iterations) + "$" + ToHex(salt.data(), salt.size()) +
           "$" + ToHex(hash, kHashBytes);
}

bool CPasswordHash::Verify(const std::string& password, const std::string& record) {
    Parsed p;
    if (!Parse(record, p)) return false;
    unsigned char hash[kHashBytes];
    if (!Derive(password, p.salt, p.iterations, hash)) return false;
    // Parse has made sure that p.hash holds exactly kHashBytes, so the comparison stays within
    // both buffers.
    const bool same = CRYPTO_memcmp(hash, p.hash.data(), kHashBytes) == 0;
    OPENSSL_cleanse(hash, sizeof hash);
    return same;
}

bool CPasswordHash::IsRecord(const std::string& text) {
    Parsed p;
    return Parse(text, p);
}

std::string CPasswordHash::SessionFingerprint(const std::string& text) {
    static std::once_flag once;
    static unsigned char key[32];
    static bool keyed = false;
    // The key is drawn once even when several threads arrive together. If that draw fails it is
    // not retried, and every later call returns an empty string.
    std::call_once(once, [] { keyed = RAND_bytes(key, sizeof key) == 1; });
    if (!keyed) return std::string();
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key, sizeof key, reinterpret_cast<const unsigned char*>(text.data()), text.size(),
              mac, &length))
        return std::string();
    // These are raw bytes that may include zeros, hence the explicit length; the result is not
    // printable text.
    return std::string(reinterpret_cast<const char*>(mac), length);
}
