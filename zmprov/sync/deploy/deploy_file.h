#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "zmprov/engine/digest/digests.h"
#include "zmprov/engine/error/sqlca.h"
#include "zmprov/sync/deploy/deploy_format.h"

namespace zm::sync {

// Packs a database file into a new plain deploy file (the file must not exist). Under the
// engine lock; failures are raised (-602, -959). A file that failed half-way stays as written.
bool CreateDeployFile(const std::string& database_path, const std::string& deploy_path);

// Writes a new database file from a deploy file. An encrypted deploy file is opened with the
// password (the default one when null; -840 for a wrong one); with a password the new file's
// pages are encrypted with it as the database key, else they stay as packed. Under the engine
// lock; failures are raised (-602, -760, -840, -851, -960, -984, -1004, -1625).
bool DeployDatabase(const std::string& database_path, const char* password,
                    const std::string& deploy_path);
// The same under a communication area of its own, whose status goes into record (when given).
bool DeployDatabaseFile(const std::string& database_path, const char* password,
                        const std::string& deploy_path, ErrorRecord* record);

// What DeployFileDigest expects of the file's end.
enum class DeployTail : uint8_t {
  kPadded,       // a finished file: the padding is checked and not part of the digest
  kInterrupted,  // a file whose writing stopped: every whole block counts, nothing is stripped
};

// MD5 of the plain form of a deploy file: the header as a plain file has it, then the payload
// (decrypted when encrypted) up to size - 64 bytes. A plain deploy file and its encrypted copy
// have the same digest. Runs under a communication area of its own; false with the status in
// record (when given).
bool DeployFileDigest(std::span<uint8_t, kMd5DigestSize> digest, const char* password,
                      const std::string& path, uint64_t size, ErrorRecord* record,
                      DeployTail tail = DeployTail::kPadded);

// Reads the header, size and last 16 bytes of an encrypted deploy file, so that writing can go
// on after them. Raises -602, or -1625 with 2 (size below 80 or not whole blocks) or 1 (magic).
bool ReadDeployTail(const std::string& path, DeployHeader& header, uint64_t& size,
                    std::array<std::byte, AesCbcCipher::kBlockSize>& last_block);

}  // namespace zm::sync
