/*
 * Produces the rows of the system tables directly from the database's definitions in memory.
 * SystemWalk gives the rows of one table a flat numbering, StepSystem moves a cursor by one in
 * that numbering, and FillRow writes the row found there through RowFiller. A cursor keeps only
 * its flat position between steps, and both the row count and the place are worked out again on
 * each step. A definition added or removed between two steps therefore shifts what the position
 * refers to.
 */
#include <string>

#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/engine/cursor/system_tables.h"
#include "zmprov/engine/database/database_object.h"

namespace zm {

void FillSyncResultRow(DatabaseObject& database, RowBuffer& row);

namespace {

constexpr char kQuote = '\'';

// A position in a system table's nested walk: table or publication, then column, index or
// article, then key column.
struct Place {
  // Levels a table does not use stay 0; key matters only for index columns.
  uint32_t outer = 0;
  uint32_t inner = 0;
  uint32_t key = 0;
};

// Walks the nested positions of one system table in a flat order: Count() rows, row n at Locate.
class SystemWalk {
 public:
  SystemWalk(DatabaseObject& database, TableCursorKind kind) : db_(database), kind_(kind) {}

  // The visitor declines every position, so the walk runs to its end and the return value of
  // ForEach carries nothing.
  uint32_t Count() const {
    uint32_t n = 0;
    ForEach([&](const Place&) {
      ++n;
      return false;
    });
    return n;
  }
  // Counts positions until the wanted one: for n = 2 the visitor declines two and accepts the
  // third. When n is past the end the result is false and place is left untouched.
  bool Locate(uint32_t n, Place& place) const {
    uint32_t at = 0;
    return ForEach([&](const Place& p) {
      if (at++ != n) return false;
      place = p;
      return true;
    });
  }

 private:
  template <typename Visit>
  bool ForEach(Visit visit) const {
    // A visitor returning true stops the walk, and that becomes the result. Count and Locate must
    // see the same positions in the same order, which is why both go through this one switch.
    switch (kind_) {
      case TableCursorKind::kSysTable:
        for (uint32_t t = 0; t < db_.tables.size(); ++t) {
          if (visit(Place{t, 0, 0})) return true;
        }
        return false;
      case TableCursorKind::kSysColumn:
      case TableCursorKind::kSysIndex:
      case TableCursorKind::kSysIxCol:
        for (uint32_t t = 0; t < db_.tables.size(); ++t) {
          const TableDefinition& table = *db_.tables[t];
          const size_t inner =
              kind_ == TableCursorKind::kSysColumn ? table.columns.size() : table.indexes.size();
          for (uint32_t i = 0; i < inner; ++i) {
            if (kind_ != TableCursorKind::kSysIxCol) {
              if (visit(Place{t, i, 0})) return true;
              continue;
            }
            // A table whose two indexes have 2 and 1 key columns gives (0, 0), (0, 1) and (1, 0)
            // as inner and key. An index without key columns adds no row.
            for (uint32_t k = 0; k < table.indexes[i].key_columns.size(); ++k) {
              if (visit(Place{t, i, k})) return true;
            }
          }
        }
        return false;
      case TableCursorKind::kSysPublication:
        for (uint32_t p = 0; p < db_.publications.size(); ++p) {
          if (visit(Place{p, 0, 0})) return true;
        }
        return false;
      case TableCursorKind::kSysArticle:
        for (uint32_t p = 0; p < db_.publications.size(); ++p) {
          for (uint32_t a = 0; a < db_.publications[p].articles.size(); ++a) {
            // Articles with table number 0 give no row, but the index still advances, so inner
            // stays a true index into the articles. Table numbers 5, 0, 7 give two rows, with
            // inner 0 and 2.
            if (db_.publications[p].articles[a].table_number == 0) continue;
            if (visit(Place{p, a, 0})) return true;
          }
        }
        return false;
      case TableCursorKind::kSysSyncResult:
        // This table has exactly one row, whatever the database holds.
        return visit(Place{});
      default:
        return false;
    }
  }

