/*
 * Evaluates one built-in function call chosen by its opcode. DsEvalBuiltin offers the call to
 * RunAggregate first, which folds one row into the accumulator kept in the call's result; other
 * opcodes pass a NULL check and then run a body from a table built on first use. A body fills the
 * result and reports whether there is a value, and DsEvalBuiltin turns that report and the pending
 * error into the result's NULL flag. DsInitAggregate has to prepare an accumulator before its
 * first row, because the steps read what is already there.
 */
#include <cstring>

#include "zmprov/engine/convert/convert.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/number/decimal.h"
#include "zmprov/engine/value/database_settings.h"
#include "zmprov/query/functions/body_support.h"

namespace zm {
namespace {

// Opcodes whose bodies look at NULL arguments themselves.
constexpr std::array<bool, kBuiltinOpcodeCount> BuildNonStrict() {
  std::array<bool, kBuiltinOpcodeCount> t{};
  // An opcode missing from this list stays false and is strict: DsEvalBuiltin answers NULL for it
  // when an argument is NULL, without running the body.
  for (uint8_t op :
       {kOpArgn, kOpCoalesce, kOpIfnull, kOpIsDate, kOpList, kOpMax, kOpMin, kOpServerNotification,
        kOpNullif, kOpString, kOpStuff, kOpSumDouble, kOpSumNumeric, kOpCount, kOpSumInteger}) {
    t[op] = true;
  }
  return t;
}
constexpr std::array<bool, kBuiltinOpcodeCount> kNonStrict = BuildNonStrict();

// The chosen argument converted to the result type.
BodyResult AssignArgument(BuiltinFrame& f, size_t i) {
  if (f.IsNull(i)) return BodyResult::kNoValue;
  f.result.Assign(f.Arg(i));
  return ErrorPending() ? BodyResult::kNoValue : BodyResult::kValue;
}

BodyResult Argn(BuiltinFrame& f) {
  if (f.Count() == 0 || f.IsNull(0)) return BodyResult::kNoValue;
  int32_t n = f.Arg(0).GetInt();
  // Argument 0 is the selector, so with four arguments n may be 1 to 3, and 0 or 4 gives NULL.
  // Testing n < 1 first keeps a negative n from turning into a huge size_t.
  if (ErrorPending() || n < 1 || static_cast<size_t>(n) >= f.Count()) {
    return BodyResult::kNoValue;
  }
  return AssignArgument(f, static_cast<size_t>(n));
}

BodyResult Coalesce(BuiltinFrame& f) {
  // Only the first non-NULL argument is converted, so a later one that would not convert raises no
  // error.
  for (size_t i = 0; i < f.Count(); ++i) {
    if (!f.IsNull(i)) return AssignArgument(f, i);
  }
  return BodyResult::kNoValue;
}

BodyResult Ifnull(BuiltinFrame& f) {
  if (f.Count() < 2) return BodyResult::kNoValue;
  if (f.IsNull(0)) return AssignArgument(f, 1);
  // With two arguments, a non-NULL first argument yields NULL, not the argument itself.
  if (f.Count() < 3) return BodyResult::kNoValue;
  return AssignArgument(f, 2);
}

BodyResult Nullif(BuiltinFrame& f) {
  if (f.Count() < 2 || f.IsNull(0)) return BodyResult::kNoValue;
  if (!f.IsNull(1)) {
    // Compare as values of a's type.
    DataValue b(f.Arg(0).Type(), f.Arg(0).Size());
    b.Assign(f.Arg(1));
    if (ErrorPending()) return BodyResult::kNoValue;
    if (f.Arg(0).CompareSameType(b) == 0) return BodyResult::kNoValue;
  }
  return AssignArgument(f, 0);
}

// Aggregate steps: a NULL argument leaves the accumulator and its NULL bit as they are.
void Count(const BuiltinCall& call) {
  // Without arguments each row counts; with one, only rows where it is not NULL.
  if (!call.args.empty() && *call.arg_nulls[0]) return;
  call.result->Store<uint32_t>(call.result->Load<uint32_t>() + 1);
}

void SumInteger(const BuiltinCall& call) {
  if (*call.arg_nulls[0]) return;
  // Unsigned addition wraps modulo 2^32, so negative values work too: 5 plus -1 stores 4. The
  // total is written only after the error check, so a failed conversion leaves it unchanged.
  uint32_t sum = call.result->Load<uint32_t>() + static_cast<uint32_t>(call.args[0]->GetInt());
  if (ErrorPending()) return;
  call.result->Store<uint32_t>(sum);
  *call.result_null = false;
}

void SumDouble(const BuiltinCall& call) {
  if (*call.arg_nulls[0]) return;
  double v = call.args[0]->GetDouble();
  if (ErrorPending()) return;
  call.result->Store<double>(call.result->Load<double>() + v);
  *call.result_null = false;
}

void SumNumeric(const BuiltinCall& call) {
  if (*call.arg_nulls[0]) return;
  const ValueRef& arg = *call.args[0];
  Decimal v;
  if (arg.Type() == SqlType::kNumeric) {
    v = arg.GetDecimal();
  } else {
    // Other types are first converted at the accumulator's own size, so the addition works on two
    // decimals.
    DataValue converted(SqlType::kNumeric, call.result->Size());
    converted.Assign(arg);
    if (ErrorPending()) return;
    v = converted.GetDecimal();
  }
  Decimal sum = DecimalAddP(call.result->GetDecimal(), v, PrecisionOf(call.result->Size()));
  // Tested before SetDecimal, so an overflowing row raises the error and keeps the previous total.
  if (sum.IsOverflow()) {
    SetErrorNumericOutOfRange(sum);
    return;
  }
  call.result->SetDecimal(sum);
  *call.result_null = false;
}

void MaxMin(const BuiltinCall& call, bool max) {
  if (*call.arg_nulls[0]) return;
  const ValueRef& arg = *call.args[0];
  ValueRef& acc = *call.result;
  // A NULL accumulator has no value yet and its bytes were never set, so the first non-NULL
  // argument is taken without comparing.
  if (!*call.result_null) {
    int order;
    if (arg.Type() == acc.Type()) {
      order = acc.CompareSameType(arg);
    } else {
      DataValue converted(acc.Type(), acc.Size());
      converted.Assign(arg);
      if (ErrorPending()) return;
      order = acc.CompareSameType(converted);
    }
    // The order is that of the accumulator against the argument: for max, 7 against 5 is positive
    // and 7 stays. Equal values keep the accumulator.
    if (max ? order >= 0 : order <= 0) return;
  }
  acc.Assign(arg);
  if (!ErrorPending()) *call.result_null = false;
}

void List(const BuiltinCall& call) {
  if (*call.arg_nulls[0]) return;
  ValueRef& acc = *call.result;
  size_t length = acc.StoredLength();
  ResultText out(acc, call.width);
  // Source and target are the same storage here, which Append's memmove permits. The old length
  // was read before the writer was set up on it.
  out.Append(acc.Bytes(), length);
  // The separator goes in only after existing text, so "a" and "b" with "," give "a,b", while an
  // empty first value brings no leading comma.
  if (length != 0 && call.args.size() > 1 && !*call.arg_nulls[1]) {
    out.Append(TextBytes(*call.args[1]).data(), TextBytes(*call.args[1]).size());
  }
  std::span<const uint8_t> value = TextBytes(*call.args[0]);
  out.Append(value.data(), value.size());
  *call.result_null = false;
}

bool RunAggregate(const BuiltinCall& call) {
  switch (call.opcode) {
    case kOpCount:
      Count(call);
      return true;
    case kOpSumInteger:
      if (!call.args.empty()) SumInteger(call);
      return true;
    case kOpSumDouble:
      if (!call.args.empty()) SumDouble(call);
      return true;
    case kOpSumNumeric:
      if (!call.args.empty()) SumNumeric(call);
      return true;
    case kOpMax:
    case kOpMin:
      if (!call.args.empty()) MaxMin(call, call.opcode == kOpMax);
      return true;
    case kOpList:
      if (!call.args.empty()) List(call);
      return true;
    default:
      return false;
  }
}

BodyTable BuildBodies() {
  BodyTable t{};
  InstallStringBodies(t);
  InstallNumericBodies(t);
  InstallDateBodies(t);
  InstallSpatialBodies(t);
  InstallEngineBodies(t);
  t[kOpArgn] = Argn;
  t[kOpCoalesce] = Coalesce;
  t[kOpIfnull] = Ifnull;
  t[kOpNullif] = Nullif;
  // Cleared after the installers have run; a null entry makes DsEvalBuiltin answer NULL.
  t[kOpGreater] = nullptr;
  t[kOpLesser] = nullptr;
  return t;
}

const BodyTable& Bodies() {
  static const BodyTable table = BuildBodies();
  return table;
}

}  // namespace

std::span<const uint8_t> TextBytes(const ValueRef& value) {
  switch (value.Type()) {
    case SqlType::kVarchar:
    case SqlType::kBinary:
    case SqlType::kUniqueidentifier:
      return {value.Bytes(), value.StoredLength()};
    default:
      return {};
  }
}

bool ResultText::Append(const uint8_t* bytes, size_t n) {
  // Avoids unsigned wraparound when the length already exceeds the width.
  size_t room = width_ > length_ ? width_ - length_ : 0;
  bool all = n <= room;
  size_t take = all ? n : room;
  // With room for 4 bytes and "abc" plus a two-byte character, byte 4 is a trail byte, so the cut
  // moves back to 3 and only "abc" is kept.
  if (!all && characters_) {
    constexpr uint8_t kTrailMask = 0xC0;
    constexpr uint8_t kTrail = 0x80;
    // Never keep part of a character: drop trail bytes at the cut and their lead.
    while (take > 0 && take < n && (bytes[take] & kTrailMask) == kTrail) --take;
  }
  if (take != 0) std::memmove(result_.MutableBytes() + length_, bytes, take);
  length_ += take;
  if (!all) {
    NoteTruncation();
    length_ = width_ > length_ ? length_ : width_;
  }
  return all;
}

// A count starts as a non-NULL 0, so a group without rows counts 0, while the other kinds stay
// NULL until a step accepts a value. The zero of a sum is written in the result's own type, the
// one its step reads back.
void DsInitAggregate(AggregateKind kind, ValueRef& result, bool& result_null) {
  switch (kind) {
    case AggregateKind::kCount:
      result.Store<uint32_t>(0);
      result_null = false;
      return;
    case AggregateKind::kList:
      result.Store<uint16_t>(0);
      result_null = true;
      return;
    case AggregateKind::kMax:
    case AggregateKind::kMin:
      result_null = true;
      return;
    case AggregateKind::kSum:
      if (result.Type() == SqlType::kNumeric) {
        result.SetDecimal(DecimalZero());
      } else if (result.Type() == SqlType::kDouble) {
        result.Store<double>(0.0);
      } else {
        result.Store<uint32_t>(0);
      }
      result_null = true;
      return;
  }
}

// The return value tells whether the call ended without a pending error; a NULL result still
// returns true.
bool DsEvalBuiltin(const BuiltinCall& call) {
  if (call.opcode >= kBuiltinOpcodeCount) {
    *call.result_null = true;
    return !ErrorPending();
  }
  // Aggregates must come before the NULL check, which would otherwise overwrite an accumulator's
  // NULL flag when a row holds NULL.
  if (RunAggregate(call)) return !ErrorPending();
  if (!kNonStrict[call.opcode]) {
    for (const bool* null_bit : call.arg_nulls) {
      if (*null_bit) {
        *call.result_null = true;
        return true;
      }
    }
  }
  BuiltinBody body = Bodies()[call.opcode];
  if (body == nullptr) {
    *call.result_null = true;
    return !ErrorPending();
  }
  BuiltinFrame frame{call, *call.result, call.width};
  BodyResult r = body(frame);
  *call.result_null = r != BodyResult::kValue || ErrorPending();
  return !ErrorPending();
}

}  // namespace zm
