/*
 * Builds expression trees from tokens and finished sub-expressions, with nodes taken from c.arena.
 * Several forms are reduced while parsing: BETWEEN becomes two comparisons, an ALL comparison
 * becomes a negated quantified predicate, and date part words become integers. Lists grow as
 * DsExprChain values holding a head and a tail; appends take and return the chain by value, so the
 * caller must keep the result. Some actions also update c.statement: host variables are linked
 * there in the order they are met, and subquery forms set has_subqueries.
 */
#include <algorithm>
#include <charconv>
#include <cstring>

#include "zmprov/engine/error/sql_code.h"
#include "zmprov/engine/value/sql_type.h"
#include "zmprov/query/parse/parse_actions.h"
#include "zmprov/query/parse/token_kind.h"

namespace zm {

namespace {

constexpr int32_t kSyntaxError = static_cast<int32_t>(SqlCode::kSyntaxError);
constexpr int32_t kOutOfRange = static_cast<int32_t>(SqlCode::kValueOutOfRange);
constexpr int32_t kBadDatePart = -735;
constexpr int kMaxNumericPrecision = 127;
constexpr int kHexDigitBits = 4;
constexpr uint8_t kSqlcodeFunction = 131;
constexpr uint8_t kBuiltinCallOpcode = 74;
constexpr uint16_t kSqlcodeTextWidth = 11;
constexpr int kMicrosecondPart = 12;

struct DatePart {
  const char* name;
  const char* abbreviation;
  // This number replaces the word in the tree. Zero must stay unused, since DatePartCode returns
  // it for "no match".
  int code;
};
constexpr DatePart kDateParts[] = {
    {"year", "yy", 1},
    {"month", "mm", 2},
    {"day", "dd", 3},
    {"hour", "hh", 4},
    {"minute", "mi", 5},
    {"second", "ss", 6},
    {"weekday", "dw", 7},
    {"quarter", "qq", 8},
    {"week", "wk", 9},
    {"dayofyear", "dy", 10},
    {"millisecond", "ms", 11},
    {"microsecond", "mcs", 12},
    {"calweekofyear", "cwk", 13},
    {"calyearofweek", "cyr", 14},
    {"caldayofweek", "cdw", 15},
    {"tzoffset", "tz", 16},
};
constexpr const char* kDatePartFunctions[] = {"dateadd", "datediff", "datename", "datepart"};

bool WordIs(const char* text, uint32_t length, const char* word) {
  return CompareNameNoCase(text, length, word) == 0;
}

int DatePartCode(const DsExpr* name) {
  for (const DatePart& part : kDateParts) {
    if (WordIs(name->text, name->length, part.name) ||
        WordIs(name->text, name->length, part.abbreviation)) {
      return part.code;
    }
  }
  return 0;
}

// Applies only to the four functions listed above, and changes their first argument from a name to
// its code: datediff(day, a, b) becomes a call whose first argument is the constant 3. Without
// this, day would remain in the tree as an ordinary name.
void ReplaceDatePart(DsParseContext& c, DsExpr* call) {
  const DsExpr* name = call->left;
  bool takes_part = false;
  for (const char* function : kDatePartFunctions) {
    takes_part = takes_part || WordIs(name->text, name->length, function);
  }
  DsExpr* first = call->right;
  // Other functions, and a date function called with no arguments, pass through unchanged.
  if (!takes_part || first == nullptr) return;
  DsExpr* argument = first->left;
  const int code = argument->kind == DsExprKind::kName ? DatePartCode(argument) : 0;
  // A first argument that isn't a plain name gets code 0 and is refused, so datepart(3, x) raises.
  // Microsecond is in the table but is refused with the same error as an unknown word.
  if (code == 0 || code == kMicrosecondPart) {
    DsRaise(c, kBadDatePart, argument->position, argument->text, argument->length);
  }
  first->left = DsMakeIntegerConstant(c.arena, argument->position, code);
}

// Gives the logical negation, not the mirrored operator: > turns into <= and not into <. The
// default branch answers for not-equal, so only comparison operators may be passed.
DsOp Opposite(DsOp op) {
  switch (op) {
    case DsOp::kGreater:
      return DsOp::kLessEqual;
    case DsOp::kLessEqual:
      return DsOp::kGreater;
    case DsOp::kLess:
      return DsOp::kGreaterEqual;
    case DsOp::kGreaterEqual:
      return DsOp::kLess;
    case DsOp::kEqual:
      return DsOp::kNotEqual;
    default:
      return DsOp::kEqual;
  }
}

// The first select block of a query: through unions, always the first branch.
DsDfo* FirstSelectBlock(DsDfo* block) {
  // A block flagged query_expression is a wrapper, so the search goes on through its input. The
  // result is null when a union has no branches or a wrapper has no input.
  while (block != nullptr) {
    if (block->kind == DsDfoKind::kUnionAll) {
      block = block->branch_count > 0 ? block->branches[0] : nullptr;
    } else if (block->query_expression) {
      block = block->input;
    } else {
      return block;
    }
  }
  return nullptr;
}

}  // namespace

DsExprChain ChainStart(DsExpr* cell) { return DsExprChain{cell, cell}; }

// Cells are linked through right. An empty chain is accepted and becomes a chain of one.
DsExprChain ChainAppend(DsExprChain chain, DsExpr* cell) {
  if (chain.head == nullptr) return ChainStart(cell);
  chain.tail->right = cell;
  chain.tail = cell;
  return chain;
}

// IF and CASE branches are linked through else_expr, since each further branch is the ELSE of the
// one before it; ChainAppend would link the wrong field.
DsExprChain IfChainAppend(DsExprChain chain, DsExpr* branch) {
  if (chain.head == nullptr) return DsExprChain{branch, branch};
  chain.tail->else_expr = branch;
  chain.tail = branch;
  return chain;
}

// Recognises words that are not reserved, such as "srid" and "newid". The token must be an
// identifier, so a string literal with the same text doesn't match.
bool IsContextWord(const DsToken& token, const char* word) {
  return token.kind == kTokIdentifier && WordIs(token.start, token.length, word);
}

void ExpectContextWord(DsParseContext& c, const DsToken& token, const char* word) {
  if (!IsContextWord(token, word)) DsRaiseAtToken(c, kSyntaxError, token);
}

// The name points into the token's text without copying, so that text has to outlive the result.
DsName ActPlainName(const DsToken& token) {
  return DsName{token.start, token.length, token.offset};
}

// The name length limit is enforced here and not in ActPlainName, so names that are being defined
// should come through this one.
DsName ActDdlName(DsParseContext& c, const DsToken& token) {
  if (token.length > kMaxNameLength) DsRaiseAtToken(c, kSyntaxError, token);
  return ActPlainName(token);
}

DsName ActDecodedString(DsParseContext& c, const DsToken& token) {
  // The buffer has the raw length plus one for the terminator, which relies on decoding never
  // making a literal longer.
  auto* text = static_cast<char*>(c.arena.Alloc(token.raw_length + 1));
  const uint32_t length = DsDecodeStringLiteral(c, text, token.start, token.raw_length);
  text[length] = '\0';
  return DsName{text, length, token.offset};
}

DsExpr* ActName(DsParseContext& c, const DsToken& token) {
  return DsMakeName(c.arena, token.start, token.length, token.offset);
}

DsExpr* ActQualified(DsParseContext& c, const DsToken& qualifier, const DsToken& column) {
  return DsMakeBinary(c.arena, DsOp::kQualifiedName, ActName(c, qualifier), ActName(c, column),
                      qualifier.offset);
}

DsExpr* ActString(DsParseContext& c, const DsToken& token) {
  const DsName text = ActDecodedString(c, token);
  DsExpr* node = DsMakeTypedConstant(c.arena, token.offset, TypeCode(SqlType::kVarchar),
                                     static_cast<uint16_t>(text.length));
  node->text = text.text;
  node->length = text.length;
  return node;
}

// Only string literals need decoding; any other token, such as a bare word, is used exactly as it
// was written.
DsExpr* ActVarcharOperand(DsParseContext& c, const DsToken& token) {
  if (token.kind == kTokString) return ActString(c, token);
  return DsMakeTextConstant(c.arena, token.offset, TypeCode(SqlType::kVarchar), token.start,
                            token.length);
}

DsExpr* ActInteger(DsParseContext& c, const DsToken& token) {
  return DsMakeIntegerConstant(c.arena, token.offset, static_cast<int32_t>(token.value));
}

// Derives precision and scale from the digits, ignoring leading zeros and zeros at the end of the
// fraction. "120.50" gives precision 4 and scale 1. The node still carries the full token text.
DsExpr* ActDecimal(DsParseContext& c, const DsToken& token) {
  const char* p = token.start;
  const char* end = p + token.length;
  const char* point = std::find(p, end, '.');
  const char* first = p;
  while (first < end && (*first == '0' || *first == '.')) ++first;
  const char* last = end;
  if (point != end) {
    while (last > point + 1 && last[-1] == '0') --last;
  }
  int scale = point != end ? static_cast<int>(last - point - 1) : 0;
  int precision = 0;
  for (const char* q = first; q < last; ++q) precision += *q != '.' ? 1 : 0;
  // No significant digit is left for a value such as "0.00", which is stored as precision 1, scale
  // 0.
  if (precision == 0) {
    precision = 1;
    scale = 0;
  }
  // Zeros just after the point are skipped as leading ones but still count in the scale. "0.05"
  // has one significant digit and scale 2, so the precision is raised to 2.
  precision = std::max(precision, scale);
  if (precision > kMaxNumericPrecision) DsRaiseAtToken(c, kOutOfRange, token);
  DsExpr* node = DsMakeTextConstant(c.arena, token.offset, TypeCode(SqlType::kNumeric), token.start,
                                    token.length);
  node->width = PrecisionScaleWord(precision, scale);
  return node;
}

DsExpr* ActApproximate(DsParseContext& c, const DsToken& token) {
  double value = 0;
  const auto result = std::from_chars(token.start, token.start + token.length, value);
  // On overflow, as with 1e999, from_chars leaves value unmodified, so without this check the
  // constant would become 0.
  if (result.ec == std::errc::result_out_of_range) DsRaiseAtToken(c, kOutOfRange, token);
  DsExpr* node = DsMakeTypedConstant(c.arena, token.offset, TypeCode(SqlType::kDouble),
                                     DefaultTypeWidth(SqlType::kDouble));
  node->double_value = value;
  return node;
}

// The two-character prefix is skipped and digits are packed high half first. An odd count leaves
// the low half of the last byte zero: 0xABC gives the two bytes AB and C0.
DsExpr* ActLongHex(DsParseContext& c, const DsToken& token) {
  const char* digits = token.start + 2;
  const uint32_t count = token.length - 2;
  const uint32_t bytes = (count + 1) / 2;
  auto* data = static_cast<char*>(c.arena.Alloc(bytes + 1));
  for (uint32_t i = 0; i < count; ++i) {
    const char d = digits[i];
    // Setting bit 0x20 folds letters to lower case, so both F and f give 15. The digits must
    // already be valid, as nothing is checked here.
    const int v = d <= '9' ? d - '0' : (d | 0x20) - 'a' + 10;
    const int shift = i % 2 == 0 ? kHexDigitBits : 0;
    // The OR keeps the high half when the low half arrives; it needs the buffer to start out
    // zeroed.
    data[i / 2] = static_cast<char>(static_cast<uint8_t>(data[i / 2]) | (v << shift));
  }
  DsExpr* node = DsMakeTypedConstant(c.arena, token.offset, TypeCode(SqlType::kBinary),
                                     static_cast<uint16_t>(bytes));
  node->text = data;
  node->length = bytes;
  return node;
}

// Appends to the statement's input list, so inputs keep the order in which they were parsed. A "?"
// is stored with name length 0, which marks it as unnamed.
DsExpr* ActHostVariable(DsParseContext& c, const DsToken& token) {
  DsExpr* node = DsMakeNode(c.arena, DsExprKind::kInput, token.offset);
  const bool unnamed = token.length == 1 && token.start[0] == '?';
  node->name_offset = unnamed ? 0 : token.offset;
  node->name_length = unnamed ? 0 : token.length;
  SqlStatement& s = c.statement;
  if (s.last_input == nullptr) {
    s.inputs = node;
  } else {
    s.last_input->next_input = node;
  }
  s.last_input = node;
  return node;
}

// Produces a call that already has its function, opcode and type, unlike ActNiladicCall, which
// leaves a plain name in the callee position.
DsExpr* ActSqlcode(DsParseContext& c, const DsToken& token) {
  DsExpr* function = DsMakeNode(c.arena, DsExprKind::kFunc, token.offset);
  function->opcode = kSqlcodeFunction;
  DsExpr* call = DsMakeBinary(c.arena, DsOp::kCall, function, nullptr, token.offset);
  call->opcode = kBuiltinCallOpcode;
  call->type = TypeCode(SqlType::kVarchar);
  call->width = kSqlcodeTextWidth;
  return call;
}

DsExpr* ActNiladicCall(DsParseContext& c, const DsToken& token, const char* function) {
  DsExpr* name =
      DsMakeName(c.arena, function, static_cast<uint32_t>(std::strlen(function)), token.offset);
  return DsMakeBinary(c.arena, DsOp::kCall, name, nullptr, token.offset);
}

// DISTINCT is noted on the argument cell for the time being; ActCall moves it to the call once the
// whole list is known.
DsExpr* ActArgument(DsParseContext& c, DsExpr* value, bool distinct) {
  return DsMakeList(c.arena, value, distinct ? DsOp::kDistinctArgs : DsOp::kValueList,
                    value->position);
}

DsExpr* ActCall(DsParseContext& c, const DsToken& name, DsExprChain args, bool star) {
  DsExpr* call = DsMakeBinary(c.arena, DsOp::kCall, ActName(c, name), args.head, name.offset);
  if (star) call->flags |= kExprStar;
  // Only the head cell is examined. Its code is set back to a plain value list, so later readers
  // see DISTINCT on the call alone.
  if (args.head != nullptr && args.head->code == DsOp::kDistinctArgs) {
    call->code = DsOp::kCallDistinct;
    args.head->code = DsOp::kValueList;
  }
  ReplaceDatePart(c, call);
  return call;
}

// The target type is stored on the call node itself and not passed as an argument.
DsExpr* ActConvert(DsParseContext& c, const DsToken& token, DsTypeSpec type, DsExprChain args,
                   bool star) {
  static constexpr char kConvert[] = "convert";
  DsExpr* name = DsMakeName(c.arena, kConvert, sizeof(kConvert) - 1, token.offset);
  DsExpr* call = DsMakeBinary(c.arena, DsOp::kCall, name, args.head, token.offset);
  call->type = type.code;
  call->width = type.width;
  if (star) call->flags |= kExprStar;
  return call;
}

DsExpr* ActBinary(DsParseContext& c, DsOp code, DsExpr* left, DsExpr* right) {
  return DsMakeBinary(c.arena, code, left, right, left->position);
}

DsExpr* ActUnary(DsParseContext& c, DsOp code, DsExpr* child, const DsToken& token) {
  return DsMakeUnary(c.arena, child, code, token.offset);
}

DsExpr* ActBetween(DsParseContext& c, DsExpr* x, DsExpr* low, DsExpr* high, bool negated) {
  // The tested expression appears in both comparisons, and each needs its own copy so that a
  // change to one side of the tree can't alter the other.
  DsExpr* copy = DsCopyExpr(c.arena, x);
  // The negation is pushed inward: x NOT BETWEEN 3 AND 7 becomes x < 3 OR x > 7.
  if (negated) {
    return ActBinary(c, DsOp::kOr, ActBinary(c, DsOp::kLess, x, low),
                     ActBinary(c, DsOp::kGreater, copy, high));
  }
  return ActBinary(c, DsOp::kAnd, ActBinary(c, DsOp::kGreaterEqual, x, low),
                   ActBinary(c, DsOp::kLessEqual, copy, high));
}

DsExpr* ActInList(DsParseContext& c, DsExpr* x, DsExprChain list, bool negated) {
  DsExpr* in = DsMakeBinary(c.arena, DsOp::kIn, x, list.head, x->position);
  return negated ? DsMakeUnary(c.arena, in, DsOp::kNot, x->position) : in;
}

DsExpr* ActQuantified(DsParseContext& c, DsExpr* x, DsOp comparison, DsDfo* block, bool all,
                      const DsToken& token) {
  const DsDfo* first = FirstSelectBlock(block);
  // A star select list is refused at the star's own position, and for a union only the first
  // branch is looked at.
  if (first != nullptr && first->star) {
    DsRaise(c, static_cast<int32_t>(SqlCode::kSubqueryColumns), first->star_position);
  }
  DsExpr* ref = DsMakeNode(c.arena, DsExprKind::kSubQueryRef, token.offset);
  ref->block = block;
  DsExpr* compare =
      DsMakeBinary(c.arena, all ? Opposite(comparison) : comparison, x, ref, x->position);
  DsExpr* predicate = DsMakeNode(c.arena, DsExprKind::kSubQ, token.offset);
  predicate->code = DsOp::kQuantified;
  predicate->left = compare;
  predicate->block = block;
  predicate->type = kConditionType;
  c.statement.has_subqueries = true;
  return all ? DsMakeUnary(c.arena, predicate, DsOp::kNot, token.offset) : predicate;
}

DsExpr* ActExists(DsParseContext& c, DsDfo* block, const DsToken& token) {
  DsExpr* predicate = DsMakeNode(c.arena, DsExprKind::kSubQ, token.offset);
  predicate->code = DsOp::kExists;
  predicate->block = block;
  predicate->type = kConditionType;
  c.statement.has_subqueries = true;
  return predicate;
}

DsExpr* ActScalarSubquery(DsParseContext& c, DsDfo* block, DsExprChain order, bool has_order,
                          const DsToken& token) {
  // The block goes through ActUnion before ActFinishQuery applies the ordering, so the node refers
  // to the finished query and not to the block passed in.
  DsDfo* result = ActFinishQuery(c, ActUnion(c, block, false, nullptr), order, has_order);
  DsExpr* node = DsMakeNode(c.arena, DsExprKind::kSubQueryRef, token.offset);
  node->block = result;
  node->atomic = true;
  c.statement.has_subqueries = true;
  return node;
}

DsExpr* ActWhen(DsParseContext& c, DsExpr* condition, DsExpr* result, const DsToken& token) {
  DsExpr* branch = DsMakeNode(c.arena, DsExprKind::kIf, token.offset);
  branch->left = condition;
  branch->then_expr = result;
  branch->is_case = true;
  branch->type = kConditionType;
  return branch;
}

// Needs at least one WHEN, as the head and tail are used unchecked. In CASE x WHEN 1 THEN a WHEN 2
// THEN b, the first branch gets the condition x = 1, while the second keeps 2 in when_value and
// points to the first through case_operand, so x appears in the tree once.
DsExpr* ActCase(DsParseContext& c, DsExpr* operand, DsExprChain whens, DsExpr* else_expr) {
  DsExpr* first = whens.head;
  whens.tail->else_expr = else_expr;
  if (operand != nullptr) {
    first->left = DsMakeBinary(c.arena, DsOp::kEqual, operand, first->left, operand->position);
    // The ELSE expression is already linked to the last branch, so the loop has to stop there;
    // otherwise an ELSE that is itself an IF or CASE would be rewritten as a WHEN.
    for (DsExpr* branch = first->else_expr; branch != nullptr && branch != else_expr;
         branch = branch->else_expr) {
      branch->case_operand = first;
      branch->when_value = branch->left;
      branch->left = nullptr;
    }
  }
  return first;
}

DsExpr* ActIf(DsParseContext& c, DsExpr* condition, DsExpr* then_expr, DsExpr* else_expr,
              const DsToken& token) {
  DsExpr* node = DsMakeNode(c.arena, DsExprKind::kIf, token.offset);
  node->left = condition;
  node->then_expr = then_expr;
  node->else_expr = else_expr;
  node->type = kConditionType;
  return node;
}

DsExpr* ActOrderItem(DsParseContext& c, DsExpr* value, bool descending) {
  DsExpr* cell = DsMakeList(c.arena, value, DsOp::kItemList, value->position);
  // Ascending is the flagged case, so a cell without the flag, including one made by ActItem, does
  // not read as ascending.
  if (!descending) cell->flags |= kExprAscending;
  return cell;
}

DsExpr* ActItem(DsParseContext& c, DsExpr* value) {
  return DsMakeList(c.arena, value, DsOp::kItemList, value->position);
}

}  // namespace zm