  DatabaseObject& db_;
  TableCursorKind kind_;
};

// The first matching flag wins, so a table with both the no-sync and the download-only flag reads
// as no_sync.
const char* SyncTypeText(uint8_t flags) {
  if (flags & kTableNoSync) return "no_sync";
  if (flags & kTableAllSync) return "all_sync";
  if (flags & kTableDownloadOnly) return "download_only";
  return "normal_sync";
}

// The order decides: the primary index is known by its number whatever its flags say, and a
// foreign key that is also unique is reported as foreign.
const char* IndexTypeText(const IndexDefinition& index) {
  if (index.number == kPrimaryIndexNumber) return "primary";
  if (index.IsForeignKey()) return "foreign";
  if (index.flags & kIndexUniqueKey) return "key";
  if (index.flags & kIndexUnique) return "unique";
  return "index";
}

// The default column of syscolumn; false for none (NULL).
bool DefaultText(const TableDefinition& table, const ColumnDefinition& column, std::string& out) {
  switch (column.default_kind) {
    case DefaultKind::kNone:
    // An explicit NULL default is shown the same way as no default at all.
    case DefaultKind::kExplicitNull:
      return false;
    case DefaultKind::kAutoIncrement:
      out = "autoincrement";
      return true;
    case DefaultKind::kGlobalAutoIncrement:
      // The partition size is part of the text: a size of 1000 gives "global autoincrement 1000".
      out = "global autoincrement " + std::to_string(table.partition_size);
      return true;
    case DefaultKind::kCurrentDate:
      out = "current date";
      return true;
    case DefaultKind::kCurrentTime:
      out = "current time";
      return true;
    case DefaultKind::kCurrentTimestamp:
      out = "current timestamp";
      return true;
    case DefaultKind::kCurrentUtcTimestamp:
      out = "current UTC timestamp";
      return true;
    case DefaultKind::kNewId:
      out = "newid";
      return true;
    case DefaultKind::kLiteral:
      // The text is cut before the quotes are added, so the result can be two characters longer
      // than kMaxDefaultText.
      out = kQuote + column.default_text.substr(0, kMaxDefaultText) + kQuote;
      return true;
  }
  return false;
}

// Sets the requested columns of one system row; the others are NULL.
class RowFiller {
 public:
  // Every column starts as NULL, so a column the filling code leaves out, or the caller did not
  // ask for, reads as NULL without further work.
  RowFiller(RowBuffer& row, size_t columns) : row_(row), columns_(columns) {
    row_.Clear();
    const size_t count = row_.Layout().columns.size();
    for (size_t n = 0; n < count; ++n) row_.SetNullBit(n, true);
  }
  // Has a side effect: a true result has already cleared the column's NULL bit, so the caller must
  // go on to store a value. Columns past the requested count or past the layout are refused, which
  // lets FillRow list all columns without checks.
  bool Wanted(size_t n) {
    if (n >= columns_ || n >= row_.Layout().columns.size()) return false;
    row_.SetNullBit(n, false);
    return true;
  }
  void UInt(size_t n, uint64_t v) {
    if (!Wanted(n)) return;
    // The layout's type picks the setter. A bit column stores 1 for any nonzero value; the
    // narrower integers keep only the low bits of the 64-bit argument.
    switch (row_.Layout().columns[n].Type()) {
      case SqlType::kBit:
        row_.Column(n).SetBit(static_cast<uint8_t>(v != 0));
        break;
      case SqlType::kUnsignedSmallint:
        row_.Column(n).SetUnsignedSmallInt(static_cast<uint16_t>(v));
        break;
      case SqlType::kUnsignedBigint:
        row_.Column(n).SetUnsignedBigInt(v);
        break;
      default:
        row_.Column(n).SetUnsignedInt(static_cast<uint32_t>(v));
        break;
    }
  }
  void Text(size_t n, const std::string& text) {
    if (Wanted(n)) row_.Column(n).SetTextN(text.data(), static_cast<uint32_t>(text.size()));
  }
  void Timestamp(size_t n, const StoredTimestamp& t) {
    if (Wanted(n)) row_.Column(n).SetTimestamp(t);
  }

