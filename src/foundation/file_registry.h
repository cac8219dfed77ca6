// Binary registry files (".reg"): read-only hashed files of keys, each holding
// typed values by name. Little-endian layout:
//   header: u32 magic 0x45AB3EFB, u16 key count K, K slots {u16 next, u32 key offset}
//   key:    u16 value count V, u16 name length, name, V slots {u16 next, u32 offset from the key}
//   value:  u8 type, u16 name length, name, data by type
// Slot i of a table holds item i; a name is found from slot hash mod count by
// following `next` (0xFFFF ends). These files also arrive inside map packs, so
// the whole structure is checked against the image when it is opened.
#pragma once

#include "foundation/mapped_file.h"

#include <cstdint>
#include <string>
#include <vector>

class CFileRegistry {
public:
    static constexpr std::uint32_t kMagic = 0x45AB3EFB;

    enum TypeCode : int {
        kInt = 0,
        kFloat = 1,
        kString = 2,
        kIntArray = 0x80,
        kFloatArray = 0x81,
        kStringArray = 0x82,
    };

    CFileRegistry() = default;
    ~CFileRegistry() { Close(); }
    CFileRegistry(const CFileRegistry&) = delete;
    CFileRegistry& operator=(const CFileRegistry&) = delete;

    // Maps the file read-only; 1 when it is a sound registry file. A missing,
    // foreign or damaged file gives 0 (the reason in GetLastError()).
    int IsValid(const char* path);
    // The same over an image of `size` bytes that the caller keeps alive.
    int IsValidBuffer(const void* image, std::uint64_t size);
    void Close();
    bool IsOpen() const { return image_ != nullptr; }

    // The key record when `value` is null; else the value's data. Null when
    // absent or of another type. An array type asked for finds a single value
    // of the same kind, with *scalar set to 1.
    const std::uint8_t* FindData(const char* key, const char* value, int type, int* scalar) const;

    // The key names in key-table slot order; 1.
    int GetKeyNames(std::vector<std::string>& names) const;
    // The value names of a key in slot order; 0 when the key is absent.
    int GetValueNames(const char* key, std::vector<std::string>& names) const;

    // Scalars: an int value as stored, a float truncated toward zero; else the default.
    int GetInt(const char* key, const char* value, int defaultValue) const;
    // A float value, or an int value converted; else the default.
    float GetFloat(const char* key, const char* value, float defaultValue) const;
    std::string GetString(const char* key, const char* value, const char* defaultValue) const;
    // At most length - 1 characters, terminated; length becomes the count copied.
    void GetStringBuffer(const char* key, const char* value, char* buffer, int& length,
                         const char* defaultValue) const;

    // 1 when found (a single value counts as an array of one), else 0 with the
    // array emptied.
    int GetIntArray(const char* key, const char* value, std::vector<std::int32_t>& out) const;
    int GetFloatArray(const char* key, const char* value, std::vector<float>& out) const;
    int GetStringArray(const char* key, const char* value, std::vector<std::string>& out) const;

    const std::string& GetLastError() const { return lastError_; }

    // Case-folded sum of the name's bytes taken as signed values.
    static std::uint32_t HashName(const char* name, std::size_t length);

private:
    // Checks the image now held; on failure closes it and keeps the reason.
    int AcceptImage();
    bool Check(std::string& reason) const;
    const std::uint8_t* FindKey(const char* key) const;

    int callerImage_ = 0;
    CMappedFile file_;
    const std::uint8_t* image_ = nullptr;
    std::uint64_t size_ = 0;
    std::string lastError_;
};
