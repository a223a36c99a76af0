#pragma once

#include <cstdint>

#include "common/text/wide_string.h"
#include "common/text/wide_string_list.h"
#include "platform/registry/registry.h"

// Failure-tolerant reads and writes of single registry values. None of them raises or logs:
// each reports success as a boolean, or falls back to a default, and leaves the caller to
// decide. A missing key, a missing value and a value that does not fit all count as failure.
// Key paths are relative to the root and use "\" between keys; a null path or name is empty.
// Writers never create keys: the key must exist. Any thread may call them.
using RegistryRoot = platform::RegistryHive;

// The longest value that ReadRegistryString takes, in bytes: 129 characters and the terminator.
inline constexpr uint32_t kRegistryStringBufferBytes = 260;

// Reads up to 4 bytes whatever the value's type (a shorter value is widened with zeros); false
// for a longer one.
bool ReadRegistryDword(const char16_t* key_path, const char16_t* value_name, uint32_t* value,
                       RegistryRoot root);
// A value of at most kRegistryStringBufferBytes, whatever its type, as text that ends at the
// first zero character or at the end of the data; `out` is assigned only on success.
bool ReadRegistryString(const char16_t* key_path, const char16_t* value_name, CWideString& out,
                        RegistryRoot root);
// The same for a value of any length; the empty text when it cannot be read.
void ReadRegistryStringValue(CWideString& out, RegistryRoot root, const char16_t* key_path,
                             const char16_t* value_name);

bool TryReadRegistryDword(RegistryRoot root, const char16_t* key_path, const char16_t* value_name,
                          uint32_t* value);
// Any length; `out` is assigned only on success.
bool TryReadRegistryString(RegistryRoot root, const char16_t* key_path, const char16_t* value_name,
                           CWideString& out);
// The flag is the value != 0.
bool TryReadRegistryBool(RegistryRoot root, const char16_t* key_path, const char16_t* value_name,
                         bool* flag);

// True when read; otherwise `out` becomes the default and the result is false.
bool ReadRegistryDwordWithDefault(RegistryRoot root, const char16_t* key_path,
                                  const char16_t* value_name, uint32_t default_value,
                                  uint32_t* out);
bool ReadRegistryStringWithDefault(RegistryRoot root, const char16_t* key_path,
                                   const char16_t* value_name, const CWideString& default_value,
                                   CWideString& out);
bool ReadRegistryBoolWithDefault(RegistryRoot root, const char16_t* key_path,
                                 const char16_t* value_name, bool default_value, bool* out);

// The value, or the default.
uint32_t ReadRegistryDwordOrDefault(RegistryRoot root, const char16_t* key_path,
                                    const char16_t* value_name, uint32_t default_value);
CWideString ReadRegistryStringOrDefault(RegistryRoot root, const char16_t* key_path,
                                        const char16_t* value_name, const char16_t* default_value);
bool ReadRegistryBoolOrDefault(RegistryRoot root, const char16_t* key_path,
                               const char16_t* value_name, bool default_value);

// A REG_DWORD of 4 bytes into an existing key.
bool WriteRegistryDword(RegistryRoot root, const char16_t* key_path, const char16_t* value_name,
                        uint32_t value);
// WriteRegistryDword with 1 or 0.
bool WriteRegistryBool(RegistryRoot root, const char16_t* key_path, const char16_t* value_name,
                       bool flag);
// A REG_SZ of 2 x length + 2 bytes into an existing key.
bool WriteRegistryString(RegistryRoot root, const char16_t* key_path, const char16_t* value_name,
                         const CWideString& value);

bool RegistryKeyExists(RegistryRoot root, const char16_t* key_path);
bool DeleteRegistryValue(RegistryRoot root, const char16_t* key_path, const char16_t* value_name);
// A key with sub-keys is not deleted.
bool DeleteRegistryKey(RegistryRoot root, const char16_t* key_path);
// The key with everything below it; an empty path deletes nothing and gives false.
bool DeleteRegistryKeyTree(RegistryRoot root, const char16_t* key_path);
// Creates (or opens) `sub_key` below an existing parent; false when the parent does not exist.
bool CreateRegistrySubKey(RegistryRoot root, const char16_t* parent_path, const char16_t* sub_key);
// The names of the key's sub-keys in listing order; empty when the key does not open.
CWideStringList EnumRegistrySubKeys(RegistryRoot root, const char16_t* key_path);
