#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system_error.h"

namespace platform {

// The two hives that the libraries keep settings in.
enum class RegistryHive { kCurrentUser, kLocalMachine };

// Value types with their Windows numbers, which stored hives and callers rely on.
enum class RegistryType : uint32_t {
  kNone = 0,
  kString = 1,        // REG_SZ
  kExpandString = 2,  // REG_EXPAND_SZ
  kBinary = 3,        // REG_BINARY
  kDword = 4,         // REG_DWORD, little-endian
  kMultiString = 7,   // REG_MULTI_SZ
  kQword = 11,        // REG_QWORD, little-endian
};

// A value as the Windows registry hands it out: its type and its bytes. Strings are UTF-16LE
// with their terminator (a multi-string: each string with its terminator, then one more).
struct RegistryValue {
  RegistryType type = RegistryType::kNone;
  std::vector<uint8_t> data;
};

struct RegistryValueInfo {
  std::u16string name;
  RegistryType type = RegistryType::kNone;
};

// A hierarchical store of typed values, with the meaning of the Windows registry: keys hold
// sub-keys and named values; key and value names ignore case (ASCII and the built-in case
// table of platform/text) and keep the case they were made with; "\" separates the keys of a
// path, which is relative to the hive's root (the empty path is the root itself; empty parts,
// as in a leading or trailing "\", are skipped). Sub-keys and values list in a fixed order: by
// their case-folded names.
//
// Each hive is one SQLite file (docs/registry.md), under the config home folder
// (platform/home.h), made with mode 0600; SetHivePath moves it. Each process keeps one
// connection per hive open, so a read does not reopen the file; a new $QUORVANE_HOME or hive
// path takes effect at the next call. Every change is one transaction: two processes may write
// at once (a writer waits for the other up to a busy time-out, then gets kBusy), and a process
// killed while writing loses nothing that an earlier call reported stored.
//
// Results are Windows error numbers: kFileNotFound for a missing key or value, kInvalidData for
// a value of another type than a typed read asks for (and for a damaged hive file),
// kAccessDenied for deleting a key that has sub-keys or the root, kBusy when the hive stayed
// locked, kNotSupported for a hive file of a newer layout, kInvalidParameter for a value too
// large to be a setting (over 256 MiB). A process that forks must not use in the child a hive that
// the parent had open. Objects are light views; any thread may use any of them.
class Registry {
 public:
  explicit Registry(RegistryHive hive) : hive_(hive) {}
  // A view whose reads of values may be answered from what this process read of the same value
  // less than `recent` ago, unless the process wrote to the hive since or the hive file changed:
  // for settings read on every call. A change by another process shows within `recent`.
  Registry(RegistryHive hive, std::chrono::milliseconds recent) : hive_(hive), recent_(recent) {}

  // The file of a hive; an empty path brings back the one under the home folder.
  static void SetHivePath(RegistryHive hive, const std::filesystem::path& path);
  static std::filesystem::path HivePath(RegistryHive hive);

  // kSuccess when the key exists.
  SystemError KeyExists(std::u16string_view key) const;
  // Creates the key and every missing key above it; `created` (may be null) tells whether the
  // key itself is new.
  SystemError CreateKey(std::u16string_view key, bool* created = nullptr) const;
  // Deletes a key without sub-keys, with its values.
  SystemError DeleteKey(std::u16string_view key) const;
  // Deletes a key with everything below it.
  SystemError DeleteTree(std::u16string_view key) const;
  // The names of the key's sub-keys, in listing order; `names` is replaced.
  SystemError ListSubKeys(std::u16string_view key, std::vector<std::u16string>* names) const;
  SystemError ListValues(std::u16string_view key, std::vector<RegistryValueInfo>* values) const;

  // Any value, as the system stores it.
  SystemError QueryValue(std::u16string_view key, std::u16string_view name,
                         RegistryValue* value) const;
  // Typed reads; `type` (may be null) receives kString or kExpandString.
  SystemError GetString(std::u16string_view key, std::u16string_view name, std::u16string* text,
                        RegistryType* type = nullptr) const;
  SystemError GetMultiString(std::u16string_view key, std::u16string_view name,
                             std::vector<std::u16string>* texts) const;
  SystemError GetDword(std::u16string_view key, std::u16string_view name, uint32_t* value) const;
  SystemError GetQword(std::u16string_view key, std::u16string_view name, uint64_t* value) const;
  SystemError GetBinary(std::u16string_view key, std::u16string_view name,
                        std::vector<uint8_t>* bytes) const;

  // Writers need the key to exist; they create the value or replace its type and data.
  // A string ends at its first zero character, if any.
  SystemError SetValue(std::u16string_view key, std::u16string_view name, RegistryType type,
                       std::span<const uint8_t> data) const;
  SystemError SetString(std::u16string_view key, std::u16string_view name, std::u16string_view text,
                        RegistryType type = RegistryType::kString) const;
  // Empty strings are left out, since one would end the list.
  SystemError SetMultiString(std::u16string_view key, std::u16string_view name,
                             const std::vector<std::u16string>& texts) const;
  SystemError SetDword(std::u16string_view key, std::u16string_view name, uint32_t value) const;
  SystemError SetQword(std::u16string_view key, std::u16string_view name, uint64_t value) const;
  SystemError SetBinary(std::u16string_view key, std::u16string_view name,
                        std::span<const uint8_t> bytes) const;
  SystemError DeleteValue(std::u16string_view key, std::u16string_view name) const;

 private:
  RegistryHive hive_;
  std::chrono::milliseconds recent_{0};
};

// The text of value bytes as the system reads a string value: UTF-16LE up to the first zero
// character or the end of the data, whichever comes first (an odd last byte is ignored).
std::u16string RegistryText(std::span<const uint8_t> data);
// A little-endian number of up to 8 bytes (longer data: its first 8 bytes).
uint64_t RegistryNumber(std::span<const uint8_t> data);

}  // namespace platform