 private:
  RowBuffer& row_;
  size_t columns_;
};

// The indexes in the place are used unchecked, so it must come from a SystemWalk of the same kind
// over definitions that have not changed since.
void FillRow(DatabaseObject& db, TableCursorKind kind, const Place& at, RowBuffer& row,
             size_t columns) {
  if (kind == TableCursorKind::kSysSyncResult) {
    // Goes before the RowFiller is made, so neither the clearing to NULL nor the requested column
    // count applies to this row.
    FillSyncResultRow(db, row);
    return;
  }
  RowFiller fill(row, columns);
  if (kind == TableCursorKind::kSysPublication || kind == TableCursorKind::kSysArticle) {
    const Publication& publication = db.publications[at.outer];
    if (kind == TableCursorKind::kSysPublication) {
      fill.UInt(0, publication.number);
      fill.Text(1, publication.name);
      fill.Timestamp(2, publication.last_download);
      fill.UInt(3, publication.sync_value);
      return;
    }
    const Article& article = publication.articles[at.inner];
    fill.UInt(0, article.table_number);
    fill.UInt(1, publication.number);
    // Without a condition the column keeps the NULL it got from RowFiller, which tells it apart
    // from an empty text.
    if (article.has_condition) fill.Text(2, article.condition);
    return;
  }
  const TableDefinition& table = *db.tables[at.outer];
  switch (kind) {
    case TableCursorKind::kSysTable: {
      size_t key_columns = 0;
      // Sums over all indexes of the table, so indexes with 2 and 1 key columns give 3, the number
      // of index column rows the walk makes for this table.
      for (const IndexDefinition& index : table.indexes) key_columns += index.key_columns.size();
      fill.UInt(0, table.number);
      fill.Text(1, table.name);
      fill.Text(2, "user");
      fill.Text(3, SyncTypeText(table.flags));
      fill.UInt(4, table.columns.size());
      fill.UInt(5, table.indexes.size());
      fill.UInt(6, key_columns);
      fill.UInt(7, 0);
      fill.UInt(8, 0);
      break;
    }
    case TableCursorKind::kSysColumn: {
      const ColumnDefinition& column = table.columns[at.inner];
      fill.UInt(0, table.number);
      fill.UInt(1, column.id);
      fill.Text(2, column.name);
      fill.UInt(3, TypeCode(column.Type()));
      fill.UInt(4, column.width);
      fill.Text(5, column.Nullable() ? "Y" : "N");
      std::string text;
      if (DefaultText(table, column, text)) fill.Text(6, text);
      break;
    }
    case TableCursorKind::kSysIndex: {
      const IndexDefinition& index = table.indexes[at.inner];
      const bool foreign = index.IsForeignKey();
      fill.UInt(0, table.number);
      fill.UInt(1, index.id);
      fill.Text(2, index.name);
      fill.Text(3, IndexTypeText(index));
      fill.UInt(4, index.key_columns.size());
      // An index that is not a foreign key shows 0 in these four columns, not NULL.
      fill.UInt(5, foreign ? index.referenced_table_number : 0);
      fill.UInt(6, foreign ? index.referenced_index_id : 0);
      fill.UInt(7, foreign && (index.flags & kIndexNullableForeignKey) != 0);
      fill.UInt(8, foreign && (index.flags & kIndexCheckOnCommit) != 0);
      fill.UInt(9, index.header_record);
      fill.UInt(10, index.hash_size);
      break;
    }
    case TableCursorKind::kSysIxCol: {
      const IndexDefinition& index = table.indexes[at.inner];
      const uint16_t key = index.key_columns[at.key];
      // A key entry packs the column's position and the descending bit into one number, so the
      // position must be masked out first. The row shows the column's id rather than its position,
      // or 0 when the position lies outside the table.
      const size_t column = key & kKeyColumnMask;
      fill.UInt(0, table.number);
      fill.UInt(1, index.id);
      fill.UInt(2, at.key);
      fill.UInt(3, column < table.columns.size() ? table.columns[column].id : 0);
      fill.Text(4, (key & kKeyDescendingBit) != 0 ? "D" : "A");
      break;
    }
    default:
      break;
  }
}

}  // namespace

// Moves one row and fills it. A false return leaves the row buffer as it was.
bool TableCursor::StepSystem(CursorDirection direction, size_t columns) {
  if (row_ == nullptr || database_ == nullptr) return false;
  const SystemWalk walk(*database_, kind_);
  const uint32_t count = walk.Count();
  const bool forward = direction == CursorDirection::kForward;
  // outer_ holds the flat position of the row the producer stands on.
  uint32_t next = 0;
  switch (producer_state_) {
    case ProducerState::kBeforeFirst:
      // Stepping back from before the first row, or into an empty table, leaves the state
      // unchanged; the same holds at the other end.
      if (!forward || count == 0) return false;
      next = 0;
      break;
    case ProducerState::kAfterLast:
      if (forward || count == 0) return false;
      next = count - 1;
      break;
    case ProducerState::kOnRow:
      // Stepping off an end changes only the state. outer_ keeps its old value, which is not read
      // until a step lands on a row and sets it again: coming back from after the last row starts
      // at count - 1. With 3 rows and outer_ at 2, a forward step gives 2 + 1 >= 3 and ends the
      // walk.
      if (forward ? outer_ + 1 >= count : outer_ == 0) {
        producer_state_ = forward ? ProducerState::kAfterLast : ProducerState::kBeforeFirst;
        return false;
      }
      next = forward ? outer_ + 1 : outer_ - 1;
      break;
  }
  Place place;
  if (!walk.Locate(next, place)) return false;
  // The position and state are set only once the place is found, so a failed lookup leaves the
  // cursor where it stood.
  outer_ = next;
  producer_state_ = ProducerState::kOnRow;
  FillRow(*database_, kind_, place, *row_, columns);
  // Row numbers start at 1 while flat positions start at 0.
  current_row_ = next + 1;
  return true;
}

}  // namespace zm
