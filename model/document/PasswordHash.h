#pragma once

#include <string>

// Salted slow hashes of passwords, for remembering a password without keeping it. A record reads
// "pbkdf2-sha256$<iterations>$<salt, hex>$<hash, hex>"; anything else is no record and matches nothing.
class CPasswordHash {
public:
    static constexpr int kDefaultIterations = 120000;
    // Records asking for fewer or more rounds than these are refused, so a broken or planted setting can
    // neither make a check trivial nor hang the program.
    static constexpr int kMinIterations = 10000;
    static constexpr int kMaxIterations = 5000000;

    // A record for the password with a fresh random salt; empty when the system has no random source.
    static std::string Hash(const std::string& password, int iterations = kDefaultIterations);
    // Whether the password gives the record's hash (compared in constant time).
    static bool Verify(const std::string& password, const std::string& record);
    static bool IsRecord(const std::string& text);

    // A cheap keyed fingerprint with a key made once per process: lets a run remember which texts it has
    // checked without holding them. Never stored.
    static std::string SessionFingerprint(const std::string& text);
};
