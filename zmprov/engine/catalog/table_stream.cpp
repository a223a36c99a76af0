#include "zmprov/engine/catalog/table_stream.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

#include "zmprov/engine/catalog/serial_stream.h"
#include "zmprov/engine/database/database_object.h"

namespace zm {
namespace {

// Item tags of the stored forms.
enum Tag : uint32_t {
  kStart = 1,
  kIndexFollows = 3,
  kColumnFollows = 4,
  kId = 5,
  kName = 6,
  kCount = 7,
  kIndexCount = 8,
  kKeyTotal = 9,
  kIndexFlags = 10,
  kReferencedTable = 11,
  kHashSize = 12,
  kTypeByte = 13,
  kWidth = 14,
  kDefaultKindTag = 15,
  kDefaultValue = 16,
  kIndexHeader = 17,
  kTableFlags = 18,
  kCondition = 19,
  kMinutes = 20,
  kMicroseconds = 21,
  kSyncValue = 22,
  kBootVersion = 23,
  kCollationValue = 25,
  kSortTable = 26,
  kSortNoCaseTable = 27,
  kLowerTable = 28,
  kUpperTable = 29,
  kClassTable = 30,
  kCodePoint = 31,
  kCodeBytes = 32,
  kCodePositions = 33,
  kCaseSensitiveTag = 34,
  kFirstFormat = 35,
  kTimestampIncrementTag = 43,
  kZoneOffset = 44,
  kTableHeader = 45,
};

constexpr uint16_t kStoredDescendingBit = 0x8000;
constexpr uint16_t kStoredColumnIdMask = 0x7FFF;
constexpr uint16_t kMaxColumns = kNoColumn;
constexpr uint16_t kMaxIndexes = 255;
constexpr uint16_t kMaxArticles = 32767;
constexpr size_t kMaxConditionText = 32767;
constexpr size_t kMaxFormatText = 128;
constexpr size_t kCollationTable = 256;
constexpr size_t kUpperRange = 128;
constexpr uint32_t kBootRecordVersion = 0;
constexpr int kFormatCount = 8;

bool StreamSound(const ZMSerialStream& stream) {
  return !stream.RawFailed() && (stream.Status() & kStreamPassedEnd) == 0;
}

void WriteText(ZMSerialStream& stream, uint32_t tag, const std::string& text) {
  stream.WriteString(tag, &text);
}

bool ReadColumn(ZMSerialStream& stream, ColumnDefinition& c) {
  stream.Marker(kColumnFollows);
  stream.U16(kId, c.id);
  c.name = stream.ReadString(kName, kMaxTableName).value_or(std::string());
  stream.Byte(kTypeByte, c.type_byte);
  stream.U16(kWidth, c.width);
  uint16_t kind = 0;
  stream.U16(kDefaultKindTag, kind);
  if (kind > UINT8_MAX || !IsKnownDefaultKind(static_cast<uint8_t>(kind))) return false;
  c.default_kind = static_cast<DefaultKind>(kind);
  return c.id != 0;
}

}  // namespace

std::vector<uint8_t> WriteTableDefinitionStream(const TableDefinition& table) {
  uint16_t columns = 0;
  uint16_t indexes = 0;
  uint16_t keys = 0;
  for (const ColumnDefinition& c : table.columns)
    columns = static_cast<uint16_t>(columns + (c.id != 0));
  for (const IndexDefinition& i : table.indexes) {
    if (i.id == 0) continue;
    ++indexes;
    keys = static_cast<uint16_t>(keys + i.key_columns.size());
  }
  ZMSerialStreamMemory stream;
  stream.OpenWrite();
  stream.Marker(kStart);
  stream.U16(kCount, columns);
  stream.U16(kIndexCount, indexes);
  stream.U16(kKeyTotal, keys);
  WriteText(stream, kName, table.name.substr(0, kMaxTableName));
  uint32_t header = table.header_record;
  stream.U32(kTableHeader, header);
  uint8_t flags = table.flags & kStoredTableFlags;
  stream.Byte(kTableFlags, flags);
  for (const ColumnDefinition& c : table.columns) {
    if (c.id == 0) continue;
    ColumnDefinition copy = c;
    stream.Marker(kColumnFollows);
    stream.U16(kId, copy.id);
    WriteText(stream, kName, copy.name);
    stream.Byte(kTypeByte, copy.type_byte);
    stream.U16(kWidth, copy.width);
    uint16_t kind = static_cast<uint8_t>(copy.default_kind);
    stream.U16(kDefaultKindTag, kind);
    if (copy.default_kind == DefaultKind::kGlobalAutoIncrement) {
      uint64_t partition = table.partition_size;
      stream.U64(kDefaultValue, partition);
    } else if (copy.default_kind == DefaultKind::kLiteral) {
      WriteText(stream, kDefaultValue, copy.default_text.substr(0, kMaxDefaultText));
    }
  }
  for (const IndexDefinition& index : table.indexes) {
    if (index.id == 0) continue;
    uint16_t id = index.id;
    stream.Marker(kIndexFollows);
    stream.U16(kId, id);
    WriteText(stream, kName, index.name);
    uint32_t root = index.header_record;
    stream.U32(kIndexHeader, root);
    auto count = static_cast<uint16_t>(index.key_columns.size());
    stream.U16(kCount, count);
    uint16_t stored_flags = index.flags & kStoredIndexFlags;
    stream.U16(kIndexFlags, stored_flags);
    if (index.IsForeignKey()) {
      uint16_t number = index.referenced_table_number;
      uint16_t ref_id = index.referenced_index_id;
      stream.U16(kReferencedTable, number);
      stream.U16(kId, ref_id);
    }
    uint8_t hash = index.hash_size;
    stream.Byte(kHashSize, hash);
    for (uint16_t key : index.key_columns) {
      const uint16_t column = key & kKeyColumnMask;
      uint16_t stored = column < table.columns.size() ? table.columns[column].id : 0;
      if ((key & kKeyDescendingBit) != 0)
        stored = static_cast<uint16_t>(stored | kStoredDescendingBit);
      stream.U16(kId, stored);
    }
  }
  stream.End();
  return stream.Data();
}

bool ReadTableDefinitionStream(std::vector<uint8_t> bytes, TableDefinition& table) {
  ZMSerialStreamMemory stream;
  stream.OpenRead(std::move(bytes));
  stream.Marker(kStart);
  uint16_t columns = 0;
  uint16_t indexes = 0;
  uint16_t keys = 0;
  stream.U16(kCount, columns);
  stream.U16(kIndexCount, indexes);
  stream.U16(kKeyTotal, keys);
  if (columns > kMaxColumns || indexes > kMaxIndexes || !StreamSound(stream)) return false;
  table.name = stream.ReadString(kName, kMaxTableName).value_or(std::string());
  stream.U32(kTableHeader, table.header_record);
  stream.Byte(kTableFlags, table.flags);
  table.flags &= kStoredTableFlags;
  table.columns.clear();
  table.indexes.clear();
  table.columns.reserve(columns);
  table.indexes.reserve(indexes);
  size_t keys_left = keys;
  for (uint32_t n = 0; n < uint32_t{columns} + indexes; ++n) {
    const uint32_t tag = stream.PeekTag();
    if (!StreamSound(stream)) return false;
    if (tag == kColumnFollows) {
      if (table.columns.size() >= columns) return false;
      ColumnDefinition c;
      if (!ReadColumn(stream, c)) return false;
      if (c.default_kind == DefaultKind::kGlobalAutoIncrement) {
        stream.U64(kDefaultValue, table.partition_size);
      } else if (c.default_kind == DefaultKind::kLiteral) {
        c.default_text = stream.ReadString(kDefaultValue, kMaxDefaultText).value_or(std::string());
      }
      table.columns.push_back(std::move(c));
    } else if (tag == kIndexFollows) {
      if (table.indexes.size() >= indexes) return false;
      IndexDefinition index;
      stream.Marker(kIndexFollows);
      stream.U16(kId, index.id);
      index.name = stream.ReadString(kName, kMaxTableName).value_or(std::string());
      stream.U32(kIndexHeader, index.header_record);
      uint16_t count = 0;
      stream.U16(kCount, count);
      stream.U16(kIndexFlags, index.flags);
      index.flags = static_cast<uint16_t>((index.flags & kStoredIndexFlags) | kIndexLoaded);
      if (index.IsForeignKey()) {
        stream.U16(kReferencedTable, index.referenced_table_number);
        stream.U16(kId, index.referenced_index_id);
      }
      stream.Byte(kHashSize, index.hash_size);
      if (count > keys_left || count == 0 || index.id == 0 || index.hash_size > kMaxIndexKey) {
        return false;
      }
      keys_left -= count;
      for (uint16_t k = 0; k < count; ++k) {
        uint16_t stored = 0;
        stream.U16(kId, stored);
        const uint16_t id = stored & kStoredColumnIdMask;
        auto found = std::find_if(table.columns.begin(), table.columns.end(),
                                  [id](const ColumnDefinition& c) { return c.id == id; });
        if (found == table.columns.end()) return false;
        uint16_t key = static_cast<uint16_t>(found - table.columns.begin());
        if ((stored & kStoredDescendingBit) != 0)
          key = static_cast<uint16_t>(key | kKeyDescendingBit);
        index.key_columns.push_back(key);
      }
      table.indexes.push_back(std::move(index));
    } else {
      return false;
    }
    if (!StreamSound(stream)) return false;
  }
  stream.End();
  return !stream.RawFailed() && table.columns.size() == columns && table.indexes.size() == indexes;
}

std::vector<uint8_t> WritePublicationStream(const Publication& publication, int extra_articles) {
  ZMSerialStreamMemory stream;
  stream.OpenWrite();
  stream.Marker(kStart);
  WriteText(stream, kName, publication.name);
  auto count =
      static_cast<uint16_t>(static_cast<int>(publication.articles.size()) + extra_articles);
  stream.U16(kCount, count);
  StoredTimestamp time = publication.last_download;
  stream.U32(kMinutes, time.minutes);
  stream.U32(kMicroseconds, time.microseconds);
  auto zone = static_cast<uint16_t>(time.zone);
  stream.U16(kZoneOffset, zone);
  uint64_t value = publication.sync_value;
  stream.U64(kSyncValue, value);
  for (const Article& article : publication.articles) {
    if (article.table_number == 0) continue;
    uint16_t number = article.table_number;
    stream.U16(kId, number);
    stream.WriteString(kCondition, article.has_condition ? &article.condition : nullptr);
  }
  stream.End();
  return stream.Data();
}

bool ReadPublicationStream(std::vector<uint8_t> bytes, Publication& publication) {
  ZMSerialStreamMemory stream;
  stream.OpenRead(std::move(bytes));
  stream.Marker(kStart);
  std::optional<std::string> name = stream.ReadString(kName, kMaxTableName);
  if (!name.has_value() || name->empty()) return false;
  publication.name = *name;
  uint16_t count = 0;
  stream.U16(kCount, count);
  stream.U32(kMinutes, publication.last_download.minutes);
  stream.U32(kMicroseconds, publication.last_download.microseconds);
  uint16_t zone = 0;
  stream.U16(kZoneOffset, zone);
  publication.last_download.zone = static_cast<int16_t>(zone);
  stream.U64(kSyncValue, publication.sync_value);
  if (count > kMaxArticles || !StreamSound(stream)) return false;
  publication.articles.clear();
  for (uint16_t i = 0; i < count; ++i) {
    Article article;
    stream.U16(kId, article.table_number);
    std::optional<std::string> condition = stream.ReadString(kCondition, kMaxConditionText);
    article.has_condition = condition.has_value();
    article.condition = condition.value_or(std::string());
    if (!StreamSound(stream)) return false;
    publication.articles.push_back(std::move(article));
  }
  stream.End();
  return stream.Status() == 0 || (stream.Status() & ~kStreamItemSkipped) == 0;
}

namespace {

std::string FormatText(const DatabaseSettings& s, int n) { return s.DatabaseOptionText(n); }

int ParseSmall(const std::string& text, int fallback) {
  int v = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), v);
  return result.ec == std::errc() ? v : fallback;
}

