/*
 * Keeps secrets by key, either in the desktop's secret service or in memory, behind one interface.
 * SecretStore() chooses the store at each call, so a store installed later takes effect at the
 * next call. MoveClearSecretToStore uses that choice to carry a clear password out of the registry
 * settings.
 */
#include "platform/kits/SecretStore.h"

#include <libsecret/secret.h>

#include <atomic>

namespace {

// Store, Lookup and Remove must share this schema, since libsecret matches items by its name as
// well as by the key attribute. Changing either would make secrets already stored impossible to
// find.
const SecretSchema* Schema() {
    static const SecretSchema schema = {
        "org.zembrix.Secret",
        SECRET_SCHEMA_NONE,
        {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &schema;
}

// Takes over the GError and frees it, so callers must not use it afterwards. A null error pointer
// just drops the message.
bool Failed(GError* gerror, std::string* error) {
    if (!gerror) return false;
    if (error) *error = std::string("the secret service refused: ") + gerror->message;
    g_error_free(gerror);
    return true;
}

// The desktop's secret service (GNOME keyring, KWallet's service, KeePassXC ...) over D-Bus.
class CDesktopSecretStore final : public ISecretStore {
public:
    bool Store(const std::string& key, const std::string& secret, std::string* error) override {
        GError* gerror = nullptr;
        std::string label = "Zembrix: " + key;
        // The attribute names and values are a variable argument list that must end with nullptr.
        gboolean ok =
            secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                                       nullptr, &gerror, "key", key.c_str(), nullptr);
        if (Failed(gerror, error)) return false;
        if (!ok && error) *error = "the secret service did not store the password";
        return ok;
    }

    std::optional<std::string> Lookup(const std::string& key, std::string* error) override {
        // Cleared first so that nullopt with an empty error can mean that no secret is kept.
        if (error) error->clear();
        GError* gerror = nullptr;
        gchar* found = secret_password_lookup_sync(Schema(), nullptr, &gerror, "key", key.c_str(), nullptr);
        if (Failed(gerror, error)) return std::nullopt;
        if (!found) return std::nullopt;
        // The text is copied before libsecret's buffer is released.
        std::string secret = found;
        secret_password_free(found);
        return secret;
    }

    bool Remove(const std::string& key, std::string* error) override {
        GError* gerror = nullptr;
        // The result is ignored because it is also false when nothing matched, which counts as
        // success here; only a GError is a failure.
        secret_password_clear_sync(Schema(), nullptr, &gerror, "key", key.c_str(), nullptr);
        return !Failed(gerror, error);
    }
};

std::atomic<ISecretStore*> g_installed{nullptr};

}  // namespace

ISecretStore& SecretStore() {
    if (ISecretStore* store = g_installed.load()) return *store;
    // Built on the first call that finds no installed store.
    static CDesktopSecretStore desktop;
    return desktop;
}

void SetSecretStore(ISecretStore* store) {
    g_installed.store(store);
}

bool CMemorySecretStore::Store(const std::string& key, const std::string& secret, std::string* error) {
    if (!m_failure.empty()) {
        if (error) *error = m_failure;
        return false;
    }
    for (Entry& e : m_entries) {
        if (e.key == key) {
            e.secret = secret;
            return true;
        }
    }
    m_entries.push_back({key, secret});
    return true;
}

std::optional<std::string> CMemorySecretStore::Lookup(const std::string& key, std::string* error) {
    // This also empties the caller's error when no failure is set.
    if (error) *error = m_failure;
    if (!m_failure.empty()) return std::nullopt;
    for (const Entry& e : m_entries)
        if (e.key == key) return e.secret;
    return std::nullopt;
}

bool CMemorySecretStore::Remove(const std::string& key, std::string* error) {
    if (!m_failure.empty()) {
        if (error) *error = m_failure;
        return false;
    }
    std::erase_if(m_entries, [&](const Entry& e) { return e.key == key; });
    return true;
}

bool MoveClearSecretToStore(HKEY root, const char* path, const char* entry, const std::string& key,
                            std::string* error) {
    if (error) error->clear();
    CString clear;
    // A missing or already empty setting counts as done, so the move can be repeated at will.
    if (CRegistry::GetString(root, path, entry, clear) != ERROR_SUCCESS || clear.IsEmpty()) return true;
    // The secret is stored before the setting is emptied. An interruption between the two leaves
    // both copies, and the next run replaces the stored one under the same key.
    if (!SecretStore().Store(key, clear.str(), error)) return false;
    if (CRegistry::SetString(root, path, entry, "") != ERROR_SUCCESS) {
        if (error)
            *error = "the password was stored, but the setting could not be emptied: " +
                     CRegistry::GetLastErrorText().str();
        return false;
    }
    return true;
}
