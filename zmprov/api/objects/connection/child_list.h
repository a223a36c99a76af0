#pragma once

#include <cstddef>

namespace zm::api {

class ZMCPPParentObject;

// An object made through a connection (a prepared statement, a result set, a schema), kept in
// its parent's list so that closing the parent closes it first. The parent borrows it: Close
// unlinks the child from its parent and frees it.
class ZMCPPChildObject {
 public:
  ZMCPPChildObject() = default;
  virtual ~ZMCPPChildObject() = default;
  ZMCPPChildObject(const ZMCPPChildObject&) = delete;
  ZMCPPChildObject& operator=(const ZMCPPChildObject&) = delete;

  // Unlinks the child from its parent and frees it.
  virtual void Close() = 0;

  ZMCPPParentObject* Parent() const { return parent_; }

 private:
  friend class ZMCPPParentObject;
  ZMCPPParentObject* parent_ = nullptr;
  ZMCPPChildObject* previous_ = nullptr;
  ZMCPPChildObject* next_ = nullptr;
};

// The children of a connection, newest first. Linked both ways, so that a child leaves the list
// in constant time wherever it stands. Not locked: the owner's thread alone uses it.
class ZMCPPParentObject {
 public:
  ZMCPPParentObject() = default;
  ~ZMCPPParentObject() = default;
  ZMCPPParentObject(const ZMCPPParentObject&) = delete;
  ZMCPPParentObject& operator=(const ZMCPPParentObject&) = delete;

  // Links child at the head; it must not be in a list.
  void LinkChild(ZMCPPChildObject& child);
  // Takes child out of this list; nothing when it is not in it.
  void UnlinkChild(ZMCPPChildObject& child);
  size_t ChildCount() const { return count_; }
  ZMCPPChildObject* FirstChild() const { return first_; }
  // Closes the newest child until none is left. A child whose close leaves it linked is
  // unlinked here, so that the loop always ends.
  void CloseChildren();

 private:
  ZMCPPChildObject* first_ = nullptr;
  size_t count_ = 0;
};

}  // namespace zm::api