void ApplyFormat(DatabaseSettings& s, int n, const std::string& text) {
  switch (n) {
    case 0:
      s.date_format = text;
      break;
    case 1:
      s.date_order = text;
      break;
    case 2:
      s.nearest_century = ParseSmall(text, s.nearest_century);
      break;
    case 3:
      s.precision = ParseSmall(text, s.precision);
      break;
    case 4:
      s.scale = ParseSmall(text, s.scale);
      break;
    case 5:
      s.time_format = text;
      break;
    case 6:
      s.timestamp_format = text;
      break;
    default:
      s.timestamp_tz_format = text;
      break;
  }
}

}  // namespace

std::vector<uint8_t> WriteBootRecordStream(const DatabaseObject& db) {
  ZMSerialStreamMemory stream;
  stream.OpenWrite();
  CollationRecord c = db.collation;
  stream.Marker(kStart);
  uint32_t version = db.boot_version;
  stream.U32(kBootVersion, version);
  auto value = static_cast<uint32_t>(db.collation_value);
  stream.U32(kCollationValue, value);
  const std::string name(c.Name().substr(0, kMaxCollationNameChars));
  WriteText(stream, kName, name);
  stream.WriteBlock(kSortTable, c.sort.data(), kCollationTable);
  stream.WriteBlock(kSortNoCaseTable, c.sort_no_case.data(), kCollationTable);
  stream.WriteBlock(kLowerTable, c.lower.data(), kCollationTable);
  stream.WriteBlock(kUpperTable, c.upper.data(), kCollationTable);
  stream.WriteBlock(kClassTable, c.char_class.data(), kCollationTable);
  for (uint16_t& code : c.code_points) stream.U16(kCodePoint, code);
  stream.WriteBlock(kCodeBytes, c.byte_map.data(), kUpperRange);
  stream.WriteBlock(kCodePositions, c.byte_map.data() + kUpperRange, kUpperRange);
  uint8_t case_sensitive = db.case_sensitive ? 1 : 0;
  stream.Byte(kCaseSensitiveTag, case_sensitive);
  uint8_t hash = db.max_hash_size;
  stream.Byte(kHashSize, hash);
  for (int n = 0; n < kFormatCount; ++n) {
    WriteText(stream, kFirstFormat + static_cast<uint32_t>(n), FormatText(db.settings, n));
  }
  uint32_t increment = db.settings.timestamp_increment;
  stream.U32(kTimestampIncrementTag, increment);
  stream.End();
  return stream.Data();
}

