/*
 * Takes the text of one expression through parsing, binding, compiling and evaluation, and gives
 * back its value and type as text or the SQLCODE that stopped it. Bind builds a new statement and
 * context, and Run goes on from that bound tree. The fixture itself answers the binder's name
 * lookups and the compiler's requests for sub-queries. Nodes and slots come from the statement's
 * arena, so they last only until the next Bind.
 */
#include "tests/zmprov/query/eval/expr_fixture.h"

#include "zmprov/query/bind/bind_expr.h"
#include "zmprov/query/bind/cast.h"
#include "zmprov/query/parse/parse_text.h"

namespace zm_test {

using namespace zm;

namespace {

// Goes down the first branch of each UNION ALL and through the input of each query expression
// until it meets a plain block. A chain that ends before one gives nullptr.
DsDfo* FirstBlock(DsDfo* op) {
  while (op != nullptr) {
    if (op->kind == DsDfoKind::kUnionAll) {
      op = op->branches[0];
    } else if (op->query_expression) {
      op = op->input;
    } else {
      return op;
    }
  }
  return nullptr;
}

// Sub-query references get the type of the values the test sub-queries deliver.
void TypeSubqueryRefs(DsExpr* root) {
  // Runs before DsBindExpr, so the binder already finds integer, width 4, the same type as
  // ListSubquery's slot. Absent children are pushed too and dropped when popped.
  std::vector<DsExpr*> stack{root};
  while (!stack.empty()) {
    DsExpr* node = stack.back();
    stack.pop_back();
    if (node == nullptr) continue;
    if (node->kind == DsExprKind::kSubQueryRef) {
      node->type = TypeCode(SqlType::kInteger);
      node->width = 4;
    }
    stack.push_back(node->left);
    stack.push_back(node->right);
    stack.push_back(node->then_expr);
    stack.push_back(node->else_expr);
  }
}

}  // namespace

ListSubquery::ListSubquery(DsArena& arena, std::vector<std::optional<int32_t>> values)
    : values_(std::move(values)), slot_(DsNewSlot(arena, SqlType::kInteger, 4)) {}

// Returns 1 for a row and 0 at the end. A NULL is a row as well: {5, nullopt} gives 1, 1, 0. Each
// row overwrites the same slot, so a value must be read before the next Fetch.
int ListSubquery::Fetch() {
  if (next_ >= values_.size()) return 0;
  const std::optional<int32_t>& v = values_[next_++];
  if (v.has_value()) {
    slot_->SetValue();
    slot_->value.Store<int32_t>(*v);
  } else {
    slot_->SetNull();
  }
  return 1;
}

DsSubquery* ExprFixture::Subquery(DsExpr*) {
  subqueries_.push_back(std::make_unique<ListSubquery>(statement_->arena, subquery_values_));
  return subqueries_.back().get();
}

void ExprFixture::SetUp() {
  session_ = std::make_unique<EngineSession>();
  Define("i", {SqlType::kInteger, 4, "7"});
  Define("n", {SqlType::kInteger, 4, "", true});
  Define("s", {SqlType::kVarchar, 20, "abc"});
  Define("d", {SqlType::kNumeric, PrecisionScaleWord(10, 2), "12.50"});
  Define("e", {SqlType::kNumeric, PrecisionScaleWord(8, 4), "1.2345"});
  Define("big", {SqlType::kBigint, 8, "9000000000"});
  Define("ts", {SqlType::kTimestamp, 8, "2015-03-07 15:04:00"});
  Define("lv", {SqlType::kLongVarchar, 0, "", true});
  Define("b", {SqlType::kBinary, 10, "", true});
  Define("w", {SqlType::kVarchar, 40000, "wide"});
  Define("bx", {SqlType::kBinary, 10, std::string("\x0f\x0f", 2)});
  Define("bf", {SqlType::kBinary, 10, std::string("\xff", 1)});
}

void ExprFixture::TearDown() {
  // The statement goes first, while the session still holds the engine lock and its SQLCA is
  // current.
  statement_.reset();
  session_.reset();
}

DsExpr* ExprFixture::ResolveName(DsBindContext& c, DsExpr* name) {
  const std::string key(name->text != nullptr ? name->text : "", name->length);
  auto it = columns_.find(key);
  if (name->kind != DsExprKind::kName || it == columns_.end()) {
    // The raise must not return: for an unknown name, `it` is end() and is dereferenced below.
    RaiseAtStatement(static_cast<int32_t>(SqlCode::kColumnNotFound), name->position);
  }
  const TestColumn& col = it->second;
  DsExpr* ref = DsMakeNode(c.arena, DsExprKind::kColumnRef, name->position);
  ref->type = TypeCode(col.type);
  ref->width = col.width;
  ref->slot = DsNewSlot(c.arena, col.type, col.width);
  if (!col.null) {
    // The text is converted by assignment to the column's own type, so "12.50" becomes a
    // numeric(10,2). A null column skips this and relies on a new slot starting as NULL.
    DataValue text(SqlType::kVarchar, 100);
    text.SetTextN(col.value.data(), static_cast<uint32_t>(col.value.size()));
    ref->slot->value.Assign(text);
    ref->slot->SetValue();
  }
  return ref;
}

ExprFixture::Outcome ExprFixture::Bind(const std::string& expression) {
  Outcome out;
  DiscardPendingError();
  ResetSqlcaStatus(sqlca());
  distinct_seen_ = false;
  statement_ = std::make_unique<SqlStatement>();
  context_ = std::make_unique<DsEvalContext>();
  const std::string sql = "SELECT " + expression;
  out.sqlcode = DsParseStatement(*statement_, sql);
  if (out.sqlcode != 0) return out;
  DsDfo* block = FirstBlock(statement_->plan_root);
  // The address of the select item is kept because binding may put another node in its place; the
  // result is read back through it.
  DsExpr** slot = &block->select_list->left;
  TypeSubqueryRefs(*slot);
  DsBindContext c(statement_->arena);
  c.hooks = this;
  c.current_block = block;
  c.aggregates_allowed = aggregates_allowed_;
  try {
    DsBindExpr(c, slot);
  } catch (const StatementUnwind& unwind) {
    out.sqlcode = unwind.sqlcode;
    return out;
  }
  out.node = *slot;
  out.type = TypeText(out.node);
  return out;
}

ExprFixture::Outcome ExprFixture::Run(const std::string& expression) {
  Outcome out = Bind(expression);
  if (out.sqlcode != 0) return out;
  DsExprCompiler compiler(statement_->arena, *context_, this);
  DsExprProgram* program = nullptr;
  try {
    program = compiler.Compile(out.node);
  } catch (const StatementUnwind& unwind) {
    out.sqlcode = unwind.sqlcode;
    return out;
  }
  DsResetAggregates(program);
  // Compiling reports an error by throwing, evaluation by returning false with the code left in
  // the SQLCA.
  if (!DsEvaluateExprTree(*context_, program)) {
    out.sqlcode = sqlca().sqlcode;
    return out;
  }
  out.text = ValueText(*program->result);
  return out;
}

std::string ExprFixture::TypeText(const DsExpr* node) const {
  const SqlType t = static_cast<SqlType>(node->type);
  if (node->type == kConditionType) return "condition";
  std::string name = SqlTypeName(t);
  if (t == SqlType::kNumeric) {
    // A numeric's width packs precision and scale in one word, so column d reads as numeric(10,2).
    return name + "(" + std::to_string(PrecisionOf(node->width)) + "," +
           std::to_string(ScaleOf(node->width)) + ")";
  }
  if (t == SqlType::kVarchar || t == SqlType::kBinary) {
    return name + "(" + std::to_string(node->width) + ")";
  }
  return name;
}

std::string ExprFixture::ValueText(const DsSlot& slot) const {
  if (slot.null) return "NULL";
  if (slot.value.Type() == static_cast<SqlType>(kConditionType)) {
    return slot.truth ? "true" : "false";
  }
  if (slot.value.Type() == SqlType::kBinary) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex = "0x";
    for (size_t i = 0; i < slot.value.StoredLength(); ++i) {
      hex += kHex[slot.value.Bytes()[i] >> 4];
      hex += kHex[slot.value.Bytes()[i] & 15];
    }
    return hex;
  }
  DataValue text(SqlType::kVarchar, 2000);
  text.Assign(slot.value);
  // The quotes keep the text 'NULL' apart from a NULL value; an integer 7 gives '7'.
  return "'" + std::string(reinterpret_cast<const char*>(text.Bytes()), text.StoredLength()) + "'";
}

}  // namespace zm_test
