#include "zmprov/engine/params/db_parameters.h"

#include <array>

#include "platform/text/ascii.h"
#include "zmprov/engine/collation/collation_record.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/file/storage_header.h"

namespace zm {
namespace {

using Names = std::span<const std::string_view>;
constexpr uint32_t kLookup = OptionList::kMarkRead | OptionList::kMarkDuplicates;
constexpr uint16_t kDefaultPageSize = 4096;

constexpr std::string_view kDbfNames[] = {"DBF", "file_name", "file"};
constexpr std::string_view kDbnNames[] = {"DBN"};
constexpr std::string_view kTempNames[] = {"temp_dir"};
constexpr std::string_view kMirrorNames[] = {"mirror_file"};
constexpr std::string_view kKeyNames[] = {"DBKEY", "key"};
constexpr std::string_view kCacheNames[] = {"cache_size"};
constexpr std::string_view kCacheMinNames[] = {"cache_min_size"};
constexpr std::string_view kCacheMaxNames[] = {"cache_max_size"};
constexpr std::string_view kRowCacheNames[] = {"disable_row_cache"};
constexpr std::string_view kReserveNames[] = {"reserve_size"};
constexpr std::string_view kCommitNames[] = {"commit_flush"};
constexpr std::string_view kDlogNames[] = {"DLOG"};
constexpr std::string_view kUidNames[] = {"UID"};
constexpr std::string_view kPwdNames[] = {"PWD"};
constexpr std::string_view kConNames[] = {"CON"};
constexpr std::string_view kDbFlagNames[] = {"db_flags"};
constexpr std::string_view kLibraryNames[] = {"encryption_library"};
constexpr std::string_view kDateFormatNames[] = {"date_format"};
constexpr std::string_view kDateOrderNames[] = {"date_order"};
constexpr std::string_view kCenturyNames[] = {"nearest_century"};
constexpr std::string_view kPrecisionNames[] = {"precision"};
constexpr std::string_view kScaleNames[] = {"scale"};
constexpr std::string_view kTimeFormatNames[] = {"time_format"};
constexpr std::string_view kTimestampNames[] = {"timestamp_format"};
constexpr std::string_view kTimestampTzNames[] = {"timestamp_with_time_zone_format"};
constexpr std::string_view kIncrementNames[] = {"timestamp_increment"};
constexpr std::string_view kUtf8Names[] = {"utf8_encoding"};
constexpr std::string_view kCaseNames[] = {"case"};
constexpr std::string_view kPageSizeNames[] = {"page_size"};
constexpr std::string_view kObfuscateNames[] = {"obfuscate"};
constexpr std::string_view kFipsNames[] = {"fips"};
constexpr std::string_view kHashNames[] = {"max_hash_size"};
constexpr std::string_view kChecksumNames[] = {"checksum_level"};
constexpr std::string_view kClusterNames[] = {"cluster_mode"};
constexpr std::string_view kCollationNames[] = {"collation"};
constexpr std::string_view kKdfNames[] = {"kdf_iterations"};
constexpr std::string_view kRemoteIdNames[] = {"expose_tw_remote_id"};
constexpr std::string_view kDeployNames[] = {"deploy_file"};
constexpr std::string_view kStartNames[] = {"START", "STARTLINE"};
constexpr std::string_view kLinksNames[] = {"LINKS", "COMMLINKS"};
constexpr std::string_view kProfileNames[] = {"sync_profile"};
constexpr std::string_view kLingerNames[] = {"engine_autostop_linger_interval"};

const std::array<DbParmDef, kDbParmCount> kParms = {{
    {kDbfNames, nullptr},
    {kDbnNames, nullptr},
    {kTempNames, nullptr},
    {kMirrorNames, nullptr},
    {kKeyNames, nullptr},
    {kCacheNames, "0"},
    {kCacheMinNames, "0"},
    {kCacheMaxNames, "0"},
    {kRowCacheNames, "0"},
    {kReserveNames, "0"},
    {kCommitNames, "immediate"},
    {kDlogNames, nullptr},
    {kUidNames, nullptr},
    {kPwdNames, nullptr},
    {kConNames, nullptr},
    {kDbFlagNames, nullptr},
    {kLibraryNames, nullptr},
    {kDateFormatNames, "YYYY-MM-DD"},
    {kDateOrderNames, "YMD"},
    {kCenturyNames, "50"},
    {kPrecisionNames, "30"},
    {kScaleNames, "6"},
    {kTimeFormatNames, "HH:NN:SS.SSS"},
    {kTimestampNames, "YYYY-MM-DD HH:NN:SS.SSS"},
    {kTimestampTzNames, "YYYY-MM-DD HH:NN:SS.SSS+HH:NN"},
    {kIncrementNames, "1"},
    {kUtf8Names, "1"},
    {kCaseNames, "ignore"},
    {kPageSizeNames, "4096"},
    {kObfuscateNames, "0"},
    {kFipsNames, "0"},
    {kHashNames, "4"},
    {kChecksumNames, "0"},
    {kClusterNames, "rbs"},
    {kCollationNames, "1252LATIN1"},
    {kKdfNames, "2"},
    {kRemoteIdNames, "0"},
    {kDeployNames, nullptr},
    {kStartNames, nullptr},
    {kLinksNames, nullptr},
    {kProfileNames, nullptr},
    {kLingerNames, nullptr},
}};

constexpr std::string_view kPlatformTags[] = {"NT",   "!CE",     "!Palm",   "!iPhone",
                                              "!Mac", "Desktop", "!Device", "ANY"};

void RaiseBadValue(const OptionNode& node) {
  SetErrorStr2(SqlCode::kParameterValueInvalid, node.Value().c_str(), node.KeyAsWritten().c_str());
}

// The default read as a number; parameters with numeric defaults only.
uint32_t DefaultNumber(DbParm id) {
  const char* text = kParms[static_cast<size_t>(id)].default_text;
  uint32_t value = 0;
  if (text != nullptr) OptionNode("", text, 0).GetUnsigned(value, false);
  return value;
}

}  // namespace

const DbParmDef& CreationParameterName(DbParm id) { return kParms[static_cast<size_t>(id)]; }

void ApplyPlatformTags(OptionList& list) { list.FlagPrefixedKeys(kPlatformTags, {}); }

const OptionNode* DbParmFind(OptionList& list, DbParm id) {
  return list.LastMatch(kParms[static_cast<size_t>(id)].names, kLookup);
}

bool DbParmGetUInt(OptionList& list, DbParm id, uint32_t& out) {
  out = DefaultNumber(id);
  const OptionNode* node = DbParmFind(list, id);
  if (node == nullptr) return false;
  uint32_t value = 0;
  if (node->GetUnsigned(value, true) != OptionResult::kOk) {
    RaiseBadValue(*node);
  } else {
    out = value;
  }
  return true;
}

uint32_t DbParmGetUIntInRange(OptionList& list, DbParm id, uint32_t low, uint32_t high) {
  const OptionNode* node = DbParmFind(list, id);
  if (node == nullptr) return DefaultNumber(id);
  uint32_t value = 0;
  if (node->GetUnsigned(value, false) != OptionResult::kOk || value < low || value > high) {
    RaiseBadValue(*node);
    return DefaultNumber(id);
  }
  return value;
}

bool DbParmGetBool(OptionList& list, DbParm id) {
  const OptionNode* node = DbParmFind(list, id);
  if (node == nullptr) return DefaultNumber(id) != 0;
  bool value = false;
  if (node->GetBool(value) != OptionResult::kOk) {
    RaiseBadValue(*node);
    return DefaultNumber(id) != 0;
  }
  return value;
}

std::string DbParmGetString(OptionList& list, DbParm id, bool* has_value) {
  const OptionNode* node = DbParmFind(list, id);
  const char* fallback = kParms[static_cast<size_t>(id)].default_text;
  if (has_value != nullptr) *has_value = node != nullptr || fallback != nullptr;
  if (node != nullptr) return node->Value();
  return fallback != nullptr ? fallback : "";
}

std::string DbParmGetStringChecked(OptionList& list, DbParm id, size_t min, size_t max,
                                   bool* has_value) {
  const OptionNode* node = DbParmFind(list, id);
  const char* fallback = kParms[static_cast<size_t>(id)].default_text;
  if (has_value != nullptr) *has_value = node != nullptr || fallback != nullptr;
  if (node == nullptr) return fallback != nullptr ? fallback : "";
  const size_t n = node->Value().size();
  if (n < min || (max != 0 && n > max)) {
    RaiseBadValue(*node);
    return "";
  }
  return node->Value();
}

std::string DbParmGetSizeText(OptionList& list, DbParm id, uint32_t low, uint32_t high) {
  // The checked value goes on as decimal text: later readers take it as plain decimal.
  return std::to_string(DbParmGetUIntInRange(list, id, low, high));
}

uint32_t DbParmGetChoice(OptionList& list, DbParm id, std::span<const std::string_view> words) {
  const OptionNode* node = DbParmFind(list, id);
  if (node == nullptr) return 0;
  for (size_t i = 0; i < words.size(); ++i) {
    if (platform::AsciiEqualsIgnoringCase(node->Value(), words[i])) return static_cast<uint32_t>(i);
  }
  RaiseBadValue(*node);
  return 0;
}

uint32_t DbParmGetFlagLetters(OptionList& list, DbParm id, std::string_view letters) {
  const OptionNode* node = DbParmFind(list, id);
  const char* fallback = kParms[static_cast<size_t>(id)].default_text;
  const std::string_view value = node != nullptr
                                     ? std::string_view(node->Value())
                                     : std::string_view(fallback != nullptr ? fallback : "");
  uint32_t bits = 0;
  for (char c : value) {
    const size_t at = letters.find(platform::AsciiLower(c));
    if (at == std::string_view::npos) {
      if (node != nullptr) RaiseBadValue(*node);
      return 0;
    }
    bits |= 1u << at;
  }
  return bits;
}

void DbParmReportInvalid(OptionList& list, DbParm id) {
  const OptionNode* node = DbParmFind(list, id);
  if (node != nullptr) RaiseBadValue(*node);
}

void ReportUnusedParms(const OptionList& list) {
  for (const auto& node : list.Nodes()) {
    if (node->flags() & OptionNode::kDuplicate) {
      SetErrorStr(SqlCode::kOptionSuperseded, node->KeyAsWritten().c_str());
    } else if (node->flags() & OptionNode::kUnread) {
      SetErrorStr(SqlCode::kUnknownParameter, node->KeyAsWritten().c_str());
    }
  }
}

uint16_t ReadPageSizeParameter(OptionList& list) {
  uint32_t size = kDefaultPageSize;
  DbParmGetUInt(list, DbParm::kPageSize, size);
  if (ErrorPending()) return kDefaultPageSize;
  if (PageShiftOf(size) == 0) {
    SetError(SqlCode::kPageSizeInvalid);
    return kDefaultPageSize;
  }
  return static_cast<uint16_t>(size);
}

int FindCollationName(std::string_view name) {
  const CollationRecord* record = LookupCollationRecord(name);
  return record != nullptr ? static_cast<int>(record - BuiltinCollations().data()) : -1;
}

}  // namespace zm
