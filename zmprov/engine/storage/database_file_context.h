#pragma once

#include <cstdint>
#include <string>

#include "zmprov/engine/file/storage_header.h"
#include "zmprov/engine/options/option_list.h"

namespace zm {

// Creation flags: they become the database flags of the file header.
inline constexpr uint8_t kCreateFips = StorageHeader::kFlagFips;
inline constexpr uint8_t kCreateObfuscate = StorageHeader::kFlagObfuscate;
inline constexpr uint8_t kCreateUtf8 = StorageHeader::kFlagUtf8;
inline constexpr uint8_t kClusterShift = 4;
inline constexpr uint8_t kCreateExposeRemoteId = StorageHeader::kFlagExposeRemoteId;

enum class CommitFlush : uint8_t { kImmediate = 0, kDelayed = 1, kGrouped = 2, kOnCheckpoint = 3 };

// Everything a start or create request says about a database: its files, cache and key from
// the start parameters, and its format from the creation parameters.
struct DatabaseFileContext {
  OptionList start;
  OptionList creation;
  bool has_creation_text = false;
  bool creating = false;

  std::string db_path;
  std::string temp_path;
  std::string mirror_path;

  uint32_t cache_size = 0;
  uint32_t cache_min_size = 0;
  uint32_t cache_max_size = 0;
  uint32_t reserve_size = 0;
  bool disable_row_cache = false;
  bool has_key = false;
  std::string key;
  std::string encryption_library;
  std::string dbn;
  std::string uid;
  std::string pwd;
  std::string con;
  CommitFlush commit_flush = CommitFlush::kImmediate;
  bool flush = true;

  bool case_sensitive = false;
  uint8_t creation_flags = 0;
  uint32_t max_hash_size = 4;
  uint8_t checksum_level = 0;
  uint16_t page_size = 4096;
  int collation = 0;
  std::string collation_name;
  std::string date_format;
  std::string date_order;
  std::string nearest_century;
  std::string precision;
  std::string scale;
  std::string time_format;
  std::string timestamp_format;
  std::string timestamp_tz_format;
  uint32_t timestamp_increment = 1;
  uint32_t kdf_iterations = 2;
  std::string deploy_file;
  uint32_t reserved_word = 0;

  OptionList& CreationList() { return has_creation_text ? creation : start; }
};

// Parses both texts (creation_text may be null) and applies the platform tags.
bool InitDatabaseFileContext(DatabaseFileContext& context, const char* start_text,
                             const char* creation_text);
void ResolveStartParameters(DatabaseFileContext& context);
void ResolveCreationParameters(DatabaseFileContext& context);
void ReportUnusedDatabaseParms(DatabaseFileContext& context);
// Init, resolve both parameter sets and report unused entries; true when no error is pending.
bool OpenDatabaseFiles(DatabaseFileContext& context, const char* start_text,
                       const char* creation_text);

// The database, temporary and mirror paths. The temporary file sits in temp_dir when given,
// else beside the database; sales.zdb gives sales.~db and db gives db~.
void BuildDatabasePaths(DatabaseFileContext& context, const std::string& dbf,
                        const std::string& temp_dir, const std::string& mirror);
// DBN when given, else the file name without folder and last extension.
std::string GetDatabaseName(const DatabaseFileContext& context);
// Deletes the database file and its mirror, unless the current database's failure is recorded.
bool DeleteDatabaseFiles(const DatabaseFileContext& context);
// Splits at the last '/' or '\'.
void SplitPath(const std::string& path, std::string& folder, std::string& name);

}  // namespace zm
