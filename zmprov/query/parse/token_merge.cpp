/*
 * Turns the raw tokens of DsLexToken into the tokens left in c.token. DsNextToken takes one raw
 * token, and the helpers look ahead to fold keyword runs such as IS NOT NULL into one kind, or a
 * colon and a name into a host variable. They share c.pos: a match leaves it after the last word
 * taken, a failed match puts it back so that the words are read again. Lookahead also overwrites
 * c.raw, so DsNextToken works from a copy of the first token.
 */
#include "zmprov/query/parse/parse_context.h"
#include "zmprov/query/parse/token_kind.h"

namespace zm {

namespace {

// A word that may follow a colon as a host-variable or indicator name: an identifier or any
// keyword before `zone`.
bool IsHostName(uint8_t kind) {
  return kind == kTokIdentifier || (kind >= kFirstKeyword && kind < kKwZone);
}

// The kind that must come next, and the kind the pair then becomes.
struct Follower {
  uint8_t next;
  uint8_t merged;
};

// Tries to read the given sequence of kinds; on success the position stays after it.
bool ReadSequence(DsParseContext& c, std::initializer_list<uint8_t> kinds) {
  const char* saved = c.pos;
  for (uint8_t kind : kinds) {
    if (DsLexToken(c) != kind) {
      // A partial match is undone too: TIMESTAMP WITH TIME without ZONE stays TIMESTAMP, and WITH
      // is the next token read.
      c.pos = saved;
      return false;
    }
  }
  return true;
}

uint8_t MergeIs(DsParseContext& c) {
  static constexpr Follower kSimple[] = {{kKwFalse, kKwIsFalse},
                                         {kKwNull, kKwIsNull},
                                         {kKwTrue, kKwIsTrue},
                                         {kKwUnknown, kKwIsUnknown}};
  static constexpr Follower kNegated[] = {{kKwFalse, kKwIsNotFalse},
                                          {kKwNull, kKwIsNotNull},
                                          {kKwTrue, kKwIsNotTrue},
                                          {kKwUnknown, kKwIsNotUnknown}};
  const char* saved = c.pos;
  const uint8_t next = DsLexToken(c);
  for (const Follower& f : kSimple) {
    if (next == f.next) return f.merged;
  }
  if (next == kKwNot) {
    const uint8_t third = DsLexToken(c);
    for (const Follower& f : kNegated) {
      if (third == f.next) return f.merged;
    }
  }
  // Up to two words may have been read by now, NOT and the one after it; both are given back.
  c.pos = saved;
  return kKwIs;
}

uint8_t MergeFollower(DsParseContext& c, uint8_t first, std::initializer_list<Follower> table) {
  const char* saved = c.pos;
  const uint8_t next = DsLexToken(c);
  for (const Follower& f : table) {
    if (next == f.next) return f.merged;
  }
  c.pos = saved;
  return first;
}

uint8_t MergeCurrent(DsParseContext& c) {
  const char* saved = c.pos;
  const uint8_t next = DsLexToken(c);
  if (next == kKwDate) return kKwCurrentDate;
  if (next == kKwTime) return kKwCurrentTime;
  if (next == kKwTimestamp) return kKwCurrentTimestamp;
  if (next == kKwUtc && DsLexToken(c) == kKwTimestamp) return kKwCurrentUtcTimestamp;
  c.pos = saved;
  return kKwCurrent;
}

// Merges the keyword sequences that begin with the raw token just read; returns the kind.
uint8_t MergeKeywords(DsParseContext& c, uint8_t first) {
  switch (first) {
    case kKwCheck:
      return ReadSequence(c, {kKwOn, kKwCommit}) ? static_cast<uint8_t>(kKwCheckOnCommit) : first;
    case kKwCurrent:
      return MergeCurrent(c);
    case kKwForeign:
      return MergeFollower(c, first, {{kKwKey, kKwForeignKey}});
    case kKwPrimary:
      return MergeFollower(c, first, {{kKwKey, kKwPrimaryKey}});
    case kKwIs:
      return MergeIs(c);
    case kKwNot:
      return MergeFollower(c, first,
                           {{kKwBetween, kKwNotBetween},
                            {kKwIn, kKwNotIn},
                            {kKwLike, kKwNotLike},
                            {kKwNull, kKwNotNull}});
    case kKwTimestamp:
      return ReadSequence(c, {kKwWith, kKwTime, kKwZone})
                 ? static_cast<uint8_t>(kKwTimestampWithTimeZone)
                 : first;
    default:
      return first;
  }
}

// Prepends, so c.host_vars runs from the last variable read to the first.
void RecordHostVariable(DsParseContext& c, uint32_t offset, uint32_t length) {
  auto* entry = c.arena.New<DsHostVarEntry>();
  entry->offset = offset;
  entry->length = length;
  entry->next = c.host_vars;
  c.host_vars = entry;
}

}  // namespace

void DsNextToken(DsParseContext& c) {
  uint8_t kind = DsLexToken(c);
  DsRawToken first = c.raw;
  if (kind >= kFirstKeyword && kind <= kLastKeyword) {
    kind = MergeKeywords(c, kind);
    // Start and length stay as they were: a merged token still covers only its first word in the
    // text.
    first.kind = kind;
    first.value = kind;
  } else if (kind == kTokColon) {
    const char* saved = c.pos;
    if (IsHostName(DsLexToken(c))) {
      // The token starts at the name, not the colon. In x = :amount:ind, offset 5 and length 6 are
      // recorded, and the indicator is consumed without an entry.
      first = c.raw;
      first.kind = kTokHostVariable;
      const char* after_name = c.pos;
      // An indicator variable follows the name directly: :amount:ind.
      if (!(*after_name == ':' && DsLexToken(c) == kTokColon && IsHostName(DsLexToken(c)))) {
        c.pos = after_name;
      }
      RecordHostVariable(c, static_cast<uint32_t>(first.start - c.text), first.length);
    } else {
      c.pos = saved;
    }
  } else if (kind == kTokHostVariable) {
    // A host variable that the lexer itself returns gets an entry with offset and length 0, so no
    // name.
    RecordHostVariable(c, 0, 0);
  }
  c.raw = first;
  c.token.kind = first.kind;
  c.token.start = first.start;
  // For a string, length counts the decoded text and raw_length the source text; for other kinds
  // the two are equal.
  c.token.length = first.kind == kTokString ? first.decoded_length : first.length;
  c.token.offset = static_cast<uint32_t>(first.start - c.text);
  c.token.value = first.value;
  c.token.raw_length = first.length;
}

}  // namespace zm
