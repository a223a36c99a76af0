#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zmprov/engine/options/option_list.h"
#include "zmprov/sync/exchange/sync_info.h"

namespace zm::sync {

// The synchronization parameter text ("TidewireUid=u;Stream=tcpip{host=h};...") and the
// additional parameters of a request (docs/sync-protocol.md). Errors are raised on the current
// SQLCA; every function leaves nothing allocated when it fails.

enum class SyncKeyword : uint8_t {
  kCheckpointStore = 0,
  kContinueDownload = 1,
  kStream = 2,
  kDisableConcurrency = 3,
  kDownloadOnly = 4,
  kPassword = 5,
  kUserName = 6,
  kNewPassword = 7,
  kScriptVersion = 8,
  kSendColumnNames = 9,
  kSendDownloadAck = 10,
  kTableOrder = 11,
  kUploadOnly = 12,
  kPublications = 13,
  kPing = 14,
  kAuthParms = 15,
  kKeepPartialDownload = 16,
  kAllowDownloadDupRows = 17,
};
inline constexpr int kSyncKeywordCount = 18;
// The keyword text of an index, or null outside 0-17.
const char* SyncParmKeyword(int index);
inline const char* SyncParmKeyword(SyncKeyword k) { return SyncParmKeyword(static_cast<int>(k)); }

// A request parsed from text: the record points into the option list and the owned texts.
struct ParsedSyncParms {
  SyncInfoRecord record;
  OptionList list;
  std::vector<std::string> auth_tokens;
  std::vector<const char*> auth_pointers;
  std::string stream_word;
  std::string stream_parms;
  std::optional<std::string> additional;
};

// null with -95, -78 or -1224 (profile_name, keyword) raised.
std::unique_ptr<ParsedSyncParms> SyncParmsToRecord(std::string_view profile_name,
                                                   std::string_view text);
bool SyncParmsValidate(std::string_view profile_name, std::string_view text);

// The record as text that parses back into the same request. Values and authentication tokens
// that would not read back plain are quoted; nullopt with -956 (the keyword) when no quoting
// reads back, and with -1224 "AuthParms" for more than 255 tokens.
std::optional<std::string> SyncParmsBuildString(const SyncInfoRecord& record);

// Splits an AuthParms value into its tokens: separators blank, comma and tab, a token may
// stand between ' or ". nullopt for an unterminated quote or more than 255 tokens.
std::optional<std::vector<std::string>> SplitAuthParms(std::string_view value);

// Merges merge_text into text (empty values remove options; "Stream.host=h" reaches into a
// bracketed list). false with -95 or -1224 raised.
bool MergeSyncParms(std::string_view profile_name, std::string& text, std::string_view merge_text);

// The settings that a request's additional parameters carry.
struct SyncSettings {
  uint8_t allow_download_dup_rows = 0;
  uint8_t checkpoint_store = 0;
  uint8_t disable_concurrency = 0;
  uint64_t required_features = 1;
  uint64_t offered_features = 1;
  std::optional<std::string> table_order;
};
// false with -95, -78 or -1002 raised; warning 139 for ignorable entries.
bool SyncParmsLoad(SyncSettings& settings, const char* additional_parms);

}  // namespace zm::sync
