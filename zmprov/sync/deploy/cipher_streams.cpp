#include "zmprov/sync/deploy/cipher_streams.h"

#include <algorithm>

namespace zm::sync {
namespace {

constexpr const char* kNotAligned = "data not aligned";
constexpr const char* kInvalidPadding = "invalid padding";

}  // namespace

bool ZMEncryptOStream::EncryptAndWrite(size_t n) {
  if (!cipher_.Process(AesCbcCipher::kEncrypt, std::span(buffer_).first(n))) {
    status_.Raise(SqlCode::kEncryptionFailed);
    return false;
  }
  downstream_.Write(std::span(buffer_).first(n));
  return !status_.failed;
}

void ZMEncryptOStream::Write(std::span<const std::byte> data) {
  while (!data.empty() && !status_.failed) {
    const size_t take = std::min(data.size(), buffer_.size() - fill_);
    std::copy_n(data.begin(), take, buffer_.begin() + static_cast<ptrdiff_t>(fill_));
    fill_ += take;
    data = data.subspan(take);
    const size_t whole = fill_ - fill_ % kCipherBlock;
    if (whole == 0 || !EncryptAndWrite(whole)) continue;
    std::copy(buffer_.begin() + static_cast<ptrdiff_t>(whole),
              buffer_.begin() + static_cast<ptrdiff_t>(fill_), buffer_.begin());
    fill_ -= whole;
  }
}

void ZMEncryptOStream::Close() {
  if (!status_.failed && !status_.cancelled) {
    const size_t pad = kCipherBlock - fill_ % kCipherBlock;
    std::fill_n(buffer_.begin() + static_cast<ptrdiff_t>(fill_), pad, static_cast<std::byte>(pad));
    EncryptAndWrite(fill_ + pad);
  }
  fill_ = 0;
  downstream_.Close();
}

// Decrypts the next piece into plain_; false at the end of the data or on failure.
bool ZMDecryptIStream::Refill() {
  const size_t want = kCipherBufferSize + kCipherBlock;
  while (!upstream_ended_ && held_.size() < want) {
    const size_t at = held_.size();
    held_.resize(want);
    const size_t n = upstream_.Read(std::span(held_).subspan(at));
    held_.resize(at + n);
    if (status_.failed) return false;
    if (n == 0) upstream_ended_ = true;
  }
  if (upstream_ended_ && held_.size() % kCipherBlock != 0) {
    status_.RaiseText(SqlCode::kDecryptionFailed, kNotAligned);
    return false;
  }
  if (upstream_ended_ && held_.empty()) {
    // A padded stream has at least one block.
    if (strip_padding_ && !any_data_) status_.RaiseText(SqlCode::kDecryptionFailed, kNotAligned);
    end_ = true;
    return false;
  }
  // Until the end is known, the last whole block stays back: it may carry the padding.
  size_t take = held_.size() - held_.size() % kCipherBlock;
  if (!upstream_ended_) take -= kCipherBlock;
  plain_.assign(held_.begin(), held_.begin() + static_cast<ptrdiff_t>(take));
  held_.erase(held_.begin(), held_.begin() + static_cast<ptrdiff_t>(take));
  plain_at_ = 0;
  any_data_ = any_data_ || take > 0;
  if (!cipher_.Process(AesCbcCipher::kDecrypt, plain_)) {
    status_.Raise(SqlCode::kDecryptionFailed);
    return false;
  }
  if (upstream_ended_ && held_.empty()) {
    end_ = true;
    if (strip_padding_ && !plain_.empty()) {
      const auto pad = static_cast<size_t>(plain_.back());
      const bool fits = pad <= kCipherBlock &&
                        std::all_of(plain_.end() - static_cast<ptrdiff_t>(pad), plain_.end(),
                                    [&](std::byte b) { return static_cast<size_t>(b) == pad; });
      if (!fits) {
        status_.RaiseText(SqlCode::kDecryptionFailed, kInvalidPadding);
        return false;
      }
      plain_.resize(plain_.size() - pad);
    }
  }
  return true;
}

size_t ZMDecryptIStream::Read(std::span<std::byte> out) {
  size_t given = 0;
  while (given < out.size() && !status_.failed) {
    if (plain_at_ == plain_.size()) {
      if (end_ || !Refill()) break;
      continue;
    }
    const size_t take = std::min(out.size() - given, plain_.size() - plain_at_);
    std::copy_n(plain_.begin() + static_cast<ptrdiff_t>(plain_at_), take,
                out.begin() + static_cast<ptrdiff_t>(given));
    plain_at_ += take;
    given += take;
  }
  return status_.failed ? 0 : given;
}

}  // namespace zm::sync
