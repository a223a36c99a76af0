#pragma once

#include <cstdint>
#include <string>

namespace vexa_store_test {

// An SQLite file layer over the system's that can cut the power: from a chosen operation on
// (a write, truncation, sync or delete), every operation fails as if the machine had died, and
// PowerCut then puts the files back as a disk would keep them: writes and truncations that no
// sync made durable are undone, a file created but never made durable by a sync of its folder
// goes, and a file deleted without a sync of its folder comes back as it was last synced.
// Installed as SQLite's default for the life of the object; one at a time, one folder.
class PowerCutVfs {
 public:
  // Cuts before the operation with this number (counting from 1); 0 never cuts.
  explicit PowerCutVfs(int64_t cut_at);
  ~PowerCutVfs();
  PowerCutVfs(const PowerCutVfs&) = delete;
  PowerCutVfs& operator=(const PowerCutVfs&) = delete;

  bool dead() const;
  int64_t operations() const;
  // Call once SQLite has closed every file.
  void PowerCut();
};

}  // namespace vexa_store_test
