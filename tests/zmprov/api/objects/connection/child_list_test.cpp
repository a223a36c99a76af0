/*
 * Checks how a parent object keeps its linked children: links go to the head, unlinking works at
 * any position, and closing the children empties the list whether or not each child unlinks
 * itself.
 */
#include "zmprov/api/objects/connection/child_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace zm::api {
namespace {

struct Child : ZMCPPChildObject {
  Child(int id_in, std::vector<int>& closed_in) : id(id_in), closed(closed_in) {}
  void Close() override {
    closed.push_back(id);
    Parent()->UnlinkChild(*this);
  }
  int id;
  std::vector<int>& closed;
};

// A child that forgets to unlink itself.
struct StuckChild : ZMCPPChildObject {
  void Close() override { ++closes; }
  int closes = 0;
};

TEST(ChildListTest, UnlinksAnywhereAndClosesNewestFirst) {
  std::vector<int> closed;
  Child a(1, closed), b(2, closed), c(3, closed), d(4, closed);
  ZMCPPParentObject parent;
  for (Child* child : {&a, &b, &c, &d}) parent.LinkChild(*child);
  EXPECT_EQ(parent.ChildCount(), 4u);

  // Out of the middle, off the head, and one that is not in the list.
  parent.UnlinkChild(b);
  parent.UnlinkChild(d);
  // A second unlink of the same child must leave the count alone.
  parent.UnlinkChild(d);
  EXPECT_EQ(parent.ChildCount(), 2u);
  EXPECT_EQ(parent.FirstChild(), &c);

  parent.LinkChild(b);
  parent.CloseChildren();
  // After the unlinks the list is c, a; linking b again puts it at the head, so the closes run 2,
  // 3, 1.
  EXPECT_EQ(closed, (std::vector<int>{2, 3, 1}));
  EXPECT_EQ(parent.ChildCount(), 0u);
  EXPECT_EQ(parent.FirstChild(), nullptr);
}

TEST(ChildListTest, ChildThatStaysLinkedDoesNotHangTheClose) {
  StuckChild stuck;
  ZMCPPParentObject parent;
  parent.LinkChild(stuck);
  parent.CloseChildren();
  // One call to Close, after which the child is detached although it never unlinked itself.
  EXPECT_EQ(stuck.closes, 1);
  EXPECT_EQ(parent.ChildCount(), 0u);
  EXPECT_EQ(stuck.Parent(), nullptr);
}

}  // namespace
}  // namespace zm::api