bool ReadBootRecordStream(std::vector<uint8_t> bytes, DatabaseObject& db) {
  ZMSerialStreamMemory stream;
  stream.OpenRead(std::move(bytes));
  CollationRecord& c = db.collation;
  stream.Marker(kStart);
  stream.U32(kBootVersion, db.boot_version);
  if (db.boot_version != kBootRecordVersion || !StreamSound(stream)) return false;
  uint32_t value = 0;
  stream.U32(kCollationValue, value);
  db.collation_value = static_cast<int32_t>(value);
  c.charset_number = static_cast<uint16_t>(value);
  std::array<char, kMaxCollationNameChars + 1> name{};
  stream.String(kName, name.data(), name.size());
  c.name.fill('\0');
  std::memcpy(c.name.data(), name.data(), std::min(c.name.size() - 1, std::strlen(name.data())));
  const bool tables =
      stream.Bytes(kSortTable, c.sort.data(), kCollationTable) == kCollationTable &&
      stream.Bytes(kSortNoCaseTable, c.sort_no_case.data(), kCollationTable) == kCollationTable &&
      stream.Bytes(kLowerTable, c.lower.data(), kCollationTable) == kCollationTable &&
      stream.Bytes(kUpperTable, c.upper.data(), kCollationTable) == kCollationTable &&
      stream.Bytes(kClassTable, c.char_class.data(), kCollationTable) == kCollationTable;
  for (uint16_t& code : c.code_points) stream.U16(kCodePoint, code);
  const bool maps =
      stream.Bytes(kCodeBytes, c.byte_map.data(), kUpperRange) == kUpperRange &&
      stream.Bytes(kCodePositions, c.byte_map.data() + kUpperRange, kUpperRange) == kUpperRange;
  uint8_t case_sensitive = 0;
  stream.Byte(kCaseSensitiveTag, case_sensitive);
  db.case_sensitive = case_sensitive != 0;
  stream.Byte(kHashSize, db.max_hash_size);
  for (int n = 0; n < kFormatCount; ++n) {
    std::optional<std::string> text =
        stream.ReadString(kFirstFormat + static_cast<uint32_t>(n), kMaxFormatText);
    if (text.has_value()) ApplyFormat(db.settings, n, *text);
  }
  stream.U32(kTimestampIncrementTag, db.settings.timestamp_increment);
  stream.End();
  return tables && maps && StreamSound(stream) && db.max_hash_size <= kMaxIndexKey;
}

}  // namespace zm
