// Any expression text is parsed, bound, compiled and evaluated to a value or an SQLCODE: no
// crash, no leak, no undefined behaviour. Names a to e stand for columns of several types;
// every sub-query delivers the values 1, NULL and 7.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zmprov/engine/context/engine_context.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/lock/engine_lock.h"
#include "zmprov/engine/value/database_settings.h"
#include "zmprov/query/bind/bind_expr.h"
#include "zmprov/query/bind/cast.h"
#include "zmprov/query/eval/expr_compiler.h"
#include "zmprov/query/parse/parse_text.h"

namespace {

using namespace zm;

constexpr size_t kArenaLimit = size_t{64} << 20;

struct Column {
  const char* name;
  SqlType type;
  uint16_t width;
  const char* value;  // null: NULL
};
const Column kColumns[] = {
    {"a", SqlType::kInteger, 4, "7"},
    {"b", SqlType::kVarchar, 20, "abc"},
    {"c", SqlType::kNumeric, PrecisionScaleWord(10, 2), "12.50"},
    {"d", SqlType::kTimestamp, 8, "2015-03-07 15:04:00"},
    {"e", SqlType::kInteger, 4, nullptr},
};

// One arena slot serves all three rows: Fetch overwrites it, so what Value returns holds only
// until the next Fetch. Open rewinds to the first row, which lets a second evaluation read the
// same rows again.
class Values : public DsSubquery {
 public:
  explicit Values(DsArena& arena) : slot_(DsNewSlot(arena, SqlType::kInteger, 4)) {}
  bool Open() override {
    next_ = 0;
    return true;
  }
  int Fetch() override {
    // The 0 in the middle is not stored: row 1 goes out as NULL. The 3 below has to stay the
    // length of this array.
    static constexpr int32_t kValues[] = {1, 0, 7};
    if (next_ >= 3) return 0;
    if (next_ == 1) {
      slot_->SetNull();
    } else {
      slot_->SetValue();
      slot_->value.Store<int32_t>(kValues[next_]);
    }
    ++next_;
    return 1;
  }
  const DsSlot& Value() override { return *slot_; }
  void Close() override {}

 private:
  DsSlot* slot_;
  size_t next_ = 0;
};

// Serves both the binder and the expression compiler. It owns the sub-queries it hands out, so it
// has to outlive the last evaluation; holding them by unique_ptr keeps earlier pointers valid when
// the vector grows.
class Environment : public DsBindHooks, public DsEvalSources {
 public:
  explicit Environment(DsArena& arena) : arena_(arena) {}

  DsExpr* ResolveName(DsBindContext& c, DsExpr* name) override {
    const DsExpr* column = name->kind == DsExprKind::kName ? name : name->right;
    const std::string_view text(column->text, column->length);
    for (const Column& col : kColumns) {
      if (text != col.name) continue;
      DsExpr* ref = DsMakeNode(c.arena, DsExprKind::kColumnRef, name->position);
      ref->type = TypeCode(col.type);
      ref->width = col.width;
      // Each mention of a column gets a slot of its own, so in a + a the two operands share no
      // storage.
      ref->slot = DsNewSlot(c.arena, col.type, col.width);
      if (col.value != nullptr) {
        DataValue v(SqlType::kVarchar, 40);
        v.SetText(col.value);
        ref->slot->value.Assign(v);
        ref->slot->SetValue();
      }
      return ref;
    }
    // No return follows, so this call has to leave by throwing.
    RaiseAtStatement(static_cast<int32_t>(SqlCode::kColumnNotFound), name->position);
  }
  DsDfo* BlockOfColumn(const DsExpr*) override { return nullptr; }
  bool BlockHasAggregate(DsDfo*) override { return false; }
  void MarkBlockAggregate(DsDfo*) override {}
  bool NoteDistinctAggregate(DsDfo*, DsExpr*) override {
    const bool first = !distinct_;
    distinct_ = true;
    return first;
  }
  DsSlot* ColumnSlot(DsExpr* node) override {
    if (node->slot == nullptr) node->slot = DsNewSlot(arena_, SqlType::kInteger, 4);
    return node->slot;
  }
  DsSubquery* Subquery(DsExpr*) override {
    subqueries_.push_back(std::make_unique<Values>(arena_));
    return subqueries_.back().get();
  }

 private:
  DsArena& arena_;
  bool distinct_ = false;
  std::vector<std::unique_ptr<Values>> subqueries_;
};

// An explicit stack keeps a deeply nested expression from using up the call stack here. Type 0
// marks a reference not yet typed; it gets the integer of width 4 that Values delivers.
void TypeSubqueryRefs(DsExpr* root) {
  std::vector<DsExpr*> stack{root};
  while (!stack.empty()) {
    DsExpr* node = stack.back();
    stack.pop_back();
    if (node == nullptr) continue;
    if (node->kind == DsExprKind::kSubQueryRef && node->type == 0) {
      node->type = TypeCode(SqlType::kInteger);
      node->width = 4;
    }
    stack.push_back(node->left);
    stack.push_back(node->right);
    stack.push_back(node->then_expr);
    stack.push_back(node->else_expr);
  }
}

// The binder gets the address of the root pointer and can put another node there, so *slot is read
// again for compiling. Aggregates are reset once, so the second evaluation starts from the state
// the first one left; errors are dropped in between so that one from the first run does not reach
// the second.
void Evaluate(SqlStatement& statement, DsExpr** slot, DsEvalContext& eval) {
  TypeSubqueryRefs(*slot);
  Environment env(statement.arena);
  DsBindContext c(statement.arena);
  c.hooks = &env;
  DsBindExpr(c, slot);
  DsExprCompiler compiler(statement.arena, eval, &env);
  const DsExprProgram* program = compiler.Compile(*slot);
  DsResetAggregates(program);
  DsEvaluateExprTree(eval, program);
  DiscardPendingError();
  DsEvaluateExprTree(eval, program);
  DiscardPendingError();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SQLCA sqlca;
  InitSqlca(sqlca);
  EnterEngineLock(sqlca);
  DatabaseSettings settings;
  SetCurrentDatabaseSettings(&settings);
  {
    // The inner scope destroys the statement and its arena while the lock is held and the settings
    // pointer is still set.
    SqlStatement statement(kArenaLimit);
    DsEvalContext eval;
    // Input a+1 is parsed as SELECT a+1. The string is built with its size, so zero bytes are
    // kept.
    const std::string text = "SELECT " + std::string(reinterpret_cast<const char*>(data), size);
    if (DsParseStatement(statement, text) == 0 && statement.plan_root != nullptr) {
      DsDfo* block = statement.plan_root;
      while (block != nullptr && block->query_expression) block = block->input;
      // Only the first select item is evaluated: of a, b just a.
      if (block != nullptr && block->kind != DsDfoKind::kUnionAll &&
          block->select_list != nullptr) {
        try {
          Evaluate(statement, &block->select_list->left, eval);
        } catch (const StatementUnwind&) {
          // A refused expression is an SQLCODE: what the fuzzer looks for is anything else.
        }
      }
    }
    DiscardPendingError();
  }
  SetCurrentDatabaseSettings(nullptr);
  LeaveEngineLock();
  // sqlca is a local of this call, so the context must not keep its address.
  engine_context.sqlca = nullptr;
  return 0;
}
