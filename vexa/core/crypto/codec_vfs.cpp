#include "vexa/core/crypto/codec_vfs.h"

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "vexa/core/crypto/page_codec.h"

namespace vo {
namespace {

constexpr const char* kVfsName = "vexa-codec";
// Where SQLite keeps the page size in page 1: big-endian, 1 meaning 65536.
constexpr sqlite3_int64 kPageSizeOffset = 16;
constexpr uint32_t kPageSizeMeansMax = 1;
// A journal keeps its page images after a 4-byte page number, so they start 4 bytes past a
// multiple of 8; its headers start on sector boundaries.
constexpr sqlite3_int64 kJournalRecordAlign = 8;
constexpr sqlite3_int64 kJournalImageOffset = 4;
constexpr int kBitsPerByte = 8;
// Keyed files take the first version of the file methods: no shared memory, so no write-ahead
// log, and no memory mapping, which would hand out encrypted bytes.
constexpr int kKeyedMethodsVersion = 1;
constexpr int kPlainMethodsVersion = 3;
constexpr int kVfsVersion = 2;

// The key of one database, shared by its file and its journal.
struct KeySlot {
  std::vector<uint8_t> key;
  std::atomic<uint32_t> page_size{0};
};

enum class FileRole { kOther, kDatabase, kJournal };

struct FileState {
  FileRole role = FileRole::kOther;
  std::string name;
  std::shared_ptr<KeySlot> slot;
  std::unique_ptr<PageCodec> codec;
  std::vector<uint8_t> scratch;
};

struct CodecFile {
  sqlite3_file base;
  sqlite3_file* real;
  FileState* state;
};

// The keys of open databases by file name, so that a journal finds its database's.
struct SlotRegistry {
  std::mutex mutex;
  std::unordered_map<std::string, std::weak_ptr<KeySlot>> slots;
};

SlotRegistry& Registry() {
  static SlotRegistry* registry = new SlotRegistry;  // outlives every file
  return *registry;
}

sqlite3_vfs* g_root = nullptr;

CodecFile* AsCodec(sqlite3_file* file) { return reinterpret_cast<CodecFile*>(file); }
sqlite3_file* Real(sqlite3_file* file) { return AsCodec(file)->real; }

uint32_t DecodePageSize(const uint8_t* bytes) {
  const uint32_t raw = (uint32_t{bytes[0]} << kBitsPerByte) | bytes[1];
  const uint32_t size = raw == kPageSizeMeansMax ? kMaxCodecPageSize : raw;
  return IsCodecPageSize(size) ? size : 0;
}

// The database's page size: known from a write, else from the clear header on disk; 0 for a
// file that has none yet.
uint32_t DatabasePageSize(FileState& state, sqlite3_file* real) {
  if (uint32_t known = state.slot->page_size.load(); known != 0) return known;
  uint8_t bytes[2] = {};
  if (real->pMethods->xRead(real, bytes, sizeof bytes, kPageSizeOffset) != SQLITE_OK) return 0;
  const uint32_t size = DecodePageSize(bytes);
  state.slot->page_size.store(size);
  return size;
}

// A read that is not one whole page (the header reads): every page it touches is read whole.
int ReadPartial(FileState& state, sqlite3_file* real, uint8_t* out, int amount,
                sqlite3_int64 offset, uint32_t page_size) {
  state.scratch.resize(page_size);
  const sqlite3_int64 end = offset + amount;
  int result = SQLITE_OK;
  for (sqlite3_int64 page_start = offset - offset % page_size; page_start < end;
       page_start += page_size) {
    const int rc =
        real->pMethods->xRead(real, state.scratch.data(), static_cast<int>(page_size), page_start);
    if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) return rc;
    if (rc == SQLITE_OK) {
      state.codec->DecryptPage(state.scratch, static_cast<uint32_t>(page_start / page_size) + 1);
    } else {
      std::fill(state.scratch.begin(), state.scratch.end(), uint8_t{0});
      result = SQLITE_IOERR_SHORT_READ;
    }
    const sqlite3_int64 from = std::max(offset, page_start);
    const sqlite3_int64 to = std::min(end, page_start + page_size);
    std::memcpy(out + (from - offset), state.scratch.data() + (from - page_start),
                static_cast<size_t>(to - from));
  }
  return result;
}

int ReadDatabase(FileState& state, sqlite3_file* real, void* buffer, int amount,
                 sqlite3_int64 offset) {
  const uint32_t page_size = DatabasePageSize(state, real);
  if (page_size == 0) return real->pMethods->xRead(real, buffer, amount, offset);
  uint8_t* out = static_cast<uint8_t*>(buffer);
  if (static_cast<uint32_t>(amount) != page_size || offset % page_size != 0) {
    return ReadPartial(state, real, out, amount, offset, page_size);
  }
  const int rc = real->pMethods->xRead(real, buffer, amount, offset);
  if (rc != SQLITE_OK) return rc;
  const uint32_t number = static_cast<uint32_t>(offset / page_size) + 1;
  return state.codec->DecryptPage({out, page_size}, number) ? SQLITE_OK : SQLITE_IOERR_READ;
}

int WriteDatabase(FileState& state, sqlite3_file* real, const void* buffer, int amount,
                  sqlite3_int64 offset) {
  // SQLite writes a database one whole page at a time.
  if (!IsCodecPageSize(amount) || offset % amount != 0) return SQLITE_IOERR_WRITE;
  state.slot->page_size.store(static_cast<uint32_t>(amount));
  const uint8_t* in = static_cast<const uint8_t*>(buffer);
  state.scratch.assign(in, in + amount);
  const uint32_t number = static_cast<uint32_t>(offset / amount) + 1;
  if (!state.codec->EncryptPage(state.scratch, number)) return SQLITE_IOERR_WRITE;
  return real->pMethods->xWrite(real, state.scratch.data(), amount, offset);
}

bool IsJournalImage(FileState& state, int amount, sqlite3_int64 offset) {
  const uint32_t page_size = state.slot->page_size.load();
  return page_size != 0 && static_cast<uint32_t>(amount) == page_size &&
         offset % kJournalRecordAlign == kJournalImageOffset;
}

int ReadJournal(FileState& state, sqlite3_file* real, void* buffer, int amount,
                sqlite3_int64 offset) {
  const int rc = real->pMethods->xRead(real, buffer, amount, offset);
  if (rc != SQLITE_OK || !IsJournalImage(state, amount, offset)) return rc;
  const std::span<uint8_t> image(static_cast<uint8_t*>(buffer), static_cast<size_t>(amount));
  return state.codec->Transform(image, PageDomain::kJournal, static_cast<uint64_t>(offset), false)
             ? SQLITE_OK
             : SQLITE_IOERR_READ;
}

int WriteJournal(FileState& state, sqlite3_file* real, const void* buffer, int amount,
                 sqlite3_int64 offset) {
  if (!IsJournalImage(state, amount, offset)) {
    return real->pMethods->xWrite(real, buffer, amount, offset);
  }
  const uint8_t* in = static_cast<const uint8_t*>(buffer);
  state.scratch.assign(in, in + amount);
  if (!state.codec->Transform(state.scratch, PageDomain::kJournal, static_cast<uint64_t>(offset),
                              true)) {
    return SQLITE_IOERR_WRITE;
  }
  return real->pMethods->xWrite(real, state.scratch.data(), amount, offset);
}

// ---- file methods -------------------------------------------------------------------------

int Close(sqlite3_file* file) {
  CodecFile* f = AsCodec(file);
  const int rc = f->real->pMethods->xClose(f->real);
  if (f->state->role == FileRole::kDatabase && f->state->slot != nullptr) {
    std::lock_guard<std::mutex> lock(Registry().mutex);
    auto it = Registry().slots.find(f->state->name);
    if (it != Registry().slots.end() && it->second.lock() == f->state->slot) {
      Registry().slots.erase(it);
    }
  }
  delete f->state;
  f->state = nullptr;
  return rc;
}

int Read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  CodecFile* f = AsCodec(file);
  FileState& state = *f->state;
  if (state.codec == nullptr) return f->real->pMethods->xRead(f->real, buffer, amount, offset);
  if (state.role == FileRole::kDatabase) {
    return ReadDatabase(state, f->real, buffer, amount, offset);
  }
  return ReadJournal(state, f->real, buffer, amount, offset);
}

