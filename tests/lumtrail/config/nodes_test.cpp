/*
 * Tests the table of cluster nodes through LBNodes and two exported C functions: listing,
 * deletion, registration of this computer, the controller role and updates in place. The NodesTest
 * cases run on the database of the StoreTest fixture; AddNode fills rows through the same
 * UpdateNodeStatus call that the registration case uses. Names are stored in upper case and found
 * in either case, which explains the differing spellings in the tests. The last test needs no
 * database and checks the named mutex between threads of control in two processes.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "lumtrail/config/nodes/lb_nodes.h"
#include "platform/named_mutex.h"
#include "tests/lumtrail/config/store_fixture.h"

// Declared by hand: C linkage carries no parameter types, so the linker would not notice if these
// drifted from the definitions.
extern "C" int32_t GetOnlineNodes(char16_t* buffer, int32_t length);
extern "C" int32_t DeleteNodeEx(const char16_t* computer_name);

namespace lt_config_test {
namespace {

using cfg::LBNode;
using cfg::LBNodes;

class NodesTest : public StoreTest {
 protected:
  // Returns the id of the stored row, which the tests use for the calls that work by id.
  int32_t AddNode(const std::u16string& name, int32_t status) {
    LBNode node;
    node.computerName = name;
    node.computerAddress = u"http://" + name;
    node.port = 5001;
    node.status = status;
    node.lastStatusUpdBy = u"test";
    return LBNodes::UpdateNodeStatus(node);
  }
  // The buffer is filled with '#' so that a missing terminator shows up in the result. It has 64
  // characters, so length must not be larger.
  std::u16string Online(int32_t length) {
    std::u16string buffer(64, u'#');
    EXPECT_EQ(GetOnlineNodes(buffer.data(), length), 1);
    return std::u16string(buffer.c_str());
  }
  int32_t NodeRows() { return Count(u"SELECT COUNT(*) FROM LB_NODES"); }
};

TEST_P(NodesTest, OnlineNodesAreJoinedOnlyWhenThereAreSeveral) {
  AddNode(u"a", 1);
  // A single online node gives an empty list, not its name.
  EXPECT_EQ(Online(64), u"");
  AddNode(u"b", 2);
  AddNode(u"c", 16);
  // B is left out because of its status 2; statuses 1 and 16 both count as online.
  EXPECT_EQ(Online(64), u"A, C");
  // The length includes the terminator: 3 leaves room for two characters, and 1 for none.
  EXPECT_EQ(Online(3), u"A,");
  EXPECT_EQ(Online(1), u"");
  char16_t untouched[2] = {u'#', u'#'};
  EXPECT_EQ(GetOnlineNodes(untouched, 0), 0);
  EXPECT_EQ(untouched[0], u'#');
  EXPECT_EQ(GetOnlineNodes(nullptr, 5), 0);
}

TEST_P(NodesTest, NodesAreDeletedByNameInUpperCaseOrAsThisComputer) {
  AddNode(u"node-b", 1);
  EXPECT_EQ(DeleteNodeEx(u"Node-B"), 1);
  EXPECT_EQ(DeleteNodeEx(u"Node-B"), 0);
  LBNodes::RegisterLocalNode();
  AddNode(u"other", 1);
  // Null means this computer, so the row registered above goes and "other" stays. An empty name is
  // not treated like null and matches no row.
  EXPECT_EQ(DeleteNodeEx(nullptr), 1);
  EXPECT_EQ(NodeRows(), 1);
  EXPECT_EQ(DeleteNodeEx(u""), 0);
  EXPECT_TRUE(LBNodes::DeleteNodeById(LBNodes::GetAllNodes().front().nodeId));
  EXPECT_EQ(NodeRows(), 0);
}

TEST_P(NodesTest, ThisComputerRegistersOnceAndBecomesControllerOnlyWithoutOne) {
  const int32_t id = LBNodes::RegisterLocalNode();
  EXPECT_GT(id, 0);
  EXPECT_EQ(LBNodes::RegisterLocalNode(), id);
  EXPECT_EQ(cfg::CConfig::GetLocalNodeId(), id);
  LBNode node;
  ASSERT_TRUE(LBNodes::GetNodeByName(cfg::GetLocalComputerName(), node));
  EXPECT_EQ(node.nodeId, id);
  // It became controller because the table had none when it registered.
  EXPECT_TRUE(node.isController);
  EXPECT_EQ(node.port, 5001);
  EXPECT_EQ(node.status, 1);
  EXPECT_EQ(node.computerAddress, u"http://" + cfg::GetLocalComputerName());
  EXPECT_TRUE(LBNodes::IsLocalNodeController());

  // Re-registering an existing row by record reports the stored id even without one.
  LBNode again = LBNode::ForLocalComputer(6000, 16);
  EXPECT_EQ(again.nodeId, 0);
  // Finds the row by its name and writes the stored id back into the record it was given.
  EXPECT_EQ(LBNodes::UpdateNodeStatus(again), id);
  EXPECT_EQ(again.nodeId, id);
  EXPECT_EQ(NodeRows(), 1);
  // Updating by a record built with ForLocalComputer also costs this node its controller role.
  EXPECT_FALSE(LBNodes::IsLocalNodeController());

  const int32_t other = AddNode(u"other", 1);
  LBNodes::SetControllerNode(other);
  LBNode controller;
  ASSERT_TRUE(LBNodes::GetControllerNode(controller));
  EXPECT_EQ(controller.computerName, u"OTHER");
  EXPECT_EQ(Count(u"SELECT COUNT(*) FROM LB_NODES WHERE IS_CONTROLLER = 1"), 1);
}

TEST_P(NodesTest, StatusAddressAndDeviceNodeAreWrittenInPlace) {
  const int32_t id = AddNode(u"n1", 1);
  EXPECT_TRUE(LBNodes::SetNodeStatusByName(u"N1", 2, u"admin"));
  EXPECT_FALSE(LBNodes::SetNodeStatusByName(u"n2", 2, u"admin"));
  // The quote in the address checks that it reaches the database as data and does not end an SQL
  // string.
  EXPECT_TRUE(LBNodes::UpdateNodeAddressById(id, u"http://x'y", 7));
  LBNode node;
  ASSERT_TRUE(LBNodes::GetNodeByName(u"n1", node));
  EXPECT_EQ(node.status, 2);
  EXPECT_EQ(node.lastStatusUpdBy, u"admin");
  EXPECT_EQ(node.computerAddress, u"http://x'y");
  EXPECT_EQ(node.port, 7);
  EXPECT_TRUE(LBNodes::SetNodeStatusById(id, 16, u"me"));
  EXPECT_TRUE(LBNodes::UpdateNodeAddressByName(u"n1", u"h", 8));
  ASSERT_TRUE(LBNodes::GetNodeByName(u"N1", node));
  EXPECT_EQ(node.status, 16);
  EXPECT_EQ(node.port, 8);

  Run(u"INSERT INTO DEVICES (DEVICE_NAME) VALUES ('d')");
  const int32_t device = Count(u"SELECT DEVICE_ID FROM DEVICES");
  // A device without a node gives a null value, not an id of 0, and clearing it below brings the
  // null back.
  EXPECT_TRUE(LBNodes::GetDeviceClusterNode(device).IsNull());
  LBNodes::SetDeviceClusterNode(device, id);
  EXPECT_EQ(LBNodes::GetDeviceClusterNode(device).GetInt(), id);
  LBNodes::ClearDeviceClusterNode(device);
  EXPECT_TRUE(LBNodes::GetDeviceClusterNode(device).IsNull());
}

TEST_P(NodesTest, ParallelRegistrationsInsertOneNode) {
  constexpr int kThreads = 4;
  std::vector<int32_t> ids(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // Each thread writes its own element of a vector that is already at full size, so no lock is
    // needed; the ids are read only after all threads are joined.
    threads.emplace_back([&ids, i] { ids[static_cast<size_t>(i)] = LBNodes::RegisterLocalNode(); });
  }
  for (std::thread& thread : threads) thread.join();
  for (const int32_t id : ids) EXPECT_EQ(id, ids.front());
  EXPECT_EQ(NodeRows(), 1);
}

// A TEST_P suite runs only for the parameters it is instantiated with.
LT_CONFIG_INSTANTIATE(NodesTest);

TEST(NamedMutexTest, HoldsAcrossProcessesAndReentersForItsThread) {
  qv_test::TempHome home;
  auto mutex = platform::NamedMutex::Open(u"LBNodes::ReplaceNodeMutex");
  ASSERT_NE(mutex, nullptr);
  ASSERT_TRUE(mutex->Lock(1000));
  auto same = platform::NamedMutex::Open(u"LBNodes::ReplaceNodeMutex");
  // A second handle of the same thread gets the lock at once. Its single Unlock undoes only this
  // second lock, so the first one still keeps the child process out below.
  ASSERT_TRUE(same->Lock(1000));
  same->Unlock();
  const auto child_can_lock = [] {
    const pid_t child = fork();
    if (child == 0) {
      auto other = platform::NamedMutex::Open(u"LBNodes::ReplaceNodeMutex");
      // _exit ends the child without running destructors or exit handlers, so the copies of the
      // home and the mutex that it got from fork clean up nothing of the parent's.
      _exit(other != nullptr && other->Lock(100) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child that dies from a signal counts as one that could not lock.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  EXPECT_FALSE(child_can_lock());
  mutex->Unlock();
  EXPECT_TRUE(child_can_lock());
}

}  // namespace
}  // namespace lt_config_test
