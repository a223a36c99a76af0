/*
 * Encrypts a plain deploy file as its pieces arrive. Open fixes the password and builds the output
 * chain. Write passes the first 64 bytes to WriteHeader, which sets the key from the salt they
 * carry, and sends the rest through the encrypting stream; Close ends the chain. The header step
 * and the stream share cipher_, so the check block has to be encrypted before any payload. A
 * failure in status_ sticks: later writes are refused.
 */
#include "zmprov/sync/deploy/deploy_writer.h"

#include <algorithm>

#include "zmprov/engine/error/error_state.h"
#include "zmprov/sync/deploy/deploy_file.h"
#include "zmprov/sync/deploy/own_status_scope.h"

namespace zm::sync {
namespace {

constexpr int32_t kNotDeployMagic = 1;

void Wipe(std::string& text) {
  std::fill(text.begin(), text.end(), '\0');
  text.clear();
}

}  // namespace

std::unique_ptr<DeployWriter> DeployWriter::Open(const std::string& path, const char* password,
                                                 bool append, bool create_new,
                                                 ErrorRecord& record) {
  // Declared before writer, so on a failed open the writer is destroyed first. Its destructor runs
  // Close under a nested scope with a throwaway record, and this scope still copies the original
  // error out.
  OwnStatusScope scope(&record);
  std::unique_ptr<DeployWriter> writer(new (std::nothrow) DeployWriter());
  if (writer == nullptr) {
    SetError(SqlCode::kOutOfMemory);
    return nullptr;
  }
  writer->path_ = path;
  writer->status_.name = path;
  writer->password_ = password != nullptr ? std::string(password) : DefaultDeployPassword();
  if (!DeployPasswordAcceptable(writer->password_)) {
    SetError(SqlCode::kInvalidParameter);
    return nullptr;
  }
  if (!writer->OpenFile(append, create_new)) return nullptr;
  return writer;
}

DeployWriter::~DeployWriter() {
  if (!closed_) {
    ErrorRecord ignored;
    Close(false, ignored);
  }
  Wipe(password_);
}

bool DeployWriter::OpenFile(bool append, bool create_new) {
  if (append) {
    DeployHeader header;
    std::array<std::byte, AesCbcCipher::kBlockSize> last{};
    uint64_t size = 0;
    if (!ReadDeployTail(path_, header, size, last)) return false;
    std::array<std::byte, AesCbcCipher::kKeySize> key{};
    DeployKey(password_.c_str(), header.Salt(), key);
    cipher_.SetKey(AesCbcCipher::kEncrypt, key);
    std::fill(key.begin(), key.end(), std::byte{0});
    // The chain goes on from the last block written.
    cipher_.SetIv(AesCbcCipher::kEncrypt, last);
    // Counts the bytes on disk, which can be fewer than an earlier writer accepted. After 164
    // plain bytes, 64 of header and 100 of payload, an incomplete close leaves 64 + 96 = 160, so
    // the caller resumes from offset 160.
    written_ = size;
  }
  file_ = std::make_unique<ZMFileOStream>(status_);
  const FileOpenMode mode = append       ? FileOpenMode::kAppend
                            : create_new ? FileOpenMode::kCreateNew
                                         : FileOpenMode::kCreateOrTruncate;
  if (!file_->Open(path_, mode)) return false;
  encrypt_ = std::make_unique<ZMEncryptOStream>(status_, *file_, cipher_);
  return true;
}

bool DeployWriter::WriteHeader(std::span<const std::byte> piece) {
  DeployHeader header;
  std::copy_n(piece.begin(), DeployHeader::kSize, header.bytes.begin());
  if (!header.MagicMatches()) {
    status_.RaiseNumberText(SqlCode::kExternalKeyFileInvalid, kNotDeployMagic, path_);
    return false;
  }
  std::array<std::byte, AesCbcCipher::kKeySize> key{};
  DeployKey(password_.c_str(), header.Salt(), key);
  cipher_.SetKey(AesCbcCipher::kEncrypt, key);
  std::fill(key.begin(), key.end(), std::byte{0});
  header.SetFlags(header.Flags() | DeployHeader::kFlagEncrypted);
  if (!cipher_.Process(AesCbcCipher::kEncrypt, header.Check())) {
    status_.Raise(SqlCode::kKeyDerivationFailed);
    return false;
  }
  // Goes straight to the file, past encrypt_, because only the check block of the header is
  // encrypted.
  file_->Write(header.bytes);
  return !status_.failed;
}

bool DeployWriter::Write(uint64_t offset, std::span<const std::byte> data, ErrorRecord& record) {
  OwnStatusScope scope(&record);
  if (closed_ || status_.failed) return false;
  if (offset > written_) {
    status_.Raise(SqlCode::kBadArgument);
    return false;
  }
  // The check above keeps the subtraction from wrapping. With 160 bytes written, a 64-byte piece
  // at offset 128 loses its first 32 and adds 32; a piece wholly repeated succeeds without
  // writing.
  const uint64_t skip = std::min<uint64_t>(written_ - offset, data.size());
  data = data.subspan(static_cast<size_t>(skip));
  if (data.empty()) return true;
  if (written_ == 0) {
    if (data.size() < DeployHeader::kSize) {
      status_.Raise(SqlCode::kBadArgument);
      return false;
    }
    if (!WriteHeader(data.first(DeployHeader::kSize))) return false;
    encrypt_->Write(data.subspan(DeployHeader::kSize));
  } else {
    encrypt_->Write(data);
  }
  written_ += data.size();
  return !status_.failed;
}

bool DeployWriter::Close(bool complete, ErrorRecord& record) {
  OwnStatusScope scope(&record);
  if (closed_) return false;
  closed_ = true;
  // Nothing to pad before the header arrived: the file stays empty.
  if ((!complete || written_ == 0) && !status_.failed) status_.cancelled = true;
  if (encrypt_ != nullptr) {
    encrypt_->Close();
  } else if (file_ != nullptr) {
    file_->Close();
  }
  cipher_.Wipe();
  Wipe(password_);
  return !status_.failed && scope.Ok();
}

}  // namespace zm::sync