int Write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  CodecFile* f = AsCodec(file);
  FileState& state = *f->state;
  if (state.codec == nullptr) return f->real->pMethods->xWrite(f->real, buffer, amount, offset);
  if (state.role == FileRole::kDatabase) {
    return WriteDatabase(state, f->real, buffer, amount, offset);
  }
  return WriteJournal(state, f->real, buffer, amount, offset);
}

int Truncate(sqlite3_file* file, sqlite3_int64 size) {
  return Real(file)->pMethods->xTruncate(Real(file), size);
}
int Sync(sqlite3_file* file, int flags) { return Real(file)->pMethods->xSync(Real(file), flags); }
int FileSize(sqlite3_file* file, sqlite3_int64* size) {
  return Real(file)->pMethods->xFileSize(Real(file), size);
}
int Lock(sqlite3_file* file, int level) { return Real(file)->pMethods->xLock(Real(file), level); }
int Unlock(sqlite3_file* file, int level) {
  return Real(file)->pMethods->xUnlock(Real(file), level);
}
int CheckReservedLock(sqlite3_file* file, int* out) {
  return Real(file)->pMethods->xCheckReservedLock(Real(file), out);
}
int FileControl(sqlite3_file* file, int op, void* arg) {
  return Real(file)->pMethods->xFileControl(Real(file), op, arg);
}
int SectorSize(sqlite3_file* file) { return Real(file)->pMethods->xSectorSize(Real(file)); }
int DeviceCharacteristics(sqlite3_file* file) {
  return Real(file)->pMethods->xDeviceCharacteristics(Real(file));
}
int ShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
  sqlite3_file* real = Real(file);
  if (real->pMethods->iVersion < 2 || real->pMethods->xShmMap == nullptr) return SQLITE_IOERR;
  return real->pMethods->xShmMap(real, region, size, extend, out);
}
int ShmLock(sqlite3_file* file, int offset, int n, int flags) {
  sqlite3_file* real = Real(file);
  if (real->pMethods->iVersion < 2 || real->pMethods->xShmLock == nullptr) return SQLITE_IOERR;
  return real->pMethods->xShmLock(real, offset, n, flags);
}
void ShmBarrier(sqlite3_file* file) {
  sqlite3_file* real = Real(file);
  if (real->pMethods->iVersion >= 2 && real->pMethods->xShmBarrier != nullptr) {
    real->pMethods->xShmBarrier(real);
  }
}
int ShmUnmap(sqlite3_file* file, int remove) {
  sqlite3_file* real = Real(file);
  if (real->pMethods->iVersion < 2 || real->pMethods->xShmUnmap == nullptr) return SQLITE_OK;
  return real->pMethods->xShmUnmap(real, remove);
}
int Fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
  sqlite3_file* real = Real(file);
  if (AsCodec(file)->state->codec != nullptr || real->pMethods->iVersion < 3) {
    *out = nullptr;  // read through Read instead
    return SQLITE_OK;
  }
  return real->pMethods->xFetch(real, offset, amount, out);
}
int Unfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
  sqlite3_file* real = Real(file);
  if (AsCodec(file)->state->codec != nullptr || real->pMethods->iVersion < 3) return SQLITE_OK;
  return real->pMethods->xUnfetch(real, offset, page);
}

