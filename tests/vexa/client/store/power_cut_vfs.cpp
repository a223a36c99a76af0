#include "tests/vexa/client/store/power_cut_vfs.h"

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <vector>

namespace vexa_store_test {
namespace {

// What a disk holds of one file: the changes since the file was last synced.
struct FileState {
  int64_t synced_size = 0;
  std::vector<std::pair<int64_t, std::string>> undo;  // old bytes, in the order overwritten
  bool created_unsynced = false;
};

struct Disk {
  std::mutex lock;
  sqlite3_vfs* real = nullptr;
  sqlite3_vfs vfs{};
  int64_t cut_at = 0;
  int64_t operations = 0;
  bool dead = false;
  std::map<std::string, FileState> files;
  std::map<std::string, std::string> deleted_unsynced;  // path to its last synced content
};
Disk* disk = nullptr;

struct CutFile {
  sqlite3_file base;
  sqlite3_file* real;
  std::string path;
  int flags;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The content that a sync made durable.
std::string SyncedContent(const std::string& path, const FileState& state) {
  std::string content = ReadAll(path);
  for (auto it = state.undo.rbegin(); it != state.undo.rend(); ++it) {
    const auto offset = static_cast<size_t>(it->first);
    if (content.size() < offset + it->second.size()) content.resize(offset + it->second.size());
    content.replace(offset, it->second.size(), it->second);
  }
  content.resize(static_cast<size_t>(state.synced_size));
  return content;
}

// Counts an operation that changes the disk; false once the power is gone.
bool Step() {
  if (disk->dead) return false;
  if (disk->cut_at != 0 && ++disk->operations >= disk->cut_at) {
    disk->dead = true;
    return false;
  }
  if (disk->cut_at == 0) ++disk->operations;
  return true;
}

// The folder is synced: creations and deletions in it are durable.
void FolderSynced() {
  disk->deleted_unsynced.clear();
  for (auto& [path, state] : disk->files) state.created_unsynced = false;
}

CutFile* Of(sqlite3_file* file) { return reinterpret_cast<CutFile*>(file); }

int Close(sqlite3_file* file) {
  CutFile* f = Of(file);
  const int rc = f->real->pMethods != nullptr ? f->real->pMethods->xClose(f->real) : SQLITE_OK;
  f->path.~basic_string();
  return rc;
}

int Read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  {
    std::lock_guard guard(disk->lock);
    if (disk->dead) return SQLITE_IOERR_READ;
  }
  return Of(file)->real->pMethods->xRead(Of(file)->real, buffer, amount, offset);
}

int64_t RealSize(sqlite3_file* real) {
  sqlite3_int64 size = 0;
  real->pMethods->xFileSize(real, &size);
  return size;
}

int Write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  CutFile* f = Of(file);
  std::lock_guard guard(disk->lock);
  if (!Step()) return SQLITE_IOERR_WRITE;
  const int64_t size = RealSize(f->real);
  if (offset < size) {
    std::string old(static_cast<size_t>(std::min<int64_t>(amount, size - offset)), '\0');
    f->real->pMethods->xRead(f->real, old.data(), static_cast<int>(old.size()), offset);
    disk->files[f->path].undo.emplace_back(offset, std::move(old));
  }
  return f->real->pMethods->xWrite(f->real, buffer, amount, offset);
}

int Truncate(sqlite3_file* file, sqlite3_int64 size) {
  CutFile* f = Of(file);
  std::lock_guard guard(disk->lock);
  if (!Step()) return SQLITE_IOERR_TRUNCATE;
  const int64_t current = RealSize(f->real);
  if (size < current) {
    std::string old(static_cast<size_t>(current - size), '\0');
    f->real->pMethods->xRead(f->real, old.data(), static_cast<int>(old.size()), size);
    disk->files[f->path].undo.emplace_back(size, std::move(old));
  }
  return f->real->pMethods->xTruncate(f->real, size);
}

int Sync(sqlite3_file* file, int flags) {
  CutFile* f = Of(file);
  std::lock_guard guard(disk->lock);
  if (!Step()) return SQLITE_IOERR_FSYNC;
  const int rc = f->real->pMethods->xSync(f->real, flags);
  if (rc != SQLITE_OK) return rc;
  FileState& state = disk->files[f->path];
  state.undo.clear();
  state.synced_size = RealSize(f->real);
  // The system's layer syncs the folder with the first sync of a new journal.
  if (state.created_unsynced && (f->flags & SQLITE_OPEN_MAIN_JOURNAL) != 0) FolderSynced();
  return SQLITE_OK;
}

int FileSize(sqlite3_file* file, sqlite3_int64* size) {
  return Of(file)->real->pMethods->xFileSize(Of(file)->real, size);
}
int Lock(sqlite3_file* file, int level) {
  return Of(file)->real->pMethods->xLock(Of(file)->real, level);
}
int Unlock(sqlite3_file* file, int level) {
  return Of(file)->real->pMethods->xUnlock(Of(file)->real, level);
}
int CheckReservedLock(sqlite3_file* file, int* out) {
  return Of(file)->real->pMethods->xCheckReservedLock(Of(file)->real, out);
}
int FileControl(sqlite3_file* file, int op, void* arg) {
  return Of(file)->real->pMethods->xFileControl(Of(file)->real, op, arg);
}
int SectorSize(sqlite3_file* file) { return Of(file)->real->pMethods->xSectorSize(Of(file)->real); }
int DeviceCharacteristics(sqlite3_file* file) {
  // Nothing of the disk's own safety is assumed.
  (void)file;
  return 0;
}

const sqlite3_io_methods kMethods = {1,
                                     &Close,
                                     &Read,
                                     &Write,
                                     &Truncate,
                                     &Sync,
                                     &FileSize,
                                     &Lock,
                                     &Unlock,
                                     &CheckReservedLock,
                                     &FileControl,
                                     &SectorSize,
                                     &DeviceCharacteristics,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  auto* f = reinterpret_cast<CutFile*>(file);
  f->base.pMethods = nullptr;
  f->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + sizeof(CutFile));
  f->real->pMethods = nullptr;
  new (&f->path) std::string(name != nullptr ? name : "");
  f->flags = flags;
  std::lock_guard guard(disk->lock);
  const bool existed = name != nullptr && std::filesystem::exists(name);
  if (disk->dead) {
    f->path.~basic_string();
    return SQLITE_CANTOPEN;
  }
  const int rc = disk->real->xOpen(disk->real, name, f->real, flags, out_flags);
  if (rc != SQLITE_OK) {
    f->path.~basic_string();
    return rc;
  }
  f->base.pMethods = &kMethods;
  if (name != nullptr) {
    auto [it, fresh] = disk->files.try_emplace(f->path);
    if (fresh || !existed) {
      it->second = FileState();
      it->second.synced_size = existed ? RealSize(f->real) : 0;
      it->second.created_unsynced = !existed;
    }
  }
  return SQLITE_OK;
}

