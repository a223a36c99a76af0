/*
 * Renders parsed expressions and operator trees as compact text that tests can compare with an
 * expected string. ExprText and PlanText call each other: a sub-query inside an expression prints
 * its plan, and a table scan prints its name as an expression. A null node gives "-", and kinds
 * without a case give a text starting with ?, so an unexpected node shows up as a mismatch instead
 * of stopping the test. Both recurse once per tree level, so very deep trees use a matching amount
 * of stack.
 */
#include "tests/zmprov/query/parse/tree_text.h"

#include <cstdio>

#include "zmprov/engine/value/sql_type.h"

namespace zm_test {

using zm::DsDfo;
using zm::DsDfoKind;
using zm::DsExpr;
using zm::DsExprKind;
using zm::DsOp;

namespace {

// Calls, DISTINCT arguments and EXISTS have no name here because their callers print them in their
// own form; an operator without a case shows as ?op.
const char* OpName(DsOp op) {
  switch (op) {
    case DsOp::kNegate:
      return "neg";
    case DsOp::kBitNot:
      return "~";
    case DsOp::kBitAnd:
      return "&";
    case DsOp::kBitOr:
      return "|";
    case DsOp::kBitXor:
      return "^";
    case DsOp::kMultiply:
      return "*";
    case DsOp::kDivide:
      return "/";
    case DsOp::kModulo:
      return "%";
    case DsOp::kAdd:
      return "+";
    case DsOp::kSubtract:
      return "-";
    case DsOp::kConcat:
      return "||";
    case DsOp::kNot:
      return "not";
    case DsOp::kAnd:
      return "and";
    case DsOp::kOr:
      return "or";
    case DsOp::kGreater:
      return ">";
    case DsOp::kLess:
      return "<";
    case DsOp::kGreaterEqual:
      return ">=";
    case DsOp::kLessEqual:
      return "<=";
    case DsOp::kEqual:
      return "=";
    case DsOp::kNotEqual:
      return "<>";
    case DsOp::kLike:
      return "like";
    case DsOp::kIsFalse:
      return "is-false";
    case DsOp::kIsNull:
      return "is-null";
    case DsOp::kIsTrue:
      return "is-true";
    case DsOp::kIsUnknown:
      return "is-unknown";
    case DsOp::kIn:
      return "in";
    case DsOp::kQualifiedName:
      return ".";
    case DsOp::kCast:
      return "cast";
    default:
      return "?op";
  }
}

std::string Text(const char* text, uint32_t length) {
  return text == nullptr ? std::string() : std::string(text, length);
}

// A list is a chain of cells: left holds the item, right the next cell. Items are separated by
// blanks, so 1, 2, 3 prints as 1 2 3. A distinct marker sits on the cell, not on the item, and is
// printed before it.
std::string ListText(const DsExpr* cell) {
  std::string out;
  for (; cell != nullptr; cell = cell->right) {
    if (!out.empty()) out += ' ';
    if (cell->code == DsOp::kDistinctArgs) out += "distinct ";
    out += ExprText(cell->left);
  }
  return out;
}

std::string ConstantText(const DsExpr* node) {
  // Tested before the type, so a NULL of whatever type prints the same.
  if ((node->flags & zm::kExprNull) != 0) return "NULL";
  char buffer[64];
  switch (static_cast<zm::SqlType>(node->type)) {
    case zm::SqlType::kSmallint:
    case zm::SqlType::kInteger:
      return std::to_string(node->int_value);
    case zm::SqlType::kNumeric:
      // Adds precision and scale to the digits, so two numerics with equal text but different
      // types differ: a width packed from 5 and 2 ends in [5,2].
      std::snprintf(buffer, sizeof(buffer), "[%d,%d]", zm::PrecisionOf(node->width),
                    zm::ScaleOf(node->width));
      return Text(node->text, node->length) + buffer;
    case zm::SqlType::kDouble:
      // The trailing d sets a double apart from an integer or numeric: 0.5 prints as 0.5d. %g
      // keeps six significant digits.
      std::snprintf(buffer, sizeof(buffer), "%gd", node->double_value);
      return buffer;
    case zm::SqlType::kBinary: {
      std::string out = "0x";
      for (uint32_t i = 0; i < node->length; ++i) {
        // The cast prevents sign extension where char is signed: byte 0xff must print as ff, not
        // ffffffff.
        std::snprintf(buffer, sizeof(buffer), "%02x", static_cast<uint8_t>(node->text[i]));
        out += buffer;
      }
      return out;
    }
    default:
      // Quotes inside the text are not doubled again, so the value it's prints as 'it's'.
      return "'" + Text(node->text, node->length) + "'";
  }
}

}  // namespace

std::string ExprText(const DsExpr* node) {
  if (node == nullptr) return "-";
  switch (node->kind) {
    case DsExprKind::kConstant:
      return ConstantText(node);
    case DsExprKind::kName:
    case DsExprKind::kAlias:
      return Text(node->text, node->length);
    case DsExprKind::kInput:
      // A named input prints its name_offset as a number after the colon, not the name's
      // characters.
      return node->name_length == 0 ? "?" : ":" + std::to_string(node->name_offset);
    case DsExprKind::kList:
      return "[" + ListText(node) + "]";
    case DsExprKind::kUnary:
      return std::string("(") + OpName(node->code) + " " + ExprText(node->left) + ")";
    case DsExprKind::kBinary:
      // Calls are binary nodes with the function on the left and the arguments on the right, so
      // they must be caught before the general operator form. A kFunc node prints as fn and its
      // opcode; other functions print by name. With the star flag and no arguments the result ends
      // in (*).
      if (node->code == DsOp::kCall || node->code == DsOp::kCallDistinct) {
        const std::string name = node->left->kind == DsExprKind::kFunc
                                     ? "fn" + std::to_string(node->left->opcode)
                                     : ExprText(node->left);
        const std::string star = (node->flags & zm::kExprStar) != 0 ? "*" : "";
        return name + (node->code == DsOp::kCallDistinct ? "(distinct " : "(") + star +
               ListText(node->right) + ")";
      }
      // The operand and the list items are printed in one row: a IN (1, 2) gives (in a 1 2).
      if (node->code == DsOp::kIn) {
        return "(in " + ExprText(node->left) + " " + ListText(node->right) + ")";
      }
      return std::string("(") + OpName(node->code) + " " + ExprText(node->left) + " " +
             ExprText(node->right) + ")";
    case DsExprKind::kIf: {
      // The head word tells the forms apart: when for a CASE with an operand, case for one
      // without, if for IF. With an operand, the value compared is printed in place of a
      // condition, and the operand itself is left out.
      std::string head = node->is_case ? (node->case_operand != nullptr ? "when" : "case") : "if";
      const DsExpr* condition = node->case_operand != nullptr ? node->when_value : node->left;
      return "(" + head + " " + ExprText(condition) + " " + ExprText(node->then_expr) + " " +
             ExprText(node->else_expr) + ")";
    }
    case DsExprKind::kSubQ:
      if (node->code == DsOp::kExists) return "(exists " + PlanText(node->block) + ")";
      return "(any " + ExprText(node->left) + ")";
    case DsExprKind::kSubQueryRef:
      // Only an atomic reference prints its block; other references print as ref, without the plan
      // behind them.
      return node->atomic ? "(select " + PlanText(node->block) + ")" : "ref";
    default:
      return "?node";
  }
}

std::string PlanText(const DsDfo* op) {
  if (op == nullptr) return "-";
  switch (op->kind) {
    case DsDfoKind::kRoot:
    case DsDfoKind::kSubQueryRoot:
      // A query expression is transparent and prints what it wraps, while a select block prints
      // just select, hiding its source. A UNION of two blocks thus gives union[select,select].
      if (op->query_expression) return PlanText(op->input);
      return "select";
    case DsDfoKind::kUnionAll: {
      std::string out = op->union_distinct ? "union[" : "union-all[";
      for (uint16_t i = 0; i < op->branch_count; ++i) {
        if (i > 0) out += ",";
        out += PlanText(op->branches[i]);
      }
      return out + "]";
    }
    case DsDfoKind::kJoin:
      return "join[" + PlanText(op->input) + "," + PlanText(op->inner) + "]";
    case DsDfoKind::kLeftJoin:
      return "lojoin[" + PlanText(op->input) + "," + PlanText(op->inner) + "]";
    case DsDfoKind::kTableScan:
      return "scan(" + ExprText(op->table_name) + ")";
    case DsDfoKind::kFilter:
      return "filter[" + PlanText(op->input) + "]";
    case DsDfoKind::kDummyScan:
      return "dummy";
    default:
      return "?dfo";
  }
}

}  // namespace zm_test
