/*
 * Maps keyword text to token kinds and back through one table, where a kind is kFirstKeyword plus
 * the entry's index. LookupKeyword finds words by binary search and CompareNameNoCase supplies the
 * ordering, so the table order must agree with that comparison as well as with the numbering.
 */
#include <array>
#include <cstring>

#include "zmprov/query/parse/token_kind.h"

namespace zm {

namespace {

// The order fixes the kinds; it is not quite sorted ("is not unknown" precedes "is false"), and
// stored statements and the grammar depend on the numbers, so it stays as it is.
constexpr std::array<const char*, kKeywordCount> kKeywords = {
    "add",
    "all",
    "alter",
    "and",
    "any",
    "as",
    "asc",
    "at",
    "autoincrement",
    "between",
    "bigint",
    "binary",
    "bit",
    "both",
    "by",
    "cascade",
    "case",
    "cast",
    "char",
    "character",
    "check",
    "check on commit",
    "checkpoint",
    "commit",
    "computes",
    "constraint",
    "constraints",
    "convert",
    "create",
    "cross",
    "current",
    "current date",
    "current time",
    "current timestamp",
    "current utc timestamp",
    "database",
    "date",
    "datetime",
    "datetimeoffset",
    "dec",
    "decimal",
    "default",
    "defaults",
    "delete",
    "delimited",
    "desc",
    "distinct",
    "double",
    "download",
    "drop",
    "else",
    "encoding",
    "end",
    "endif",
    "escapes",
    "exists",
    "false",
    "first",
    "float",
    "for",
    "force",
    "foreign",
    "foreign key",
    "format",
    "from",
    "global",
    "group",
    "having",
    "identified",
    "if",
    "in",
    "index",
    "inner",
    "insert",
    "int",
    "integer",
    "into",
    "is",
    "is not false",
    "is not null",
    "is not true",
    "is not unknown",
    "is false",
    "is null",
    "is true",
    "is unknown",
    "join",
    "key",
    "left",
    "like",
    "load",
    "long",
    "natural",
    "not",
    "not between",
    "not in",
    "not like",
    "not null",
    "NULL",
    "numeric",
    "off",
    "on",
    "only",
    "option",
    "or",
    "order",
    "outer",
    "precision",
    "primary",
    "primary key",
    "publication",
    "quotes",
    "read",
    "real",
    "references",
    "rename",
    "rollback",
    "select",
    "set",
    "skip",
    "smallint",
    "sqlcode",
    "sqlstate",
    "st_geometry",
    "start",
    "stop",
    "strip",
    "synchronization",
    "synchronize",
    "table",
    "then",
    "time",
    "timestamp",
    "timestamp with time zone",
    "tinyint",
    "to",
    "top",
    "true",
    "truncate",
    "union",
    "unique",
    "uniqueidentifier",
    "unknown",
    "unsigned",
    "update",
    "user",
    "utc",
    "values",
    "varbinary",
    "varchar",
    "varying",
    "when",
    "where",
    "with",
    "work",
    "zone",
};

// Folding down rather than up matters to the table order: '_' is 95, below 'a' at 97, so
// "st_geometry" sorts before "start". Folded to upper case, 'A' is 65 and the two would swap.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// The reverse of LookupKeyword; a kind outside the keyword range gives null, so callers must be
// ready for that.
const char* KeywordText(uint8_t kind) {
  if (kind < kFirstKeyword || kind > kLastKeyword) return nullptr;
  return kKeywords[kind - kFirstKeyword];
}

// The name is given by length and needs no terminator, while the word must end in a zero byte.
// Both sides are folded, which lets the upper-case "NULL" entry match "null".
int CompareNameNoCase(const char* name, uint32_t length, const char* word) {
  for (uint32_t i = 0; i < length; ++i) {
    const unsigned char a = static_cast<unsigned char>(LowerAscii(name[i]));
    const unsigned char b = static_cast<unsigned char>(LowerAscii(word[i]));
    // The word ended first, so the name is longer and sorts after it: "integer" against "int"
    // gives 1. Stopping here also prevents reading past the word.
    if (b == 0) return 1;
    if (a != b) return a < b ? -1 : 1;
  }
  // The name ran out; if the word goes on, the name sorts first, so "int" against "integer" gives
  // -1.
  return word[length] == '\0' ? 0 : -1;
}

uint8_t LookupKeyword(const char* name, uint32_t length) {
  // Binary search over the table as it stands; its one misplaced run holds only multi-word
  // entries, which a single word never matches, so the search still finds every word.
  int low = 0;
  // Covers every slot of the array. A list shorter than kKeywordCount would still compile and
  // leave null entries for the comparison to read.
  int high = kKeywordCount - 1;
  while (low <= high) {
    const int mid = (low + high) / 2;
    const int c = CompareNameNoCase(name, length, kKeywords[static_cast<size_t>(mid)]);
    if (c == 0) return static_cast<uint8_t>(kFirstKeyword + mid);
    if (c < 0) {
      // For a name that sorts before "add" this reaches -1, so the bounds must be signed.
      high = mid - 1;
    } else {
      low = mid + 1;
    }
  }
  // Zero means "not a keyword", and callers have to test for it before using the result as a kind.
  return 0;
}

}  // namespace zm
