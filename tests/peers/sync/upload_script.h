#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/peers/sync/sync_frames.h"
#include "tests/peers/sync/upload_rows.h"

namespace qv_peers {

// The upload side of the synchronization server, as a SyncServer script: the probe, the login,
// the upload state query, the schema by digest, and the upload committed at record 20. It keeps
// what outlives a connection (committed upload ids per remote id, known schema digests) and the
// row bytes of every committed upload. Thread-safe: the server calls it from its threads.
class UploadScript {
 public:
  // Replies stay unsent until the commit request arrives, so that a cut set at the first byte
  // sent falls just behind record 20.
  bool quiet_until_commit = false;
  // Every schema digest counts as known (a server that has seen this schema before).
  bool knows_every_schema = false;
  // The status and value of the login result.
  uint16_t auth_status = 0;
  uint16_t auth_value = 0;
  // Where a download request with nothing queued takes its data from, when set: given the last
  // schema received, it answers the download data. Called with the script's lock held.
  std::function<std::string(const std::vector<SchemaTable>& schema)> download_source;

  std::vector<SyncRecord> operator()(const SyncRecord& record);

  // The download data that later requests get, one each in order: the payload of the record
  // with id 1 (the header, then each participating table's entries ended by 0), which the test
  // builds from its own row bytes. A request with nothing queued gets "no download" (35).
  void QueueDownload(std::string data);
  // The download acknowledgements (22, or 23 with the client's SQLCODE) received.
  std::vector<SyncRecord> Acks();
  // Resume requests answered from a kept download.
  int Resumes();

  // The row data (record 19 payload) of each committed upload, in order.
  std::vector<std::string> CommittedUploads();
  // The rows of each committed upload read with the last schema received (nullopt for an
  // upload the peer cannot read).
  std::vector<std::optional<std::vector<UploadedRow>>> DecodedUploads();
  // The last schema received, read by the peer's own decoder.
  std::optional<std::vector<SchemaTable>> Schema();
  // The user name, script version and unscrambled password of the last login.
  std::vector<std::string> LastLogin();

 private:
  struct Session {
    std::string remote_id;
    std::string prev;
    std::string curr;
    std::string upload;
    bool schema_missing = false;
    std::string resume_key;
  };
  std::vector<SyncRecord> Download();
  std::vector<SyncRecord> Resume(const SyncRecord& record);
  std::vector<SyncRecord> Answer(const SyncRecord& record);

  std::mutex lock_;
  Session session_;
  std::map<std::string, std::string> committed_;  // remote id -> last committed upload id
  std::set<std::string> schemas_;                 // MD5 hex of known schema payloads
  std::vector<std::string> uploads_;
  std::string schema_;
  std::vector<std::string> login_;
  std::deque<std::string> downloads_;
  // Every download sent with a resume key, as framed, by key.
  std::map<std::string, std::string> kept_;
  std::vector<SyncRecord> acks_;
  int resume_keys_ = 0;
  int resumes_ = 0;
};

}  // namespace qv_peers
