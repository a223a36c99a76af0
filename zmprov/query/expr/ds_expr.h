#pragma once

#include <cstdint>

#include "zmprov/query/expr/ds_arena.h"

namespace zm {

struct DsDfo;
struct DsSlot;

// Kinds of expression nodes.
enum class DsExprKind : uint8_t {
  kAlias = 0,
  kConstant = 1,
  kFunc = 2,
  kFuncAgg = 3,
  kGroupBy = 4,
  kIf = 5,
  kInput = 6,
  kList = 7,
  kName = 8,
  kUnary = 9,
  kBinary = 10,
  kColumnRef = 11,
  kSubQueryRef = 12,
  kTempRef = 13,
  kRsValue = 14,
  kSubQ = 15,
};

// Operator codes the parser writes into operator nodes; lists carry their list kind here.
enum class DsOp : uint8_t {
  kNone = 0,
  kNegate = 2,
  kBitNot = 3,
  kBitAnd = 4,
  kBitOr = 5,
  kBitXor = 6,
  kMultiply = 7,
  kDivide = 8,
  kModulo = 9,
  kAdd = 10,
  kSubtract = 11,
  kConcat = 12,
  kNot = 13,
  kAnd = 14,
  kOr = 15,
  kGreater = 16,
  kLess = 17,
  kGreaterEqual = 18,
  kLessEqual = 19,
  kEqual = 20,
  kNotEqual = 21,
  kLike = 22,
  kIsFalse = 24,
  kIsNull = 26,
  kIsTrue = 28,
  kIsUnknown = 30,
  kIn = 32,
  kAll = 34,
  kQuantified = 35,
  kExists = 36,
  kQualifiedName = 37,
  kCall = 38,
  kCallDistinct = 39,
  kValueList = 40,
  kDistinctArgs = 41,
  kCast = 42,
  kItemList = 43,
  kPassThrough = 45,
};
inline constexpr DsOp kAny = DsOp::kQuantified;

// The comparison that says the same with its operands swapped (a > b is b < a); any other
// operator comes back as it is.
DsOp MirroredComparison(DsOp op);

// Node flag bits.
inline constexpr uint8_t kExprWalkMark = 0x01;
inline constexpr uint8_t kExprNull = 0x02;
inline constexpr uint8_t kExprTrue = 0x04;
// A call written with *, a constant that is a host variable's value, an ascending ORDER BY entry.
inline constexpr uint8_t kExprFlag3 = 0x08;
inline constexpr uint8_t kExprStar = kExprFlag3;
inline constexpr uint8_t kExprAscending = kExprFlag3;
inline constexpr uint8_t kExprHasAggregate = 0x40;
inline constexpr uint8_t kExprKeep = 0x80;
// Flags a copy takes over (bits 1-6).
inline constexpr uint8_t kExprCopiedFlags = 0x7E;

inline constexpr uint8_t kConditionType = 15;

// One node of an expression tree. A single record serves every kind; the fields a kind does not
// use stay zero. Nodes live in the statement arena and are never freed one by one. Children:
// operators, lists and IF keep theirs in `left` (first child, list element, IF condition) and
// `right` (second child, next list cell); the walkers step over these two only.
struct DsExpr {
  uint32_t position;  // offset of the node's token in the statement text
  uint16_t width;     // declared width; numeric: precision low byte, scale high byte
  uint8_t type;       // SQL type code; 0 none or NULL literal; 15 condition
  DsOp code;          // operator code, or the list kind
  DsExprKind kind;
  uint8_t flags;
  DsExpr* forward;  // the planner's copy of this node

  DsExpr* left;
  DsExpr* right;

  // IF / CASE.
  DsExpr* then_expr;
  DsExpr* else_expr;     // else-expression, or the next branch of a CASE
  DsExpr* case_operand;  // later WHENs of a simple CASE: the first branch (its left is x = p)
  DsExpr* when_value;    // later WHENs of a simple CASE: the value compared with the operand
  bool is_case;

  // Names, aliases; varchar, binary and numeric constants (text of the literal, decoded).
  const char* text;
  uint32_t length;
  DsExpr* alias_cell;  // alias: the select-list cell it names

  // Constants.
  int64_t int_value;
  double double_value;
  uint8_t* value;  // value buffer, once a later phase has stored the constant in row form

