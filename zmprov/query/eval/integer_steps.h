#pragma once

#include "zmprov/query/eval/expr_program.h"

namespace zm {

// Integer arithmetic that wraps, integer division and comparisons of integers as steps of their
// own: each such step calls a function made for its opcode (a comparison's for its test and its
// operands' type), which gives what DsEvaluateOperator gives for the step, NULL operands and
// errors included, without the general operator's dispatch. A case that the function does not
// cover (a divisor of 0 or -1, a comparison whose operands turn out to be of another type) goes
// the general way.
//
// The function for a step whose operand slots are in place, or null when the step has none.
DsStepFunction DsIntegerStepFunction(const DsEvalStep& step);

}  // namespace zm
