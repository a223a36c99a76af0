/*
 * Binds a call of a built-in function by running a small byte program stored with the function's
 * first overload. DsBindFunctionCall looks up the name, gathers the argument cells into a
 * SignatureState and passes the program to RunProgram, whose instructions communicate through that
 * state. They choose an overload, convert or append arguments, and set the result type and width.
 * Order matters inside a program, because a later step reads the overload, the argument list and
 * the width as earlier steps left them. A program may hand back a replacement node that is already
 * bound; otherwise the call node itself is finished with type, width, opcode and a function or
 * aggregate node on its left.
 */
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "zmprov/engine/collation/collation.h"
#include "zmprov/engine/error/sql_code.h"
#include "zmprov/query/bind/bind_expr.h"
#include "zmprov/query/bind/cast.h"
#include "zmprov/query/eval/eval_opcode.h"
#include "zmprov/query/functions/table/builtin_table.h"

namespace zm {
namespace {

// Signature instructions.
enum Instruction : uint8_t {
  // The values are compared with the raw bytes of the signature programs, so renumbering one
  // changes what those programs do. kMakeAggregate is followed by one operand byte, the aggregate
  // kind; the other instructions stand alone.
  kChooseOne = 0,
  kCastArguments = 1,
  kResultDefault = 2,
  kRewriteAvg = 3,
  kEnd = 4,
  kNoteStar = 5,
  kChooseCountArgs = 6,
  kMakeAggregate = 7,
  kChooseAtLeastOne = 8,
  kResultText2000 = 9,
  kListDelimiter = 10,
  kRefuseLongFirst = 11,
  kLargestWidth = 12,
  kFirstArgumentType = 13,
  kWidenSum = 14,
  kChooseAtLeastTwo = 15,
  kByteSubstrLength = 16,
  kResultChar = 17,
  kCommonFromFirst = 18,
  kCommonFromSecond = 19,
  kCastFirstToResult = 20,
  kConvert = 21,
  kChooseThree = 22,
  kDateAddCasts = 23,
  kResultWidth9 = 24,
  kChooseTwo = 25,
  kVarcharSecondFirstOverload = 26,
  kOneOrTwo = 27,
  kAppendNullThird = 28,
  kInsertWidth = 29,
  kHexWidth = 30,
  kLocateArguments = 31,
  kCastToFirstType = 32,
  kRemainderWidth = 33,
  kRoundWidth = 34,
  kChooseNone = 35,
  kSumOfWidths = 36,
  kPointArguments = 37,
  kResultWidth128 = 38,
  kResultWidth32 = 39,
  kResultWidth256 = 40,
  kChooseFour = 41,
  kStuffArguments = 42,
  kRewriteGreater = 43,
  kStrArguments = 44,
  kSubstrLength = 45,
  kResultWidth16 = 46,
  kResultWidth36 = 47,
};

// Upper bound for the text widths computed here by adding argument widths or reading a constant
// length.
constexpr uint16_t kTextLimit = 2000;
// Cap for the precision that sum and round add to a numeric result. The arithmetic rules of the
// operators hold theirs at 255 instead.
constexpr int kMaxNumericPrecision = 127;
// A sum over numeric(10,2) is typed numeric(18,2), which leaves room for the total to outgrow the
// single values.
constexpr int kSumExtraDigits = 8;
constexpr int64_t kDefaultSubstrLength = 65535;
constexpr int64_t kDefaultStrLength = 10;
// Result width of str when its length argument is not an integer constant and so is unknown at
// bind time.
constexpr uint16_t kDefaultStrWidth = 128;
constexpr uint16_t kHexWidthWide = 16;
constexpr uint16_t kHexWidthNarrow = 8;
// dayname and monthname: the longest English name, "Wednesday" or "September".
constexpr uint16_t kDayNameWidth = 9;
// strtouuid and uuidtostr: a UUID's 16 bytes and its 36 characters of text.
constexpr uint16_t kUuidBytesWidth = 16;
constexpr uint16_t kUuidTextWidth = 36;
// datename; the spatial texts and zmevent; db_property and the server notification.
constexpr uint16_t kDatePartNameWidth = 32;
constexpr uint16_t kShapeTextWidth = 128;
constexpr uint16_t kPropertyTextWidth = 256;
// Opcode that tells the greater form from the lesser one in RewriteGreater, which serves both.
constexpr uint8_t kGreaterOpcode = 49;
constexpr uint32_t kUtf8CharBelow256Width = 2;

SqlType TypeOf(const DsExpr* node) { return static_cast<SqlType>(node->type); }

// The registers of one program run. When the program ends without a replacement node,
// DsBindFunctionCall reads the result, width, bound count, aggregate and current overload from
// here to finish the call.
struct SignatureState {
  SignatureState(DsBindContext& context, DsExpr* node, std::span<const BuiltinOverload> all)
      : c(context), call(node), overloads(all) {}

