#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/base/Registry.h"

// Passwords the program remembers for the user (a proxy password, a remembered login) live in the desktop's
// secret service through libsecret, never in the settings. A key names what the secret is for, e.g.
// "Brevalt/proxypassword"; the store keeps one secret per key. Qt-free.
class ISecretStore {
public:
    virtual ~ISecretStore() = default;

    // Stores or replaces the secret; false with the reason when the store refused or cannot be reached.
    virtual bool Store(const std::string& key, const std::string& secret, std::string* error = nullptr) = 0;
    // The secret kept under the key; nullopt when none is kept (error left empty) or the store cannot be
    // reached (error says why).
    virtual std::optional<std::string> Lookup(const std::string& key, std::string* error = nullptr) = 0;
    // Forgets the secret; true also when none was kept.
    virtual bool Remove(const std::string& key, std::string* error = nullptr) = 0;
};

// The process's store: the desktop's secret service, unless SetSecretStore installed another.
ISecretStore& SecretStore();
// Installs a store for the whole process (tests install a CMemorySecretStore); nullptr brings back the
// desktop's. The caller keeps the store alive while it is installed.
void SetSecretStore(ISecretStore* store);

// A store in memory, for tests and for a session without a secret service.
class CMemorySecretStore final : public ISecretStore {
public:
    bool Store(const std::string& key, const std::string& secret, std::string* error = nullptr) override;
    std::optional<std::string> Lookup(const std::string& key, std::string* error = nullptr) override;
    bool Remove(const std::string& key, std::string* error = nullptr) override;

    // Makes every call fail with this reason (empty: work again), to test what callers do then.
    void SetFailure(const std::string& reason) { m_failure = reason; }

private:
    struct Entry {
        std::string key;
        std::string secret;
    };
    std::string m_failure;
    std::vector<Entry> m_entries;
};

// A password setting is only ever left empty: a clear value found in it is moved into the store under key
// and the setting is then emptied. True when nothing needed moving or the move is done; false with the reason
// when the store refused, in which case the setting is left as it was so that the password is not lost.
bool MoveClearSecretToStore(HKEY root, const char* path, const char* entry, const std::string& key,
                            std::string* error = nullptr);
