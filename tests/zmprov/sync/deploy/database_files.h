/*
 * Gives the deploy tests raw file access, an MD5 from OpenSSL and small databases made by the
 * storage engine itself. Create hands back record ids and Rows takes the same ids to read the
 * content again, so a test can pack and deploy a database in between and compare the rows. Both
 * start their own storage, stop it before returning and report a failed start as nullopt.
 */
#pragma once

#include <openssl/evp.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/lock/engine_lock.h"
#include "zmprov/engine/storage/database_storage.h"

namespace zm::sync::testing {

inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFileBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// MD5 by another library than the one under test.
inline std::string Md5Of(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr);
  return std::string(reinterpret_cast<char*>(digest), size);
}

// Real database files made and read through the storage engine, on the caller's engine lock.
class DatabaseFiles {
 public:
  static constexpr uint32_t kRowObject = 0x10005;

  // Creates a database (key: DBKEY, or none) holding the rows; their record ids, or nullopt.
  static std::optional<std::vector<uint32_t>> Create(const std::string& path, const char* key,
                                                     const std::vector<std::string>& rows,
                                                     uint16_t page_size = 4096) {
    DatabaseFailureState failure;
    // The failure state is a local declared ahead of the context and the storage, so it is
    // destroyed after them. The SelectDatabase call at the end takes the pointer to it away before
    // the object goes.
    SelectDatabase(nullptr, &failure);
    DatabaseFileContext context;
    std::string text = "DBF=" + path + ";page_size=" + std::to_string(page_size);
    if (key != nullptr) text += ";DBKEY=" + std::string(key);
    std::optional<std::vector<uint32_t>> ids;
    if (OpenDatabaseFiles(context, text.c_str(), nullptr)) {
      context.creating = true;
      DatabaseStorage db(failure);
      if (db.Start(context)) {
        db.MarkStarted();
        ids.emplace();
        for (const std::string& row : rows) {
          RecordPin pin;
          const uint32_t id = db.AllocateRecord(kRowObject, static_cast<uint32_t>(row.size()), pin);
          if (id == 0) break;
          std::memcpy(pin.data, row.data(), row.size());
          db.ReleaseRecord(pin);
          ids->push_back(id);
        }
        // A refused allocation ends the loop early and leaves fewer ids than rows. That, or a
        // failed checkpoint, turns the result into nullopt, so a caller gets an id for each row or
        // nothing at all.
        if (!db.Checkpoint() || ids->size() != rows.size()) ids.reset();
        db.Stop();
      }
    }
    SelectDatabase(nullptr, nullptr);
    return ids;
  }

  // The rows of a database, or nullopt when it does not open (the SQLCODE is then in the
  // caller's area).
  static std::optional<std::vector<std::string>> Rows(const std::string& path, const char* key,
                                                      const std::vector<uint32_t>& ids) {
    DatabaseFailureState failure;
    SelectDatabase(nullptr, &failure);
    DatabaseFileContext context;
    std::string text = "DBF=" + path;
    if (key != nullptr) text += ";DBKEY=" + std::string(key);
    std::optional<std::vector<std::string>> rows;
    if (OpenDatabaseFiles(context, text.c_str(), nullptr)) {
      DatabaseStorage db(failure);
      if (db.Start(context)) {
        db.MarkStarted();
        // Set only once the storage has started, so an empty id list gives an empty vector and not
        // nullopt.
        rows.emplace();
        for (uint32_t id : ids) {
          RecordPin pin;
          // A record that cannot be fetched keeps its place as a marker, so result n still belongs
          // to ids[n].
          if (db.GetRecord(id, false, pin) == nullptr) {
            rows->push_back("<none>");
            continue;
          }
          rows->emplace_back(reinterpret_cast<const char*>(pin.data), pin.length);
          db.ReleaseRecord(pin);
        }
        db.Stop();
      }
    }
    SelectDatabase(nullptr, nullptr);
    return rows;
  }
};

}  // namespace zm::sync::testing
