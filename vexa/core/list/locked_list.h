#pragma once

#include <cstdint>
#include <functional>
#include <iterator>
#include <list>

#include "vexa/core/error/error_codes.h"
#include "vexa/core/error/thread_error.h"
#include "vexa/core/sync/locks.h"

namespace vo {

// The one list of the client core: element pointers with a cursor, EOF and BOF flags and a
// callback that destroys an element when it leaves the list. The list is its own lock: every
// operation holds it, and a walk (MoveFirst, MoveNext, ...) is consistent only while the caller
// holds it too (CvoAutoLock on the list). The callback runs inside the lock.
template <typename T>
class CvoList : public CvoCriticalSection {
 public:
  using DeleteCallback = std::function<void(T*)>;

  explicit CvoList(DeleteCallback on_delete = {}) : on_delete_(std::move(on_delete)) {}
  ~CvoList() override { RemoveAll(); }
  CvoList(const CvoList&) = delete;
  CvoList& operator=(const CvoList&) = delete;

  // Appends and makes the new node current; BOF is cleared. Raises 1400 when out of memory.
  bool Add(T* element) {
    CvoAutoLock hold(this);
    try {
      nodes_.push_back(element);
    } catch (...) {
      ReportError(kErrListAllocation, u"voList", __LINE__);
      return false;
    }
    current_ = std::prev(nodes_.end());
    bof_ = false;
    return true;
  }

  int32_t RemoveCurrent() {
    CvoAutoLock hold(this);
    return RemoveNode(current_);
  }
  int32_t RemoveAt(int32_t index) {
    CvoAutoLock hold(this);
    return RemoveNode(NodeAt(index));
  }
  void RemoveAll() {
    CvoAutoLock hold(this);
    while (!nodes_.empty()) RemoveNode(nodes_.begin());
    current_ = nodes_.end();
  }

  // The element at an index, walking from the head; none outside 0..count-1.
  T* GetAt(int32_t index) {
    CvoAutoLock hold(this);
    auto node = NodeAt(index);
    return node == nodes_.end() ? nullptr : *node;
  }

  T* MoveFirst() {
    CvoAutoLock hold(this);
    current_ = nodes_.begin();
    eof_ = bof_ = nodes_.empty();
    return Current();
  }
  T* MoveNext() {
    CvoAutoLock hold(this);
    if (nodes_.empty()) {
      eof_ = bof_ = true;
      current_ = nodes_.end();
    } else if (eof_ || (current_ != nodes_.end() && std::next(current_) == nodes_.end())) {
      eof_ = true;
      bof_ = false;
      current_ = nodes_.end();
    } else {
      eof_ = bof_ = false;
      current_ = current_ == nodes_.end() ? nodes_.begin() : std::next(current_);
    }
    return Current();
  }
  T* MovePrev() {
    CvoAutoLock hold(this);
    if (nodes_.empty()) {
      eof_ = bof_ = true;
    } else if (bof_ || current_ == nodes_.begin()) {
      bof_ = true;
      eof_ = false;
      current_ = nodes_.end();
    } else {
      eof_ = bof_ = false;
      current_ = current_ == nodes_.end() ? std::prev(nodes_.end()) : std::prev(current_);
    }
    return Current();
  }

  int32_t GetCount() {
    CvoAutoLock hold(this);
    return static_cast<int32_t>(nodes_.size());
  }
  bool IsEOF() {
    CvoAutoLock hold(this);
    return eof_;
  }
  bool IsBOF() {
    CvoAutoLock hold(this);
    return bof_;
  }
  T* GetHead() {
    CvoAutoLock hold(this);
    return nodes_.empty() ? nullptr : nodes_.front();
  }
  T* GetTail() {
    CvoAutoLock hold(this);
    return nodes_.empty() ? nullptr : nodes_.back();
  }
  T* GetCurrent() {
    CvoAutoLock hold(this);
    return Current();
  }

  // Every element in list order, under the lock.
  template <typename Visit>
  void ForEach(Visit visit) {
    CvoAutoLock hold(this);
    for (T* element : nodes_) visit(element);
  }

 private:
  using Node = typename std::list<T*>::iterator;

  T* Current() { return current_ == nodes_.end() ? nullptr : *current_; }

  Node NodeAt(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(nodes_.size())) return nodes_.end();
    return std::next(nodes_.begin(), index);
  }

  // A removed current node hands the cursor on: to its successor, or back from the tail.
  int32_t RemoveNode(Node node) {
    if (node == nodes_.end()) return -1;
    if (on_delete_ && *node != nullptr) on_delete_(*node);
    if (node == current_) {
      if (std::next(node) != nodes_.end()) {
        current_ = std::next(node);
      } else if (node != nodes_.begin()) {
        current_ = std::prev(node);
      } else {
        current_ = nodes_.end();
      }
    }
    nodes_.erase(node);
    if (nodes_.empty()) {
      current_ = nodes_.end();
      eof_ = bof_ = true;
    }
    return 0;
  }

  std::list<T*> nodes_;
  Node current_ = nodes_.end();
  DeleteCallback on_delete_;
  bool eof_ = true;
  bool bof_ = true;
};

}  // namespace vo
