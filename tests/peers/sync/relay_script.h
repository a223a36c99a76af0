#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/peers/sync/sync_frames.h"
#include "tests/peers/sync/upload_script.h"

namespace qv_peers {

// A synchronization server that relays between databases of one schema: the rows that any of
// them uploads are kept, by table and by the value of the row's first column, and every download
// sends each kept row (insert or update), so that all the databases come to hold the same rows.
// Deletes are applied to the kept rows but not sent on. Thread-safe, like UploadScript.
class RelayScript {
 public:
  RelayScript();
  std::vector<SyncRecord> operator()(const SyncRecord& record);

  // The next download of a request that keeps partial downloads goes only this many bytes far,
  // and its connection ends there, as when the network breaks (0: never).
  void CutNextKeptDownload(size_t bytes);
  // The download data that a request would get now.
  std::string DownloadSnapshot();
  // The rows kept, over all tables.
  size_t RowCount();
  UploadScript& Upload() { return upload_; }

 private:
  void Keep();
  std::string DownloadData(const std::vector<SchemaTable>& schema);

  UploadScript upload_;
  std::mutex lock_;
  // Integers in their numeric order, so that a download goes in key order; other values as text.
  struct KeyOrder {
    bool operator()(const std::string& x, const std::string& y) const;
  };
  // table name -> first column's value -> packed row
  std::map<std::string, std::map<std::string, std::string, KeyOrder>> rows_;
  size_t kept_uploads_ = 0;
  size_t cut_at_ = 0;
  bool keeps_partial_ = false;
};

}  // namespace qv_peers