  // Host-variable inputs.
  DsExpr* next_input;
  DsExpr* input_value;
  uint32_t name_offset;
  uint32_t name_length;

  // Sub-queries, column and temporary references.
  DsDfo* block;
  DsDfo* row_source;
  uint16_t column;
  bool atomic;
  DsExpr* referenced;

  // Filled by binding.
  uint8_t opcode;
  uint16_t argument_count;
  uint8_t aggregate_kind;  // aggregate nodes: 0 count, 1 list, 2 max, 3 min, 4 sum

  // Filled when the statement's expressions are compiled: where the value lives at run time.
  // A constant gets its slot (holding its value) as soon as binding needs the value.
  DsSlot* slot;
};

// Factories. `position` is the offset of the node's token in the statement text.
DsExpr* DsMakeNode(DsArena& arena, DsExprKind kind, uint32_t position);
DsExpr* DsMakeNullConstant(DsArena& arena, uint32_t position);
DsExpr* DsMakeIntegerConstant(DsArena& arena, uint32_t position, int64_t value);
DsExpr* DsMakeTypedConstant(DsArena& arena, uint32_t position, uint8_t type, uint16_t width);
DsExpr* DsMakeTextConstant(DsArena& arena, uint32_t position, uint8_t type, const char* text,
                           uint32_t length);
DsExpr* DsMakeBinary(DsArena& arena, DsOp code, DsExpr* left, DsExpr* right, uint32_t position);
DsExpr* DsMakeUnary(DsArena& arena, DsExpr* child, DsOp code, uint32_t position);
DsExpr* DsMakeCastNode(DsArena& arena, DsExpr* child, uint8_t type, uint16_t width,
                       uint32_t position);
DsExpr* DsMakeName(DsArena& arena, const char* text, uint32_t length, uint32_t position);
DsExpr* DsMakeList(DsArena& arena, DsExpr* element, DsOp kind, uint32_t position);
DsExpr* DsMakeTempRef(DsArena& arena, DsExpr* node);

// Appends `cell` (a list node) at the end of the chain that starts at `head`; returns the head.
DsExpr* DsAppendList(DsExpr* head, DsExpr* cell);
uint32_t DsListLength(const DsExpr* list);
DsExpr* DsLastListLink(DsExpr* list);

// The node behind temporary and group-by references.
DsExpr* DsExprNormalize(DsExpr* node);
DsExpr* DsUnderlying(DsExpr* node);

// A copy of the tree in the arena, with source position and type. Operands of operators are
// copied without recursion on the left spine, so a long chain of operators copies in a loop;
// other nesting is bounded by the parse depth.
DsExpr* DsCopyExpr(DsArena& arena, const DsExpr* node);
// Clone of one node with its subtrees.
DsExpr* DsCloneExpr(DsArena& arena, const DsExpr* node);

// Equality of two nodes alone (not their children).
bool DsNodeEquals(const DsExpr* a, const DsExpr* b);
// Equality of two trees: both walked in post-order in step, node pairs compared.
bool DsExprEqual(DsExpr* a, DsExpr* b);

// May the value be NULL? False for the NULL constant and for an IF without ELSE, which later
// phases must not rely on.
bool DsMayBeNull(const DsExpr* node);

// Sets or clears flag bit 6 from the children; a call (code 38) asks `is_aggregate` whether its
// function name is an aggregate.
void DsExprComputeAggregateFlag(DsExpr* node, bool (*is_aggregate)(const DsExpr* name));

// A constant of an integer type gives its value.
bool DsIntegerConstantValue(const DsExpr* node, int64_t* out);
bool DsIsIntegerConstant(const DsExpr* node);

}  // namespace zm

namespace zm {

// Replaces the list cell's element by a group-by reference to it.
DsExpr* DsMakeGroupByRef(DsArena& arena, DsExpr* cell);
DsExpr* DsMakeRsValue(DsArena& arena, uint8_t type, uint16_t width, uint32_t position);
// A reference to column `column` of a sub-query block; the compiler types it from the block.
DsExpr* DsMakeSubQueryRef(DsArena& arena, DsDfo* block, uint16_t column, uint32_t position);
// Copies a list chain, cloning each element, as cells of kind 43.
DsExpr* DsCopyExprList(DsArena& arena, const DsExpr* list);
// The input's value node; a constant value marks the input with flag bit 3.
void DsSetInputValue(DsExpr* input, DsExpr* value);

}  // namespace zm
