#include "zmprov/sync/deploy/deploy_file.h"

#include <algorithm>
#include <vector>

#include "zmprov/engine/crypto/encryption_state.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/sync/deploy/cipher_streams.h"
#include "zmprov/sync/deploy/file_streams.h"
#include "zmprov/sync/deploy/own_status_scope.h"
#include "zmprov/sync/deploy/page_streams.h"
#include "zmprov/sync/deploy/zlib_streams.h"

namespace zm::sync {
namespace {

constexpr int32_t kNotDeployMagic = 1;
constexpr int32_t kNotDeploySize = 2;

void RaiseNotDeploy(ChainStatus& status, int32_t reason, const std::string& path) {
  status.RaiseNumberText(SqlCode::kExternalKeyFileInvalid, reason, path);
}

// Reads and checks the header; for an encrypted file sets up the cipher for decrypting and
// leaves the check block decrypted in the header.
bool OpenDeployHeader(ChainStatus& status, ZMFileIStream& file, const char* password,
                      const std::string& path, DeployHeader& header, AesCbcCipher& cipher) {
  if (ReadFull(file, header.bytes) != DeployHeader::kSize || !header.MagicMatches()) {
    if (!status.failed) RaiseNotDeploy(status, kNotDeployMagic, path);
    return false;
  }
  if (!header.Encrypted()) return true;
  std::array<std::byte, AesCbcCipher::kKeySize> key{};
  DeployKey(password, header.Salt(), key);
  cipher.SetKey(AesCbcCipher::kDecrypt, key);
  std::fill(key.begin(), key.end(), std::byte{0});
  if (!cipher.Process(AesCbcCipher::kDecrypt, header.Check())) {
    status.Raise(SqlCode::kKeyDerivationFailed);
    return false;
  }
  if (!std::equal(header.Check().begin(), header.Check().end(),
                  std::as_bytes(std::span(kDeployCheckText)).begin())) {
    status.Raise(SqlCode::kEncryptionKeyInvalid);
    return false;
  }
  return true;
}

bool CheckPassword(ChainStatus& status, const char* password) {
  if (password == nullptr || DeployPasswordAcceptable(password)) return true;
  status.Raise(SqlCode::kInvalidParameter);
  return false;
}

}  // namespace

bool CreateDeployFile(const std::string& database_path, const std::string& deploy_path) {
  ChainStatus input_status{false, false, database_path};
  ChainStatus status{false, false, deploy_path};
  ZMFileIStream database(input_status);
  ZMFileOStream deploy(status);
  if (!database.Open(database_path) || !deploy.Open(deploy_path, FileOpenMode::kCreateNew)) {
    database.Close();
    deploy.Close();
    return false;
  }
  DeployHeader header;
  std::copy(DeployHeader::kMagic.begin(), DeployHeader::kMagic.end(),
            reinterpret_cast<char*>(header.bytes.data()));
  header.SetFlags(DeployHeader::kFlagWritten);
  std::array<std::byte, DeployHeader::kSaltSize> salt{};
  NewUuid(salt);
  std::copy(salt.begin(), salt.end(), header.bytes.begin() + DeployHeader::kSaltOffset);
  const auto check = std::as_bytes(std::span(kDeployCheckText));
  std::copy(check.begin(), check.end(), header.Check().begin());
  deploy.Write(header.bytes);
  {
    ZMDeflateOStream deflate(status, deploy);
    std::array<std::byte, kDeployPiece> piece{};
    StreamPump(database, deflate, status, piece);
    if (input_status.failed) status.failed = true;
    deflate.Close();
  }
  database.Close();
  return !status.failed && !ErrorPending();
}

bool DeployDatabase(const std::string& database_path, const char* password,
                    const std::string& deploy_path) {
  ChainStatus status{false, false, database_path};
  if (!CheckPassword(status, password)) return false;
  ZMFileOStream database(status);
  if (!database.Open(database_path, FileOpenMode::kCreateNew)) return false;
  ChainStatus input_status{false, false, deploy_path};
  ZMFileIStream deploy(input_status);
  AesCbcCipher cipher;
  DeployHeader header;
  bool ok = deploy.Open(deploy_path) &&
            OpenDeployHeader(input_status, deploy, password, deploy_path, header, cipher);
  if (ok) {
    // Reading and writing report under their own files; either failure stops both.
    ZMDecryptIStream decrypt(input_status, deploy, cipher);
    ZmInStrmIface& payload = header.Encrypted() ? static_cast<ZmInStrmIface&>(decrypt) : deploy;
    ZMInflateIStream inflate(input_status, payload);
    ZMDBPageEncryptOStream pages(status, database, password);
    std::array<std::byte, kDeployPiece> piece{};
    StreamPump(inflate, pages, status, piece);
    if (input_status.failed) status.failed = true;
    pages.Close();
    inflate.Close();
  }
  database.Close();
  deploy.Close();
  cipher.Wipe();
  return ok && !status.failed && !input_status.failed && !ErrorPending();
}

bool DeployDatabaseFile(const std::string& database_path, const char* password,
                        const std::string& deploy_path, ErrorRecord* record) {
  OwnStatusScope scope(record);
  DeployDatabase(database_path, password, deploy_path);
  return scope.Ok();
}

bool DeployFileDigest(std::span<uint8_t, kMd5DigestSize> digest, const char* password,
                      const std::string& path, uint64_t size, ErrorRecord* record,
                      DeployTail tail) {
  OwnStatusScope scope(record);
  ChainStatus status{false, false, path};
  ZMFileIStream file(status);
  AesCbcCipher cipher;
  DeployHeader header;
  if (!file.Open(path) || !OpenDeployHeader(status, file, password, path, header, cipher)) {
    return false;
  }
  const bool encrypted = header.Encrypted();
  header.SetFlags(header.Flags() & ~DeployHeader::kFlagEncrypted);
  Md5Context md5;
  md5.Update(reinterpret_cast<const uint8_t*>(header.bytes.data()), header.bytes.size());
  ZMDecryptIStream decrypt(status, file, cipher, tail == DeployTail::kPadded);
  ZmInStrmIface& payload = encrypted ? static_cast<ZmInStrmIface&>(decrypt) : file;
  uint64_t left = size > DeployHeader::kSize ? size - DeployHeader::kSize : 0;
  std::array<std::byte, kDeployPiece> piece{};
  while (left > 0 && !status.failed) {
    const auto want = static_cast<size_t>(std::min<uint64_t>(left, piece.size()));
    const size_t n = payload.Read(std::span(piece).first(want));
    if (n == 0) break;
    md5.Update(reinterpret_cast<const uint8_t*>(piece.data()), n);
    left -= n;
  }
  file.Close();
  cipher.Wipe();
  if (status.failed) return false;
  md5.Final(digest.data());
  return scope.Ok();
}

bool ReadDeployTail(const std::string& path, DeployHeader& header, uint64_t& size,
                    std::array<std::byte, AesCbcCipher::kBlockSize>& last_block) {
  ChainStatus status{false, false, path};
  ZMFileIStream file(status);
  if (!file.Open(path) || !file.Size(size)) return false;
  if (size < kMinEncryptedDeploySize || size % AesCbcCipher::kBlockSize != 0) {
    RaiseNotDeploy(status, kNotDeploySize, path);
    return false;
  }
  if (ReadFull(file, header.bytes) != DeployHeader::kSize || !header.MagicMatches()) {
    if (!status.failed) RaiseNotDeploy(status, kNotDeployMagic, path);
    return false;
  }
  file.Seek(size - last_block.size());
  return ReadFull(file, last_block) == last_block.size() && !status.failed;
}

}  // namespace zm::sync
