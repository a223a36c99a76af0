/*
 * Keeps one descriptor per result column and answers two kinds of question from them: which column
 * a name means, and how a column is to be described. Add decides by kind which names are kept, and
 * the catalog supplies base names by id when it is asked. The describe methods go through Locate,
 * which needs SetColumnCount to have been called, since with the initial count of 0 every column
 * number is out of range. Column numbers are 0-based in the descriptors and 1-based for callers.
 */
#include "zmprov/query/operators/result_columns.h"

#include "zmprov/engine/collation/collation.h"
#include "zmprov/engine/error/sql_code.h"

namespace zm {
namespace {

constexpr int32_t kNotFound = 100;

bool SameText(std::string_view a, std::string_view b) {
  return CollationCompareNames(reinterpret_cast<const uint8_t*>(a.data()), a.size(),
                               reinterpret_cast<const uint8_t*>(b.data()), b.size()) == 0;
}

bool SameName(const std::optional<std::string>& a, std::string_view b) {
  return a.has_value() && SameText(*a, b);
}

// A value that is present wins even if it is an empty string; only an absent one gives way to the
// second.
std::string Or(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (a.has_value()) return *a;
  return b.value_or("");
}

}  // namespace

void DsResultColumns::Add(uint16_t number, DsColumnNameKind kind, std::optional<std::string> alias,
                          std::optional<std::string> correlation, std::optional<std::string> column,
                          std::optional<std::pair<uint16_t, uint16_t>> base) {
  Descriptor d{number, kind, kNoBaseId, kNoBaseId, {}, {}, {}};
  d.alias = std::move(alias);
  switch (kind) {
    case DsColumnNameKind::kExpression:
      // Without a base the expression is not a column reference, so the correlation and column
      // passed in are dropped and only the alias can name it.
      if (base.has_value()) {
        d.base_table = base->first;
        d.base_column = base->second;
        d.correlation = std::move(correlation);
        d.column = std::move(column);
      }
      break;
    case DsColumnNameKind::kTableColumn:
    case DsColumnNameKind::kTableColumnWithTable:
    case DsColumnNameKind::kTableColumnWithAlias:
      if (base.has_value()) {
        d.base_table = base->first;
        d.base_column = base->second;
      }
      d.correlation = std::move(correlation);
      d.column = std::move(column);
      break;
    case DsColumnNameKind::kCorrelatedName:
    case DsColumnNameKind::kName:
      d.correlation = std::move(correlation);
      d.column = std::move(column);
      break;
    default:
      break;
  }
  // Inserting at the front means that if a number is added twice, Locate finds the later
  // descriptor.
  descriptors_.insert(descriptors_.begin(), std::move(d));
}

std::optional<std::string> DsResultColumns::BaseColumnName(const Descriptor& d) const {
  // Without a catalog the base names are simply absent, and lookups rest on the names as written.
  if (names_ == nullptr || d.base_table == kNoBaseId || d.base_column == kNoBaseId) return {};
  return names_->ColumnName(d.base_table, d.base_column);
}

std::optional<std::string> DsResultColumns::BaseTableName(const Descriptor& d) const {
  if (names_ == nullptr || d.base_table == kNoBaseId) return {};
  return names_->TableName(d.base_table);
}

uint16_t DsResultColumns::FindColumnByName(std::string_view name) const {
  if (name.empty() || descriptors_.empty()) return 0;
  // Splitting at the last dot keeps a qualified table name whole: "s.t.c" gives the table "s.t"
  // and the column "c". A name that starts with a dot is not found.
  const size_t dot = name.rfind('.');
  std::optional<std::string_view> table;
  std::string_view column = name;
  if (dot != std::string_view::npos) {
    if (dot == 0) return 0;
    table = name.substr(0, dot);
    column = name.substr(dot + 1);
  }
  // The written column name decides where there is one; the catalog is asked only when it is
  // absent.
  auto column_matches = [&](const Descriptor& d) {
    if (d.column.has_value()) return SameText(*d.column, column);
    const std::optional<std::string> base = BaseColumnName(d);
    return SameName(base, column);
  };
  // Exact pass: aliases and unqualified names without a table part, correlated descriptors by
  // their base table's name.
  const Descriptor* exact = nullptr;
  bool exact_ambiguous = false;
  for (const Descriptor& d : descriptors_) {
    bool match = false;
    // An alias hides the column's own name in this pass: for C AS X, "X" matches here, while "C"
    // is left to the loose pass.
    if (d.alias.has_value()) {
      match = !table.has_value() && SameText(*d.alias, column);
    } else if (!d.correlation.has_value()) {
      match = !table.has_value() && column_matches(d);
    } else {
      match = table.has_value() && SameName(BaseTableName(d), *table) && column_matches(d);
    }
    if (!match) continue;
    if (exact != nullptr) {
      exact_ambiguous = true;
      break;
    }
    exact = &d;
  }
  // An ambiguous exact match does not end the search, as the loose pass uses other rules and may
  // still find a single column.
  if (exact != nullptr && !exact_ambiguous) return static_cast<uint16_t>(exact->number + 1);
  // Loose pass.
  const Descriptor* loose = nullptr;
  for (const Descriptor& d : descriptors_) {
    // Here the qualifier may be the correlation name as well as the base table's name. With table
    // T under the correlation name A, "T.C" can match in the exact pass but "A.C" only in this
    // one.
    if (table.has_value() && !SameName(d.correlation, *table) &&
        !SameName(BaseTableName(d), *table)) {
      continue;
    }
    const bool match = SameName(d.column, column) || SameName(BaseColumnName(d), column);
    if (!match) continue;
    // A second hit makes the name ambiguous. For A.X and B.X in the select list, a plain "X"
    // passes both and gives 0.
    if (loose != nullptr) return 0;
    loose = &d;
  }
  return loose != nullptr ? static_cast<uint16_t>(loose->number + 1) : 0;
}

// `out` is set only when 0 is returned, so callers must check the code before they use the
// descriptor.
int32_t DsResultColumns::Locate(uint16_t n, const Descriptor** out) const {
  if (n < 1 || n > count_) return static_cast<int32_t>(SqlCode::kColumnNotFound);
  for (const Descriptor& d : descriptors_) {
    if (d.number == n - 1) {
      *out = &d;
      return 0;
    }
  }
  return kNotFound;
}

DsColumnDescription DsResultColumns::ByKind(const Descriptor& d, DsColumnNameKind kind) const {
  DsColumnDescription out;
  // The name as written is preferred to the catalog's, which fills in only when none was kept.
  const std::string column_name = Or(d.column, BaseColumnName(d));
  switch (kind) {
    case DsColumnNameKind::kExpression:
      out.name = d.alias.value_or("");
      break;
    case DsColumnNameKind::kTableColumn:
      out.name = column_name;
      break;
    case DsColumnNameKind::kTableColumnWithTable:
      out.name = column_name;
      out.qualifier = Or(d.correlation, BaseTableName(d));
      break;
    case DsColumnNameKind::kTableColumnWithAlias:
      out.name = column_name;
      out.qualifier = d.correlation.value_or("");
      break;
    case DsColumnNameKind::kCorrelatedName:
      out.name = d.column.value_or("");
      out.qualifier = d.correlation.value_or("");
      break;
    case DsColumnNameKind::kName:
      out.name = d.column.value_or("");
      break;
    default:
      break;
  }
  return out;
}

DsColumnDescription DsResultColumns::DescribeName(uint16_t n) const {
  const Descriptor* d = nullptr;
  const int32_t code = Locate(n, &d);
  if (code != 0) return {code, {}, {}};
  return ByKind(*d, d->kind);
}

DsColumnDescription DsResultColumns::DescribeQualified(uint16_t n) const {
  const Descriptor* d = nullptr;
  const int32_t code = Locate(n, &d);
  if (code != 0) return {code, {}, {}};
  DsColumnNameKind kind = d->kind;
  // An expression that is really a column reference is described by that column, not by its alias.
  // For T.C AS X, DescribeName gives X, while this gives C with the qualifier T.
  if (kind == DsColumnNameKind::kExpression) {
    if (d->correlation.has_value()) {
      kind = DsColumnNameKind::kName;
    } else if (d->base_table != kNoBaseId && d->base_column != kNoBaseId) {
      kind = DsColumnNameKind::kTableColumnWithTable;
    }
  }
  DsColumnDescription out = ByKind(*d, kind);
  // ByKind leaves the qualifier empty for a plain name, so it is added here, both for stored names
  // and for expressions turned into one above.
  if (kind == DsColumnNameKind::kName) out.qualifier = d->correlation.value_or("");
  return out;
}

DsColumnDescription DsResultColumns::DescribeBaseColumn(uint16_t n) const {
  const Descriptor* d = nullptr;
  const int32_t code = Locate(n, &d);
  if (code != 0) return {code, {}, {}};
  const std::optional<std::string> column = BaseColumnName(*d);
  const std::optional<std::string> table = BaseTableName(*d);
  // Both names are needed; if only one can be found the answer is 100, not half a description.
  if (!column.has_value() || !table.has_value()) return {kNotFound, {}, {}};
  return {0, *column, *table};
}

DsColumnDescription DsResultColumns::DescribeLabel(uint16_t n) const {
  const Descriptor* d = nullptr;
  const int32_t code = Locate(n, &d);
  if (code != 0) return {code, {}, {}};
  if (d->alias.has_value()) return {0, *d->alias, {}};
  // Table columns don't take this way: without an alias their label comes from the catalog, even
  // if a written name was kept.
  if ((d->kind == DsColumnNameKind::kCorrelatedName || d->kind == DsColumnNameKind::kName) &&
      d->column.has_value()) {
    return {0, *d->column, {}};
  }
  const std::optional<std::string> base = BaseColumnName(*d);
  if (base.has_value()) return {0, *base, {}};
  return {kNotFound, {}, {}};
}

DsColumnNameKind DsResultColumns::DescribeKind(uint16_t n) const {
  const Descriptor* d = nullptr;
  // Both failures of Locate, a number out of range and a column without a descriptor, give the
  // same answer here.
  if (Locate(n, &d) != 0) return DsColumnNameKind::kNoDescriptor;
  return d->kind;
}

}  // namespace zm
