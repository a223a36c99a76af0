/*
 * Turns parsed pieces of DDL, publication, option and load statements into arena-allocated nodes
 * hung on c.statement. A column is built in steps: ActColumnHead opens it in c.column, the null,
 * key and default actions edit it there, and ActColumnEnd links it into the statement. A
 * constraint name waits in the context until the constraint it belongs to takes it.
 * c.in_alter_table decides where a constraint goes: onto the statement's constraint list, or into
 * the single statement.index slot. Checks raise first and the code below them carries on as if the
 * input were valid, so a raise must not return.
 */
#include "zmprov/engine/collation/collation_record.h"
#include "zmprov/engine/error/sql_code.h"
#include "zmprov/engine/value/sql_type.h"
#include "zmprov/query/parse/parse_actions.h"
#include "zmprov/query/parse/token_kind.h"

namespace zm {

namespace {

constexpr int32_t kSyntaxError = static_cast<int32_t>(SqlCode::kSyntaxError);
constexpr int32_t kTypeNotAllowed = static_cast<int32_t>(SqlCode::kTypeNotAllowed);
constexpr int32_t kPrimaryKeyInAlter = static_cast<int32_t>(SqlCode::kPrimaryKeyInColumnList);
constexpr int32_t kSecondPrimaryKey = static_cast<int32_t>(SqlCode::kSecondPrimaryKey);
constexpr int32_t kSecondSyncClause = -937;
constexpr int32_t kBadLoadOption = -201;
constexpr int32_t kBadSrid = -1409;
constexpr int kMaxFloatPrecision = 127;
constexpr int kDoublePrecisionFrom = 6;
constexpr uint32_t kMaxTypeLength = 32767;
constexpr int kMaxNumericPrecision = 127;
constexpr uint32_t kSridPlanar = 0;
constexpr uint32_t kSridWgs84 = 4326;
constexpr uint16_t kCharDefaultWidth = 1;
constexpr char kPrimaryName[] = "primary";

// Gives a column-level constraint the same key-list shape as a table-level one, as a list of one,
// so both reach NewIndex alike.
DsKeyColumn* SingleKey(DsParseContext& c, const DsColumnDef* column) {
  auto* key = c.arena.New<DsKeyColumn>();
  key->name = column->name;
  return key;
}

// Sets just the common fields; a name, referenced table or hash size is filled in by the caller
// afterwards.
DsIndexDef* NewIndex(DsParseContext& c, uint8_t flags, DsKeyColumn* keys, uint32_t position) {
  auto* index = c.arena.New<DsIndexDef>();
  index->flags = flags;
  index->columns = keys;
  index->position = position;
  return index;
}

// Keeps constraints in the order written. The tail pointer avoids walking the list, so the head
// and c.constraints_tail must change together.
void AppendConstraint(DsParseContext& c, DsIndexDef* index) {
  if (c.constraints_tail == nullptr) {
    c.statement.constraints = index;
  } else {
    c.constraints_tail->next = index;
  }
  c.constraints_tail = index;
}

// Reading the pending name also clears it, so one CONSTRAINT name can't stick to two constraints.
// With nothing pending the result is an empty DsName.
DsName TakeConstraintName(DsParseContext& c) {
  const DsName name = c.has_constraint_name ? c.constraint_name : DsName{};
  c.has_constraint_name = false;
  c.constraint_name = DsName{};
  return name;
}

// Shared by the column-level and table-level forms, so a column marked PRIMARY KEY followed by a
// separate PRIMARY KEY clause raises at the second one.
void NotePrimaryKey(DsParseContext& c, uint32_t position) {
  if (c.statement.has_primary_key) DsRaise(c, kSecondPrimaryKey, position);
  c.statement.has_primary_key = true;
}

DsName TokenText(DsParseContext& c, const DsToken& token) {
  return token.kind == kTokString ? ActDecodedString(c, token) : ActPlainName(token);
}

}  // namespace

DsTypeSpec ActType(SqlType type, uint16_t width) { return DsTypeSpec{TypeCode(type), width}; }

DsTypeSpec ActFloatType(DsParseContext& c, const DsToken& precision) {
  if (precision.value < 1 || precision.value > kMaxFloatPrecision) {
    DsRaiseAtToken(c, kTypeNotAllowed, precision);
  }
  // float(5) becomes a 4-byte float and float(6) an 8-byte double; any precision up to 127 gives
  // the same double, as the precision itself is not kept.
  if (precision.value < kDoublePrecisionFrom) return ActType(SqlType::kFloat, 4);
  return ActType(SqlType::kDouble, 8);
}

DsTypeSpec ActSizedType(DsParseContext& c, SqlType type, const DsToken& size) {
  // Must come before the cast to 16 bits below, which would otherwise turn a length of 65537 into
  // 1.
  if (size.value < 1 || size.value > kMaxTypeLength) DsRaiseAtToken(c, kTypeNotAllowed, size);
  return ActType(type, static_cast<uint16_t>(size.value));
}

// With no precision the default precision and scale apply; with a precision alone the scale is 0.
// A scale equal to the precision is accepted, so numeric(5,5) passes while numeric(5,6) raises at
// the scale token.
DsTypeSpec ActNumericType(DsParseContext& c, const DsToken* precision, const DsToken* scale) {
  if (precision == nullptr) return DsTypeSpec{TypeCode(SqlType::kNumeric), DefaultPrecisionScale()};
  if (precision->value < 1 || precision->value > kMaxNumericPrecision) {
    DsRaiseAtToken(c, kTypeNotAllowed, *precision);
  }
  uint32_t s = 0;
  if (scale != nullptr) {
    s = scale->value;
    if (s > kMaxNumericPrecision || s > precision->value)
      DsRaiseAtToken(c, kTypeNotAllowed, *scale);
  }
  return DsTypeSpec{TypeCode(SqlType::kNumeric),
                    PrecisionScaleWord(static_cast<int>(precision->value), static_cast<int>(s))};
}

// The spatial reference id travels in the width field of the type, so for geometry the width is an
// identifier such as 4326 and not a byte count.
DsTypeSpec ActGeometryType(DsParseContext& c, const DsToken& word, const DsToken& srid) {
  ExpectContextWord(c, word, "srid");
  if (srid.value != kSridPlanar && srid.value != kSridWgs84 && srid.value != kAnySrid) {
    DsRaiseAtToken(c, kBadSrid, srid);
  }
  return ActType(SqlType::kGeometry, static_cast<uint16_t>(srid.value));
}

void ActTableTarget(DsParseContext& c, DsName name) {
  c.statement.table_name = name;
  c.statement.kind = SqlStatementKind::kCreateTable;
}

// Opens a new column as the target of the modifier actions. Without has_type the type and width
// stay as the arena created them.
void ActColumnHead(DsParseContext& c, const DsToken& name, DsTypeSpec type, bool has_type) {
  auto* column = c.arena.New<DsColumnDef>();
  column->name = ActDdlName(c, name);
  column->position = name.offset;
  if (has_type) {
    // A typed column starts out nullable; NOT NULL, PRIMARY KEY and the BIT rule in ActColumnEnd
    // each work by clearing this bit.
    column->type = static_cast<uint8_t>(type.code | kColumnNullableBit);
    column->width = type.width;
    // Width 0 here means that no length was written, and such a varchar holds one character.
    if (type.code == TypeCode(SqlType::kVarchar) && type.width == 0) {
      column->width = kCharDefaultWidth;
    }
  }
  c.column = column;
  // These flags describe one column only. Left over from the previous column, they would make a
  // first NULL or DEFAULT look like a repeat.
  c.column_null_seen = false;
  c.column_null_written = false;
  c.column_key_seen = false;
  c.column_primary = false;
  c.column_default_seen = false;
}

// A second nullability clause raises even if it repeats the first. The choice is also recorded on
// the statement, where the last column to state one wins.
void ActColumnNull(DsParseContext& c, bool nullable, const DsToken& token) {
  if (c.column_null_seen) DsRaiseAtToken(c, kSyntaxError, token);
  c.column_null_seen = true;
  // True only for an explicit NULL, not for NOT NULL; ActColumnEnd relies on that difference for
  // BIT columns.
  c.column_null_written = nullable;
  if (!nullable) c.column->type &= static_cast<uint8_t>(~kColumnNullableBit);
  c.statement.alter_nullability = nullable ? kAlterNullabilityNull : kAlterNullabilityNotNull;
}

void ActColumnUnique(DsParseContext& c, bool primary, const DsToken& token) {
  if (c.column_key_seen) DsRaiseAtToken(c, kSyntaxError, token);
  c.column_key_seen = true;
  if (primary) {
    if (c.in_alter_table) DsRaiseAtToken(c, kPrimaryKeyInAlter, token);
    NotePrimaryKey(c, token.offset);
    c.column_primary = true;
    // A primary key column is never nullable. The bit is cleared even if NULL was written earlier,
    // and a NULL written later does not set it again.
    c.column->type &= static_cast<uint8_t>(~kColumnNullableBit);
    DsIndexDef* index = NewIndex(c, kIndexPrimary, SingleKey(c, c.column), token.offset);
    // The name points at static text, so no arena copy is needed; the size less one leaves out the
    // terminating zero.
    index->name = DsName{kPrimaryName, sizeof(kPrimaryName) - 1, token.offset};
    AppendConstraint(c, index);
    return;
  }
  DsIndexDef* index = NewIndex(c, kIndexUniqueConstraint, SingleKey(c, c.column), token.offset);
  // ALTER TABLE carries one constraint in statement.index, whereas CREATE TABLE may collect many
  // in the list.
  if (c.in_alter_table) {
    c.statement.index = index;
  } else {
    AppendConstraint(c, index);
  }
}

// The text is copied into the arena, so the column does not depend on the token's buffer. Kinds
// that need no text pass null and leave the text fields untouched.
void ActColumnDefault(DsParseContext& c, DsDefaultKind kind, const DsToken* text) {
  c.column->default_kind = kind;
  if (text != nullptr) {
    const DsName value = TokenText(c, *text);
    c.column->default_text = c.arena.CopyText(value.text, value.length);
    c.column->default_length = value.length;
  }
}

void ActNewIdDefault(DsParseContext& c, const DsToken& name) {
  ExpectContextWord(c, name, "newid");
  ActColumnDefault(c, DsDefaultKind::kNewId, nullptr);
}

// Catches a repeated DEFAULT. ActColumnDefault overwrites without checking, so the duplicate test
// works only if this is called for each clause too.
void ActDefaultWritten(DsParseContext& c, const DsToken& word) {
  if (c.column_default_seen) DsRaiseAtToken(c, kSyntaxError, word);
  c.column_default_seen = true;
}

void ActColumnEnd(DsParseContext& c) {
  DsColumnDef* column = c.column;
  // A BIT column is NOT NULL unless NULL was spelled out. This has to wait for the end of the
  // column, since NULL may follow the type; the mask removes the nullable bit so that only the
  // type code is compared.
  if ((column->type & kTypeCodeMask) == TypeCode(SqlType::kBit) && !c.column_null_written) {
    column->type &= static_cast<uint8_t>(~kColumnNullableBit);
  }
  if (c.columns_tail == nullptr) {
    c.statement.columns = column;
  } else {
    c.columns_tail->next = column;
  }
  c.columns_tail = column;
  // No column is open from here on, and the modifier actions dereference c.column, so
  // ActColumnHead must run before any of them is used again.
  c.column = nullptr;
}

DsKeyColumn* ActKeyColumn(DsParseContext& c, const DsToken& name, bool descending) {
  auto* key = c.arena.New<DsKeyColumn>();
  key->name = ActDdlName(c, name);
  key->flags = descending ? kKeyColumnDescending : 0;
  return key;
}

// Needs a list that already has one key. It walks to the end each time and returns the unchanged
// head, keeping key order as written.
DsKeyColumn* ActKeyAppend(DsKeyColumn* list, DsKeyColumn* key) {
  DsKeyColumn* last = list;
  while (last->next != nullptr) last = last->next;
  last->next = key;
  return list;
}

void ActConstraintName(DsParseContext& c, const DsToken* name) {
  c.has_constraint_name = true;
  c.constraint_name = ActDdlName(c, *name);
}

DsIndexDef* ActPrimaryKey(DsParseContext& c, DsKeyColumn* keys, const DsToken& token) {
  if (c.in_alter_table) DsRaiseAtToken(c, kSyntaxError, token);
  NotePrimaryKey(c, token.offset);
  // The result is dropped on purpose: a primary key is always named "primary", but the pending
  // name still has to be cleared or the next constraint would pick it up.
  TakeConstraintName(c);
  DsIndexDef* index = NewIndex(c, kIndexPrimary, keys, token.offset);
  index->name = DsName{kPrimaryName, sizeof(kPrimaryName) - 1, token.offset};
  return index;
}

DsIndexDef* ActUniqueConstraint(DsParseContext& c, DsKeyColumn* keys, const DsToken& token) {
  DsIndexDef* index = NewIndex(c, kIndexUniqueConstraint, keys, token.offset);
  index->name = TakeConstraintName(c);
  return index;
}

// A foreign key can get its name from a preceding CONSTRAINT clause or from its own role name;
// having both raises, so neither silently wins. Nulls are allowed unless not_null is set, which is
// why that flag is inverted.
DsIndexDef* ActForeignKey(DsParseContext& c, bool not_null, const DsToken* name, DsKeyColumn* keys,
                          DsName table, DsKeyColumn* references, bool check_on_commit,
                          const DsToken& token) {
  if (name != nullptr && c.has_constraint_name) DsRaiseAtToken(c, kSyntaxError, *name);
  uint8_t flags = kParsedIndexForeignKey;
  if (!not_null) flags |= kIndexAllowsNulls;
  if (check_on_commit) flags |= kParsedIndexCheckOnCommit;
  DsIndexDef* index = NewIndex(c, flags, keys, token.offset);
  index->name = name != nullptr ? ActDdlName(c, *name) : TakeConstraintName(c);
  index->referenced_table = table;
  index->referenced_columns = references;
  return index;
}

// A null with token means the clause was left out, and size is then not read.
void ActHashSize(DsParseContext& c, DsIndexDef* index, const DsToken* with, const DsToken* size) {
  if (with == nullptr) return;
  if (size->value > static_cast<uint32_t>(kMaxHashSize)) DsRaiseAtToken(c, kSyntaxError, *size);
  index->hash_size = static_cast<uint8_t>(size->value);
  // Kept apart from the size because 0 is an accepted size and would otherwise look the same as no
  // clause.
  index->has_hash_size = true;
}

// In ALTER TABLE every index without the foreign key flag counts as a unique constraint. That
// holds because ActPrimaryKey has already raised there.
void ActAddConstraint(DsParseContext& c, DsIndexDef* index) {
  if (!c.in_alter_table) {
    AppendConstraint(c, index);
    return;
  }
  c.statement.index = index;
  c.statement.kind = (index->flags & kParsedIndexForeignKey) != 0 ? SqlStatementKind::kAddForeignKey
                                                                  : SqlStatementKind::kAddUnique;
}

void ActSyncClause(DsParseContext& c, uint8_t sync_type, const DsToken& token) {
  if (c.statement.has_sync_type) DsRaiseAtToken(c, kSecondSyncClause, token);
  c.statement.has_sync_type = true;
  c.statement.sync_type = sync_type;
}

// The position comes from the parser's current token, c.token, and not from the index name, which
// may be absent.
void ActCreateIndex(DsParseContext& c, bool unique, const DsToken* name, DsName table,
                    DsKeyColumn* keys) {
  c.statement.kind = SqlStatementKind::kCreateIndex;
  DsIndexDef* index = NewIndex(c, unique ? kParsedIndexUnique : 0, keys, c.token.offset);
  if (name != nullptr) index->name = ActDdlName(c, *name);
  index->table = table;
  c.statement.index = index;
}

// Keeps the condition both as a tree and as a range of the statement text. c.token must be the
// token right after the condition, as its offset marks the end. In "t where a > 1 , u" the start
// is 8, the comma is at 14, the trailing blank moves the end to 13, and the stored range is offset
// 8, length 5.
DsArticle* ActArticle(DsParseContext& c, DsName table, DsExpr* condition,
                      const DsToken* where_token) {
  auto* article = c.arena.New<DsArticle>();
  article->table = table;
  article->condition = condition;
  if (where_token != nullptr) {
    const char* start = DsSkipWhiteSpace(c, where_token->start + where_token->length);
    const char* end = c.text + c.token.offset;
    // The cast keeps bytes above 127 from becoming negative table indexes where char is signed.
    while (end > start && (c.char_class[static_cast<uint8_t>(end[-1])] & kClassWhiteSpace) != 0)
      --end;
    article->condition_offset = static_cast<uint32_t>(start - c.text);
    article->condition_length = end > start ? static_cast<uint32_t>(end - start) : 0;
  }
  return article;
}

// Reports the first host variable met, if there is one. An unnamed "?" is stored with name length
// 0, so a length of 1 is used to mark it in the error.
void ActRefuseHostVariables(DsParseContext& c) {
  const DsExpr* input = c.statement.inputs;
  if (input == nullptr) return;
  const uint32_t length = input->name_length > 0 ? input->name_length : 1;
  DsRaise(c, kSyntaxError, input->position, c.text + input->position, length);
}

DsArticle* ActArticleAppend(DsArticle* list, DsArticle* article) {
  DsArticle* last = list;
  while (last->next != nullptr) last = last->next;
  last->next = article;
  return list;
}

void ActSetOption(DsParseContext& c, const DsToken& name, const DsToken* value) {
  c.statement.kind = SqlStatementKind::kSetOption;
  c.statement.name_operand = ActVarcharOperand(c, name);
  c.statement.value_operand = value != nullptr ? ActVarcharOperand(c, *value) : nullptr;
}

void ActProfile(DsParseContext& c, SqlStatementKind kind, const DsToken* name,
                const DsToken* options) {
  c.statement.kind = kind;
  auto* profile = c.arena.New<DsSyncProfile>();
  if (name != nullptr) {
    // The length limit applies only when a profile is being created; other statements may name one
    // of any length here.
    if (kind == SqlStatementKind::kCreateSyncProfile && name->length > kMaxNameLength) {
      DsRaiseAtToken(c, kSyntaxError, *name);
    }
    profile->name = ActPlainName(*name);
  }
  if (options != nullptr) profile->options = ActString(c, *options);
  c.statement.profile = profile;
}

// Options are applied one by one, and setting a flag can also clear it, so a later option
// overrides an earlier one of the same kind.
void ActLoadOption(DsParseContext& c, uint8_t option, const DsToken& word, const DsToken& value) {
  SqlStatement& s = c.statement;
  // An end token in place of a value stands for "off".
  const bool on = value.kind != kTokenEnd;
  auto set_flag = [&s](uint8_t flag, bool set) {
    s.load_flags = static_cast<uint8_t>(set ? (s.load_flags | flag) : (s.load_flags & ~flag));
  };
  switch (option) {
    // The flags for constraints and computes record the negative sense, so they are set when the
    // option is off; defaults and checkpoint are set when it is on.
    case kKwConstraints:
      set_flag(kLoadNoCheckConstraints, !on);
      break;
    case kKwComputes:
      set_flag(kLoadNoComputes, !on);
      break;
    case kKwDefaults:
      set_flag(kLoadDefaults, on);
      break;
    case kKwCheckpoint:
      set_flag(kLoadWithCheckpoint, on);
      break;
    case kKwEscapes:
    case kKwQuotes:
      if (!on) DsRaiseAtToken(c, kBadLoadOption, word);
      break;
    case kKwDelimited: {
      const DsName text = TokenText(c, value);
      // Only the first byte of the delimiter text is kept.
      s.load_delimiter = text.length > 0 ? text.text[0] : '\0';
      break;
    }
    case kKwEncoding: {
      const DsName text = TokenText(c, value);
      if (NamesEqualNoCase(text.text, text.length, "UTF-8", 5)) set_flag(kLoadUtf8, true);
      break;
    }
    case kKwFormat: {
      const DsName text = TokenText(c, value);
      if (!NamesEqualNoCase(text.text, text.length, "TEXT", 4) &&
          !NamesEqualNoCase(text.text, text.length, "ASCII", 5)) {
        DsRaiseAtToken(c, kBadLoadOption, word);
      }
      break;
    }
    case kKwSkip:
      s.load_skip = value.value;
      break;
    case kKwStrip:
      // Stores the token kind and not its text, so readers of load_strip depend on the token
      // numbering.
      s.load_strip = value.kind;
      break;
    default:
      break;
  }
}

}  // namespace zm
