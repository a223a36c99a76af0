/*
 * Gives query operators their shared parts: default walks over a tree, the layout of run-time
 * state, the plan text, and opening and closing for a cursor. The layout pass hands out offsets
 * into one state area and returns the size to allocate. Operators reach their state through those
 * offsets, so the pass has to run before an operator is opened. The plan text comes from one
 * format string per kind, and its full length is counted even without a buffer, so one routine
 * both measures and writes.
 */
#include "zmprov/query/operators/dfo_operator.h"

#include <vector>

namespace zm {
namespace {

constexpr uint32_t kStateAlignment = 8;
constexpr uint32_t kTableStateSize = 84;
constexpr uint32_t kNoBufferCapacity = 65535;

// Rounds up to a multiple of 8: 84 becomes (84 + 7) / 8 * 8 = 88, 1 becomes 8 and 0 stays 0.
uint32_t Align(uint32_t n) { return (n + kStateAlignment - 1) / kStateAlignment * kStateAlignment; }

// In these formats %d stands for the next input, %v for all inputs with commas between them, %f
// for a colon and the row count when it is not zero, and %l for the table and index names. A
// filter that produced 5 rows over a dummy scan that produced none prints as filter:5[dummy].
const char* FormatOf(DsDfoKind kind) {
  switch (kind) {
    case DsDfoKind::kRoot:
      return "%d";
    case DsDfoKind::kKeysetCursor:
      return "keyset%f[%d]";
    case DsDfoKind::kTableScan:
      return "scan%f(%l)";
    case DsDfoKind::kDummyScan:
      return "dummy%f";
    case DsDfoKind::kIndexScan:
      return "index-scan%f(%l)";
    case DsDfoKind::kLikeScan:
      return "like-scan%f(%l)";
    case DsDfoKind::kFilter:
      return "filter%f[%d]";
    case DsDfoKind::kJoin:
      return "join%f[%d,%d]";
    case DsDfoKind::kLeftJoin:
      return "lojoin%f[%d,%d]";
    case DsDfoKind::kRowLimit:
      return "rowlimit%f[%d]";
    case DsDfoKind::kTempTable:
      return "temp%f[%d]";
    case DsDfoKind::kUnionAll:
      return "union-all%f[%v]";
    case DsDfoKind::kGroupSingle:
      return "group-single%f[%d]";
    case DsDfoKind::kGroupBy:
      return "group-by%f[%d]";
    case DsDfoKind::kCountStar:
      return "count%f(*)";
    case DsDfoKind::kDistinct:
      return "distinct%f[%d]";
    case DsDfoKind::kSubQueryRoot:
      return "sub-query%f[%d]";
  }
  return "";
}

// Counts every character and stores those that fit.
class PlanWriter {
 public:
  PlanWriter(char* buffer, uint32_t capacity) : buffer_(buffer), capacity_(capacity) {}
  void Put(char c) {
    if (length_ < capacity_ && buffer_ != nullptr) buffer_[length_] = c;
    ++length_;
  }
  void Put(std::string_view s) {
    for (char c : s) Put(c);
  }
  void Finish() {
    // A text that fills the buffer exactly gets no terminator, so a caller needs one byte more
    // than the text.
    if (buffer_ != nullptr && length_ < capacity_) buffer_[length_] = '\0';
  }
  uint32_t Length() const { return length_; }

