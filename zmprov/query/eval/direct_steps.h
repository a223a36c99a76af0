#pragma once

#include "zmprov/query/eval/expr_program.h"

namespace zm {

// Steps that run a function of their own instead of the general operator's dispatch: integer
// arithmetic that wraps, integer division, comparisons of integers (each with a function made
// for its opcode, or for its test and its operands' type) and calls of built-in functions and
// aggregates. Each gives what DsEvaluateOperator gives for the step, NULL operands and errors
// included. A case that a function does not cover (a divisor of 0 or -1, a comparison whose
// operands turn out to be of another type) goes the general way. Chosen when the statement is
// prepared.
//
// The function for a step whose operand slots are in place, or null when the step has none.
DsStepFunction DsDirectStepFunction(const DsEvalStep& step);

// An operator step through the evaluator's general dispatch, with the error position of a
// failure that it leaves pending.
bool DsGeneralStep(DsEvalContext& c, const DsEvalStep& step);

}  // namespace zm
