/*
 * Converts database images between plain and encrypted form page by page while they stream.
 * ZMDBPageEncryptOStream collects written bytes in a buffer and passes on whole pages;
 * ZMDBPageDecryptIStream pulls one page at a time from upstream. Both take the page size and the
 * key setup from the storage header, which therefore has to be handled before any other page, and
 * both use ImagePageWalk to leave map pages alone. The functions at the end wrap the decrypting
 * reader for callers outside a stream chain.
 */
#include "zmprov/sync/deploy/page_streams.h"

#include <algorithm>
#include <cstring>

#include "zmprov/engine/file/storage_header.h"
#include "zmprov/engine/storage/page_header.h"
#include "zmprov/sync/deploy/own_status_scope.h"

namespace zm::sync {
namespace {

constexpr uint32_t kMapEntryBytes = 8;
constexpr const char* kObfuscated = "database obfuscated";

// A header copied out of the image, so that its fields can be read and sealed.
StorageHeader HeaderOf(std::span<const std::byte> bytes) {
  StorageHeader header;
  std::copy_n(bytes.begin(), StorageHeader::kSize, header.Bytes().begin());
  return header;
}

std::span<std::byte, kKeyCheckSize> KeyCheckField(StorageHeader& header) {
  return header.Bytes().subspan<StorageHeader::kKeyCheckOffset, kKeyCheckSize>();
}

// Asked of pages both before encryption and before decryption, so it relies on the flag being
// readable in either form.
bool PageIsEncryptable(std::span<std::byte> page) {
  return PageHeader(page).Has(PageHeader::kEncryptable);
}

}  // namespace

void ImagePageWalk::Start(uint16_t page_size) {
  counter_ = 0;
  next_map_ = 1;
  entries_ = page_size / kMapEntryBytes;
}

// With 4096-byte pages entries_ is 512: blocks 1 and 2 are map pages, next_map_ then moves to 1 +
// 513 = 514, and blocks 3 to 513 are the 511 data pages between. Each block of the image needs
// exactly one call, in order, or the kinds shift.
ImagePageWalk::Kind ImagePageWalk::Next() {
  const uint64_t block = counter_++;
  if (block == 0) return Kind::kHeader;
  if (block == next_map_) return Kind::kMap;
  if (block == next_map_ + 1) {
    next_map_ += 1 + entries_;
    return Kind::kMap;
  }
  return Kind::kData;
}

bool CheckImageHeader(ChainStatus& status, std::span<const std::byte> header) {
  if (header.size() < StorageHeader::kSize ||
      std::memcmp(header.data(), StorageHeader::kBanner.data(), StorageHeader::kBannerSize) != 0) {
    status.RaiseText(SqlCode::kNotADatabase, status.name);
    return false;
  }
  // Only the five page sizes are images; any other would lead page walks astray.
  const StorageHeader copy = HeaderOf(header);
  if (PageShiftOf(copy.PageSize()) == 0) {
    status.RaiseText(SqlCode::kNotADatabase, status.name);
    return false;
  }
  return true;
}

ZMDBPageEncryptOStream::ZMDBPageEncryptOStream(ChainStatus& status, ZmOutStrmIface& downstream,
                                               const char* key)
    : status_(status), downstream_(downstream), buffer_(kPageStreamBufferSize) {
  // A null key leaves key_ unset and the pages plain; an empty string counts as a key.
  if (key != nullptr) key_ = key;
}

bool ZMDBPageEncryptOStream::ProcessHeader() {
  if (!CheckImageHeader(status_, std::span(buffer_).first(fill_))) return false;
  StorageHeader header = HeaderOf(buffer_);
  if (EncryptionState::KeyCheckBlockDiffers(KeyCheckField(header))) {
    status_.Raise(SqlCode::kEncryptionKeyInvalid);
    return false;
  }
  page_size_ = header.PageSize();
  walk_.Start(page_size_);
  if (key_) {
    // Pages of an obfuscated image are scrambled already; sealing them again would lose them.
    if ((header.Flags() & StorageHeader::kFlagObfuscate) != 0) {
      status_.RaiseText(SqlCode::kDecryptionFailed, kObfuscated);
      return false;
    }
    if (!encryption_.Setup(&header, key_->c_str(), status_.name) ||
        !encryption_.EncryptKeyCheckBlock(KeyCheckField(header))) {
      status_.failed = true;
      return false;
    }
    // The CRC is sealed after the key-check field has changed, and the result goes back to buffer_
    // because header is only a local copy.
    header.SealCrc();
    std::copy_n(header.Bytes().begin(), StorageHeader::kSize, buffer_.begin());
  }
  return true;
}

bool ZMDBPageEncryptOStream::Process(bool final) {
  size_t at = 0;
  while (!status_.failed) {
    if (page_size_ == 0) {
      if (fill_ < StorageHeader::kSize) break;
      if (!ProcessHeader()) return false;
    }
    if (fill_ - at < page_size_) break;
    const std::span<std::byte> page = std::span(buffer_).subspan(at, page_size_);
    const ImagePageWalk::Kind kind = walk_.Next();
    if (kind == ImagePageWalk::Kind::kData && encryption_.Active() && PageIsEncryptable(page) &&
        !encryption_.CryptPage(true, page)) {
      status_.failed = true;
      return false;
    }
    downstream_.Write(page);
    at += page_size_;
  }
  std::copy(buffer_.begin() + static_cast<ptrdiff_t>(at),
            buffer_.begin() + static_cast<ptrdiff_t>(fill_), buffer_.begin());
  fill_ -= at;
  if (final && !status_.failed && fill_ > 0) {
    // A cut page, or bytes that are no page.
    status_.RaiseText(SqlCode::kNotADatabase, status_.name);
  }
  return !status_.failed;
}

// Nothing goes downstream until the buffer is full or the stream is closed, so even a bad header
// may show only in Close.
void ZMDBPageEncryptOStream::Write(std::span<const std::byte> data) {
  while (!data.empty() && !status_.failed) {
    const size_t take = std::min(data.size(), buffer_.size() - fill_);
    std::copy_n(data.begin(), take, buffer_.begin() + static_cast<ptrdiff_t>(fill_));
    fill_ += take;
    data = data.subspan(take);
    if (fill_ == buffer_.size()) Process(false);
  }
}

void ZMDBPageEncryptOStream::Close() {
  // The last pages need both buffer_ and encryption_, so they are processed before these are let
  // go.
  if (!status_.failed) Process(true);
  std::vector<std::byte>().swap(buffer_);
  encryption_.Release();
  downstream_.Close();
}

ZMDBPageDecryptIStream::ZMDBPageDecryptIStream(ChainStatus& status, ZmInStrmIface& upstream,
                                               const char* key)
    : status_(status), upstream_(upstream), key_(key != nullptr ? key : "") {}

bool ZMDBPageDecryptIStream::ReadHeaderPage() {
  // Only the header is read at first, because the page size that says how much more belongs to
  // block 0 is inside it.
  output_.assign(StorageHeader::kSize, std::byte{0});
  if (ReadFull(upstream_, output_) != StorageHeader::kSize) {
    if (!status_.failed) status_.RaiseText(SqlCode::kNotADatabase, status_.name);
    return false;
  }
  if (!CheckImageHeader(status_, output_)) return false;
  StorageHeader header = HeaderOf(output_);
  if (!EncryptionState::KeyCheckBlockDiffers(KeyCheckField(header))) {
    status_.Raise(SqlCode::kEncryptionKeyInvalid);
    return false;
  }
  if ((header.Flags() & StorageHeader::kFlagObfuscate) != 0) {
    status_.RaiseText(SqlCode::kDecryptionFailed, kObfuscated);
    return false;
  }
  if (!encryption_.Setup(&header, key_.c_str(), status_.name)) {
    status_.failed = true;
    return false;
  }
  // A wrong key would give garbage pages; the key-check field tells before any page is read.
  if (!encryption_.VerifyKeyCheckBlock(KeyCheckField(header))) {
    if (!status_.failed) status_.Raise(SqlCode::kEncryptionKeyInvalid);
    return false;
  }
  page_size_ = header.PageSize();
  // Changes to the header start only here, after Setup and the key check have used it.
  header.SetU32(StorageHeader::kFlagsOffset, header.Flags() & ~StorageHeader::kFlagFips);
  EncryptionState::PlainKeyCheckBlock(KeyCheckField(header));
  header.SealCrc();
  std::copy_n(header.Bytes().begin(), StorageHeader::kSize, output_.begin());
  output_.resize(page_size_);
  const std::span<std::byte> rest = std::span(output_).subspan(StorageHeader::kSize);
  if (ReadFull(upstream_, rest) != rest.size()) {
    if (!status_.failed) status_.RaiseText(SqlCode::kNotADatabase, status_.name);
    return false;
  }
  walk_.Start(page_size_);
  // Uses up block 0, which was read here. Without it the kinds would come one block late, and the
  // first data page, block 3, would pass as a map page, still encrypted.
  walk_.Next();
  return true;
}

// The next page into output_; false at the end of the image or on failure.
bool ZMDBPageDecryptIStream::ReadPage() {
  output_.resize(page_size_);
  const size_t n = ReadFull(upstream_, output_);
  // Tested before n, since a failed read can also give 0 bytes and would look like the end of the
  // image.
  if (status_.failed) return false;
  if (n == 0) {
    end_ = true;
    return false;
  }
  if (n != page_size_) {
    status_.RaiseText(SqlCode::kNotADatabase, status_.name);
    return false;
  }
  if (walk_.Next() == ImagePageWalk::Kind::kData && PageIsEncryptable(output_) &&
      !encryption_.CryptPage(false, output_)) {
    status_.failed = true;
    return false;
  }
  return true;
}

// One call may span pages: with 4096-byte pages, a first request for 6000 bytes takes all of the
// first and 1904 of the second, and output_at_ keeps the place. After a failure it returns 0 even
// if bytes were already copied to out, which then must not be used.
size_t ZMDBPageDecryptIStream::Read(std::span<std::byte> out) {
  size_t given = 0;
  while (given < out.size() && !status_.failed && !end_) {
    if (output_at_ == output_.size()) {
      output_at_ = 0;
      const bool ok = started_ ? ReadPage() : ReadHeaderPage();
      started_ = true;
      if (!ok) {
        output_.clear();
        break;
      }
    }
    const size_t take = std::min(out.size() - given, output_.size() - output_at_);
    std::copy_n(output_.begin() + static_cast<ptrdiff_t>(output_at_), take,
                out.begin() + static_cast<ptrdiff_t>(given));
    output_at_ += take;
    given += take;
  }
  return status_.failed ? 0 : given;
}

void ZMDBPageDecryptIStream::Close() {
  upstream_.Close();
  encryption_.Release();
  std::vector<std::byte>().swap(output_);
}

std::unique_ptr<DecryptedDatabaseFile> OpenDecryptedDatabaseFile(const std::string& path,
                                                                 const char* key,
                                                                 ErrorRecord& record) {
  OwnStatusScope scope(&record);
  // The page stream keeps references to status and file inside this same object, so the holder
  // stays at one heap address.
  auto holder = std::make_unique<DecryptedDatabaseFile>();
  holder->status.name = path;
  if (!holder->file.Open(path)) return nullptr;
  // No page is read yet: a wrong key or an unencrypted image shows in the first read.
  holder->pages = std::make_unique<ZMDBPageDecryptIStream>(holder->status, holder->file, key);
  return holder;
}

size_t ReadDecryptedDatabaseFile(DecryptedDatabaseFile& file, std::span<std::byte> out,
                                 ErrorRecord& record) {
  OwnStatusScope scope(&record);
  // A result of 0 stands for the end as well as for a failure; the record tells which.
  return file.pages->Read(out);
}

void CloseDecryptedDatabaseFile(std::unique_ptr<DecryptedDatabaseFile> file) {
  if (file == nullptr) return;
  ErrorRecord ignored;
  OwnStatusScope scope(&ignored);
  file->pages->Close();
}

}  // namespace zm::sync
