// Typed values (text, 32-bit number, 4 bytes) under subkeys of one open key,
// kept in the settings store that stands where the system registry stood.
// Each value operation reads or rewrites the store by itself, so every object
// sees what another wrote. A batch gathers writes instead and lands them in one
// atomic replacement of the file, so saving every setting is one write.
#pragma once

#include "platform/settings_store.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CWinRegistry {
public:
    // The parent of an opened key path; the current user's settings only.
    enum class Root { CurrentUser };

    // Uses the settings store at its default place.
    CWinRegistry() = default;
    // Uses the store file at `storePath` (tests, tools).
    explicit CWinRegistry(std::string storePath) : storePath_(std::move(storePath)) {}
    ~CWinRegistry() { CloseKey(); }
    // Pending writes belong to one object: a copy would write them twice.
    CWinRegistry(const CWinRegistry&) = delete;
    CWinRegistry& operator=(const CWinRegistry&) = delete;

    // Closes any open key, then opens (or, on first write, creates) the path.
    int OpenKey(const char* path, Root parent = Root::CurrentUser);
    // Ends any batch (writing it) and closes the key.
    void CloseKey();

    // From here on, values set are gathered (and seen by this object's reads)
    // until EndBatch or CloseKey writes them together. EndBatch returns 0 when
    // the store could not be written; the old file then stays as it was.
    void BeginBatch() { batching_ = true; }
    int EndBatch();
    bool IsOpen() const { return open_; }

    int SetStringInt(const char* subkey, const char* name, const char* text);
    int SetDWordInt(const char* subkey, const char* name, std::uint32_t value);
    // Four bytes: the float's bytes, as the settings keep floats.
    int SetBinInt(const char* subkey, const char* name, float value);

    // The stored value, or the default when missing or of another type.
    std::string GetStringInt(const char* subkey, const char* name, const char* defaultValue) const;
    std::uint32_t GetDWordInt(const char* subkey, const char* name, std::uint32_t defaultValue) const;
    float GetBinInt(const char* subkey, const char* name, float defaultValue) const;

private:
    std::string Section(const char* subkey) const;
    SettingsStore Store() const;
    int Queue(const char* method, const char* subkey, const char* name, SettingValue value);
    const SettingValue* FindPending(const std::string& section, const char* name) const;
    std::optional<SettingValue> Lookup(const char* subkey, const char* name) const;

    std::string storePath_;
    bool open_ = false;
    std::string keyPath_;
    bool batching_ = false;
    std::vector<SettingsStore::Entry> pending_;
};
