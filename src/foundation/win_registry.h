// Typed values (text, 32-bit number, 4 bytes) under subkeys of one open key,
// kept in the settings store that stands where the system registry stood.
// Each value operation reads or rewrites the store by itself; nothing is cached.
#pragma once

#include "platform/settings_store.h"

#include <cstdint>
#include <string>

class CWinRegistry {
public:
    // The parent of an opened key path; the current user's settings only.
    enum class Root { CurrentUser };

    // Uses the settings store at its default place.
    CWinRegistry() = default;
    // Uses the store file at `storePath` (tests, tools).
    explicit CWinRegistry(std::string storePath) : storePath_(std::move(storePath)) {}
    ~CWinRegistry() { CloseKey(); }

    // Closes any open key, then opens (or, on first write, creates) the path.
    int OpenKey(const char* path, Root parent = Root::CurrentUser);
    void CloseKey();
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

    std::string storePath_;
    bool open_ = false;
    std::string keyPath_;
};
