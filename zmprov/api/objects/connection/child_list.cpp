/*
 * Keeps a parent's children in a doubly linked list and closes them from the head.
 */
#include "zmprov/api/objects/connection/child_list.h"

namespace zm::api {

void ZMCPPParentObject::LinkChild(ZMCPPChildObject& child) {
  child.parent_ = this;
  child.previous_ = nullptr;
  child.next_ = first_;
  if (first_ != nullptr) first_->previous_ = &child;
  first_ = &child;
  ++count_;
}

void ZMCPPParentObject::UnlinkChild(ZMCPPChildObject& child) {
  // Makes a second unlink harmless, as parent_ is cleared below.
  if (child.parent_ != this) return;
  if (child.previous_ != nullptr) {
    child.previous_->next_ = child.next_;
  } else {
    first_ = child.next_;
  }
  if (child.next_ != nullptr) child.next_->previous_ = child.previous_;
  child.parent_ = nullptr;
  child.previous_ = nullptr;
  child.next_ = nullptr;
  --count_;
}

void ZMCPPParentObject::CloseChildren() {
  while (first_ != nullptr) {
    ZMCPPChildObject* child = first_;
    const size_t before = count_;
    child->Close();
    // Close may have freed child, so it is dereferenced only if the count and head show it is
    // still linked.
    if (count_ == before && first_ == child) UnlinkChild(*child);
  }
}

}  // namespace zm::api