int Delete(sqlite3_vfs*, const char* name, int sync_folder) {
  std::lock_guard guard(disk->lock);
  if (!Step()) return SQLITE_IOERR_DELETE;
  const std::string path(name);
  auto it = disk->files.find(path);
  if (!sync_folder && it != disk->files.end() && !it->second.created_unsynced) {
    disk->deleted_unsynced[path] = SyncedContent(path, it->second);
  }
  const int rc = disk->real->xDelete(disk->real, name, sync_folder);
  if (it != disk->files.end()) disk->files.erase(it);
  if (sync_folder) FolderSynced();
  return rc;
}

int Access(sqlite3_vfs*, const char* name, int flags, int* out) {
  return disk->real->xAccess(disk->real, name, flags, out);
}
int FullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return disk->real->xFullPathname(disk->real, name, size, out);
}
int Randomness(sqlite3_vfs*, int size, char* out) {
  return disk->real->xRandomness(disk->real, size, out);
}
int Sleep(sqlite3_vfs*, int microseconds) { return disk->real->xSleep(disk->real, microseconds); }
int CurrentTime(sqlite3_vfs*, double* out) { return disk->real->xCurrentTime(disk->real, out); }
int GetLastError(sqlite3_vfs*, int size, char* out) {
  return disk->real->xGetLastError(disk->real, size, out);
}

}  // namespace

PowerCutVfs::PowerCutVfs(int64_t cut_at) {
  disk = new Disk();
  disk->cut_at = cut_at;
  disk->real = sqlite3_vfs_find(nullptr);
  sqlite3_vfs& v = disk->vfs;
  v.iVersion = 1;
  v.szOsFile = static_cast<int>(sizeof(CutFile)) + disk->real->szOsFile;
  v.mxPathname = disk->real->mxPathname;
  v.zName = "power-cut";
  v.xOpen = &Open;
  v.xDelete = &Delete;
  v.xAccess = &Access;
  v.xFullPathname = &FullPathname;
  v.xRandomness = &Randomness;
  v.xSleep = &Sleep;
  v.xCurrentTime = &CurrentTime;
  v.xGetLastError = &GetLastError;
  sqlite3_vfs_register(&v, 1);
}

PowerCutVfs::~PowerCutVfs() {
  sqlite3_vfs_unregister(&disk->vfs);
  delete disk;
  disk = nullptr;
}

bool PowerCutVfs::dead() const {
  std::lock_guard guard(disk->lock);
  return disk->dead;
}

int64_t PowerCutVfs::operations() const {
  std::lock_guard guard(disk->lock);
  return disk->operations;
}

void PowerCutVfs::PowerCut() {
  std::lock_guard guard(disk->lock);
  disk->dead = true;
  for (const auto& [path, state] : disk->files) {
    std::error_code ignored;
    if (state.created_unsynced) {
      std::filesystem::remove(path, ignored);
      continue;
    }
    const std::string content = SyncedContent(path, state);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  }
  for (const auto& [path, content] : disk->deleted_unsynced) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  }
  disk->files.clear();
  disk->deleted_unsynced.clear();
}

}  // namespace vexa_store_test
