#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "zmprov/engine/crypto/aes_cbc_cipher.h"
#include "zmprov/engine/error/sqlca.h"
#include "zmprov/sync/deploy/chain_status.h"
#include "zmprov/sync/deploy/cipher_streams.h"
#include "zmprov/sync/deploy/file_streams.h"

namespace zm::sync {

// Turns a plain deploy file that arrives in pieces into an encrypted one under a password, as a
// download stores it. An unfinished file (closed as incomplete) holds only whole blocks and no
// padding, so that a later writer opened to append continues its cipher chain. Each entry runs
// under a communication area of its own and copies its status into the caller's record.
class DeployWriter {
 public:
  // Null with the status in record on failure. create_new refuses an existing file; otherwise
  // one is emptied. append continues the file at path (create_new is then not used).
  static std::unique_ptr<DeployWriter> Open(const std::string& path, const char* password,
                                            bool append, bool create_new, ErrorRecord& record);
  ~DeployWriter();

  // A piece of the plain file at its offset. Offsets beyond what was written are -735; bytes
  // already written are skipped. The first piece must hold the whole 64-byte header.
  bool Write(uint64_t offset, std::span<const std::byte> data, ErrorRecord& record);
  // Finishes the file (complete) or leaves it to be continued. The writer is spent afterwards.
  bool Close(bool complete, ErrorRecord& record);

  uint64_t Written() const { return written_; }

 private:
  DeployWriter() = default;
  bool OpenFile(bool append, bool create_new);
  bool WriteHeader(std::span<const std::byte> header);

  std::string path_;
  std::string password_;
  ChainStatus status_;
  AesCbcCipher cipher_;
  std::unique_ptr<ZMFileOStream> file_;
  std::unique_ptr<ZMEncryptOStream> encrypt_;
  uint64_t written_ = 0;
  bool closed_ = false;
};

}  // namespace zm::sync
