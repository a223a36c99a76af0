/*
 * Delivers the values of a sub-query and replays them while the outer values stay the same. Open
 * compares the outer slots with saved copies and either rewinds the read position or restarts the
 * tree; Fetch serves the kept values first and then draws new ones from the tree, keeping each. If
 * one evaluation stops after three values, the next with equal keys replays those three and
 * continues with the fourth.
 */
#include "zmprov/query/dml/subquery_cache.h"

#include <cstring>

#include "zmprov/engine/error/error_state.h"

namespace zm {

namespace {

constexpr CursorDirection kForward = CursorDirection::kForward;
constexpr int kOnValue = 1;
constexpr int kNoMoreValues = 0;
constexpr int kFailed = -1;

}  // namespace

DsSubqueryCache::DsSubqueryCache(DsRun& run, DsRootOp* tree, std::vector<const DsSlot*> outer)
    : run_(run), tree_(tree), outer_(std::move(outer)) {
  // The tree overwrites this slot with each row it delivers, so kept values are handed out through
  // a slot with storage of its own.
  source_ = tree_->SelectList()->items[0]->result;
  const ValueRef& v = source_->value;
  pass_through_ = v.IsLong() || v.Type() == SqlType::kNone;
  value_ = source_;
  if (!pass_through_) {
    stride_ = v.StorageSize();
    out_value_ = std::make_unique<DataValue>(v.Type(), v.Size());
    out_ = std::make_unique<DsSlot>();
    out_->value = *out_value_;
    out_->SetNull();
    value_ = out_.get();
  }
  key_null_.assign(outer_.size(), true);
  for (const DsSlot* key : outer_) {
    keys_.push_back(std::make_unique<DataValue>(key->value.Type(), key->value.Size()));
  }
}

// Two NULLs count as equal here, unlike in SQL comparison, since the question is whether the input
// changed. With no outer slots it is true, so the tree is not restarted.
bool DsSubqueryCache::KeysMatch() const {
  for (size_t k = 0; k < outer_.size(); ++k) {
    const DsSlot& now = *outer_[k];
    if (now.null != key_null_[k]) return false;
    if (!now.null && keys_[k]->CompareSameType(now.value) != 0) return false;
  }
  return true;
}

void DsSubqueryCache::SaveKeys() {
  // Copies are needed because the slots change with the outer row.
  for (size_t k = 0; k < outer_.size(); ++k) {
    key_null_[k] = outer_[k]->null;
    if (!outer_[k]->null) keys_[k]->Assign(outer_[k]->value);
  }
}

bool DsSubqueryCache::Open() {
  if (ErrorPending()) return false;
  read_ = 0;
  if (!open_) {
    const DsDfoState s = tree_->Open(run_, kForward);
    if (s != DsDfoState::kBeforeFirst && s != DsDfoState::kAfterLast) return false;
    open_ = true;
  } else if (pass_through_ || !KeysMatch()) {
    if (tree_->Reposition(run_, kForward) != DsDfoState::kBeforeFirst) return false;
  } else {
    return !ErrorPending();
  }
  SaveKeys();
  count_ = 0;
  values_.clear();
  nulls_.clear();
  exhausted_ = false;
  return !ErrorPending();
}

int DsSubqueryCache::Fetch() {
  if (!pass_through_ && read_ < count_) {
    const bool null = nulls_[read_];
    if (null) {
      out_->SetNull();
    } else {
      std::memcpy(out_->value.Data(), values_.data() + read_ * stride_, stride_);
      out_->SetValue();
    }
    ++read_;
    return kOnValue;
  }
  if (exhausted_) return kNoMoreValues;
  const DsDfoState s = tree_->Fetch(run_, kForward);
  // Tested before the state, so that an error is not taken for the end of the values.
  if (ErrorPending()) return kFailed;
  if (s != DsDfoState::kOnRow) {
    exhausted_ = true;
    return kNoMoreValues;
  }
  if (pass_through_) return kOnValue;
  // Kept in arrival order: the next evaluation with the same outer values reads these first.
  values_.resize(values_.size() + stride_);
  // A NULL still takes up its stride, which keeps value n at n * stride_: with a stride of 4, the
  // third value begins at byte 8.
  if (!source_->null) {
    std::memcpy(values_.data() + count_ * stride_, source_->value.Data(), stride_);
  }
  nulls_.push_back(source_->null);
  ++count_;
  // Steps past the value just kept, or this evaluation would read it twice.
  read_ = count_;
  if (source_->null) {
    out_->SetNull();
  } else {
    std::memcpy(out_->value.Data(), source_->value.Data(), stride_);
    out_->SetValue();
  }
  return kOnValue;
}

DsDfoState DsSubqueryCache::ClosePlan() {
  if (!open_) return DsDfoState::kClosed;
  open_ = false;
  return tree_->Close(run_);
}

}  // namespace zm
