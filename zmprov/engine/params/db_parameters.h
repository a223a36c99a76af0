#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "zmprov/engine/options/option_list.h"

namespace zm {

// The parameters a database is started and created with. The numbers index the name table.
enum class DbParm : uint8_t {
  kDbf = 0,
  kDbn = 1,
  kTempDir = 2,
  kMirrorFile = 3,
  kDbKey = 4,
  kCacheSize = 5,
  kCacheMinSize = 6,
  kCacheMaxSize = 7,
  kDisableRowCache = 8,
  kReserveSize = 9,
  kCommitFlush = 10,
  kDlog = 11,
  kUid = 12,
  kPwd = 13,
  kCon = 14,
  kDbFlags = 15,
  kEncryptionLibrary = 16,
  kDateFormat = 17,
  kDateOrder = 18,
  kNearestCentury = 19,
  kPrecision = 20,
  kScale = 21,
  kTimeFormat = 22,
  kTimestampFormat = 23,
  kTimestampTzFormat = 24,
  kTimestampIncrement = 25,
  kUtf8Encoding = 26,
  kCase = 27,
  kPageSize = 28,
  kObfuscate = 29,
  kFips = 30,
  kMaxHashSize = 31,
  kChecksumLevel = 32,
  kClusterMode = 33,
  kCollation = 34,
  kKdfIterations = 35,
  kExposeRemoteId = 36,
  kDeployFile = 37,
  kStart = 38,
  kLinks = 39,
  kSyncProfile = 40,
  kAutostopLinger = 41,
};
inline constexpr uint8_t kDbParmCount = 42;

// The accepted names of a parameter and its default text (null when it has none).
struct DbParmDef {
  std::span<const std::string_view> names;
  const char* default_text;
};
const DbParmDef& CreationParameterName(DbParm id);

// Marks the entries of a list whose key begins with a platform tag and "_" or ":": tags of
// this platform win over plain keys, those of other platforms are never used.
void ApplyPlatformTags(OptionList& list);

// The readers take the winning entry for the parameter (marking every entry for it read) and
// raise -1053 with the value text and the key for a bad value.
const OptionNode* DbParmFind(OptionList& list, DbParm id);
bool DbParmGetUInt(OptionList& list, DbParm id, uint32_t& out);
uint32_t DbParmGetUIntInRange(OptionList& list, DbParm id, uint32_t low, uint32_t high);
bool DbParmGetBool(OptionList& list, DbParm id);
// The raw value, or the default text; empty with has_value false when there is neither.
std::string DbParmGetString(OptionList& list, DbParm id, bool* has_value = nullptr);
std::string DbParmGetStringChecked(OptionList& list, DbParm id, size_t min, size_t max,
                                   bool* has_value = nullptr);
// The checked number as decimal text, or the default text.
std::string DbParmGetSizeText(OptionList& list, DbParm id, uint32_t low, uint32_t high);
uint32_t DbParmGetChoice(OptionList& list, DbParm id, std::span<const std::string_view> words);
uint32_t DbParmGetFlagLetters(OptionList& list, DbParm id, std::string_view letters);
void DbParmReportInvalid(OptionList& list, DbParm id);
// Warning 139 for every superseded entry, -1002 for every entry nobody read.
void ReportUnusedParms(const OptionList& list);
// 4096 when absent; -644 for a size other than 1024 to 16384 by powers of two.
uint16_t ReadPageSizeParameter(OptionList& list);
// Index of a built-in collation name (ignoring case) among BuiltinCollations(), or -1.
int FindCollationName(std::string_view name);

}  // namespace zm