  DsBindContext& c;
  DsExpr* call;
  std::span<const BuiltinOverload> overloads;
  size_t d = 0;  // the current descriptor, within the name's overloads
  SqlType result = SqlType::kNone;
  // Wider than a node's 16-bit width so that sums of argument widths do not wrap before they are
  // clamped. For a numeric result it holds the packed precision and scale word, not a length.
  uint32_t width = 0;
  // Argument count that is written into the function or aggregate node. It is set by the
  // instructions and is not always the length of the cell list.
  uint16_t bound = 0;
  // Set once kNoteStar has taken the star flag off the call, so that kChooseCountArgs can still
  // tell count(*) from an ordinary argument.
  bool star_noted = false;
  DsExpr* aggregate = nullptr;
  std::vector<DsExpr*> cells;  // the argument cells in order
  std::string name;

  const BuiltinOverload& D() const { return overloads[d]; }
  // Goes through the cell on each use, so a step sees the converted value that an earlier cast
  // stored there. The index must be below Count().
  DsExpr* Arg(size_t i) const { return cells[i]->left; }
  size_t Count() const { return cells.size(); }

  [[noreturn]] void Raise(SqlCode code) const { DsBindRaise(code, call->position, name.c_str()); }
  void AtMost(size_t k) const {
    if (Count() > k) Raise(SqlCode::kTooManyArguments);
  }
  // Extends the linked list under the call and the vector together; the two must stay in step
  // because programs index the vector while the tree keeps the list. The first cell becomes the
  // call's right child, and the cell mirrors its value's type and width.
  void Append(DsExpr* value) {
    DsExpr* cell = DsMakeList(c.arena, value, DsOp::kValueList, call->position);
    cell->type = value->type;
    cell->width = value->width;
    if (cells.empty()) {
      call->right = cell;
    } else {
      cells.back()->right = cell;
    }
    cells.push_back(cell);
  }
  void AppendInteger(int64_t v) { Append(DsMakeIntegerConstant(c.arena, call->position, v)); }
  // A position past the end is ignored, so an instruction can name an optional argument without
  // checking the count first.
  void Cast(size_t i, SqlType type) {
    if (i < Count()) DsCastArg(c, cells[i], type);
  }
};

void CollectCells(SignatureState& s) {
  for (DsExpr* cell = s.call->right; cell != nullptr; cell = cell->right) s.cells.push_back(cell);
}

// The name's overloads of some argument-count classes, as indices into the run.
size_t Choose(SignatureState& s, int count) {
  // A star still on the call here was not accepted by an earlier kNoteStar, so the function does
  // not take one.
  if ((s.call->flags & kExprStar) != 0) DsBindRaise(SqlCode::kTypeNotAllowed, s.call->position);
  const size_t n = s.Count();
  // A negative count means "at least": -2 accepts two or more arguments, while 2 accepts exactly
  // two.
  const bool fits = count >= 0 ? n == static_cast<size_t>(count) : n >= static_cast<size_t>(-count);
  // zmfunc takes its second argument only when asked for a value that needs one.
  const bool zmfunc_single = s.name == "zmfunc" && count == 2 && n == 1;
  if (!fits && !zmfunc_single) s.Raise(SqlCode::kTooManyArguments);
  // Without arguments there is no type to match, so the first overload stands.
  if (n == 0) return 0;
  std::vector<size_t> run;
  // One argument competes among the one-argument overloads, and two or more among the classes for
  // two or many. This keeps a one-argument call from matching a longer form on its first type
  // alone.
  for (size_t i = 0; i < s.overloads.size(); ++i) {
    const uint8_t cls = s.overloads[i].CountClass();
    if (n == 1 ? cls == kArgsOne : (cls == kArgsTwo || cls == kArgsMany)) run.push_back(i);
  }
  // No overload is declared for this argument count, so all of them compete and the types decide.
  if (run.empty()) {
    for (size_t i = 0; i < s.overloads.size(); ++i) run.push_back(i);
  }
  const auto param = [&](size_t i, int k) {
    const BuiltinOverload& o = s.overloads[run[i]];
    return static_cast<SqlType>(k == 0 ? o.FirstArgType() : o.SecondArgType());
  };
  const size_t chosen =
      n == 1 ? DsBestOverload1(run.size(), TypeOf(s.Arg(0)), param)
             : DsBestOverload2(run.size(), TypeOf(s.Arg(0)), TypeOf(s.Arg(1)), param);
  // The matcher answers with a position in the filtered run; callers need the index into the
  // name's full overload list.
  return run[chosen];
}

// string() joins binaries only when it starts with one; any other arguments are joined as text
// (the closest-overload rule would otherwise turn numbers into their bytes).
size_t StringOverload(const SignatureState& s) {
  const SqlType first = TypeOf(s.Arg(0));
  const bool binary = first == SqlType::kBinary || first == SqlType::kLongBinary;
  for (size_t i = 0; i < s.overloads.size(); ++i) {
    const bool takes_binary =
        static_cast<SqlType>(s.overloads[i].FirstArgType()) == SqlType::kBinary;
    if (takes_binary == binary) return i;
  }
  // No overload fits the wanted kind, so the one already chosen is kept.
  return s.d;
}

// days(t, n) and its kin: a whole number as the second argument is an amount to add, whatever
// the first argument's type (a date written as text would otherwise pick the distance form and
// fail to read the number as a timestamp).
size_t AmountOverload(const SignatureState& s, size_t chosen) {
  const auto integer_param = [&](size_t i) {
    return IsIntegerType(static_cast<SqlType>(s.overloads[i].SecondArgType()));
  };
  // Nothing changes when the second argument is not a whole number or the chosen overload already
  // takes one.
  if (!IsIntegerType(TypeOf(s.Arg(1))) || integer_param(chosen)) return chosen;
  for (size_t i = 0; i < s.overloads.size(); ++i) {
    if (s.overloads[i].CountClass() == kArgsTwo && integer_param(i)) return i;
  }
  return chosen;
}

// The first argument goes to the overload's first type and all later ones to its second, so one
// pair of types covers any number of arguments. A type of 0 leaves the argument as it is.
void CastArguments(SignatureState& s) {
  for (size_t i = 0; i < s.Count(); ++i) {
    const uint8_t t = i == 0 ? s.D().FirstArgType() : s.D().SecondArgType();
    if (t != 0) s.Cast(i, static_cast<SqlType>(t));
  }
}

// Collects every column reference below root, repeated ones included, with an explicit stack so
// that a deep tree cannot exhaust the call stack. Null links are pushed freely and dropped when
// popped; a conditional keeps two more children outside left and right.
void CountColumnRefs(DsExpr* root, std::vector<const DsExpr*>& out) {
  std::vector<DsExpr*> stack{root};
  while (!stack.empty()) {
    DsExpr* node = stack.back();
    stack.pop_back();
    if (node == nullptr) continue;
    if (node->kind == DsExprKind::kColumnRef) out.push_back(node);
    stack.push_back(node->left);
    stack.push_back(node->right);
    if (node->kind == DsExprKind::kIf) {
      stack.push_back(node->then_expr);
      stack.push_back(node->else_expr);
    }
  }
}

// Finds the query block an aggregate belongs to. Arguments without an outer column stay in the
// current block. A lone outer column gives the aggregate to its own block if that block already
// has aggregates. Once an outer column is present, a second reference of any kind raises, because
// the count is taken over all references.
DsDfo* OwningBlock(SignatureState& s) {
  DsBindContext& c = s.c;
  if (c.hooks == nullptr || s.Count() == 0) return c.current_block;
  std::vector<const DsExpr*> refs;
  for (DsExpr* cell : s.cells) CountColumnRefs(cell->left, refs);
  DsDfo* outer = nullptr;
  size_t outer_count = 0;
  for (const DsExpr* ref : refs) {
    DsDfo* block = c.hooks->BlockOfColumn(ref);
    if (block != nullptr && block != c.current_block) {
      outer = block;
      ++outer_count;
    }
  }
  if (outer_count == 0) return c.current_block;
  if (refs.size() == 1) return c.hooks->BlockHasAggregate(outer) ? outer : c.current_block;
  DsBindRaise(SqlCode::kAggregateMixesLevels, s.call->position);
}

// Refuses aggregates in INSERT values and applies the DISTINCT rules. It also records the DISTINCT
// argument, so it has an effect on the context beyond checking.
void CheckAggregateAllowed(SignatureState& s) {
  DsBindContext& c = s.c;
  if (c.insert_values) DsBindRaise(SqlCode::kAggregateNotAllowed, s.call->position);
  // RewriteAvg sets distinct_already_noted while it binds its two inner calls, since the argument
  // was noted for the avg itself.
  if (s.call->code == DsOp::kCallDistinct && !c.distinct_already_noted) {
    for (DsExpr* cell : s.cells) {
      if (IsLongType(TypeOf(cell->left))) {
        DsBindRaise(SqlCode::kLongTypeNotAllowed, cell->left->position);
      }
    }
    // DISTINCT aggregates of one block share their argument: their rows are made distinct once.
    DsExpr* argument = s.cells.empty() ? nullptr : s.cells[0]->left;
    // With hooks the block keeps the record. Without them the context remembers the first DISTINCT
    // argument, and each later one must equal it once exact conversions are stripped from both, so
    // a cast added by binding does not make equal arguments look different.
    bool allowed = true;
    if (c.hooks != nullptr) {
      allowed = c.hooks->NoteDistinctAggregate(c.current_block, argument);
    } else if (c.distinct_argument != nullptr) {
      allowed = argument != nullptr && DsExprEqual(DsThroughExactConversions(argument),
                                                   DsThroughExactConversions(c.distinct_argument));
    } else {
      c.distinct_argument = argument;
    }
    if (!allowed) DsBindRaise(SqlCode::kSecondDistinctAggregate, s.call->position);
  }
}

// Creates the aggregate node but leaves it in the state; DsBindFunctionCall attaches it after the
// program ends. An overload must have been chosen before, because the opcode is taken from it
// here.
void MakeAggregate(SignatureState& s, uint8_t kind) {
  CheckAggregateAllowed(s);
  // An aggregate over an aggregate.
  for (DsExpr* cell : s.cells) {
    if ((cell->left->flags & kExprHasAggregate) != 0) {
      DsBindRaise(SqlCode::kAggregateNotAllowed, cell->left->position);
    }
  }
  DsBindContext& c = s.c;
  DsDfo* owner = OwningBlock(s);
  if (!c.aggregates_allowed) DsBindRaise(SqlCode::kAggregateNotAllowed, s.call->position);
  DsExpr* agg = DsMakeNode(c.arena, DsExprKind::kFuncAgg, s.call->position);
  agg->block = owner;
  agg->opcode = s.D().Opcode();
  agg->aggregate_kind = kind;
  agg->flags = kExprHasAggregate;
  if (c.hooks != nullptr) c.hooks->MarkBlockAggregate(c.current_block);
  // This flag is what the nesting check above finds when the finished call is itself the argument
  // of another aggregate.
  s.call->flags |= kExprHasAggregate;
  s.aggregate = agg;
}

// Builds an unbound call with a name node on the left, the form DsBindFunctionCall needs to look
// it up.
DsExpr* MakeCallNode(SignatureState& s, const char* name, DsExpr* args, DsOp code) {
  DsExpr* name_node =
      DsMakeName(s.c.arena, name, static_cast<uint32_t>(std::strlen(name)), s.call->position);
  return DsMakeBinary(s.c.arena, code, name_node, args, s.call->position);
}

// Turns avg(x) into sum(x) / count(x), so the result type follows from the division rules: values
// 1, 2 and 6 give 9 / 3. The original call code is passed on, so avg(DISTINCT x) makes both parts
// DISTINCT.
DsExpr* RewriteAvg(SignatureState& s) {
  CheckAggregateAllowed(s);
  if (s.c.insert_values || !s.c.aggregates_allowed) {
    DsBindRaise(SqlCode::kAggregateNotAllowed, s.call->position);
  }
  const DsOp code = s.call->code;
  DsExpr* sum = MakeCallNode(s, "sum", s.call->right, code);
  // The count gets its own copy of the arguments, because binding converts argument cells in place
  // and the casts meant for sum must not show up under count.
  DsExpr* count = MakeCallNode(s, "count", DsCopyExprList(s.c.arena, s.call->right), code);
  for (DsExpr* cell = count->right; cell != nullptr; cell = cell->right)
    cell->code = DsOp::kValueList;
  // The old value is put back afterwards because this avg may be bound while an outer caller has
  // the flag set or clear.
  const bool saved = s.c.distinct_already_noted;
  s.c.distinct_already_noted = true;
  sum = DsBindFunctionCall(s.c, sum);
  count = DsBindFunctionCall(s.c, count);
  s.c.distinct_already_noted = saved;
  DsExpr* division = DsMakeBinary(s.c.arena, DsOp::kDivide, sum, count, s.call->position);
  DsBindBinaryOperator(s.c, &division);
  // The division is a new node, so the mark that it contains an aggregate has to be set by hand.
  division->flags |= kExprHasAggregate;
  return division;
}

// Common type of the arguments from position k on.
void CommonTypeArgs(SignatureState& s, size_t k) {
  // The common type is settled first, over all arguments, before any is converted. Untyped
  // arguments such as a bare NULL have no say in it.
  SqlType type = SqlType::kNone;
  for (size_t i = k; i < s.Count(); ++i) {
    const SqlType t = TypeOf(s.Arg(i));
    if (t == SqlType::kNone) continue;
    type = type == SqlType::kNone ? t : CommonType(type, t);
  }
  // Precision and scale are combined in a pass of their own, because the casts below change the
  // types and widths they are derived from. first_word keeps the initial zero from being combined
  // as if it were an argument's word.
  uint32_t width = 0;
  uint16_t word = 0;
  bool first_word = true;
  for (size_t i = k; i < s.Count(); ++i) {
    DsExpr* a = s.Arg(i);
    if (type == SqlType::kNumeric && a->type != 0) {
      const uint16_t w = TypeNumericPrecision(TypeOf(a), a->width, a->position);
      word = first_word ? w : CombinePrecisionScale(word, w);
      first_word = false;
    }
  }
  // Converts what differs from the common type, and host inputs in any case. The cell's type and
  // width are refreshed after a cast because they mirror the value.
  for (size_t i = k; i < s.Count(); ++i) {
    DsExpr* a = s.Arg(i);
    if (type != SqlType::kNone && (DsIsHostInput(a) || TypeOf(a) != type)) {
      if (TypeHasWidth(type)) {
        DsCastWithWidth(s.c, &s.cells[i]->left, type, DsCastWidth(a, type));
      } else {
        DsCastToType(s.c, &s.cells[i]->left, type);
      }
      s.cells[i]->type = s.Arg(i)->type;
      s.cells[i]->width = s.Arg(i)->width;
    }
    width = std::max<uint32_t>(width, s.Arg(i)->width);
  }
  s.result = type;
  // Numeric results carry the combined precision and scale word; taking the largest of the packed
  // words would mix up the two parts.
  s.width = type == SqlType::kNumeric ? word : width;
}

bool IntegerConstant(DsExpr* node, int64_t& v) {
  node = DsUnderlying(node);
  return DsIntegerConstantValue(node, &v);
}

// The target type and width are stored on the call node itself. Null means the conversion stays a
// built-in call with a style argument; otherwise the returned cast takes the call's place and uses
// only the first argument.
DsExpr* BindConvert(SignatureState& s) {
  const SqlType target = TypeOf(s.call);
  DsExpr* value = s.Arg(0);
  if (DsIsHostInput(value)) DsBindRaise(SqlCode::kTypeNotAllowed, value->position);
  uint32_t width = s.call->width;
  // A text target without a width gets the width that the source type needs when written as text.
  if (target == SqlType::kVarchar && width == 0) {
    width = TypeTextWidth(TypeOf(value), value->width, value->position);
  }
  // Between text and a date or time the style decides the format, so the call is kept with two
  // arguments and a missing style becomes 0. Other conversions have no use for it.
  const bool styled = (target == SqlType::kVarchar && IsDateTimeType(TypeOf(value))) ||
                      (IsDateTimeType(target) && TypeOf(value) == SqlType::kVarchar);
  if (styled) {
    s.AtMost(2);
    if (s.Count() < 2) s.AppendInteger(0);
    s.Cast(1, SqlType::kInteger);
    s.bound = 2;
    s.result = target;
    s.width = width;
    return nullptr;
  }
  if (IsLongType(target)) {
    DsBindRaise(SqlCode::kConversionError, s.call->position, SqlTypeName(target),
                SqlTypeName(TypeOf(value)));
  }
  return DsMakeCast(s.c, value, target, static_cast<uint16_t>(std::min<uint32_t>(width, 65535)));
}

// Expresses the larger or smaller of two values as a conditional: greater(3, 7) becomes IF 3 > 7
// THEN 3 ELSE 7 and yields 7.
DsExpr* RewriteGreater(SignatureState& s) {
  DsExpr* a = s.Arg(0);
  DsExpr* b = s.Arg(1);
  const DsOp code = s.D().Opcode() == kGreaterOpcode ? DsOp::kGreater : DsOp::kLess;
  DsExpr* condition = DsMakeBinary(s.c.arena, code, a, b, s.call->position);
  DsExpr* node = DsMakeNode(s.c.arena, DsExprKind::kIf, s.call->position);
  node->left = condition;
  // Both values appear twice, so the branches get copies. Binding the comparison may convert its
  // operands in place, and the branches are converted separately to their own common type.
  node->then_expr = DsCopyExpr(s.c.arena, a);
  node->else_expr = DsCopyExpr(s.c.arena, b);
  node->type = b->type;
  node->width = std::max(a->width, b->width);
  node->flags = static_cast<uint8_t>(b->flags & kExprHasAggregate);
  // The operands are bound; the comparison and the conditional are bound here.
  DsBindBinaryOperator(s.c, &node->left);
  DsBindIf(s.c, node);
  return node;
}

uint16_t Clamp2000(uint32_t w) { return static_cast<uint16_t>(std::min<uint32_t>(w, kTextLimit)); }

// A text width given by an integer constant argument: the constant up to the text limit.
uint32_t ConstantTextWidth(DsExpr* argument, uint32_t otherwise) {
  // A constant 5 gives width 5, while 5000 and -1 both give 2000. Anything that is not an integer
  // constant gives the caller's fallback.
  int64_t v = 0;
  if (!IntegerConstant(argument, v)) return otherwise;
  return v >= 0 && v <= kTextLimit ? static_cast<uint32_t>(v) : kTextLimit;
}

// The instructions that give the result one fixed width.
std::optional<uint16_t> FixedResultWidth(uint8_t op) {
  switch (op) {
    case kResultWidth9:
      return kDayNameWidth;
    case kResultWidth16:
      return kUuidBytesWidth;
    case kResultWidth32:
      return kDatePartNameWidth;
    case kResultWidth36:
      return kUuidTextWidth;
    case kResultWidth128:
      return kShapeTextWidth;
    case kResultWidth256:
      return kPropertyTextWidth;
    default:
      return std::nullopt;
  }
}

void SetChoice(SignatureState& s, int count, size_t bound) {
  s.d = Choose(s, count);
  s.bound = static_cast<uint16_t>(bound);
}

// The instructions that choose the overload D and the bound-argument count; false for others.
bool ChooseStep(SignatureState& s, uint8_t op) {
  switch (op) {
    case kChooseNone:
      SetChoice(s, 0, 0);
      return true;
    case kChooseOne:
      SetChoice(s, 1, 1);
      return true;
    case kChooseTwo:
      // The lower bound matters for zmfunc, which Choose also accepts with one argument.
      SetChoice(s, 2, std::min<size_t>(s.Count(), 2));
      return true;
    case kChooseThree:
      SetChoice(s, 3, 3);
      return true;
    case kChooseFour:
      SetChoice(s, 4, 4);
      return true;
    case kChooseAtLeastOne:
      // The bound count starts at 1 here even if more arguments are present; a later instruction
      // such as kSumOfWidths raises it to the full list.
      SetChoice(s, -1, 1);
      if (s.name == "string") s.d = StringOverload(s);
      return true;
    case kChooseAtLeastTwo:
      SetChoice(s, -2, s.Count());
      return true;
    case kChooseCountArgs:
      // A noted star or an empty list asks for zero arguments, so count(*) binds none and a star
      // beside real arguments raises in Choose.
      if (!s.star_noted && s.Count() > 0) {
        SetChoice(s, 1, 1);
      } else {
        SetChoice(s, 0, 0);
      }
      return true;
    case kOneOrTwo:
      // Every count other than one goes through Choose, which raises unless there are exactly two.
      if (s.Count() != 1) {
        s.d = AmountOverload(s, Choose(s, 2));
        s.bound = 2;
        return true;
      }
      // The one-argument path does not pass through Choose, so the star is refused here as well.
      if ((s.call->flags & kExprStar) != 0) DsBindRaise(SqlCode::kTypeNotAllowed, s.call->position);
      s.d = 0;
      s.bound = 1;
      return true;
    case kVarcharSecondFirstOverload:
      // Overrides the overload but not the bound count, so it works only after the instruction
      // that chose an overload; run earlier, its effect would be overwritten.
      if (s.Count() > 1 && TypeOf(s.Arg(1)) == SqlType::kVarchar) s.d = 0;
      return true;
    default:
      return false;
  }
}

void ResultFromD(SignatureState& s, uint32_t width) {
  s.result = static_cast<SqlType>(s.D().ResultType());
  s.width = width;
}

// Completes the call with a comma of width 1. The width is set on the cell as well as the value
// because the cell mirrors it.
void AppendDelimiter(SignatureState& s) {
  static constexpr char kComma[] = ",";
  s.Append(DsMakeTextConstant(s.c.arena, s.call->position, TypeCode(SqlType::kVarchar), kComma, 1));
  s.cells.back()->left->width = 1;
  s.cells.back()->width = 1;
}

// byte_substr(b, start[, length]): the length defaults to the whole of b.
void ByteSubstrLength(SignatureState& s) {
  s.AtMost(3);
  // The appended length is the declared width of b, not the length of a value: for a b of width 40
  // both the constant and the result width become 40. A length that is not constant leaves the
  // width an earlier step set.
  if (s.Count() == 2) {
    s.AppendInteger(s.Arg(0)->width);
    s.bound = 3;
  }
  if (s.Count() == 3) s.width = ConstantTextWidth(s.Arg(2), s.width);
}

// str(x[, length[, decimals]]).
void StrArguments(SignatureState& s) {
  s.AtMost(3);
  s.result = SqlType::kVarchar;
  // str(x) becomes str(x, 10, 0). The length is appended before the width is read, so the default
  // call gets width 10, the same as if it were written out.
  if (s.Count() < 2) s.AppendInteger(kDefaultStrLength);
  s.width = ConstantTextWidth(s.Arg(1), kDefaultStrWidth);
  if (s.Count() < 3) s.AppendInteger(0);
  s.bound = 3;
}

void DateAddCasts(SignatureState& s) {
  s.Cast(0, SqlType::kSmallint);
  s.Cast(1, SqlType::kInteger);
  // A third argument with a time zone moves the call to the second overload so that the zone is
  // not lost in a cast. The minimum keeps the index valid for a name with a single overload.
  if (s.Count() > 2 && TypeOf(s.Arg(2)) == SqlType::kTimestampTz) {
    s.d = std::min<size_t>(1, s.overloads.size() - 1);
    s.Cast(2, SqlType::kTimestampTz);
  } else {
    s.Cast(2, SqlType::kTimestamp);
  }
}

void LocateArguments(SignatureState& s) {
  s.AtMost(3);
  s.Cast(0, SqlType::kVarchar);
  s.Cast(1, SqlType::kVarchar);
  if (s.Count() < 3) {
    s.AppendInteger(0);
  } else {
    s.Cast(2, SqlType::kInteger);
  }
  s.bound = 3;
}

// The instructions that check, convert and complete the argument list; false for others.
bool ArgumentStep(SignatureState& s, uint8_t op) {
  switch (op) {
    case kCastArguments:
      CastArguments(s);
      return true;
    case kListDelimiter:
      // The delimiter is supplied before the upper limit is checked, and the evaluator is then
      // told of two arguments in either case.
      if (s.Count() < 2) AppendDelimiter(s);
      s.AtMost(2);
      s.bound = 2;
      return true;
    case kRefuseLongFirst:
      if (s.Count() > 0 && IsLongType(TypeOf(s.Arg(0)))) {
        DsBindRaise(SqlCode::kLongTypeNotAllowed, s.Arg(0)->position);
      }
      return true;
    case kByteSubstrLength:
      ByteSubstrLength(s);
      return true;
    case kCommonFromFirst:
      CommonTypeArgs(s, 0);
      return true;
    case kCommonFromSecond:
      CommonTypeArgs(s, 1);
      return true;
    case kCastFirstToResult: {
      // argn: the position is an integer whatever the result type.
      const uint8_t t = s.D().ResultType() != 0 ? s.D().ResultType() : s.D().FirstArgType();
      if (t != 0) s.Cast(0, static_cast<SqlType>(t));
      return true;
    }
    case kDateAddCasts:
      DateAddCasts(s);
      return true;
    case kAppendNullThird:
      if (s.Count() == 2) s.Append(DsMakeNullConstant(s.c.arena, s.call->position));
      s.AtMost(3);
      s.bound = 3;
      return true;
    case kLocateArguments:
      LocateArguments(s);
      return true;
    case kCastToFirstType:
      // An untyped first argument, such as NULL, offers no target, so the others keep their types.
      if (s.Count() > 0 && s.Arg(0)->type != 0) {
        for (size_t i = 1; i < s.Count(); ++i) s.Cast(i, TypeOf(s.Arg(0)));
      }
      return true;
    case kPointArguments:
      s.AtMost(3);
      s.Cast(0, SqlType::kDouble);
      s.Cast(1, SqlType::kDouble);
      s.Cast(2, SqlType::kInteger);
      s.bound = 3;
      return true;
    case kStrArguments:
      StrArguments(s);
      return true;
    case kStuffArguments:
      s.Cast(0, SqlType::kVarchar);
      s.Cast(1, SqlType::kInteger);
      s.Cast(2, SqlType::kInteger);
      s.Cast(3, SqlType::kVarchar);
      // The widths are added in 32 bits and then held: 1500 and 800 give 2300, which becomes 2000.
      // The fourth argument is read directly, so the count must have been checked by an earlier
      // choice.
      ResultFromD(s, Clamp2000(static_cast<uint32_t>(s.Arg(0)->width) + s.Arg(3)->width));
      return true;
    case kSubstrLength:
      if (s.Count() == 2) s.AppendInteger(kDefaultSubstrLength);
      s.AtMost(3);
      s.bound = static_cast<uint16_t>(s.Count());
      return true;
    default:
      return false;
  }
}

// NULL literals count for neither width nor type. A result type set earlier is kept; otherwise the
// first argument that is not a NULL literal supplies it.
void LargestWidth(SignatureState& s) {
  for (size_t i = 0; i < s.Count(); ++i) {
    if (DsIsNullLiteral(s.Arg(i))) continue;
    s.width = std::max<uint32_t>(s.width, s.Arg(i)->width);
    if (s.result == SqlType::kNone) s.result = TypeOf(s.Arg(i));
  }
}

// A numeric result gains `digits` of precision, up to the largest precision.
void WidenPrecision(SignatureState& s, int digits) {
  // The scale stays and only the precision grows: numeric(125,4) widened by 8 stops at
  // numeric(127,4).
  const int p =
      std::min(PrecisionOf(static_cast<uint16_t>(s.width)) + digits, kMaxNumericPrecision);
  s.width = PrecisionScaleWord(p, ScaleOf(static_cast<uint16_t>(s.width)));
}

void RemainderWidth(SignatureState& s) {
  if (s.result != SqlType::kNumeric) {
    s.width = DefaultTypeWidth(s.result);
    return;
  }
  // Uses the same rule as the remainder operator, so the function and the operator give equal
  // precision and scale for equal operands.
  s.width = DsNumericRemainderWord(
      TypeNumericPrecision(TypeOf(s.Arg(0)), s.Arg(0)->width, s.Arg(0)->position),
      TypeNumericPrecision(TypeOf(s.Arg(1)), s.Arg(1)->width, s.Arg(1)->position));
}

// The instructions that type the result R and its width W; false for others.
bool ResultStep(SignatureState& s, uint8_t op) {
  if (const std::optional<uint16_t> width = FixedResultWidth(op)) {
    ResultFromD(s, *width);
    return true;
  }
  switch (op) {
    case kResultDefault:
      ResultFromD(s, DefaultTypeWidth(static_cast<SqlType>(s.D().ResultType())));
      return true;
    case kResultText2000:
      ResultFromD(s, kTextLimit);
      return true;
    case kLargestWidth:
      LargestWidth(s);
      return true;
    case kFirstArgumentType:
      s.result = TypeOf(s.Arg(0));
      s.width = s.Arg(0)->width;
      return true;
    case kWidenSum:
      // Reads and rewrites the width as a precision and scale word, so the result type and width
      // must have been set before.
      if (s.result == SqlType::kNumeric) WidenPrecision(s, kSumExtraDigits);
      return true;
    case kResultChar:
      // One character of code 0-255: two bytes in a UTF-8 database.
      s.result = SqlType::kVarchar;
      s.width = CurrentCollation().utf8_mode ? kUtf8CharBelow256Width : 1;
      return true;
    case kInsertWidth:
      ResultFromD(s, Clamp2000(static_cast<uint32_t>(s.Arg(1)->width) + s.Arg(2)->width));
      return true;
    case kHexWidth:
      s.result = SqlType::kVarchar;
      s.width = TypeOf(s.Arg(0)) == SqlType::kInteger ? kHexWidthNarrow : kHexWidthWide;
      return true;
    case kRemainderWidth:
      s.result = static_cast<SqlType>(s.D().ResultType());
      RemainderWidth(s);
      return true;
    case kRoundWidth: {
      // Rounding to tens or more can carry into a new leading digit.
      int64_t v = 0;
      if (s.result == SqlType::kNumeric && s.Count() > 1 && IntegerConstant(s.Arg(1), v) && v < 0) {
        WidenPrecision(s, 1);
      }
      return true;
    }
    case kSumOfWidths: {
      uint32_t sum = 0;
      for (size_t i = 0; i < s.Count(); ++i) sum += s.Arg(i)->width;
      ResultFromD(s, Clamp2000(sum));
      s.bound = static_cast<uint16_t>(s.Count());
      return true;
    }
    default:
      return false;
  }
}

// Runs the program; returns a node that replaces the call, or null to finish the call.
DsExpr* RunProgram(SignatureState& s, std::span<const uint8_t> program) {
  for (size_t pc = 0; pc < program.size(); ++pc) {
    const uint8_t op = program[pc];
    switch (op) {
      case kEnd:
        // DISTINCT makes sense only where a step of the program created an aggregate, so any other
        // function refuses it here.
        if (s.call->code == DsOp::kCallDistinct && s.aggregate == nullptr) {
          DsBindRaise(SqlCode::kTypeNotAllowed, s.call->position);
        }
        return nullptr;
      case kRewriteAvg:
        return RewriteAvg(s);
      case kRewriteGreater:
        return RewriteGreater(s);
      case kConvert:
        if (DsExpr* replaced = BindConvert(s)) return replaced;
        break;
      case kNoteStar:
        if ((s.call->flags & kExprStar) != 0) {
          // Taking the flag off lets the following choice accept the call; star_noted keeps the
          // fact for it.
          s.call->flags = static_cast<uint8_t>(s.call->flags & ~kExprStar);
          s.star_noted = true;
        }
        break;
      case kMakeAggregate:
        // Consumes the operand byte as well, so the loop goes on after it.
        MakeAggregate(s, program[++pc]);
        break;
      default:
        // The three groups are tried in turn and the first that knows the instruction performs it.
        // A byte that none of them knows has no effect.
        if (!ChooseStep(s, op) && !ArgumentStep(s, op)) ResultStep(s, op);
        break;
    }
  }
  return nullptr;
}

}  // namespace

DsExpr* DsBindFunctionCall(DsBindContext& c, DsExpr* call) {
  DsExpr* first = call->left;
  // The left child is a function or aggregate node once a call has been bound, so binding it a
  // second time returns it unchanged instead of looking up a name that is gone.
  if (first != nullptr &&
      (first->kind == DsExprKind::kFunc || first->kind == DsExprKind::kFuncAgg)) {
    return call;
  }
  size_t index = 0;
  if (first == nullptr || first->kind != DsExprKind::kName ||
      !DsLookupBuiltin(first->text, first->length, index)) {
    const char* name = first != nullptr && first->text != nullptr
                           ? c.arena.CopyText(first->text, first->length)
                           : "";
    DsBindRaise(SqlCode::kUnknownFunction, call->position, name);
  }
  SignatureState s(c, call, DsBuiltinOverloadsOf(index));
  s.name = DsBuiltinName(index);
  CollectCells(s);
  // One program serves all overloads of a name; it is read from the first one, before the program
  // itself picks the overload to use.
  const std::span<const uint8_t> program = DsBuiltinSignatureProgram(s.overloads[0].Program());
  // A replacement arrives fully bound, so none of the finishing steps below may be applied to it.
  if (DsExpr* replaced = RunProgram(s, program)) return replaced;
  call->type = TypeCode(s.result);
  call->width = static_cast<uint16_t>(std::min<uint32_t>(s.width, UINT16_MAX));
  // The name on the left is overwritten with the node the evaluator needs. Its opcode comes from
  // the overload current at the end of the program, since several instructions can change that
  // choice.
  if (s.aggregate != nullptr) {
    call->left = s.aggregate;
    s.aggregate->argument_count = s.bound;
  } else {
    DsExpr* info = DsMakeNode(c.arena, DsExprKind::kFunc, call->position);
    info->argument_count = s.bound;
    info->opcode = s.D().Opcode();
    call->left = info;
  }
  call->opcode = DsOpcodeByte(call->code == DsOp::kCallDistinct ? DsOpcode::kDistinctStep
                                                                : DsOpcode::kBuiltin);
  return call;
}

}  // namespace zm
