#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "zmprov/engine/txn/transaction.h"
#include "zmprov/sync/exchange/sync_info.h"
#include "zmprov/sync/exchange/sync_parms.h"
#include "zmprov/sync/exchange/sync_state.h"
#include "zmprov/sync/stream/download_buffer.h"
#include "zmprov/sync/stream/record_stream.h"

namespace zm {
class DatabaseObject;
}

namespace zm::sync {

// Progress states that the listener sees.
enum class SyncState : uint32_t {
  kStarting = 0,
  kConnecting = 1,
  kUploadBegins = 2,
  kUploadTable = 3,
  kUploadRow = 4,
  kUploadEnds = 5,
  kDownloadBegins = 6,
  kDownloadTable = 7,
  kDownloadRow = 8,
  kCommitting = 9,
  kRollingBack = 10,
  kSendingAck = 11,
  kDisconnecting = 12,
  kDone = 13,
  kFailed = 14,
};

inline constexpr uint16_t kDefaultSyncTimeout = 240;
inline constexpr uint64_t kDefaultFeatures = 1;

// The work record of one synchronization, on the synchronizing thread for its whole duration.
// The entry fills it and installs the observer call and the reply reader; the upload and
// download phases work on it. It owns none of the objects it points at.
struct SyncContext {
  DatabaseObject* db = nullptr;
  SyncInfoRecord* info = nullptr;
  SyncSettings settings;
  RecordStream* records = nullptr;
  SyncCounters counters{};

  // One observer call (throttled for row states); raises -299 when the listener cancels.
  std::function<void(SyncContext&, SyncState, uint16_t table)> notify;
  // Reads one reply record and acts on it; false on a framing failure or a pending error.
  std::function<bool(SyncContext&)> read_reply;
  // Gives the stream stack a new time-out in seconds.
  std::function<void(SyncContext&, uint32_t seconds)> set_stack_timeout;
  // The relay-server cookies the transport holds now (HTTP), kept with a partial download.
  std::function<std::optional<std::string>()> relay_cookies;
  // Sends a keep-alive on the conversation when one is due; long row walks call it every
  // kRowsPerKeepAlive rows (the entry installs it).
  std::function<void(SyncContext&)> keep_alive;
  // Reads the download data of a record with id 1 (the download exchange installs it); without
  // it the record is skipped.
  std::function<bool(SyncContext&)> download_data;

  uint16_t timeout = kDefaultSyncTimeout;
  // The smallest download buffer ("read_buffer_size").
  uint32_t min_download_buffer = kRecordBufferSize;
  bool use_schema_caching = true;
  uint64_t publication_mask = 1;
  uint64_t negotiated_features = 0;
  uint64_t server_features = 0;
  bool repeat_exchange = false;
  bool unacknowledged_upload = false;
  // Set while the engine walks all rows of tables for the synchronization: network waits keep
  // the engine lock then.
  bool in_row_walk = false;

  // The connection's SQLCA, whose status the saved result carries.
  const SQLCA* sqlca = nullptr;
  // The download's resume position (restored for a continued download, record 11). Until
  // established (restored, rolled back, or found empty) a save keeps the stored one.
  RestartStateRecord resume;
  bool resume_established = false;
  std::string auth_message;

  // Upload state.
  uint8_t pass = 0;
  bool predicate = false;
  std::unique_ptr<PublicationRowFilter> filter;
  uint16_t sync_table_index = 0;
  // The type of the last reply record read and, for type 33, its status.
  uint16_t last_reply_type = 0;
  std::optional<uint8_t> upload_state;

  // Download state: the read buffer over the download data, the row size the server
  // announced, the rows applied and announced, and whether this request continues a kept
  // partial download (its resume position is then in resume).
  DownloadBuffer download;
  uint16_t row_size = 0;
  uint32_t rows_applied = 0;
  uint32_t rows_announced = 0;
  bool continuing = false;
  // Set by the entry: the byte count the download buffer reads for its keep-alive blocks.
  uint32_t bytes_received = 0;
  // The byte counts a continued download starts from.
  uint32_t bytes_sent_base = 0;
  uint32_t bytes_received_base = 0;

  void Notify(SyncState state, uint16_t table = kNoTableIdForStatus) {
    if (notify) notify(*this, state, table);
  }
  // Counts a row of a long walk; every kRowsPerKeepAlive rows the conversation is kept alive.
  void RowWalked(uint32_t& walked) {
    if (++walked % kRowsPerKeepAlive == 0 && keep_alive) keep_alive(*this);
  }
  static constexpr uint32_t kRowsPerKeepAlive = 128;
  static constexpr uint16_t kNoTableIdForStatus = 0xFFFF;
};

}  // namespace zm::sync