constexpr sqlite3_io_methods MethodsOfVersion(int version) {
  return {version,
          Close,
          Read,
          Write,
          Truncate,
          Sync,
          FileSize,
          Lock,
          Unlock,
          CheckReservedLock,
          FileControl,
          SectorSize,
          DeviceCharacteristics,
          ShmMap,
          ShmLock,
          ShmBarrier,
          ShmUnmap,
          Fetch,
          Unfetch};
}

const sqlite3_io_methods kPlainMethods = MethodsOfVersion(kPlainMethodsVersion);
const sqlite3_io_methods kKeyedMethods = MethodsOfVersion(kKeyedMethodsVersion);

bool IsCodecFile(const sqlite3_file* file) {
  return file != nullptr && (file->pMethods == &kPlainMethods || file->pMethods == &kKeyedMethods);
}

void UseSlot(CodecFile* f, std::shared_ptr<KeySlot> slot) {
  f->state->codec = slot == nullptr ? nullptr : PageCodec::Create(slot->key);
  f->state->slot = f->state->codec == nullptr ? nullptr : std::move(slot);
  f->base.pMethods = f->state->codec == nullptr ? &kPlainMethods : &kKeyedMethods;
}

// ---- the file layer -----------------------------------------------------------------------

int Open(sqlite3_vfs* /*vfs*/, sqlite3_filename name, sqlite3_file* file, int flags,
         int* out_flags) {
  CodecFile* f = AsCodec(file);
  f->base.pMethods = nullptr;
  f->real = reinterpret_cast<sqlite3_file*>(f + 1);
  f->state = nullptr;
  const int rc = g_root->xOpen(g_root, name, f->real, flags, out_flags);
  if (rc != SQLITE_OK) {
    if (f->real->pMethods != nullptr) f->real->pMethods->xClose(f->real);
    return rc;
  }
  auto state = std::make_unique<FileState>();
  std::shared_ptr<KeySlot> slot;
  if ((flags & SQLITE_OPEN_MAIN_DB) != 0 && name != nullptr) {
    state->role = FileRole::kDatabase;
    state->name = name;
  } else if ((flags & SQLITE_OPEN_MAIN_JOURNAL) != 0 && name != nullptr) {
    state->role = FileRole::kJournal;
    std::lock_guard<std::mutex> lock(Registry().mutex);
    auto it = Registry().slots.find(sqlite3_filename_database(name));
    if (it != Registry().slots.end()) slot = it->second.lock();
  }
  f->state = state.release();
  UseSlot(f, std::move(slot));
  return SQLITE_OK;
}

