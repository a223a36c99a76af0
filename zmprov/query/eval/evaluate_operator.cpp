/*
 * Evaluates a single operator step of a compiled expression: it reads the step's operand slots,
 * writes the result slot and answers whether the step succeeded. DsEvaluateOperator first settles
 * NULL operands for the opcodes that kStrict marks, then dispatches on the opcode to a small
 * helper or an inline case. Helpers for strict opcodes may therefore load values without testing
 * for NULL, while the others look at the flags themselves. Every failure leaves through Fail,
 * which records the position of the expression to blame. Quantified comparisons run a nested
 * program for each row that their sub-query delivers.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "zmprov/engine/collation/collation.h"
#include "zmprov/engine/convert/convert.h"
#include "zmprov/engine/datetime/timestamp.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/number/decimal.h"
#include "zmprov/engine/value/database_settings.h"
#include "zmprov/query/eval/eval_opcode.h"
#include "zmprov/query/eval/expr_compiler.h"
#include "zmprov/query/eval/plain_like.h"
#include "zmprov/query/functions/body_support.h"
#include "zmprov/query/functions/string/like_pattern.h"

namespace zm {
namespace {

using enum DsOpcode;

DsOpcode Opcode(const DsEvalStep& s) { return static_cast<DsOpcode>(s.opcode); }

constexpr int64_t kMinutesPerDay = 1440;
// 60 seconds of 1,000,000 microseconds, counted in tenths: 60 * 1,000,000 * 10. The extra digit is
// what the rounding to whole microseconds looks at.
constexpr int64_t kTenthMicrosecondsPerMinute = 600000000;
// Decimal precisions that hold the two factors above.
constexpr int kMinutesPerDayPrecision = 10;
constexpr int kTenthMicrosecondsPrecision = 20;
// Adding half and dividing by ten rounds a half away from zero: 14 tenths give 19 / 10 = 1, 15
// tenths give 20 / 10 = 2.
constexpr int64_t kRoundingTenths = 10;
constexpr int64_t kHalfTenths = 5;
constexpr uint8_t kBitMask = 1;

// An opcode starts out strict, meaning that a NULL operand makes the result NULL without running
// the operator. The listed ones are exempt because NULL does not settle their answer (FALSE AND
// NULL is FALSE), because they test for NULL, or because their input does not come through the two
// operand slots alone. A new opcode that must see NULL has to be added to this list.
constexpr std::array<bool, kDsOpcodeCount> BuildStrict() {
  std::array<bool, kDsOpcodeCount> t{};
  for (int i = 0; i < kDsOpcodeCount; ++i) t[static_cast<size_t>(i)] = true;
  for (DsOpcode op : {kAnd, kOr, kNot, kConcat, kIsTrue, kIsFalse, kIsUnknown, kIsNull, kNoOp,
                      kQuantified, kExists, kPassThrough, kBuiltin, kDistinctStep}) {
    t[static_cast<size_t>(op)] = false;
  }
  return t;
}
// Indexed by the raw opcode byte, so the range check in DsEvaluateOperator has to come before the
// lookup.
constexpr std::array<bool, kDsOpcodeCount> kStrict = BuildStrict();

// T comes from the opcode's case in the dispatch; nothing here compares it with the type that the
// slot was made for.
template <typename T>
T L(const DsEvalStep& s) {
  return s.left->value.Load<T>();
}
template <typename T>
T Rv(const DsEvalStep& s) {
  return s.right->value.Load<T>();
}
template <typename T>
void Put(const DsEvalStep& s, T v) {
  s.result->value.Store<T>(v);
}

// Wrapping arithmetic goes through the unsigned type of the same width.
template <typename T, typename F>
void Wrap(const DsEvalStep& s, F f) {
  using U = std::make_unsigned_t<T>;
  // Signed and unsigned opcodes share this, since the wrapped bits are the same: for 16 bits 32767
  // + 1 becomes -32768, and 65535 + 1 becomes 0. In a signed type the overflow would be undefined.
  Put<T>(s, static_cast<T>(f(static_cast<U>(L<T>(s)), static_cast<U>(Rv<T>(s)))));
}

// Records only where the error happened; the error itself must have been set already. The constant
// false lets callers write "return Fail(...)".
bool Fail(DsEvalContext& c, const DsExpr* at) {
  c.RecordErrorPosition(at != nullptr ? at->position : 0);
  return false;
}

// The position reported is that of the divisor, not of the whole division.
bool DivisionByZero(DsEvalContext& c, const DsEvalStep& s) {
  SetErrorDivisionByZero();
  return Fail(c, s.node->right);
}

template <typename T>
bool Divide(DsEvalContext& c, const DsEvalStep& s) {
  const T b = Rv<T>(s);
  if (b == 0) {
    // The result slot holds 1 and is not NULL after a division by zero, for whoever reads it in
    // spite of the false return.
    Put<T>(s, 1);
    return DivisionByZero(c, s);
  }
  const T a = L<T>(s);
  if constexpr (std::is_signed_v<T>) {
    // The smallest value divided by -1 gives itself.
    if (b == -1) {
      // Negating in the unsigned type avoids the overflow of a plain division: for 32 bits,
      // -2147483648 / -1 stays -2147483648 instead of being undefined.
      Put<T>(s, static_cast<T>(0 - static_cast<std::make_unsigned_t<T>>(a)));
      return true;
    }
  }
  // Integer division cuts toward zero, so -7 / 2 gives -3.
  Put<T>(s, static_cast<T>(a / b));
  return true;
}

template <typename T>
bool Remainder(DsEvalContext& c, const DsEvalStep& s) {
  const T b = Rv<T>(s);
  // Unlike Divide, this leaves the result's value as it was when the divisor is zero.
  if (b == 0) return DivisionByZero(c, s);
  // A remainder by -1 is 0 for any dividend, and answering it directly avoids the undefined case
  // of the smallest value % -1. Otherwise the sign follows the dividend: -7 % 3 gives -1.
  Put<T>(s, b == -1 ? T{0} : static_cast<T>(L<T>(s) % b));
  return true;
}

template <typename T>
bool DivideFloat(DsEvalContext& c, const DsEvalStep& s) {
  const T b = Rv<T>(s);
  // This test also holds for a negative zero, so no infinity arises from a zero divisor.
  if (b == 0) {
    Put<T>(s, T{1});
    return DivisionByZero(c, s);
  }
  Put<T>(s, L<T>(s) / b);
  return true;
}

// A numeric node keeps both its precision and its scale packed in width; PrecisionOf and ScaleOf
// unpack them.
int PrecisionOfNode(const DsEvalStep& s) { return PrecisionOf(s.node->width); }

// Numeric results are cut to the node's precision and scale; the overflow form is an error,
// recorded at `at`.
bool StoreNumeric(DsEvalContext& c, const DsEvalStep& s, Decimal d, const DsExpr* at) {
  if (!d.IsOverflow()) {
    DecimalTruncate(d, PrecisionOf(s.node->width), ScaleOf(s.node->width),
                    DigitBudget(PrecisionOf(s.node->width)));
  }
  // Tested again because the cut to the node's precision can itself produce the overflow form.
  if (d.IsOverflow()) {
    SetErrorNumericOutOfRange(d);
    return Fail(c, at);
  }
  s.result->value.SetDecimal(d);
  return true;
}

// a - trunc(a / b) * b; a zero divisor gives NULL, and a failure is the divisor's.
bool NumericRemainder(DsEvalContext& c, const DsEvalStep& s, const Decimal& a, const Decimal& b) {
  // The step succeeds here, while kDivNumeric with a zero divisor is an error. The dispatch has
  // marked the result as a value, so NULL must be set explicitly.
  if (b.IsZero()) {
    s.result->SetNull();
    return true;
  }
  const int m = kDecimalMaxDigits;
  // The quotient is worked out with the full number of digits, not the node's precision, before
  // its fraction is dropped. For 7.5 and 2 it is 3.75, cut to 3, and the remainder is 7.5 - 3 * 2
  // = 1.5.
  Decimal q = DecimalDivide(a, b, m);
  DecimalTruncate(q, kDecimalMaxPrecision, 0, m);
  return StoreNumeric(c, s, DecimalSubtract(a, DecimalMultiply(q, b, m), m), s.node->right);
}

// Both operands are taken out of their slots before anything is stored. Overflow is blamed on the
// whole node, a zero divisor on the right operand.
bool NumericArithmetic(DsEvalContext& c, const DsEvalStep& s) {
  const Decimal a = s.left->value.GetDecimal();
  const Decimal b = s.right->value.GetDecimal();
  const int p = PrecisionOfNode(s);
  switch (Opcode(s)) {
    case kAddNumeric:
      return StoreNumeric(c, s, DecimalAddP(a, b, p), s.node);
    case kSubNumeric:
      return StoreNumeric(c, s, DecimalSubtractP(a, b, p), s.node);
    case kMulNumeric:
      return StoreNumeric(c, s, DecimalMultiplyP(a, b, p), s.node);
    case kDivNumeric:
      if (b.IsZero()) return DivisionByZero(c, s);
      return StoreNumeric(c, s, DecimalDivideP(a, b, p), s.node);
    default:
      return NumericRemainder(c, s, a, b);
  }
}

// Splits the days into whole minutes and a rest in microseconds, since the timestamp is moved by
// those two parts. For 0.0001 days the product is 0.144 minutes: whole is 0, the fraction gives
// 86,400,000 tenths, and micro becomes 8,640,000, which is 8.64 seconds.
bool TimestampNumericDays(DsEvalContext& c, const DsEvalStep& s, bool subtract) {
  const DatabaseSettings& settings = CurrentDatabaseSettings();
  const int m = DigitBudget(settings.precision);
  const Decimal days = s.right->value.GetDecimal();
  const Decimal minutes =
      DecimalMultiply(days, DecimalFromInt32(kMinutesPerDay, kMinutesPerDayPrecision), m);
  Decimal whole = minutes;
  if (!whole.IsOverflow()) DecimalTruncate(whole, kDecimalMaxPrecision, 0, m);
  const Decimal fraction = DecimalSubtract(minutes, whole, m);
  const Decimal tenths = DecimalMultiply(
      fraction, DecimalFromInt64(kTenthMicrosecondsPerMinute, kTenthMicrosecondsPrecision), m);
  // One check covers the whole chain, and it has to precede the conversions below: the minutes
  // must fit 32 bits, and an overflow form has no integer to convert.
  if (minutes.IsOverflow() || whole.IsOverflow() || tenths.IsOverflow() || !DecimalIsInt32(whole)) {
    SetErrorNumericOutOfRange(DecimalOverflow());
    return Fail(c, s.node);
  }
  int64_t n_minutes = DecimalToInt32(whole);
  int64_t t = DecimalToInt64(tenths);
  // Negative values are rounded through their magnitude, so that -15 tenths give -2, the mirror
  // image of 15.
  int64_t micro =
      t >= 0 ? (t + kHalfTenths) / kRoundingTenths : -((-t + kHalfTenths) / kRoundingTenths);
  // The sign is turned only after rounding, so adding and subtracting the same number of days move
  // by the same amount.
  if (subtract) {
    n_minutes = -n_minutes;
    micro = -micro;
  }
  StoredTimestamp ts = s.left->value.GetStoredTimestamp();
  TimestampAddPart(DatePart::kMicrosecond, micro, ts);
  TimestampAddPart(DatePart::kMinute, n_minutes, ts);
  // Cut to the increment once, after both parts are added; a cut in between could lose
  // microseconds that the second addition should build on.
  TimestampTruncateToIncrement(ts);
  s.result->value.SetStoredTimestamp(ts);
  return true;
}

// Only the minutes of the left timestamp are passed on; the right one is handed over whole.
bool DatePlusTime(const DsEvalStep& s) {
  StoredTimestamp out;
  TimestampFromDateAndTime(s.left->value.GetStoredTimestamp().minutes,
                           s.right->value.GetStoredTimestamp(), out);
  TimestampTruncateToIncrement(out);
  s.result->value.SetStoredTimestamp(out);
  return true;
}

// The right operand's day minus the left one's: callers rely on this sign.
bool DaysBetweenTimestamps(const DsEvalStep& s) {
  Put<int32_t>(s, static_cast<int32_t>(DaysBetween(s.left->value.GetStoredTimestamp().minutes,
                                                   s.right->value.GetStoredTimestamp().minutes)));
  return true;
}

bool TimestampDays(const DsEvalStep& s, bool subtract) {
  StoredTimestamp ts = s.left->value.GetStoredTimestamp();
  // Widened to 64 bits first, so that negating the smallest 32-bit count cannot overflow.
  const int64_t n = Rv<int32_t>(s);
  TimestampAddPart(DatePart::kDay, subtract ? -n : n, ts);
  TimestampTruncateToIncrement(ts);
  s.result->value.SetStoredTimestamp(ts);
  return true;
}

// Works in an unsigned type, where complement and the cast back are plain bit operations. The mask
// is applied after the operator: for a bit, ~1 is 0xFE as a byte, and & 1 leaves 0.
template <typename T>
void IntegerBitwiseAs(const DsEvalStep& s, T mask = static_cast<T>(~T{0})) {
  const T a = L<T>(s);
  T r = 0;
  switch (Opcode(s)) {
    case kIntAnd:
      r = static_cast<T>(a & Rv<T>(s));
      break;
    case kIntOr:
      r = static_cast<T>(a | Rv<T>(s));
      break;
    case kIntXor:
      r = static_cast<T>(a ^ Rv<T>(s));
      break;
    // Stands for kIntNot, the one remaining opcode that the dispatch sends here; it never loads
    // the right operand.
    default:
      r = static_cast<T>(~a);
      break;
  }
  Put<T>(s, static_cast<T>(r & mask));
}

// The width comes from the node's result type; a bit keeps bit 0 only, and any other type
// leaves the node as it was.
bool IntegerBitwise(const DsEvalStep& s) {
  // Signed and unsigned types of one width share a case, as these operators treat the sign bit
  // like any other.
  switch (static_cast<SqlType>(s.node->type)) {
    case SqlType::kSmallint:
    case SqlType::kUnsignedSmallint:
      IntegerBitwiseAs<uint16_t>(s);
      break;
    case SqlType::kInteger:
    case SqlType::kUnsignedInt:
      IntegerBitwiseAs<uint32_t>(s);
      break;
    case SqlType::kTinyint:
      IntegerBitwiseAs<uint8_t>(s);
      break;
    case SqlType::kBigint:
    case SqlType::kUnsignedBigint:
      IntegerBitwiseAs<uint64_t>(s);
      break;
    case SqlType::kBit:
      IntegerBitwiseAs<uint8_t>(s, kBitMask);
      break;
    default:
      break;
  }
  return true;
}

// Binary strings are aligned at their right ends; a missing byte is 0 for AND and the other
// side's byte for OR and XOR.
bool BinaryBitwise(const DsEvalStep& s) {
  const size_t width = s.node->width;
  const ValueRef& a = s.left->value;
  if (Opcode(s) == kBinNot) {
    // Neither operand contributes more than the node's width in bytes, which bounds what is
    // written to the result.
    const size_t n = std::min<size_t>(a.StoredLength(), width);
    uint8_t* out = s.result->value.MutableBytes();
    const uint8_t* in = a.Bytes();
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(~in[i]);
    s.result->value.Store<uint16_t>(static_cast<uint16_t>(n));
    return true;
  }
  const ValueRef& b = s.right->value;
  const size_t la = std::min<size_t>(a.StoredLength(), width);
  const size_t lb = std::min<size_t>(b.StoredLength(), width);
  const size_t n = std::max(la, lb);
  // The operands may share the result's bytes: read each byte pair before writing it, from
  // the right end where the longer operand's bytes keep their places.
  uint8_t* out = s.result->value.MutableBytes();
  // k counts from the right end. For 0x1234 OR 0x01, k = 0 gives 0x34 | 0x01 = 0x35 in the last
  // byte, k = 1 has no right byte and keeps 0x12, so the result is 0x1235; AND gives 0x0034.
  // Writes land at or to the right of the operand bytes still to be read, even when the shorter
  // operand shares the buffer.
  for (size_t k = 0; k < n; ++k) {
    const bool has_a = k < la;
    const bool has_b = k < lb;
    const uint8_t x = has_a ? a.Bytes()[la - 1 - k] : 0;
    const uint8_t y = has_b ? b.Bytes()[lb - 1 - k] : 0;
    uint8_t r = 0;
    if (Opcode(s) == kBinAnd) {
      r = has_a && has_b ? static_cast<uint8_t>(x & y) : 0;
    } else if (Opcode(s) == kBinOr) {
      r = static_cast<uint8_t>(x | y);
    } else {
      r = static_cast<uint8_t>(x ^ y);
    }
    out[n - 1 - k] = r;
  }
  // The length is stored last; la and lb were taken before the loop, so this cannot disturb them.
  s.result->value.Store<uint16_t>(static_cast<uint16_t>(n));
  return true;
}

// A single NULL operand counts as an empty string, so 'ab' || NULL gives 'ab'; only two NULLs give
// NULL. That is why the opcode is not strict and both flags are read before the result is marked
// as a value.
bool Concat(const DsEvalStep& s) {
  const bool ln = s.left->null;
  const bool rn = s.right->null;
  if (ln && rn) {
    s.result->SetNull();
    return true;
  }
  s.result->SetValue();
  const std::span<const uint8_t> right =
      rn ? std::span<const uint8_t>() : TextBytes(s.right->value);
  ValueRef& out = s.result->value;
  ResultText text(out, s.node->width);
  if (!ln) {
    // A left operand that shares the result's bytes is moved onto itself.
    const std::span<const uint8_t> left = TextBytes(s.left->value);
    // The left text goes in before the right one because the output may already begin with it;
    // appending the right text first would overwrite a shared operand.
    text.Append(left.data(), left.size());
  }
  text.Append(right.data(), right.size());
  return true;
}

// Tries the plain matcher first and falls back to the general program when the plain one is absent
// or not usable under the current collation and case setting. Both settings are read at each
// evaluation, not taken from the time of preparation.
bool Like(const DsEvalStep& s) {
  LikeProgram& program = *s.like;
  const Collation collation = CurrentCollation();
  const bool case_sensitive = CurrentCaseSensitive();
  const ValueRef& t = s.left->value;
  const std::span<const uint8_t> text(t.Bytes(), t.StoredLength());
  // A pattern that is not constant may differ from row to row, so it is compiled again each time;
  // the general program only when the plain matcher cannot take the pattern.
  if (!s.like_compiled) {
    const ValueRef& p = s.right->value;
    const std::span<const uint8_t> pattern(p.Bytes(), p.StoredLength());
    if (s.plain_like != nullptr) s.plain_like->Compile(collation, case_sensitive, pattern);
    if (s.plain_like == nullptr || !s.plain_like->Usable(collation, case_sensitive)) {
      program.Compile(collation, pattern, LikeProgram::kNoEscape, false);
    }
  }
  // A pattern that does not give a valid program matches nothing: the answer is FALSE, not NULL
  // and not an error.
  bool match = false;
  if (s.plain_like != nullptr && s.plain_like->Usable(collation, case_sensitive)) {
    match = s.plain_like->Match(text);
  } else if (program.Valid()) {
    match = program.Match(collation, case_sensitive, text);
  }
  s.result->SetTruth(match);
  return true;
}

// Three-valued logic. The truth field of a slot counts only when its null flag is clear, so the
// flags are tested first. NOT NULL is NULL, and NOT never touches the right slot.
bool Logic(const DsEvalStep& s) {
  const DsSlot& a = *s.left;
  if (Opcode(s) == kNot) {
    if (a.null) {
      s.result->SetNull();
    } else {
      s.result->SetTruth(!a.truth);
    }
    return true;
  }
  const DsSlot& b = *s.right;
  if (Opcode(s) == kAnd) {
    if (a.null && b.null) {
      s.result->SetNull();
    } else if (a.null || b.null) {
      // With one side NULL the known side decides: FALSE AND NULL is FALSE, TRUE AND NULL is NULL.
      const DsSlot& known = a.null ? b : a;
      if (known.truth) {
        s.result->SetNull();
      } else {
        s.result->SetTruth(false);
      }
    } else {
      s.result->SetTruth(a.truth && b.truth);
    }
    return true;
  }
  if (a.null && b.null) {
    s.result->SetNull();
  } else if (a.null || b.null) {
    const DsSlot& known = a.null ? b : a;
    // The mirror of AND: TRUE OR NULL is TRUE, FALSE OR NULL is NULL.
    if (known.truth) {
      s.result->SetTruth(true);
    } else {
      s.result->SetNull();
    }
  } else {
    s.result->SetTruth(a.truth || b.truth);
  }
  return true;
}

// All six tests share one opcode, so the test is picked by the node's code from the sign of the
// order. Neither operand is NULL here, as kCompare is strict.
bool Comparison(const DsEvalStep& s) {
  const int order = s.left->value.CompareSameType(s.right->value);
  bool truth = false;
  switch (s.node->code) {
    case DsOp::kGreater:
      truth = order > 0;
      break;
    case DsOp::kLess:
      truth = order < 0;
      break;
    case DsOp::kGreaterEqual:
      truth = order >= 0;
      break;
    case DsOp::kLessEqual:
      truth = order <= 0;
      break;
    case DsOp::kEqual:
      truth = order == 0;
      break;
    case DsOp::kNotEqual:
      truth = order != 0;
      break;
    default:
      break;
  }
  s.result->SetTruth(truth);
  // The comparison of the values reports trouble only through the pending error, so that is
  // checked after the answer is stored.
  return !ErrorPending();
}

bool Assign(DsEvalContext& c, const DsEvalStep& s) {
  // Operand and result in one slot means that the value is already in place.
  if (s.left == s.result) return true;
  s.result->value.Assign(s.left->value);
  if (ErrorPending()) return Fail(c, s.node->left);
  return true;
}

// TRUE as soon as one row compares true; otherwise NULL if some comparison was NULL, else FALSE.
// Testing 2 for equality against the rows 1 and NULL gives NULL; against no rows at all it gives
// FALSE.
bool Quantified(DsEvalContext& c, const DsEvalStep& s) {
  DsSubquery& sub = *s.subquery;
  const DsQuantifiedState& q = *s.quantified;
  bool any_true = false;
  bool any_null = false;
  bool ok = sub.Open();
  while (ok && !any_true) {
    const int r = sub.Fetch();
    // Fetch answers above 0 for a row, 0 at the end and below 0 on failure.
    if (r <= 0) {
      ok = r == 0;
      break;
    }
    const DsSlot& v = sub.Value();
    // The nested comparison reads this slot, so all three fields must be set before it runs.
    q.column->value = v.value;
    q.column->null = v.null;
    q.column->truth = v.truth;
    if (!DsEvaluateExprTree(c, q.compare)) {
      ok = false;
      break;
    }
    const DsSlot& answer = *q.compare->result;
    if (answer.null) {
      any_null = true;
    } else if (answer.truth) {
      any_true = true;
    }
  }
  // Reached on every path, also after an early match or a failure, so the sub-query does not stay
  // open.
  sub.Close();
  if (any_true) {
    s.result->SetTruth(true);
  } else if (any_null) {
    s.result->SetNull();
  } else {
    s.result->SetTruth(false);
  }
  if (!ok || ErrorPending()) return Fail(c, s.node);
  return true;
}

// A single fetch decides, whatever the row holds, and the answer is never NULL.
bool Exists(DsEvalContext& c, const DsEvalStep& s) {
  DsSubquery& sub = *s.subquery;
  bool row = false;
  bool ok = sub.Open();
  if (ok) {
    const int r = sub.Fetch();
    row = r > 0;
    ok = r >= 0;
  }
  sub.Close();
  s.result->SetTruth(row);
  if (!ok || ErrorPending()) return Fail(c, s.node);
  return true;
}

// Only the previous argument is remembered, so duplicates are dropped only when they arrive next
// to each other: 3, 3, 5, 3 calls the aggregate three times. Two NULLs in a row count as equal.
bool DistinctStep(DsEvalContext& c, const DsEvalStep& s) {
  DsDistinctState* d = s.distinct;
  if (d != nullptr && !s.call->args.empty()) {
    const ValueRef& arg = *s.call->args[0];
    const bool null = *s.call->arg_nulls[0];
    if (d->has_previous) {
      const bool same =
          (null && d->previous_null) ||
          (!null && !d->previous_null && arg.CompareSameType(d->previous->value) == 0);
      // The aggregate is not called for a repeat, and its result slot stays as the last call left
      // it.
      if (same) return true;
    }
    d->has_previous = true;
    d->previous_null = null;
    // The old value is kept when the argument is NULL; previous_null then keeps it from being
    // compared.
    if (!null) d->previous->value.CopySameType(arg);
  }
  if (!DsEvalBuiltin(*s.call)) return Fail(c, s.node);
  return true;
}

}  // namespace

// Opcodes out of range, and those without a case below, succeed without computing anything.
bool DsEvaluateOperator(DsEvalContext& c, const DsEvalStep& s) {
  if (s.opcode >= kDsOpcodeCount) return true;
  if (kStrict[s.opcode]) {
    s.result->SetValue();
    // Every step has both operand slots; a missing operand is a slot that is never NULL.
    if (s.left->null || s.right->null) {
      s.result->SetNull();
      return true;
    }
  }
  switch (Opcode(s)) {
    case kNeg16:
      // Negation goes through the unsigned type, so the smallest value gives itself: -32768 stays
      // -32768.
      Put<int16_t>(s, static_cast<int16_t>(0 - static_cast<uint16_t>(L<int16_t>(s))));
      return true;
    case kNeg32:
      Put<int32_t>(s, static_cast<int32_t>(0 - static_cast<uint32_t>(L<int32_t>(s))));
      return true;
    case kNeg64:
      Put<int64_t>(s, static_cast<int64_t>(0 - static_cast<uint64_t>(L<int64_t>(s))));
      return true;
    case kNegNumeric:
      s.result->value.SetDecimal(DecimalNegate(s.left->value.GetDecimal()));
      return true;
    case kNegFloat:
      Put<float>(s, -L<float>(s));
      return true;
    case kNegDouble:
      Put<double>(s, -L<double>(s));
      return true;
    case kCompare:
      if (!Comparison(s)) return Fail(c, s.node);
      return true;
    case kAnd:
    case kOr:
    case kNot:
      return Logic(s);
    case kAdd16:
    case kAddU16:
      Wrap<int16_t>(s, [](auto a, auto b) { return a + b; });
      return true;
    case kAdd32:
    case kAddU32:
      Wrap<int32_t>(s, [](auto a, auto b) { return a + b; });
      return true;
    case kAdd64:
    case kAddU64:
      Wrap<int64_t>(s, [](auto a, auto b) { return a + b; });
      return true;
    case kDatePlusTime:
      return DatePlusTime(s);
    case kCopyOwnType:
    case kCast:
      return Assign(c, s);
    case kTsPlusDays:
      return TimestampDays(s, false);
    case kTsMinusDays:
      return TimestampDays(s, true);
    case kTsPlusNumericDays:
      return TimestampNumericDays(c, s, false);
    case kTsMinusNumericDays:
      return TimestampNumericDays(c, s, true);
    case kAddFloat:
      Put<float>(s, L<float>(s) + Rv<float>(s));
      return true;
    case kAddDouble:
      Put<double>(s, L<double>(s) + Rv<double>(s));
      return true;
    case kAddNumeric:
    case kSubNumeric:
    case kMulNumeric:
    case kDivNumeric:
    case kRemNumeric:
      return NumericArithmetic(c, s);
    case kSub16:
    case kSubU16:
      Wrap<int16_t>(s, [](auto a, auto b) { return a - b; });
      return true;
    case kSub32:
    case kSubU32:
      Wrap<int32_t>(s, [](auto a, auto b) { return a - b; });
      return true;
    case kSub64:
    case kSubU64:
      Wrap<int64_t>(s, [](auto a, auto b) { return a - b; });
      return true;
    case kTsMinusTs:
      return DaysBetweenTimestamps(s);
    case kSubFloat:
      Put<float>(s, L<float>(s) - Rv<float>(s));
      return true;
    case kSubDouble:
      Put<double>(s, L<double>(s) - Rv<double>(s));
      return true;
    case kMul32:
    case kMulU32:
      Wrap<int32_t>(s, [](auto a, auto b) { return static_cast<uint32_t>(a * b); });
      return true;
    case kMul64:
    case kMulU64:
      Wrap<int64_t>(s, [](auto a, auto b) { return a * b; });
      return true;
    case kMulU16:
      // Widened first: two 16-bit values promote to int, whose product may overflow.
      Wrap<int16_t>(s, [](auto a, auto b) {
        // 65535 * 65535 is 4294836225, beyond a signed 32-bit int but not an unsigned one; the
        // cast keeps the low 16 bits, which are 1.
        return static_cast<uint16_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
      });
      return true;
    case kMulFloat:
      Put<float>(s, L<float>(s) * Rv<float>(s));
      return true;
    case kMulDouble:
      Put<double>(s, L<double>(s) * Rv<double>(s));
      return true;
    case kDiv16:
      return Divide<int16_t>(c, s);
    case kDiv32:
      return Divide<int32_t>(c, s);
    case kDiv64:
      return Divide<int64_t>(c, s);
    case kDivU16:
      return Divide<uint16_t>(c, s);
    case kDivU32:
      return Divide<uint32_t>(c, s);
    case kDivU64:
      return Divide<uint64_t>(c, s);
    case kDivFloat:
      return DivideFloat<float>(c, s);
    case kDivDouble:
      return DivideFloat<double>(c, s);
    case kBinAnd:
    case kBinOr:
    case kBinXor:
    case kBinNot:
      return BinaryBitwise(s);
    case kIntAnd:
    case kIntOr:
    case kIntXor:
    case kIntNot:
      return IntegerBitwise(s);
    case kConcat:
      return Concat(s);
    case kRem16:
      return Remainder<int16_t>(c, s);
    case kRem32:
      return Remainder<int32_t>(c, s);
    case kLike:
      return Like(s);
    case kIsTrue:
      // NULL is neither true nor false: both this test and kIsFalse answer FALSE for it, and never
      // NULL.
      s.result->SetTruth(!s.left->null && s.left->truth);
      return true;
    case kIsFalse:
      s.result->SetTruth(!s.left->null && !s.left->truth);
      return true;
    case kIsUnknown:
    case kIsNull:
      s.result->SetTruth(s.left->null);
      return true;
    case kNoOp:
      return true;
    case kQuantified:
      return Quantified(c, s);
    case kExists:
      return Exists(c, s);
    case kPassThrough:
      // Only the flag and the truth are carried over; the bytes of the value are not.
      s.result->null = s.right->null;
      s.result->truth = s.right->truth;
      return true;
    case kBuiltin:
      if (!DsEvalBuiltin(*s.call)) return Fail(c, s.node);
      // A call fills in the value and the null flag through its call record, so truth is set here
      // to mean "not NULL".
      s.result->truth = !s.result->null;
      return true;
    case kDistinctStep:
      return DistinctStep(c, s);
    default:
      return true;
  }
}

}  // namespace zm
