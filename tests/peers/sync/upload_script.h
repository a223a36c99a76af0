#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/peers/sync/sync_frames.h"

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

  std::vector<SyncRecord> operator()(const SyncRecord& record);

  // The row data (record 19 payload) of each committed upload, in order.
  std::vector<std::string> CommittedUploads();
  // The user name, script version and unscrambled password of the last login.
  std::vector<std::string> LastLogin();

 private:
  struct Session {
    std::string remote_id;
    std::string prev;
    std::string curr;
    std::string upload;
    bool schema_missing = false;
  };
  std::vector<SyncRecord> Answer(const SyncRecord& record);

  std::mutex lock_;
  Session session_;
  std::map<std::string, std::string> committed_;  // remote id -> last committed upload id
  std::set<std::string> schemas_;                 // MD5 hex of known schema payloads
  std::vector<std::string> uploads_;
  std::vector<std::string> login_;
};

}  // namespace qv_peers
