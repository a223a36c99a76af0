#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tests/peers/sync/sync_frames.h"

namespace qv_peers {

// The file service of the loopback synchronization server: keeps files by remote key and name,
// takes uploads (resuming from what it holds) and serves downloads (only the rest when the
// client's partial file matches). Used as the server's script: SyncServer(std::ref(service)).
class SyncFileService {
 public:
  struct Options {
    uint16_t login_status = 0;  // 3, 4 and 5 refuse
    uint32_t login_value = 7;
    bool long_login = false;  // answer with 32 instead of 5
    uint16_t server_value = 0;
    bool server_value_17 = false;     // also a 17 beside the 27
    uint16_t keep_alive_seconds = 0;  // when set, a 11 follows the login
    bool refuse_downloads = false;
    uint32_t error_code = 0;  // when set, a record 1 answers the login
  };

  SyncFileService() = default;
  explicit SyncFileService(Options options) : options_(options) {}

  std::vector<SyncRecord> operator()(const SyncRecord& record);

  // Files the server holds, and what it holds of unfinished uploads.
  void PutFile(const std::string& remote_key, const std::string& name, std::string content);
  std::string File(const std::string& remote_key, const std::string& name);
  bool HasFile(const std::string& remote_key, const std::string& name);
  std::string Held(const std::string& remote_key, const std::string& name);
  void Hold(const std::string& remote_key, const std::string& name, std::string content);

  // What the last login carried: user, version, password and authentication parameters.
  std::vector<std::string> Login();
  // The positions of the upload pieces received, and the sizes of the file data sent.
  std::vector<uint64_t> PiecePositions();
  std::vector<uint64_t> SentSizes();
  bool SawBadUpload();

 private:
  using Key = std::pair<std::string, std::string>;
  std::vector<SyncRecord> Answer(const SyncRecord& record);
  std::vector<SyncRecord> DownloadAnswer(const SyncRecord& record, std::string_view payload);

  Options options_;
  std::mutex lock_;
  std::map<Key, std::string> files_;
  std::map<Key, std::string> held_;
  Key upload_;
  Key download_;
  std::vector<std::string> login_;
  std::vector<uint64_t> positions_;
  std::vector<uint64_t> sent_;
  bool bad_upload_ = false;
};

}  // namespace qv_peers
