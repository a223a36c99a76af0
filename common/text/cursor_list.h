#pragma once

#include <cstdint>
#include <iterator>
#include <list>
#include <new>

#include "common/text/result_code.h"

// A list of copies of T with a built-in cursor, which iteration and insertion move. The
// cursor is part of the list's state: it is either on an item or "none".
//   AddHead: the new item goes first; the cursor does not move.
//   InsertAfterCurrent: on an empty list it is AddHead; otherwise, with no cursor, the cursor
//     starts at the head; the new item goes after the cursor and becomes the cursor.
//   InsertAfter: the same, except that the new item becomes the cursor on an empty list too.
//   AddTail: the new item goes last; the cursor does not move.
//   GetFirst / GetLast move the cursor to the head / tail; GetNext moves it one on and gives
//   null, with no cursor, after the last item (and null at once when there is no cursor).
// Items are returned by pointer so that callers may change them in place; a pointer stays
// valid until its item is removed. An inserting operation returns kCommonOk, or
// kCommonOutOfMemory with the list unchanged. Not locked: one thread at a time.
template <typename T>
class CCursorList {
 public:
  using const_iterator = typename std::list<T>::const_iterator;

  CCursorList() : cursor_(items_.end()) {}
  CCursorList(const CCursorList& other) : cursor_(items_.end()) { Copy(other); }
  CCursorList& operator=(const CCursorList& other) {
    if (this != &other) {
      RemoveAll();
      Copy(other);
    }
    return *this;
  }
  ~CCursorList() = default;

  int32_t GetCount() const { return static_cast<int32_t>(items_.size()); }

  int AddHead(const T& item) {
    return Guard([&] { items_.push_front(item); });
  }
  int AddTail(const T& item) {
    return Guard([&] { items_.push_back(item); });
  }
  int InsertAfterCurrent(const T& item) {
    if (items_.empty()) return AddHead(item);
    return InsertAfterCursor(item);
  }
  int InsertAfter(const T& item) {
    if (items_.empty()) {
      const int result = AddHead(item);
      if (result == kCommonOk) cursor_ = items_.begin();
      return result;
    }
    return InsertAfterCursor(item);
  }

  T* GetFirst() {
    cursor_ = items_.begin();
    return Current();
  }
  T* GetNext() {
    if (cursor_ == items_.end()) return nullptr;
    ++cursor_;
    return Current();
  }
  T* GetCurrent() { return Current(); }
  T* GetLast() {
    MoveToLast();
    return Current();
  }
  void MoveToLast() { cursor_ = items_.empty() ? items_.end() : std::prev(items_.end()); }

  // Removes the item at the cursor; the cursor moves to the item after it (none after the
  // last). kCommonNotFound when there is no cursor.
  int DeleteNode() {
    if (cursor_ == items_.end()) return kCommonNotFound;
    cursor_ = items_.erase(cursor_);
    return kCommonOk;
  }

  void RemoveAll() {
    items_.clear();
    cursor_ = items_.end();
  }

  // Puts copies of the source's items in: its head item at the head, the others after the
  // last item, in order. The copy of the source's cursor item becomes the cursor, unless the
  // source's cursor is on its head. Meant for an empty list (copying and assignment use it).
  int Copy(const CCursorList& source) {
    std::list<T> copies;
    typename std::list<T>::iterator copied_cursor;
    bool has_cursor = false;
    const int result = Guard([&] {
      for (auto it = source.items_.begin(); it != source.items_.end(); ++it) {
        copies.push_back(*it);
        if (it == source.cursor_ && it != source.items_.begin()) {
          copied_cursor = std::prev(copies.end());
          has_cursor = true;
        }
      }
    });
    if (result != kCommonOk || copies.empty()) return result;
    items_.splice(items_.begin(), copies, copies.begin());
    items_.splice(items_.end(), copies);
    if (has_cursor) cursor_ = copied_cursor;
    return kCommonOk;
  }

  // Reading in order without touching the cursor.
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }

 private:
  T* Current() { return cursor_ == items_.end() ? nullptr : &*cursor_; }

  int InsertAfterCursor(const T& item) {
    const auto after = cursor_ == items_.end() ? items_.begin() : cursor_;
    return Guard([&] { cursor_ = items_.insert(std::next(after), item); });
  }

  // Runs an operation that allocates; std::list leaves itself unchanged when it throws.
  template <typename Operation>
  static int Guard(Operation operation) {
    try {
      operation();
      return kCommonOk;
    } catch (const std::bad_alloc&) {
      return kCommonOutOfMemory;
    }
  }

  std::list<T> items_;
  typename std::list<T>::iterator cursor_;
};
