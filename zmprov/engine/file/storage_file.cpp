/*
 * Creates, opens, mirrors, grows and deletes a database file made of fixed-size blocks with a
 * sealed header in block 0. Create and Open hand out the object; AttachMirror then compares the
 * mirror with the header that Open read and copies the main file over it where needed. Pages go
 * through PageIo, but the size reached by Grow gets into the stored header only through
 * WriteHeader, so Open cuts a longer file back to its recorded size. Changes go to both files, the
 * main one first. Close ends use without flushing or writing a header.
 */
#include "zmprov/engine/file/storage_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "zmprov/engine/error/error_state.h"

namespace zm {
namespace {

constexpr uint64_t kRoundTo16Above = 16;
constexpr uint64_t kRoundTo8Above = 8;

// Growth goes in steps so that neighbouring extensions share one resize: 6 stays 6, 9 becomes 16,
// 17 becomes 32.
uint64_t RoundBlocks(uint64_t n) {
  if (n > kRoundTo16Above) return (n + 15) / 16 * 16;
  if (n > kRoundTo8Above) return (n + 7) / 8 * 8;
  return n;
}

// The first error wins: one already pending is kept, as it is nearer the cause. The constant false
// lets a check return this call directly.
bool Raise(SqlCode code, const std::string& path) {
  if (!ErrorPending()) SetErrorStr(code, path.c_str());
  return false;
}

// Runs before VerifyHeader, so that a foreign file or another format gets its own status instead
// of being reported as damaged.
bool VerifyBanner(const StorageHeader& header, const std::string& path) {
  const auto bytes = header.Bytes();
  if (std::memcmp(bytes.data(), StorageHeader::kBanner.data(), StorageHeader::kBannerSize) != 0) {
    return Raise(SqlCode::kNotADatabase, path);
  }
  if (header.U16(StorageHeader::kFormatOffset) != StorageHeader::kFormat) {
    return Raise(SqlCode::kDatabaseFormat, path);
  }
  if (header.U16(StorageHeader::kWord34Offset) != 0) {
    return Raise(SqlCode::kDatabaseHeaderInvalid, path);
  }
  return true;
}

bool VerifyHeader(const StorageHeader& header, const std::string& path) {
  const uint32_t page_size = header.PageSize();
  const uint8_t shift = header.PageShift();
  // A shift of 0 marks a page size that cannot be used. This must be tested first, since the
  // modulo below would divide by zero on a page size of 0.
  const bool size_ok = PageShiftOf(page_size) != 0 && PageShiftOf(page_size) == shift;
  const uint32_t file_size = header.U32(StorageHeader::kFileSizeOffset);
  // A recorded size of 0 passes the modulo test; the comparison with one page is what rejects it.
  if (!size_ok || file_size % page_size != 0 || file_size < page_size ||
      header.U32(StorageHeader::kCrcOffset) != header.ComputeCrc()) {
    return Raise(SqlCode::kDatabaseDamaged, path);
  }
  return true;
}

bool SameBytes(const StorageHeader& a, const StorageHeader& b, size_t offset, size_t size) {
  return std::memcmp(a.Bytes().data() + offset, b.Bytes().data() + offset, size) == 0;
}

// The creation time and UUID, which the CRC does not cover, tell one database from another.
bool SameDatabase(const StorageHeader& mirror, const StorageHeader& main) {
  // The creation fields run up to the UUID, so a single compare from the first of them covers
  // both.
  constexpr size_t kCreationSize = StorageHeader::kUuidOffset - StorageHeader::kCreatedMinuteOffset;
  return SameBytes(mirror, main, StorageHeader::kCreatedMinuteOffset,
                   kCreationSize + StorageHeader::kUuidSize);
}

// A mirror header one checkpoint away from the main one, itself whole and of the same database:
// what a power cut between the two header writes leaves. Every page reached both files, and
// both were flushed, before either header was written.
bool OneCheckpointApart(const StorageHeader& mirror, const StorageHeader& main) {
  // With the main file at generation 8, a mirror at 7 or 9 passes and one at 6 does not. Equal
  // generations fail here too; AttachMirror tests for those separately.
  const uint32_t mirror_generation = mirror.U32(StorageHeader::kGenerationOffset);
  const uint32_t main_generation = main.U32(StorageHeader::kGenerationOffset);
  return mirror.U32(StorageHeader::kCrcOffset) == mirror.ComputeCrc() &&
         SameBytes(mirror, main, 0, StorageHeader::kBannerSize) &&
         mirror.PageSize() == main.PageSize() && SameDatabase(mirror, main) &&
         (mirror_generation + 1 == main_generation || main_generation + 1 == mirror_generation);
}

}  // namespace

// Takes the sizes and counters from the header as they are, so the header must be verified or
// freshly filled before this runs.
StorageFile::StorageFile(StorageFileSpec spec, std::unique_ptr<StoreFile> main,
                         const StorageHeader& header)
    : spec_(std::move(spec)),
      main_(std::move(main)),
      page_size_(header.PageSize()),
      shift_(header.PageShift()),
      file_size_(header.U32(StorageHeader::kFileSizeOffset)),
      extensions_(header.U32(StorageHeader::kExtensionsOffset)),
      mirror_reads_(header.U32(StorageHeader::kMirrorReadsOffset)) {}

StorageFile::~StorageFile() { Close(false); }

std::unique_ptr<StorageFile> StorageFile::Create(const StorageFileSpec& spec, StorageHeader& header,
                                                 bool overwrite) {
  const uint32_t page_size = header.PageSize();
  // The division rounds down: with 4096-byte pages, 20000 bytes give 4 blocks and the minimum of 6
  // applies, while 100000 give 24, which Grow rounds to 32.
  const uint64_t blocks = std::max<uint64_t>(spec.reserve_size / page_size, kMinimumBlocks);
  // The stored header admits to block 0 only. The blocks reserved below become part of the
  // recorded size at the first WriteHeader.
  header.SetU32(StorageHeader::kFileSizeOffset, page_size);
  std::unique_ptr<StoreFile> store = StoreFile::Create(spec.path, overwrite);
  if (store == nullptr) {
    if (!ErrorPending()) SetErrorStr(SqlCode::kCannotCreateFile, spec.path.c_str());
    return nullptr;
  }
  // Banner, zeros to the end of block 0, then the whole header.
  std::vector<std::byte> block(page_size);
  header.SealCrc();
  std::copy(header.Bytes().begin(), header.Bytes().end(), block.begin());
  bool ok = store->WriteAt(0, block, static_cast<int32_t>(FileReason::kWrite));
  if (ok && spec.flush) ok = store->Flush(static_cast<int32_t>(FileReason::kFlush));
  std::unique_ptr<StorageFile> file;
  if (ok) {
    file.reset(new StorageFile(spec, std::move(store), header));
    // No earlier process can have left unflushed writes in a new file, so FirstWrite has nothing
    // to do.
    file->written_ = true;
    ok = file->Grow(blocks);
    if (ok && spec.flush) {
      ok = EngineFileSystem().FlushFolderOf(spec.path).ok() ||
           RaiseStorageFailure(static_cast<int32_t>(FileReason::kFlush)) == 0;
      // A pending error fails the creation whatever RaiseStorageFailure returned.
      if (ErrorPending()) ok = false;
    }
  }
  if (!ok) {
    // Once the StorageFile exists it owns the store, so Close must do the deleting. Before that,
    // the store is released here and its path deleted.
    if (file != nullptr) {
      file->Close(true);
    } else {
      store.reset();
      StoreFile::Delete(spec.path);
    }
    return nullptr;
  }
  return file;
}

std::unique_ptr<StorageFile> StorageFile::Open(const StorageFileSpec& spec, StorageHeader& header) {
  bool missing = false;
  std::unique_ptr<StoreFile> store = StoreFile::Open(spec.path, &missing);
  if (store == nullptr) {
    if (!ErrorPending()) SetErrorStr(SqlCode::kDatabaseNotFound, spec.path.c_str());
    return nullptr;
  }
  uint64_t size = 0;
  if (!store->GetSize(size, static_cast<int32_t>(FileReason::kGetSize))) return nullptr;
  // A file too short for a header is rejected before the read, so it counts as no database rather
  // than as a read failure.
  if (size < StorageHeader::kSize) {
    Raise(SqlCode::kNotADatabase, spec.path);
    return nullptr;
  }
  if (!store->ReadAt(0, header.Bytes(), static_cast<int32_t>(FileReason::kRead))) return nullptr;
  if (!VerifyBanner(header, spec.path) || !VerifyHeader(header, spec.path)) return nullptr;
  const uint64_t recorded = header.U32(StorageHeader::kFileSizeOffset);
  // Blocks that the header vouches for are gone, which cannot be repaired from here.
  if (size < recorded) {
    Raise(SqlCode::kDatabaseDamaged, spec.path);
    return nullptr;
  }
  std::unique_ptr<StorageFile> file(new StorageFile(spec, std::move(store), header));
  // The excess comes from growth after the last header write. Cutting it makes the real length
  // equal file_size_, on which Grow bases its decisions.
  if (size > recorded &&
      !file->main_->SetSize(recorded, static_cast<int32_t>(FileReason::kTruncate))) {
    return nullptr;
  }
  const uint64_t reserve_blocks = spec.reserve_size / header.PageSize();
  if (reserve_blocks * header.PageSize() > recorded && !file->Grow(reserve_blocks)) {
    return nullptr;
  }
  return file;
}

bool StorageFile::DeleteFiles(const std::string& path, const std::string& mirror_path) {
  bool missing = false;
  std::unique_ptr<StoreFile> store = StoreFile::Open(path, &missing);
  if (store == nullptr) {
    if (!ErrorPending()) SetErrorStr(SqlCode::kDatabaseNotFound, path.c_str());
    return false;
  }
  uint64_t size = 0;
  if (!store->GetSize(size, static_cast<int32_t>(FileReason::kGetSize))) return false;
  // An empty file may be deleted without a banner; anything else must start with the full banner,
  // so a wrong path does not destroy a foreign file.
  if (size > 0) {
    std::array<std::byte, StorageHeader::kBannerSize> banner{};
    if (size < banner.size() ||
        !store->ReadAt(0, banner, static_cast<int32_t>(FileReason::kRead)) ||
        std::memcmp(banner.data(), StorageHeader::kBanner.data(), banner.size()) != 0) {
      return Raise(SqlCode::kNotADatabase, path);
    }
  }
  store.reset();
  StoreFile::Delete(path);
  if (!mirror_path.empty()) StoreFile::Delete(mirror_path);
  EngineFileSystem().FlushFolderOf(path);
  return true;
}

// Does not look at spec_.flush: callers that honour the setting test it themselves, while
// AttachMirror flushes regardless before copying.
bool StorageFile::FlushBoth() {
  bool ok = main_->Flush(static_cast<int32_t>(FileReason::kFlush));
  if (ok && mirror_ != nullptr) ok = mirror_->Flush(static_cast<int32_t>(FileReason::kFlush));
  return ok;
}

// A killed process may have left writes that never reached the disk: make them durable
// before anything new depends on them.
bool StorageFile::FirstWrite() {
  if (written_) return true;
  written_ = true;
  return !spec_.flush || FlushBoth();
}

bool StorageFile::WriteHeader(StorageHeader& header) {
  if (!FirstWrite()) return false;
  // Pages must be on disk in both files before a header that refers to them is written. The second
  // flush below then makes the header itself durable.
  if (spec_.flush && !FlushBoth()) return false;
  header.SetU32(StorageHeader::kFileSizeOffset, static_cast<uint32_t>(file_size_));
  header.SetU32(StorageHeader::kExtensionsOffset, extensions_);
  header.SealCrc();
  // Set after sealing, so this counter must lie outside the CRC; otherwise the next Open would
  // reject the header.
  header.SetU32(StorageHeader::kMirrorReadsOffset, mirror_reads_);
  bool ok = main_->WriteAt(0, header.Bytes(), static_cast<int32_t>(FileReason::kWrite));
  if (mirror_ != nullptr) {
    // The mirror is written even when the main write failed; the trailing ok keeps that failure in
    // the result.
    ok = mirror_->WriteAt(0, header.Bytes(), static_cast<int32_t>(FileReason::kWrite)) && ok;
  }
  if (ok && spec_.flush) ok = FlushBoth();
  return ok;
}

// kRead takes precedence and ignores kWrite and kExtend. kExtend with kWrite grows first and
// writes only if that succeeded.
bool StorageFile::PageIo(uint32_t flags, uint32_t page, std::span<std::byte> buffer) {
  const uint64_t offset = PageOffset(page);
  if (flags & kRead) {
    if ((flags & kFromMirror) && mirror_ != nullptr) {
      // Counts attempts, including reads that fail. Without a mirror, kFromMirror falls through to
      // the main file.
      ++mirror_reads_;
      return mirror_->ReadAt(offset, buffer, static_cast<int32_t>(FileReason::kRead));
    }
    return main_->ReadAt(offset, buffer, static_cast<int32_t>(FileReason::kRead));
  }
  if (!FirstWrite()) return false;
  bool ok = true;
  if (flags & kExtend) {
    ++extensions_;
    // Rounds the end of the page up to whole blocks, header included: page 9 at 4096 bytes starts
    // at 40960 and needs 11 blocks, which Grow rounds to 16.
    ok = Grow(((offset + page_size_) + page_size_ - 1) >> shift_);
  }
  if (ok && (flags & kWrite)) {
    ok = main_->WriteAt(offset, buffer, static_cast<int32_t>(FileReason::kWrite));
    if (mirror_ != nullptr) {
      ok = mirror_->WriteAt(offset, buffer, static_cast<int32_t>(FileReason::kWrite)) && ok;
    }
  }
  return ok;
}

bool StorageFile::Grow(uint64_t blocks) {
  // Never shrinks; a request already covered succeeds without touching either file.
  if (blocks << shift_ <= file_size_) return true;
  blocks = RoundBlocks(blocks);
  // Checked after rounding, because the rounded count is what gets allocated. With 4096-byte pages
  // the limit is 1048576 blocks.
  if (blocks > MaxBlocks()) {
    SetDatabaseFailing();
    SetError(SqlCode::kFileTooLarge);
    return false;
  }
  const uint64_t size = blocks << shift_;
  bool ok = main_->SetSize(size, static_cast<int32_t>(FileReason::kGrow));
  if (ok && mirror_ != nullptr)
    ok = mirror_->SetSize(size, static_cast<int32_t>(FileReason::kGrow));
  // Advances only when both files have the new size. If the mirror failed, a repeated call sets
  // both again.
  if (ok) file_size_ = size;
  return ok;
}

bool StorageFile::CopyToMirror() {
  std::vector<std::byte> block(page_size_);
  const uint64_t blocks = file_size_ >> shift_;
  // Also cuts a mirror that is longer than the main file. mirror_ must already be open.
  bool ok = mirror_->SetSize(file_size_, static_cast<int32_t>(FileReason::kGrow));
  // Block 0 goes last, after a flush: a copy cut short has no valid header.
  for (uint64_t b = 1; ok && b < blocks; ++b) {
    ok = main_->ReadAt(b << shift_, block, static_cast<int32_t>(FileReason::kRead)) &&
         mirror_->WriteAt(b << shift_, block, static_cast<int32_t>(FileReason::kWrite));
  }
  if (ok) ok = mirror_->Flush(static_cast<int32_t>(FileReason::kFlush));
  if (ok) {
    ok = main_->ReadAt(0, block, static_cast<int32_t>(FileReason::kRead)) &&
         mirror_->WriteAt(0, block, static_cast<int32_t>(FileReason::kWrite)) &&
         mirror_->Flush(static_cast<int32_t>(FileReason::kFlush));
  }
  if (ok) EngineFileSystem().FlushFolderOf(spec_.mirror_path);
  return ok;
}

// Expects the header as Open read it, before the caller changes it, since its CRC and generation
// are compared with those stored in the mirror.
bool StorageFile::AttachMirror(const StorageHeader& header) {
  if (spec_.mirror_path.empty()) return true;
  bool missing = false;
  // A missing mirror is an expected case that is handled below, so the callback stays quiet during
  // this attempt.
  DisableErrorCallback();
  mirror_ = StoreFile::Open(spec_.mirror_path, &missing);
  EnableErrorCallback();
  if (mirror_ == nullptr) {
    if (!missing) return false;
    // The main file's current content must reach the disk before its copy is trusted.
    if (!FlushBoth()) return false;
    mirror_ = StoreFile::Create(spec_.mirror_path, false);
    if (mirror_ == nullptr) return false;
    if (!CopyToMirror()) {
      mirror_.reset();
      StoreFile::Delete(spec_.mirror_path);
      return false;
    }
    return true;
  }
  StorageHeader copy;
  uint64_t size = 0;
  if (!mirror_->GetSize(size, static_cast<int32_t>(FileReason::kGetSize))) return false;
  const bool readable = size >= StorageHeader::kSize &&
                        mirror_->ReadAt(0, copy.Bytes(), static_cast<int32_t>(FileReason::kRead));
  // Separates a failed read from a file that is merely short. A short one sets no error and goes
  // on: size 0 counts as blank, while 10 bytes end as a mismatch.
  if (ErrorPending()) return false;
  // A copy cut short by a power cut has no header yet (it is written last): it is made again.
  const bool blank =
      size == 0 || (readable && std::all_of(copy.Bytes().begin(), copy.Bytes().end(),
                                            [](std::byte b) { return b == std::byte{0}; }));
  if (blank) return FlushBoth() && CopyToMirror();
  const bool current =
      readable && copy.U32(StorageHeader::kCrcOffset) == header.U32(StorageHeader::kCrcOffset) &&
      copy.U32(StorageHeader::kGenerationOffset) == header.U32(StorageHeader::kGenerationOffset) &&
      SameDatabase(copy, header);
  if (!current && readable && OneCheckpointApart(copy, header)) {
    // The main file is the one the open checked: the mirror is brought up to date from it, its
    // header last, so that a cut during the copy leaves it one checkpoint apart still.
    return FlushBoth() && CopyToMirror();
  }
  if (!current) {
    // Dropped so that later writes cannot reach a file belonging to another database or
    // generation.
    mirror_.reset();
    SetErrorStr2(SqlCode::kMirrorMismatch, spec_.mirror_path.c_str(), spec_.path.c_str());
    return false;
  }
  // Open may have grown the main file for the reserve before the mirror was attached; the mirror
  // has to follow to stay block for block.
  if (size < file_size_) {
    return mirror_->SetSize(file_size_, static_cast<int32_t>(FileReason::kGrow));
  }
  return true;
}

void StorageFile::Close(bool delete_files) {
  // Makes a second call harmless, such as the destructor's after an explicit Close. No page or
  // header I/O may follow, as main_ is null from here on.
  if (main_ == nullptr) return;
  main_.reset();
  mirror_.reset();
  if (delete_files) {
    StoreFile::Delete(spec_.path);
    if (!spec_.mirror_path.empty()) StoreFile::Delete(spec_.mirror_path);
    EngineFileSystem().FlushFolderOf(spec_.path);
  }
}

}  // namespace zm