 private:
  char* buffer_;
  uint32_t capacity_;
  uint32_t length_ = 0;
};

// Writes an operator's text without recursion: a stack of (operator, position in its format).
void WriteOperator(PlanWriter& w, const DsOperator* top) {
  struct Frame {
    const DsOperator* op;
    const char* at;
    size_t next_input;
  };
  std::vector<Frame> stack{{top, FormatOf(top->Kind()), 0}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (*f.at == '\0') {
      stack.pop_back();
      continue;
    }
    // The position moves on before a directive can push a frame: push_back may reallocate the
    // stack and leave f dangling, so f is not used after a push.
    const char c = *f.at++;
    if (c != '%') {
      w.Put(c);
      continue;
    }
    const char directive = *f.at;
    // A percent sign that ends a format does not step past the terminator; it prints a question
    // mark and the frame then ends normally.
    if (directive != '\0') ++f.at;
    switch (directive) {
      case 'd': {
        const DsOperator* input =
            f.next_input < f.op->InputCount() ? f.op->Input(f.next_input) : nullptr;
        ++f.next_input;
        if (input != nullptr) stack.push_back({input, FormatOf(input->Kind()), 0});
        break;
      }
      case 'f':
        if (f.op->RowsProduced() != 0) {
          w.Put(':');
          w.Put(std::to_string(f.op->RowsProduced()));
        }
        break;
      case 'l':
        w.Put(f.op->TableName());
        if (!(f.op->Kind() == DsDfoKind::kTableScan && f.op->WalksRowDirectory())) {
          w.Put(',');
          w.Put(f.op->IndexName());
        }
        break;
      case 'v': {
        // Branches are written one after another; a frame without operator writes the comma
        // between two of them.
        const DsOperator* op = f.op;
        const size_t n = op->InputCount();
        // Pushed last to first, since the stack pops in reverse: for a, b, c the pops give a,
        // comma, b, comma, c. A comma frame may have a null operator because its format holds no
        // directive that would read it.
        for (size_t i = n; i-- > 0;) {
          const DsOperator* branch = op->Input(i);
          if (branch != nullptr) stack.push_back({branch, FormatOf(branch->Kind()), 0});
          if (i > 0) stack.push_back({nullptr, ",", 0});
        }
        break;
      }
      default:
        w.Put('?');
        break;
    }
  }
}

}  // namespace

// The default ignores the request without a report, so an operator whose input can be swapped has
// to override it.
void DsOperator::ReplaceChild(DsOperator*, DsOperator*) {}

void DsOperator::NullExtend(DsRun& run) {
  for (size_t i = 0; i < InputCount(); ++i) {
    if (DsOperator* input = Input(i)) input->NullExtend(run);
  }
}

void DsOperator::VisitScans(DsRun& run) {
  for (size_t i = 0; i < InputCount(); ++i) {
    if (DsOperator* input = Input(i)) input->VisitScans(run);
  }
}

uint32_t DsOperator::StateSize() const { return DsStateSizeOfKind(kind_); }

// StateIn casts a slice without checking its size, so a State that outgrows the bytes given here
// would reach into the next operator's slice. Change both together.
uint32_t DsStateSizeOfKind(DsDfoKind kind) {
  switch (kind) {
    case DsDfoKind::kTableScan:
    case DsDfoKind::kDummyScan:
    case DsDfoKind::kIndexScan:
    case DsDfoKind::kLikeScan:
    case DsDfoKind::kTempTable:
      return Align(kTableStateSize);
    default:
      return Align(1);
  }
}

// Slices are handed out parent first, then inputs from left to right, then the chained roots. A
// root over a filter over a table scan gets offsets 0, 8 and 16, and the result is 16 + 88 = 104.
uint32_t DsAssignRunState(DsOperator* root, std::span<DsOperator* const> chained_roots) {
  uint32_t size = 0;
  std::vector<DsOperator*> stack;
  for (size_t i = chained_roots.size(); i-- > 0;) stack.push_back(chained_roots[i]);
  if (root != nullptr) stack.push_back(root);
  while (!stack.empty()) {
    DsOperator* op = stack.back();
    stack.pop_back();
    if (op == nullptr) continue;
    op->SetStateOffset(size);
    size += Align(op->StateSize());
    for (size_t i = op->InputCount(); i-- > 0;) stack.push_back(op->Input(i));
  }
  return size;
}

uint32_t DsDfoPlanText(const DsOperator* root, std::span<const DsOperator* const> chained,
                       char* buffer, uint32_t capacity) {
  PlanWriter w(buffer, buffer == nullptr ? kNoBufferCapacity : capacity);
  // A root whose first input is missing counts as empty too, and the chained roots are then left
  // out.
  if (root == nullptr || root->InputCount() == 0 || root->Input(0) == nullptr) {
    w.Put("<empty>");
  } else {
    WriteOperator(w, root);
    for (const DsOperator* next : chained) {
      if (next == nullptr) continue;
      w.Put("\n  ");
      WriteOperator(w, next);
    }
  }
  w.Finish();
  return w.Length() + 1;
}

std::string DsDfoPlanString(const DsOperator* root, std::span<const DsOperator* const> chained) {
  // The first pass only measures, terminator included; the second fills the string, and the resize
  // drops the terminator. Row counts are part of the text, so the plan must not run between the
  // passes.
  const uint32_t n = DsDfoPlanText(root, chained, nullptr, 0);
  std::string text(n, '\0');
  DsDfoPlanText(root, chained, text.data(), n);
  text.resize(n - 1);
  return text;
}

bool DsCursorOpenOperator(DsRun& run, DsOperator* op, CursorDirection direction,
                          DsDfoState* state) {
  for (DsOperator*& slot : run.active) {
    if (slot != nullptr) continue;
    // The slot is taken before the open and stays taken if the open fails. True therefore means
    // only that a slot was found; the caller learns of a failure through state and frees the slot
    // by closing.
    slot = op;
    run.row_counter = 0;
    const DsDfoState s = op->Open(run, direction);
    if (state != nullptr) *state = s;
    return true;
  }
  return false;
}

DsDfoState DsCursorCloseOperator(DsRun& run, DsOperator* op) {
  const DsDfoState s = op->Close(run);
  run.row_counter = 0;
  for (DsOperator*& slot : run.active) {
    if (slot == op) slot = nullptr;
  }
  return s;
}

int DsDfoEvalPredicate(DsRun& run, const DsPredicateProgram* predicate) {
  return DsEvalPredicate(*run.eval, predicate);
}

}  // namespace zm
