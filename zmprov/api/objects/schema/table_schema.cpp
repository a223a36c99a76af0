/*
 * Describes a table's defaults, indexes, sync type and publications, and hands out index objects.
 * Open opens the table under a handle that is kept until Close and passed to columns_, which
 * describes the columns through it; the other answers about the table are looked up in the catalog
 * by name_ at each call. Code inside a WithCatalog body reports with SetError, while code outside
 * one uses SetErrorLocked. Text answers share text_, so each replaces the last.
 */
#include "zmprov/api/objects/schema/table_schema.h"

#include <new>

#include "zmprov/api/objects/connection/connection.h"
#include "zmprov/api/objects/schema/catalog_access.h"
#include "zmprov/api/runtime/tables/open_table.h"
#include "zmprov/engine/catalog/publication.h"
#include "zmprov/engine/value/index_key.h"

namespace zm::api {
namespace {

constexpr char kQuote = '\'';
constexpr char kGlobalAutoIncrementText[] = "global autoincrement ";
constexpr char kPrimaryKeyName[] = "primary";

// The default text of a column as the catalog's column table shows it; empty for none.
std::string DefaultText(const TableDefinition& table, const ColumnDefinition& column) {
  switch (column.default_kind) {
    case DefaultKind::kNone:
    case DefaultKind::kExplicitNull:
      return {};
    case DefaultKind::kAutoIncrement:
      return "autoincrement";
    case DefaultKind::kGlobalAutoIncrement:
      return kGlobalAutoIncrementText + std::to_string(table.partition_size);
    case DefaultKind::kCurrentDate:
      return "current date";
    case DefaultKind::kCurrentTime:
      return "current time";
    case DefaultKind::kCurrentTimestamp:
      return "current timestamp";
    case DefaultKind::kCurrentUtcTimestamp:
      return "current UTC timestamp";
    case DefaultKind::kNewId:
      return "newid";
    case DefaultKind::kLiteral:
      // The quotes are added after the cut, so the answer can be two characters longer than
      // kMaxDefaultText. The text abc comes out as 'abc'.
      return kQuote + column.default_text.substr(0, kMaxDefaultText) + kQuote;
  }
  return {};
}

// Reduces the catalog's default to the kind callers see: an explicit null counts as none, and a
// literal as kOther, whose text comes from DefaultText.
ColumnDefaultKind KindOf(const ColumnDefinition& column) {
  switch (column.default_kind) {
    case DefaultKind::kNone:
    case DefaultKind::kExplicitNull:
      return ColumnDefaultKind::kNone;
    case DefaultKind::kAutoIncrement:
      return ColumnDefaultKind::kAutoIncrement;
    case DefaultKind::kGlobalAutoIncrement:
      return ColumnDefaultKind::kGlobalAutoIncrement;
    case DefaultKind::kCurrentTimestamp:
      return ColumnDefaultKind::kCurrentTimestamp;
    case DefaultKind::kCurrentUtcTimestamp:
      return ColumnDefaultKind::kCurrentUtcTimestamp;
    case DefaultKind::kCurrentTime:
      return ColumnDefaultKind::kCurrentTime;
    case DefaultKind::kCurrentDate:
      return ColumnDefaultKind::kCurrentDate;
    case DefaultKind::kNewId:
      return ColumnDefaultKind::kNewId;
    case DefaultKind::kLiteral:
      return ColumnDefaultKind::kOther;
  }
  return ColumnDefaultKind::kOther;
}

// The column of a 1-based ordinal, or null with -143 and the ordinal.
const ColumnDefinition* ColumnAt(const TableDefinition& table, uint16_t column) {
  // Zero is tested apart, because column - 1u would wrap round to a huge index.
  if (column == 0 || column > table.columns.size()) {
    SetErrorInt(SqlCode::kColumnNotFound, column);
    return nullptr;
  }
  return &table.columns[column - 1u];
}

// Indexes in creation (object id) order.
std::vector<const IndexDefinition*> IndexesInOrder(const TableDefinition& table) {
  // The pointers lead into table.indexes, so the list is good just while that vector stays
  // unchanged; callers build and use it within one WithCatalog body.
  std::vector<const IndexDefinition*> indexes;
  for (const IndexDefinition& index : table.indexes) indexes.push_back(&index);
  std::stable_sort(indexes.begin(), indexes.end(),
                   [](const auto* a, const auto* b) { return a->id < b->id; });
  return indexes;
}

// Gives the zero-based column the key starts with, direction bit removed. An index without key
// columns gives kNoColumn, the value FindColumn also uses for no match.
size_t FirstKeyColumn(const IndexDefinition& index) {
  return index.key_columns.empty() ? kNoColumn : index.key_columns[0] & kKeyColumnMask;
}

}  // namespace

ZMTableSchemaImpl::ZMTableSchemaImpl(ZMConnectionImpl& connection, std::string name)
    : connection_(connection), name_(std::move(name)), columns_(connection) {}

ZMTableSchemaImpl* ZMTableSchemaImpl::Open(ZMConnectionImpl& connection, const std::string& name) {
  // Holds the object until it is complete: an early return deletes it directly, not through Close,
  // which would try to close a handle that was never opened.
  std::unique_ptr<ZMTableSchemaImpl> object(new (std::nothrow)
                                                ZMTableSchemaImpl(connection, CatalogName(name)));
  if (object == nullptr) {
    SetErrorLocked(connection.GetSQLCA(), SqlCode::kOutOfMemory);
    return nullptr;
  }
  object->handle_ =
      runtime::RuntimeOpenTable(connection.GetSQLCA(), object->name_.c_str(), nullptr);
  // Linking waits until the handle is known to be good, so a failed open leaves nothing in the
  // connection's child list.
  if (object->handle_ == 0) return nullptr;
  object->columns_.Attach(object->handle_);
  connection.LinkChild(*object);
  return object.release();
}

ZMResultSetSchema* OpenTableSchema(ZMConnectionImpl& connection, const std::string& name) {
  return ZMTableSchemaImpl::Open(connection, name);
}

// The handle is closed while the members still exist, then the object leaves the connection and
// deletes itself. Index objects handed out earlier are children of the connection and hold their
// own names, so they do not depend on this one.
void ZMTableSchemaImpl::Close() {
  runtime::RuntimeCloseTable(connection_.GetSQLCA(), handle_);
  if (Parent() != nullptr) Parent()->UnlinkChild(*this);
  delete this;
}

const char16_t* ZMTableSchemaImpl::GetName() {
  ResetSqlcaStatus(connection_.GetSQLCA());
  text_ = WideOf(name_);
  return text_.c_str();
}

// Shared path for text about a column. body gets references into the catalog, so it must return
// its text by value, and the conversion happens before WithCatalog ends. Null means the table or
// ordinal was not found, and text_ then keeps its earlier value.
template <typename Body>
const char16_t* ZMTableSchemaImpl::ColumnText(uint16_t column, Body&& body) {
  const bool ok = WithCatalog<bool>(connection_.GetSQLCA(), false, [&](DatabaseObject& database) {
    const TableDefinition* table = FindTableByName(database, name_);
    const ColumnDefinition* c = table != nullptr ? ColumnAt(*table, column) : nullptr;
    if (c == nullptr) return false;
    text_ = WideOf(body(*table, *c));
    return true;
  });
  return ok ? text_.c_str() : nullptr;
}

// A column without a default answers empty text; null means the lookup failed.
const char16_t* ZMTableSchemaImpl::GetColumnDefault(uint16_t column) {
  return ColumnText(column, [](const TableDefinition& table, const ColumnDefinition& c) {
    return DefaultText(table, c);
  });
}

ColumnDefaultKind ZMTableSchemaImpl::GetColumnDefaultKind(uint16_t column) {
  return WithCatalog<ColumnDefaultKind>(
      connection_.GetSQLCA(), ColumnDefaultKind::kNone, [&](DatabaseObject& database) {
        const TableDefinition* table = FindTableByName(database, name_);
        const ColumnDefinition* c = table != nullptr ? ColumnAt(*table, column) : nullptr;
        return c != nullptr ? KindOf(*c) : ColumnDefaultKind::kNone;
      });
}

bool ZMTableSchemaImpl::IsColumnNullable(uint16_t column) {
  return WithCatalog<bool>(connection_.GetSQLCA(), false, [&](DatabaseObject& database) {
    const TableDefinition* table = FindTableByName(database, name_);
    const ColumnDefinition* c = table != nullptr ? ColumnAt(*table, column) : nullptr;
    return c != nullptr && c->Nullable();
  });
}

const char16_t* ZMTableSchemaImpl::GetOptimalIndex(uint16_t column) {
  const bool ok = WithCatalog<bool>(connection_.GetSQLCA(), false, [&](DatabaseObject& database) {
    const TableDefinition* table = FindTableByName(database, name_);
    if (table == nullptr || ColumnAt(*table, column) == nullptr) return false;
    const IndexDefinition* chosen = nullptr;
    // A one-column index on the column wins at once, the earliest created if there are several.
    // Until one turns up, each wider match replaces the one before. With (b, c), (b, a) and (b) in
    // creation order, asking for b picks (b); without the last, it picks (b, a).
    for (const IndexDefinition* index : IndexesInOrder(*table)) {
      if (FirstKeyColumn(*index) != column - 1u) continue;
      chosen = index;
      if (index->key_columns.size() == 1) break;
    }
    if (chosen == nullptr) {
      SetErrorInt(SqlCode::kNoIndexOnColumn, column);
      return false;
    }
    text_ = WideOf(chosen->name);
    return true;
  });
  return ok ? text_.c_str() : nullptr;
}

bool ZMTableSchemaImpl::GetGlobalAutoIncrementPartitionSize(uint16_t column, uint64_t* size) {
  return WithCatalog<bool>(connection_.GetSQLCA(), false, [&](DatabaseObject& database) {
    if (size == nullptr) {
      SetError(SqlCode::kBadArgument);
      return false;
    }
    const TableDefinition* table = FindTableByName(database, name_);
    const ColumnDefinition* c = table != nullptr ? ColumnAt(*table, column) : nullptr;
    // A column with another kind of default gives false with no error set here, and size is left
    // untouched.
    if (c == nullptr || c->default_kind != DefaultKind::kGlobalAutoIncrement) return false;
    *size = table->partition_size;
    return true;
  });
}

TableSyncType ZMTableSchemaImpl::GetTableSyncType() {
  return WithCatalog<TableSyncType>(
      connection_.GetSQLCA(), TableSyncType::kNormal, [&](DatabaseObject& database) {
        const TableDefinition* table = FindTableByName(database, name_);
        if (table == nullptr) return TableSyncType::kNormal;
        // The tests run in order of rank, so kTableNoSync beats the other two flags when more than
        // one is set.
        if ((table->flags & kTableNoSync) != 0) return TableSyncType::kNoSync;
        if ((table->flags & kTableAllSync) != 0) return TableSyncType::kAllSync;
        if ((table->flags & kTableDownloadOnly) != 0) return TableSyncType::kDownloadOnly;
        return TableSyncType::kNormal;
      });
}

bool ZMTableSchemaImpl::IsColumnInIndex(uint16_t column, const char16_t* index) {
  return WithCatalog<bool>(connection_.GetSQLCA(), false, [&](DatabaseObject& database) {
    if (index == nullptr) {
      SetError(SqlCode::kBadArgument);
      return false;
    }
    const runtime::DatabaseCopy narrow(index);
    const TableDefinition* table = FindTableByName(database, name_);
    if (table == nullptr || ColumnAt(*table, column) == nullptr) return false;
    const int n = table->FindIndex(narrow.View());
    if (n < 0) {
      SetErrorStr(SqlCode::kIndexNotFound, narrow.CStr());
      return false;
    }
    for (const uint16_t key : table->indexes[static_cast<size_t>(n)].key_columns) {
      // Masking lets a descending key column match as well: column 3 matches an entry that masks
      // to 2.
      if ((key & kKeyColumnMask) == column - 1u) return true;
    }
    return false;
  });
}

uint16_t ZMTableSchemaImpl::GetIndexCount() {
  return WithCatalog<uint16_t>(connection_.GetSQLCA(), 0, [&](DatabaseObject& database) {
    const TableDefinition* table = FindTableByName(database, name_);
    return table != nullptr ? static_cast<uint16_t>(table->indexes.size()) : uint16_t{0};
  });
}

// Picks the name inside WithCatalog and creates the object afterwards, because GetIndex enters
// WithCatalog itself. Positions are worked out afresh at each call, so dropping an index moves the
// later ones down by one.
ZMIndexSchemaImpl* ZMTableSchemaImpl::GetNextIndex(uint32_t& iterator) {
  const std::string name =
      WithCatalog<std::string>(connection_.GetSQLCA(), {}, [&](DatabaseObject& database) {
        const TableDefinition* table = FindTableByName(database, name_);
        if (table == nullptr) return std::string();
        const auto indexes = IndexesInOrder(*table);
        if (iterator == 0 || iterator > indexes.size()) {
          SetError(SqlCode::kRowNotFound);
          return std::string();
        }
        return indexes[iterator - 1]->name;
      });
  if (name.empty()) return nullptr;
  ZMIndexSchemaImpl* index = GetIndex(name);
  // Advances on success alone, so a failed call can be repeated with the same position. With two
  // indexes, 1 goes to 2 and then to 3, where the next call sets kRowNotFound.
  if (index != nullptr) ++iterator;
  return index;
}

ZMIndexSchemaImpl* ZMTableSchemaImpl::GetIndex(const std::string& name) {
  const bool found =
      WithCatalog<bool>(connection_.GetSQLCA(), false, [&](DatabaseObject& database) {
        const TableDefinition* table = FindTableByName(database, name_);
        if (table == nullptr) return false;
        if (table->FindIndex(name) >= 0) return true;
        SetErrorStr(SqlCode::kIndexNotFound, name.c_str());
        return false;
      });
  if (!found) return nullptr;
  auto* index = new (std::nothrow) ZMIndexSchemaImpl(connection_, name_, CatalogName(name));
  if (index == nullptr) SetErrorLocked(connection_.GetSQLCA(), SqlCode::kOutOfMemory);
  return index;
}

ZMIndexSchemaImpl* ZMTableSchemaImpl::GetIndex(const char16_t* name) {
  if (name == nullptr) {
    SetErrorLocked(connection_.GetSQLCA(), SqlCode::kBadArgument);
    return nullptr;
  }
  std::string narrow;
  {
    // This scope ends the lock once the name is copied, because the GetIndex below goes into the
    // catalog on its own.
    EngineLockGuard lock(connection_.GetSQLCA());
    narrow = std::string(runtime::DatabaseCopy(name).View());
  }
  return GetIndex(narrow);
}

ZMIndexSchemaImpl* ZMTableSchemaImpl::GetPrimaryKey() { return GetIndex(kPrimaryKeyName); }

// Answers 1 when the table is an article of the publication, 0 when the publication has articles
// but not this table, and -1 on failure. condition may be null, and it is written just for an
// article that has a condition.
int ZMTableSchemaImpl::FindArticle(const char16_t* publication, std::string* condition) {
  constexpr int kFailed = -1;
  constexpr int kNotArticle = 0;
  constexpr int kArticle = 1;
  return WithCatalog<int>(connection_.GetSQLCA(), kFailed, [&](DatabaseObject& database) {
    if (publication == nullptr) {
      SetError(SqlCode::kBadArgument);
      return kFailed;
    }
    const runtime::DatabaseCopy narrow(publication);
    const TableDefinition* table = FindTableByName(database, name_);
    if (table == nullptr) return kFailed;
    const Publication* found = nullptr;
    for (const Publication& p : database.publications) {
      if (!p.name.empty() && CatalogNamesEqual(p.name, narrow.View())) found = &p;
    }
    // Separates the two kinds of miss. With article table numbers 0, 4 and 7, table 7 gives 1 and
    // table 5 gives 0; with nothing but 0 the publication is reported as not found, like an
    // unknown name.
    bool any = false;
    if (found != nullptr) {
      for (const Article& article : found->articles) {
        if (article.table_number == 0) continue;
        any = true;
        if (article.table_number != table->number) continue;
        if (condition != nullptr && article.has_condition) *condition = article.condition;
        return kArticle;
      }
    }
    if (!any) {
      SetErrorStr(SqlCode::kPublicationNotFound, narrow.CStr());
      return kFailed;
    }
    return kNotArticle;
  });
}

bool ZMTableSchemaImpl::InPublication(const char16_t* publication) {
  return FindArticle(publication, nullptr) > 0;
}

const char16_t* ZMTableSchemaImpl::GetPublicationPredicate(const char16_t* publication) {
  std::string condition;
  // An article without a condition passes this test with condition still empty, so it answers
  // empty text; null means no article or a failure.
  if (FindArticle(publication, &condition) <= 0) return nullptr;
  // The WithCatalog in FindArticle has ended, so the lock is taken again for the conversion;
  // condition is a copy and needs no second lookup.
  EngineLockGuard lock(connection_.GetSQLCA());
  text_ = WideOf(condition);
  return text_.c_str();
}

}  // namespace zm::api
