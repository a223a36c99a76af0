/*
 * Copies a parsed statement out of the parser's linked records into a DsParsedStatement made of
 * owned strings and vectors. DsReadStatement parses text into a SqlStatement that dies when the
 * call returns, so everything the caller needs has to be copied first; DsCopyParsedStatement does
 * the same for a statement parsed elsewhere. Both clear the output and then run CopyOut, which
 * turns each linked list into a vector in list order.
 */
#include "zmprov/query/compile/parsed_statement.h"

#include <memory>

#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/value/sql_type.h"
#include "zmprov/query/parse/parse_text.h"
#include "zmprov/query/statement_tree/sql_statement.h"

namespace zm {

namespace {

DsSqlName NameOf(const DsName& name) {
  DsSqlName out;
  if (name.text != nullptr) {
    out.text.assign(name.text, name.length);
    out.given = true;
  }
  out.position = name.position;
  return out;
}

// A null node gives a name with `given` false. A node without text still counts as given, with
// empty text, whereas in the DsName overload the text pointer decides.
DsSqlName NameOf(const DsExpr* node) {
  DsSqlName out;
  if (node == nullptr) return out;
  if (node->text != nullptr) out.text.assign(node->text, node->length);
  out.position = node->position;
  out.given = true;
  return out;
}

std::vector<DsSqlKey> KeysOf(const DsKeyColumn* keys) {
  std::vector<DsSqlKey> out;
  for (const DsKeyColumn* k = keys; k != nullptr; k = k->next) {
    out.push_back(DsSqlKey{std::string(k->name.text, k->name.length),
                           (k->flags & kKeyColumnDescending) != 0});
  }
  return out;
}

DsSqlIndex IndexOf(const DsIndexDef& index) {
  DsSqlIndex out;
  out.name = NameOf(index.name);
  out.flags = index.flags;
  // hash_size stays an empty optional when none was written, so a written 0 can be told from no
  // size at all.
  if (index.has_hash_size) out.hash_size = index.hash_size;
  out.columns = KeysOf(index.columns);
  out.referenced_table = NameOf(index.referenced_table);
  out.referenced_columns = KeysOf(index.referenced_columns);
  out.table = NameOf(index.table);
  out.position = index.position;
  return out;
}

DsSqlColumn ColumnOf(const DsColumnDef& column) {
  DsSqlColumn out;
  out.name = NameOf(column.name);
  out.name.position = column.position;
  // The code bits alone decide whether a type was written; a type byte with other bits set but a
  // zero code counts as none.
  out.has_type = (column.type & kTypeCodeMask) != 0;
  out.type = column.type;
  out.width = column.width;
  out.default_kind = static_cast<uint8_t>(column.default_kind);
  if (column.default_text != nullptr) {
    out.default_text.assign(column.default_text, column.default_length);
  }
  return out;
}

void CopyOut(const SqlStatement& s, DsParsedStatement& out) {
  out.kind = static_cast<uint8_t>(s.kind);
  out.if_exists = s.if_exists;
  out.if_not_exists = s.if_not_exists;
  out.table = NameOf(s.table_name);
  out.new_name = NameOf(s.new_name);
  out.name_operand = NameOf(s.name_operand);
  if (s.value_operand != nullptr && s.value_operand->text != nullptr) {
    out.has_value = true;
    out.value.assign(s.value_operand->text, s.value_operand->length);
  }
  for (const DsColumnDef* c = s.columns; c != nullptr; c = c->next) {
    out.columns.push_back(ColumnOf(*c));
  }
  for (const DsIndexDef* i = s.constraints; i != nullptr; i = i->next) {
    out.constraints.push_back(IndexOf(*i));
  }
  if (s.index != nullptr) out.index = IndexOf(*s.index);
  for (const DsArticle* a = s.articles; a != nullptr; a = a->next) {
    DsSqlArticle article;
    article.table = NameOf(a->table);
    if (a->condition != nullptr) {
      article.has_condition = true;
      // The condition is cut from the statement text, not rebuilt from its expression: offset 20
      // and length 5 give bytes 20 to 24. s.text must therefore still be readable here.
      article.condition.assign(s.text + a->condition_offset, a->condition_length);
      article.condition_position = a->condition_offset;
    }
    out.articles.push_back(std::move(article));
  }
  out.publication = NameOf(s.publication);
  for (const DsExpr* cell = s.publication_names; cell != nullptr; cell = cell->right) {
    out.publication_names.push_back(NameOf(cell->left));
  }
  if (s.profile != nullptr) {
    out.profile_name = NameOf(s.profile->name);
    if (s.profile->options != nullptr && s.profile->options->text != nullptr) {
      out.has_profile_text = true;
      out.profile_text.assign(s.profile->options->text, s.profile->options->length);
    }
  }
  out.alter_nullability = s.alter_nullability;
  out.has_sync_type = s.has_sync_type;
  out.sync_type = s.sync_type;
}

}  // namespace

int32_t DsReadStatement(std::string_view text, DsParsedStatement& out, uint32_t* position) {
  auto statement = std::make_unique<SqlStatement>();
  std::string param;
  const int32_t code = DsParseStatement(*statement, text, &param);
  // Stored before the code is tested, so the caller's position is overwritten on success too.
  if (position != nullptr) *position = statement->error_position;
  if (code != 0) {
    // An error already recorded is kept, as it may say more than the bare code returned here.
    if (!ErrorPending()) {
      const auto sql_code = static_cast<SqlCode>(code);
      if (param.empty()) {
        SetError(sql_code);
      } else {
        SetErrorWithParams(sql_code, "S", {ErrorParam(param)});
      }
    }
    return code;
  }
  // Cleared only once the parse has succeeded: a failed parse leaves the caller's `out` as it was.
  out = DsParsedStatement{};
  CopyOut(*statement, out);
  return 0;
}

void DsCopyParsedStatement(const SqlStatement& parsed, DsParsedStatement& out) {
  out = DsParsedStatement{};
  CopyOut(parsed, out);
}

}  // namespace zm