int Delete(sqlite3_vfs*, const char* name, int sync_dir) {
  return g_root->xDelete(g_root, name, sync_dir);
}
int Access(sqlite3_vfs*, const char* name, int flags, int* out) {
  return g_root->xAccess(g_root, name, flags, out);
}
int FullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return g_root->xFullPathname(g_root, name, size, out);
}
void* DlOpen(sqlite3_vfs*, const char* name) { return g_root->xDlOpen(g_root, name); }
void DlError(sqlite3_vfs*, int size, char* out) { g_root->xDlError(g_root, size, out); }
void (*DlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
  return g_root->xDlSym(g_root, handle, symbol);
}
void DlClose(sqlite3_vfs*, void* handle) { g_root->xDlClose(g_root, handle); }
int Randomness(sqlite3_vfs*, int size, char* out) { return g_root->xRandomness(g_root, size, out); }
int Sleep(sqlite3_vfs*, int microseconds) { return g_root->xSleep(g_root, microseconds); }
int CurrentTime(sqlite3_vfs*, double* out) { return g_root->xCurrentTime(g_root, out); }
int GetLastError(sqlite3_vfs*, int size, char* out) {
  return g_root->xGetLastError(g_root, size, out);
}
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
  return g_root->xCurrentTimeInt64(g_root, out);
}

sqlite3_vfs g_vfs;

// SQLite is the process's, and this layer lives in a library that can be unloaded: a layer left
// registered by an unloaded copy would be called where its code is no longer mapped. So it
// leaves with the library, and the default goes back to what stood before it.
struct CodecVfsRegistration {
  bool registered = false;
  ~CodecVfsRegistration() {
    if (registered) sqlite3_vfs_unregister(&g_vfs);
  }
};

}  // namespace

int InstallCodecVfs() {
  static const int result = [] {
    if (int rc = sqlite3_initialize(); rc != SQLITE_OK) return rc;
    g_root = sqlite3_vfs_find(nullptr);
    if (g_root == nullptr || g_root->iVersion < kVfsVersion) return SQLITE_ERROR;
    g_vfs = {};
    g_vfs.iVersion = kVfsVersion;
    g_vfs.szOsFile = static_cast<int>(sizeof(CodecFile)) + g_root->szOsFile;
    g_vfs.mxPathname = g_root->mxPathname;
    g_vfs.zName = kVfsName;
    g_vfs.xOpen = Open;
    g_vfs.xDelete = Delete;
    g_vfs.xAccess = Access;
    g_vfs.xFullPathname = FullPathname;
    g_vfs.xDlOpen = DlOpen;
    g_vfs.xDlError = DlError;
    g_vfs.xDlSym = DlSym;
    g_vfs.xDlClose = DlClose;
    g_vfs.xRandomness = Randomness;
    g_vfs.xSleep = Sleep;
    g_vfs.xCurrentTime = CurrentTime;
    g_vfs.xGetLastError = GetLastError;
    g_vfs.xCurrentTimeInt64 = CurrentTimeInt64;
    return sqlite3_vfs_register(&g_vfs, 1);
  }();
  static const CodecVfsRegistration registration{result == SQLITE_OK};
  return result;
}

int SetDatabaseKey(sqlite3* db, const void* key, int key_length) {
  if (db == nullptr) return SQLITE_MISUSE;
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
      !IsCodecFile(file)) {
    return SQLITE_ERROR;
  }
  CodecFile* f = AsCodec(file);
  if (f->state->role != FileRole::kDatabase) return SQLITE_ERROR;
  if (key == nullptr || key_length <= 0) {
    UseSlot(f, nullptr);
    return SQLITE_OK;
  }
  auto slot = std::make_shared<KeySlot>();
  const uint8_t* bytes = static_cast<const uint8_t*>(key);
  slot->key.assign(bytes, bytes + key_length);
  UseSlot(f, slot);
  if (f->state->codec == nullptr) return SQLITE_ERROR;
  // A hot journal is played back before SQLite reads a page, and its images need the size.
  DatabasePageSize(*f->state, f->real);
  std::lock_guard<std::mutex> lock(Registry().mutex);
  Registry().slots[f->state->name] = slot;
  return SQLITE_OK;
}

}  // namespace vo
