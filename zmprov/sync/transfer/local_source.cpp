#include "zmprov/sync/transfer/local_source.h"

#include <algorithm>

namespace zm::sync {

std::unique_ptr<LocalSource> LocalSource::Open(const std::string& path, const char* key) {
  std::unique_ptr<LocalSource> source(new LocalSource());
  if (key != nullptr) {
    ErrorRecord record;
    source->decrypted_ = OpenDecryptedDatabaseFile(path, key, record);
    if (source->decrypted_ == nullptr) return nullptr;
  } else {
    source->plain_ = PlainFile::Open(path, false, false);
    if (source->plain_ == nullptr) return nullptr;
  }
  return source;
}

LocalSource::~LocalSource() { CloseDecryptedDatabaseFile(std::move(decrypted_)); }

int64_t LocalSource::Read(std::span<std::byte> out) {
  if (plain_ != nullptr) {
    plain_->Seek(position_);
    const int64_t n = plain_->Read(out);
    if (n > 0) position_ += static_cast<uint64_t>(n);
    return n;
  }
  ErrorRecord record;
  const size_t n = ReadDecryptedDatabaseFile(*decrypted_, out, record);
  if (record.sqlcode < 0) return PlainFile::kFailed;
  position_ += n;
  return static_cast<int64_t>(n);
}

bool LocalSource::Skip(uint64_t n) {
  if (plain_ != nullptr) {
    position_ += n;
    return true;
  }
  std::array<std::byte, kTransferPiece> sink{};
  while (n > 0) {
    const auto take = static_cast<size_t>(std::min<uint64_t>(n, sink.size()));
    const int64_t got = Read(std::span(sink).first(take));
    if (got <= 0) return false;
    n -= static_cast<uint64_t>(got);
  }
  return true;
}

uint64_t LocalSourceSize(const std::string& path) { return FileSizeByName(path); }

bool Md5OfPrefix(const std::string& path, const char* key, uint64_t n, Md5Digest& digest) {
  const uint64_t size = LocalSourceSize(path);
  if (n == 0 || n >= size) n = size;
  if (n == 0) return false;
  std::unique_ptr<LocalSource> source = LocalSource::Open(path, key);
  if (source == nullptr) return false;
  Md5Context md5;
  std::array<std::byte, kTransferPiece> piece{};
  while (n > 0) {
    const auto take = static_cast<size_t>(std::min<uint64_t>(n, piece.size()));
    const int64_t got = source->Read(std::span(piece).first(take));
    if (got <= 0) return false;
    md5.Update(reinterpret_cast<const uint8_t*>(piece.data()), static_cast<size_t>(got));
    n -= static_cast<uint64_t>(got);
  }
  md5.Final(digest.data());
  return true;
}

bool CopyLocalFile(const std::string& from, const std::string& to) {
  std::unique_ptr<PlainFile> in = PlainFile::Open(from, false, false);
  std::unique_ptr<PlainFile> out = PlainFile::Open(to, true, false);
  if (in == nullptr || out == nullptr) return false;
  std::array<std::byte, kTransferPiece> piece{};
  for (;;) {
    const int64_t n = in->Read(piece);
    if (n < 0) return false;
    if (n == 0) return true;
    if (out->Write(std::span(piece).first(static_cast<size_t>(n))) != n) return false;
  }
}

}  // namespace zm::sync
