#include "zmprov/sync/exchange/sync_state_hooks.h"

#include <array>
#include <string>

#include "zmprov/engine/catalog/catalog_entry.h"
#include "zmprov/engine/cursor/system_tables.h"
#include "zmprov/engine/database/transaction_hooks.h"
#include "zmprov/sync/exchange/sync_parms.h"
#include "zmprov/sync/exchange/sync_state.h"

namespace zm::sync {
namespace {

constexpr size_t kErrorStringSize = 201;
constexpr size_t kAuthInfoLimit = 1001;

// The columns of syssyncresult, in order.
enum ResultColumn : size_t {
  kSqlCodeColumn = 0,
  kErrorStringColumn,
  kStreamErrorCodeColumn,
  kSystemErrorCodeColumn,
  kStreamErrorStringColumn,
  kUploadOkColumn,
  kIgnoredRowsColumn,
  kAuthStatusColumn,
  kAuthValueColumn,
  kAuthInfoColumn,
  kPartialDownloadColumn,
  kTimestampColumn,
  kFirstCounterColumn,
};

void FillResultRow(DatabaseObject& db, RowBuffer& row) {
  SyncStateRecord state;
  std::string message;
  const bool found = ReadSyncState(db, state, &message, kAuthInfoLimit);
  row.Clear();
  row.SetAllNull(false);
  std::array<char, kErrorStringSize> error{};
  FormatErrorText(state.error, error);
  row.Column(kSqlCodeColumn).SetInt(state.error.sqlcode);
  row.Column(kErrorStringColumn).SetText(error.data());
  row.Column(kStreamErrorCodeColumn).SetSmallInt(static_cast<int16_t>(state.stream_error_code));
  row.Column(kSystemErrorCodeColumn).SetInt(static_cast<int32_t>(state.stream_error_system));
  row.Column(kStreamErrorStringColumn).SetText(state.stream_error_parms.data());
  row.Column(kUploadOkColumn).SetBit(state.upload_ok != 0 ? 1 : 0);
  row.Column(kIgnoredRowsColumn).SetBit(state.ignored_rows != 0 ? 1 : 0);
  row.Column(kAuthStatusColumn).SetUnsignedSmallInt(state.auth_status);
  row.Column(kAuthValueColumn).SetInt(static_cast<int32_t>(state.auth_value));
  if (found && !message.empty()) {
    row.Column(kAuthInfoColumn).SetText(message.c_str());
  } else {
    row.SetNullBit(kAuthInfoColumn, true);
  }
  row.Column(kPartialDownloadColumn).SetBit(state.partial_download_kept != 0 ? 1 : 0);
  row.Column(kTimestampColumn).SetTimestamp(state.time);
  for (size_t i = 0; i < kSyncCounterCount; ++i) {
    row.Column(kFirstCounterColumn + i).SetUnsignedInt(state.counters[i]);
  }
}

}  // namespace

void InstallSyncStateHooks() {
  SetSyncProfileChecker([](std::string_view text) { return SyncParmsValidate("", text); });
  SetSyncResultReader(FillResultRow);
  InstalledTransactionHooks().check_partial_download = [](DatabaseObject& db) {
    CheckPartialDownload(db, true);
  };
}

}  // namespace zm::sync
