#include "zmprov/engine/storage/database_file_context.h"

#include <array>
#include <cstring>

#include "zmprov/engine/crypto/encryption_state.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/file/storage_file.h"
#include "zmprov/engine/params/db_parameters.h"

namespace zm {
namespace {

constexpr size_t kSyntaxParamChars = 31;
constexpr size_t kMaxNameLength = 128;
constexpr uint32_t kMaxHashSize = 32;
constexpr uint32_t kMaxChecksumLevel = 2;
constexpr uint32_t kMaxCentury = 100;
constexpr uint32_t kMaxPrecision = 127;
constexpr uint32_t kMaxIncrement = 60000000;
constexpr size_t kExtensionLength = 3;
constexpr size_t kShortestRenamed = 5;
constexpr std::string_view kCommitWords[] = {"immediate", "delayed", "grouped", "on_checkpoint"};
constexpr std::string_view kCaseWords[] = {"ignore", "respect"};

bool Parse(OptionList& list, const char* given) {
  const char* text = given != nullptr ? given : "";
  const OptionResult r = list.Parse(text);
  if (r == OptionResult::kOk) return true;
  if (r == OptionResult::kNoMemory) {
    SetError(SqlCode::kOutOfMemory);
  } else {
    const std::string_view rest = std::string_view(text).substr(list.ErrorPosition());
    const std::string shown(rest.substr(0, kSyntaxParamChars));
    SetErrorStr(SqlCode::kBadParameterList, shown.c_str());
  }
  return false;
}

// The consistency of the three cache sizes: the first bad one is reported.
void CheckCacheSizes(DatabaseFileContext& c) {
  const bool min_over_max = c.cache_max_size != 0 && c.cache_min_size > c.cache_max_size;
  const bool size_over_max = c.cache_max_size != 0 && c.cache_size > c.cache_max_size;
  const bool min_over_size = c.cache_size != 0 && c.cache_min_size > c.cache_size;
  // A size over the maximum is reported ahead of a minimum over the size.
  if (min_over_max || (min_over_size && !size_over_max)) {
    DbParmReportInvalid(c.start, DbParm::kCacheMinSize);
  } else if (size_over_max) {
    DbParmReportInvalid(c.start, DbParm::kCacheSize);
  }
}

}  // namespace

bool InitDatabaseFileContext(DatabaseFileContext& context, const char* start_text,
                             const char* creation_text) {
  if (!Parse(context.start, start_text)) return false;
  ApplyPlatformTags(context.start);
  context.has_creation_text = creation_text != nullptr;
  if (creation_text != nullptr) {
    if (!Parse(context.creation, creation_text)) return false;
    ApplyPlatformTags(context.creation);
  }
  return true;
}

void ResolveStartParameters(DatabaseFileContext& c) {
  OptionList& l = c.start;
  DbParmGetUInt(l, DbParm::kCacheSize, c.cache_size);
  DbParmGetUInt(l, DbParm::kCacheMinSize, c.cache_min_size);
  DbParmGetUInt(l, DbParm::kCacheMaxSize, c.cache_max_size);
  CheckCacheSizes(c);
  DbParmGetUInt(l, DbParm::kReserveSize, c.reserve_size);
  c.disable_row_cache = DbParmGetBool(l, DbParm::kDisableRowCache);
  c.key = DbParmGetStringChecked(l, DbParm::kDbKey, 1, 0, &c.has_key);
  c.encryption_library = DbParmGetStringChecked(l, DbParm::kEncryptionLibrary, 1, 0);
  c.dbn = DbParmGetStringChecked(l, DbParm::kDbn, 1, kMaxNameLength);
  c.uid = DbParmGetString(l, DbParm::kUid);
  c.pwd = DbParmGetString(l, DbParm::kPwd);
  c.con = DbParmGetStringChecked(l, DbParm::kCon, 1, kMaxNameLength);
  c.commit_flush = static_cast<CommitFlush>(DbParmGetChoice(l, DbParm::kCommitFlush, kCommitWords));
  c.flush = (DbParmGetFlagLetters(l, DbParm::kDbFlags, "c") & 1) == 0;
  const std::string mirror = DbParmGetStringChecked(l, DbParm::kMirrorFile, 1, 0);
  const std::string temp_dir = DbParmGetStringChecked(l, DbParm::kTempDir, 1, 0);
  const std::string dbf = DbParmGetStringChecked(l, DbParm::kDbf, 1, 0);
  for (DbParm unused : {DbParm::kDlog, DbParm::kStart, DbParm::kLinks, DbParm::kSyncProfile,
                        DbParm::kAutostopLinger}) {
    DbParmFind(l, unused);
  }
  BuildDatabasePaths(c, dbf, temp_dir, mirror);
}

void ResolveCreationParameters(DatabaseFileContext& c) {
  const bool was_creating = c.creating;
  c.creating = true;
  OptionList& l = c.CreationList();
  c.creation_flags = 0;
  c.case_sensitive = DbParmGetChoice(l, DbParm::kCase, kCaseWords) == 1;
  if (DbParmGetBool(l, DbParm::kObfuscate)) c.creation_flags |= kCreateObfuscate;
  if (DbParmGetBool(l, DbParm::kFips)) c.creation_flags |= kCreateFips;
  if (DbParmGetBool(l, DbParm::kUtf8Encoding)) c.creation_flags |= kCreateUtf8;
  c.max_hash_size = DbParmGetUIntInRange(l, DbParm::kMaxHashSize, 0, kMaxHashSize);
  c.checksum_level =
      static_cast<uint8_t>(DbParmGetUIntInRange(l, DbParm::kChecksumLevel, 0, kMaxChecksumLevel));
  c.creation_flags = static_cast<uint8_t>(
      c.creation_flags | (DbParmGetFlagLetters(l, DbParm::kClusterMode, "rbs") << kClusterShift));
  c.page_size = ReadPageSizeParameter(l);
  c.collation_name = DbParmGetString(l, DbParm::kCollation);
  c.collation = FindCollationName(c.collation_name);
  if (c.collation < 0) {
    SetErrorStr(SqlCode::kUnknownCollation, c.collation_name.c_str());
  } else if (c.collation_name == "UTF8BIN" || FindCollationName("UTF8BIN") == c.collation) {
    c.creation_flags |= kCreateUtf8;
  }
  c.date_format = DbParmGetString(l, DbParm::kDateFormat);
  c.date_order = DbParmGetString(l, DbParm::kDateOrder);
  c.nearest_century = DbParmGetSizeText(l, DbParm::kNearestCentury, 0, kMaxCentury);
  c.precision = DbParmGetSizeText(l, DbParm::kPrecision, 0, kMaxPrecision);
  c.scale = DbParmGetSizeText(l, DbParm::kScale, 0, kMaxPrecision);
  c.time_format = DbParmGetString(l, DbParm::kTimeFormat);
  c.timestamp_format = DbParmGetString(l, DbParm::kTimestampFormat);
  c.timestamp_tz_format = DbParmGetString(l, DbParm::kTimestampTzFormat);
  c.timestamp_increment = DbParmGetUIntInRange(l, DbParm::kTimestampIncrement, 1, kMaxIncrement);
  c.kdf_iterations =
      DbParmGetUIntInRange(l, DbParm::kKdfIterations, kMinKdfThousands, kMaxKdfThousands);
  if (DbParmGetBool(l, DbParm::kExposeRemoteId)) c.creation_flags |= kCreateExposeRemoteId;
  c.deploy_file = DbParmGetStringChecked(l, DbParm::kDeployFile, 1, 0);
  c.reserved_word = 0;
  c.creating = was_creating;
}

void ReportUnusedDatabaseParms(DatabaseFileContext& context) {
  ReportUnusedParms(context.start);
  if (context.has_creation_text) ReportUnusedParms(context.creation);
}

bool OpenDatabaseFiles(DatabaseFileContext& context, const char* start_text,
                       const char* creation_text) {
  if (!InitDatabaseFileContext(context, start_text, creation_text)) return false;
  ResolveStartParameters(context);
  ResolveCreationParameters(context);
  ReportUnusedDatabaseParms(context);
  return !ErrorPending();
}

void SplitPath(const std::string& path, std::string& folder, std::string& name) {
  const size_t at = path.find_last_of("/\\");
  if (at == std::string::npos) {
    folder.clear();
    name = path;
    return;
  }
  folder = path.substr(0, at + 1);
  name = path.substr(at + 1);
}

void BuildDatabasePaths(DatabaseFileContext& context, const std::string& dbf,
                        const std::string& temp_dir, const std::string& mirror) {
  context.db_path = dbf;
  context.mirror_path = mirror;
  std::string folder, name;
  SplitPath(dbf, folder, name);
  if (!temp_dir.empty()) {
    folder = temp_dir;
    if (folder.back() != '/' && folder.back() != '\\') folder += '/';
  }
  const size_t dot =
      name.size() >= kExtensionLength + 1 ? name.size() - kExtensionLength - 1 : std::string::npos;
  const bool three_letter =
      dot != std::string::npos && name[dot] == '.' && name.find('.', dot + 1) == std::string::npos;
  if (name.size() < kShortestRenamed || !three_letter || name[dot + 1] == '~') {
    name += '~';
  } else {
    name[dot + 1] = '~';
  }
  context.temp_path = folder + name;
}

std::string GetDatabaseName(const DatabaseFileContext& context) {
  if (!context.dbn.empty()) return context.dbn;
  std::string folder, name;
  SplitPath(context.db_path, folder, name);
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

bool DeleteDatabaseFiles(const DatabaseFileContext& context) {
  if (CurrentDatabaseFailed()) return false;
  return StorageFile::DeleteFiles(context.db_path, context.mirror_path);
}

}  // namespace zm
