/*
 * Reads and writes named entries of the catalog table and builds synchronization profiles on top
 * of them. Entry values pass through ReadEntryRow and WriteEntry, which do nothing while an error
 * is pending; short values live in the setting column, long ones and streams in long_setting. A
 * profile is an option text wrapped by ProfileStream and unwrapped by SyncProfileText, and the
 * functions that merge or look up options work on that unwrapped text. The installed checker is
 * shared by the whole process and sees a profile's text before CreateSyncProfile stores it.
 */
#include "zmprov/engine/catalog/catalog_entry.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "zmprov/engine/catalog/catalog_table.h"
#include "zmprov/engine/catalog/serial_stream.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/options/option_list.h"

namespace zm {
namespace {

// Indexed by CatalogKey, so the order must match that enum. "CaseSensitive" stands at both 0 and
// 34, which means a name does not lead back to a single index. A name left out at the end would be
// a null pointer here, and CatalogKeyNameLength would pass it to strlen.
constexpr std::array<const char*, kCatalogKeyCount> kKeyNames = {"CaseSensitive",
                                                                 "Options",
                                                                 "SyncInfo",
                                                                 "SyncPrevSeqID",
                                                                 "SyncCurrSeqID",
                                                                 "TWVersion",
                                                                 "SyncState",
                                                                 "RestartState",
                                                                 "SyncCertificates",
                                                                 "SyncIdentity",
                                                                 "SyncIdentityPassword",
                                                                 "LastScriptDownloadTimestamp",
                                                                 "LastScriptRunOrder",
                                                                 "global_database_id",
                                                                 "tw_remote_id",
                                                                 "commit_flush_timeout",
                                                                 "commit_flush_count",
                                                                 "isolation_level",
                                                                 "cache_allocation",
                                                                 "date_format",
                                                                 "date_order",
                                                                 "nearest_century",
                                                                 "precision",
                                                                 "scale",
                                                                 "time_format",
                                                                 "timestamp_format",
                                                                 "timestamp_increment",
                                                                 "timestamp_with_time_zone_format",
                                                                 "Name",
                                                                 "File",
                                                                 "Encryption",
                                                                 "CharSet",
                                                                 "Collation",
                                                                 "PageSize",
                                                                 "CaseSensitive",
                                                                 "ConnCount",
                                                                 "MaxHashSize",
                                                                 "ChecksumLevel",
                                                                 "CheckpointCount",
                                                                 "DatabaseFileVersion",
                                                                 "sysstore",
                                                                 "syszmdata",
                                                                 "syssql",
                                                                 "systable",
                                                                 "syscolumn",
                                                                 "sysindex",
                                                                 "sysixcol",
                                                                 "syspublication",
                                                                 "sysarticle",
                                                                 "syssyncresult"};

// Items of a synchronization profile's stream.
constexpr uint32_t kProfileStartTag = 1;
constexpr uint32_t kProfileVersionTag = 23;
// ProfileStream writes the text under this tag and SyncProfileText asks for it by the same one;
// changing it would cut off profiles already stored.
constexpr uint32_t kProfileTextTag = 24;
// The length bound given to ReadString when a profile is read back: 1048576.
constexpr size_t kMaxProfileText = 1 << 20;

// A local static is built on first use, so the checker can be installed even during the start-up
// of other static objects. It begins empty, which TextIsValid takes as "accept any text".
std::function<bool(std::string_view)>& ProfileChecker() {
  static std::function<bool(std::string_view)> checker;
  return checker;
}

// Finds the row by key and type, then loads it. An absent row, a failed read and an already
// pending error all give nullopt, so a caller that must tell them apart has to look at
// ErrorPending() afterwards, as SyncProfileText does.
std::optional<CatalogRow> ReadEntryRow(DatabaseObject& db, std::string_view key,
                                       std::string_view type) {
  if (ErrorPending()) return std::nullopt;
  const uint32_t row = FindCatalogRow(db, key, type);
  if (row == 0) return std::nullopt;
  CatalogRow out;
  if (!ReadCatalogRow(db, row, out)) return std::nullopt;
  return out;
}

// Callers fill exactly one of setting and blob and pass nullopt for the other. This matters
// because the readers of plain entries prefer setting: a value left there would hide the one in
// long_setting.
bool WriteEntry(DatabaseObject& db, std::string_view key, std::string_view type,
                std::optional<std::string> setting, std::optional<std::vector<uint8_t>> blob) {
  if (ErrorPending()) return false;
  CatalogRow row;
  row.name = std::string(key);
  row.type = std::string(type);
  row.setting = std::move(setting);
  row.long_setting = std::move(blob);
  return PutCatalogRow(db, row);
}

std::vector<uint8_t> ProfileStream(std::string_view text) {
  ZMSerialStreamMemory stream;
  stream.OpenWrite();
  stream.Marker(kProfileStartTag);
  uint8_t version = 0;
  stream.Byte(kProfileVersionTag, version);
  // Scrambling is switched on for the text block alone; the start marker and the version byte
  // before it are written with it off, and it is off again before the stream ends.
  stream.SetScramble(true);
  stream.WriteBlock(kProfileTextTag, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  stream.SetScramble(false);
  stream.End();
  return stream.Data();
}

bool TextIsValid(std::string_view text) {
  const auto& checker = ProfileChecker();
  return !checker || checker(text);
}

}  // namespace

const char* CatalogKeyName(int key) {
  // An index outside the table gives an empty string, never null, so CatalogKeyNameLength returns
  // 0 for it.
  return key >= 0 && key < kCatalogKeyCount ? kKeyNames[static_cast<size_t>(key)] : "";
}

size_t CatalogKeyNameLength(int key) { return std::strlen(CatalogKeyName(key)); }

std::string_view EntryOwner::Type() const {
  // The owner text, when given, wins over the code, and an unknown code such as 7 falls back to
  // "sys". The view returned refers to the caller's text without copying it, so that text must
  // outlive the view.
  if (text != nullptr) return text;
  switch (code) {
    case 0:
      return kOwnerSys;
    case 1:
      return kOwnerOpt;
    case 2:
      return kOwnerBoot;
    default:
      return kOwnerSys;
  }
}

std::optional<uint64_t> ReadCatalogEntryInt64(DatabaseObject& db, std::string_view key,
                                              EntryOwner owner) {
  const std::optional<std::string> text = ReadCatalogEntryText(db, key, owner);
  if (!text.has_value()) return std::nullopt;
  uint64_t v = 0;
  const char* end = text->data() + text->size();
  const auto result = std::from_chars(text->data(), end, v);
  // The whole text must be one decimal number that fits in 64 bits. "12" gives 12; "12x", "-1", an
  // empty text and 18446744073709551616 give nullopt, which looks the same to the caller as a
  // missing entry.
  if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
  return v;
}

std::optional<std::string> ReadCatalogEntryText(DatabaseObject& db, std::string_view key,
                                                EntryOwner owner) {
  std::optional<CatalogRow> row = ReadEntryRow(db, key, owner.Type());
  if (!row.has_value()) return std::nullopt;
  // An empty setting still counts as a value and is returned; long_setting is consulted only when
  // setting is null.
  if (row->setting.has_value()) return row->setting;
  if (row->long_setting.has_value()) {
    return std::string(row->long_setting->begin(), row->long_setting->end());
  }
  return std::nullopt;
}

std::optional<std::vector<uint8_t>> ReadCatalogEntryBytes(DatabaseObject& db, std::string_view key,
                                                          EntryOwner owner) {
  std::optional<CatalogRow> row = ReadEntryRow(db, key, owner.Type());
  if (!row.has_value()) return std::nullopt;
  if (row->setting.has_value()) {
    return std::vector<uint8_t>(row->setting->begin(), row->setting->end());
  }
  return row->long_setting;
}

bool WriteCatalogEntryInt64(DatabaseObject& db, std::string_view key, EntryOwner owner,
                            uint64_t value) {
  // A 64-bit number has at most 20 digits, so it always fits the setting column and needs no
  // long_setting branch.
  return WriteEntry(db, key, owner.Type(), std::to_string(value), std::nullopt);
}

bool WriteCatalogEntryText(DatabaseObject& db, std::string_view key, EntryOwner owner,
                           const std::string* text) {
  // Checked here as well as in WriteEntry, because the deletion below does not go through
  // WriteEntry.
  if (ErrorPending()) return false;
  if (text == nullptr) return RemoveCatalogRow(db, key, owner.Type());
  // The width counts bytes: 128 of them still go to setting, 129 go to long_setting. An empty text
  // is stored as an empty setting, unlike a null pointer, which removes the row.
  if (text->size() > kCatalogSettingWidth) {
    return WriteEntry(db, key, owner.Type(), std::nullopt,
                      std::vector<uint8_t>(text->begin(), text->end()));
  }
  return WriteEntry(db, key, owner.Type(), *text, std::nullopt);
}

bool WriteCatalogEntryBytes(DatabaseObject& db, std::string_view key, EntryOwner owner,
                            const std::vector<uint8_t>* bytes) {
  if (ErrorPending()) return false;
  if (bytes == nullptr) return RemoveCatalogRow(db, key, owner.Type());
  // Values too long for the setting column go to long_setting, which reads back the same way.
  if (bytes->size() > kCatalogSettingWidth) {
    return WriteEntry(db, key, owner.Type(), std::nullopt, *bytes);
  }
  // The string serves as a byte container here: built from a range, it keeps zero bytes inside the
  // value.
  return WriteEntry(db, key, owner.Type(), std::string(bytes->begin(), bytes->end()), std::nullopt);
}

std::optional<std::vector<uint8_t>> CatalogEntryStream(DatabaseObject& db, std::string_view key,
                                                       std::string_view type) {
  std::optional<CatalogRow> row = ReadEntryRow(db, key, type);
  if (!row.has_value()) return std::nullopt;
  // Looks at long_setting alone, so a row that holds its value in setting gives nullopt just like
  // a missing row.
  return row->long_setting;
}

bool SaveCatalogEntryStream(DatabaseObject& db, std::string_view key, std::string_view type,
                            const std::vector<uint8_t>& stream) {
  return WriteEntry(db, key, type, std::nullopt, stream);
}

bool DeleteCatalogRow(DatabaseObject& db, std::string_view type, std::string_view name) {
  // The two functions take name and type in opposite order. Both are string views, so the compiler
  // would not notice a swap.
  return RemoveCatalogRow(db, name, type);
}

void SetSyncProfileChecker(std::function<bool(std::string_view)> checker) {
  // Replaces the earlier checker; an empty function turns checking off. Profiles already stored
  // are not checked again.
  ProfileChecker() = std::move(checker);
}

bool CreateSyncProfile(DatabaseObject& db, std::string_view name, std::string_view text) {
  // Text that the checker refuses gives false without an error being set here. An existing profile
  // of that name is not refused either, which AlterSyncProfile relies on to store its new text.
  if (ErrorPending() || !TextIsValid(text)) return false;
  return SaveCatalogEntryStream(db, name, kTypeSyncProfile, ProfileStream(text));
}

bool SyncProfileExists(DatabaseObject& db, std::string_view name) {
  return FindCatalogRow(db, name, kTypeSyncProfile) != 0;
}

bool DropSyncProfile(DatabaseObject& db, std::string_view name) {
  return RemoveCatalogRow(db, name, kTypeSyncProfile);
}

bool DropAllSyncProfiles(DatabaseObject& db) {
  std::vector<std::string> names;
  // Names are collected first and the rows removed after the scan, so that the table does not
  // change under the walk.
  if (!ForEachCatalogRow(db, [&](const CatalogRow& row) {
        if (row.type == kTypeSyncProfile) names.push_back(row.name);
        return true;
      })) {
    return false;
  }
  for (const std::string& name : names) {
    // Stops at the first failure; profiles removed before it stay removed by this function.
    if (!RemoveCatalogRow(db, name, kTypeSyncProfile)) return false;
  }
  return true;
}

bool AlterSyncProfile(DatabaseObject& db, std::string_view name, std::string_view text) {
  // An absent profile is not an error: nothing is written and the result is true, unless the
  // lookup itself left an error pending.
  if (!SyncProfileExists(db, name)) return !ErrorPending();
  return CreateSyncProfile(db, name, text);
}

std::optional<std::string> SyncProfileText(DatabaseObject& db, std::string_view name) {
  std::optional<std::vector<uint8_t>> bytes = CatalogEntryStream(db, name, kTypeSyncProfile);
  if (!bytes.has_value()) {
    // An error from the lookup is kept rather than replaced by "not found". The name is passed
    // with its length because a string view need not end in a terminator.
    if (!ErrorPending())
      SetErrorStrLen(SqlCode::kSyncProfileNotFound, name.data(),
                     static_cast<uint32_t>(name.size()));
    return std::nullopt;
  }
  ZMSerialStreamMemory stream;
  stream.OpenRead(std::move(*bytes));
  stream.Marker(kProfileStartTag);
  std::optional<std::string> text = stream.ReadString(kProfileTextTag, kMaxProfileText);
  stream.End();
  // A failed stream gives nullopt, while a stream that reads well but yields no text counts as an
  // empty profile.
  if (stream.RawFailed()) return std::nullopt;
  return text.value_or(std::string());
}

bool MergeSyncProfile(DatabaseObject& db, std::string_view name, std::string_view options) {
  std::optional<std::string> stored = SyncProfileText(db, name);
  if (!stored.has_value()) return false;
  OptionList list;
  OptionList added;
  if (list.Parse(*stored) != OptionResult::kOk || added.Parse(options) != OptionResult::kOk) {
    SetErrorStrLen(SqlCode::kBadParameterList, options.data(),
                   static_cast<uint32_t>(options.size()));
    return false;
  }
  for (const auto& node : added.Nodes()) {
    // Removing before appending makes the new entry replace all old ones with its key and puts it
    // at the end: "b=2;a=1" merged with "b=3" becomes "a=1;b=3". If a key is given twice in the
    // options, the later one wins for the same reason.
    list.RemoveAll(node->KeyAsWritten());
    list.Append(node->KeyAsWritten(), node->Value(), node->quote());
  }
  // The first ToText call gets an empty buffer and supplies the size; the second fills the string.
  std::string merged(list.ToText({}, ';'), '\0');
  list.ToText(merged, ';');
  // The text ends with a terminator after the last entry's separator.
  while (!merged.empty() && (merged.back() == '\0' || merged.back() == ';')) merged.pop_back();
  // Storing through AlterSyncProfile puts the merged text as a whole before the checker, not just
  // the added options.
  return AlterSyncProfile(db, name, merged);
}

namespace {

// The value of `key` in an option text; a key with a dot names an entry of the bracketed list
// in the value of the entry before the dot. Empty when there is none.
std::string ProfileValue(std::string_view text, std::string_view key) {
  OptionList list;
  if (list.Parse(text) != OptionResult::kOk) return {};
  // The first dot splits the key, and the rest is looked up in the inner list by recursion:
  // "a.b.c" opens the list of a, then that of b, and reads c. A key with a dot is therefore never
  // matched as a plain top-level name.
  const size_t dot = key.find('.');
  if (dot == std::string_view::npos) {
    std::string_view found;
    if (list.FindString(key, found, 0) != OptionResult::kOk) return {};
    // Returned as a copy, since the view may refer to the option list, which is gone once this
    // call returns.
    return std::string(found);
  }
  OptionNode* node = list.LastMatch(key.substr(0, dot), 0);
  std::string_view before;
  std::string_view inside;
  if (node == nullptr || node->ReadBracketedValue(before, inside) != OptionResult::kOk) return {};
  return ProfileValue(inside, key.substr(dot + 1));
}

// Counts the entries of an option text down to the n-th (`n` is left at 0 when it was found);
// see SyncProfileEntry.
bool NthProfileEntry(std::string_view text, const std::string& prefix, uint32_t& n,
                     std::string& out) {
  OptionList list;
  // An inner list that does not parse adds nothing to the count; the caller's loop goes on with
  // the next entry.
  if (list.Parse(text) != OptionResult::kOk) return false;
  for (const std::unique_ptr<OptionNode>& node : list.Nodes()) {
    const std::string key = prefix + node->KeyAsWritten();
    std::string_view before;
    std::string_view inside;
    // A quoted value is never opened as a list, whatever it contains, and counts as one plain
    // entry.
    const bool nested =
        node->quote() == 0 && node->ReadBracketedValue(before, inside) == OptionResult::kOk;
    // The counter is shared by all levels of the recursion and must start at 1 or more, as 0 would
    // wrap around. For the entries a=1, x with the word w and an inner list of p=8, then b=2, the
    // numbers are 1 "a=1", 2 "x=w", 3 "x.p=8" and 4 "b=2".
    if (--n == 0) {
      const std::string value = nested ? std::string(before) : node->Value();
      const std::string quote = node->quote() != 0 ? std::string(1, node->quote()) : "";
      out = key;
      // The quote character is put back on both sides, so a quoted value comes out as it was
      // quoted in the text.
      out.append("=").append(quote).append(value).append(quote);
      return true;
    }
    if (nested && NthProfileEntry(inside, key + ".", n, out)) return true;
  }
  return false;
}

bool CopyProfileText(const std::string& value, char* buffer, size_t size) {
  // Without a buffer there is nowhere to copy to, and the call still succeeds.
  if (buffer == nullptr || size == 0) return true;
  // One byte is reserved for the terminator: "abcdef" with size 4 becomes "abc" plus the
  // terminator and sets kValueTruncated, yet the result remains true.
  const size_t n = std::min(value.size(), size - 1);
  std::memcpy(buffer, value.data(), n);
  buffer[n] = '\0';
  if (n < value.size()) SetError(SqlCode::kValueTruncated);
  return true;
}

}  // namespace

bool SyncProfileEntry(DatabaseObject& db, std::string_view name, uint32_t n, char* buffer,
                      size_t size) {
  std::optional<std::string> stored = SyncProfileText(db, name);
  if (!stored.has_value()) return false;
  std::string value;
  // Entry 0 means the whole text and must be handled here, before NthProfileEntry counts down from
  // n.
  if (n == 0) {
    value = *stored;
  } else if (!NthProfileEntry(*stored, {}, n, value)) {
    value.clear();
  }
  return CopyProfileText(value, buffer, size);
}

bool SyncProfileOption(DatabaseObject& db, std::string_view name, std::string_view option,
                       char* buffer, size_t size) {
  std::optional<std::string> stored = SyncProfileText(db, name);
  if (!stored.has_value()) return false;
  std::string value = *stored;
  // An empty option or "*" selects the whole text. An option that is not found gives an empty
  // string and true, so the caller cannot tell it from an option with an empty value.
  if (!option.empty() && option != "*") value = ProfileValue(*stored, option);
  return CopyProfileText(value, buffer, size);
}

}  // namespace zm
