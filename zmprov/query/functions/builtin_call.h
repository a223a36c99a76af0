#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "zmprov/engine/value/value_ref.h"

namespace zm {

// One bound built-in call as the executor sees it. The expression layer builds it once per call
// node when the statement is prepared and refreshes nothing per row: the argument locations and
// their NULL flags are the argument nodes' own value slots, the result is the call node's slot,
// typed and sized for the node's type and width.
struct BuiltinCall {
  uint8_t opcode = 0;
  // The node's width: text and binary results stop there.
  uint16_t width = 0;
  ValueRef* result = nullptr;
  // The call node's NULL bit; aggregate steps read and keep it.
  bool* result_null = nullptr;
  std::span<ValueRef* const> args;
  std::span<const bool* const> arg_nulls;
  // Aggregate state of opcode 75 (distinct steps) lives with the caller.
};

// What a body reports besides errors (which it records in the engine error state).
enum class BodyResult : uint8_t { kValue, kNoValue };

// The view a body gets of the call: argument accessors and the result slot.
struct BuiltinFrame {
  const BuiltinCall& call;
  ValueRef& result;
  uint16_t width;
  size_t Count() const { return call.args.size(); }
  const ValueRef& Arg(size_t i) const { return *call.args[i]; }
  bool IsNull(size_t i) const { return *call.arg_nulls[i]; }
};

using BuiltinBody = BodyResult (*)(BuiltinFrame& frame);

// Runs a bound call: fetches the arguments, applies the NULL rule and runs the body. True when
// evaluation may go on, false when an error is pending.
bool DsEvalBuiltin(const BuiltinCall& call);

// Aggregates: the initial state of a call's result at the start of a group, by aggregate kind.
enum class AggregateKind : uint8_t { kCount = 0, kList = 1, kMax = 2, kMin = 3, kSum = 4 };
void DsInitAggregate(AggregateKind kind, ValueRef& result, bool& result_null);

}  // namespace zm
