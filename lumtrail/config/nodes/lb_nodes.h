#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lumtrail/db/value/foundation.h"
#include "lumtrail/db/value/sql_value.h"

namespace com_Telmora_Corrowin_dblayer {
class DBConnection;
}

namespace com_Telmora_Corrowin {

// Node states that count as online.
enum NodeStatus : int32_t {
  kNodeStatusOnline = 1,
  kNodeStatusOnlineAlternate = 16,
};

// The port a node registers itself with.
inline constexpr int32_t kDefaultNodePort = 5001;
// The machine-wide mutex around inserts and deletes of node rows, and its wait.
inline constexpr char16_t kReplaceNodeMutexName[] = u"LBNodes::ReplaceNodeMutex";
inline constexpr int32_t kReplaceNodeMutexWaitMs = 60000;

// One row of the load-balancing node table.
struct LBNode {
  int32_t nodeId = 0;
  std::u16string computerName;
  std::u16string computerAddress;
  int32_t port = 0;
  int32_t status = 0;
  std::u16string lastStatusUpdBy;
  com_Telmora_Corrowin_dblayer::DateTime lastStatusUpdDt;
  bool isController = false;

  // A record for this computer: its name in the three texts, no time, not the controller.
  static LBNode ForLocalComputer(int32_t port, int32_t status, int32_t node_id = 0);
  // The record a computer registers itself with: "http://" and its name as the address, the
  // default port, online, updated by itself.
  static LBNode ForRegistration(const std::u16string& computer_name, bool controller);
  // Equal fields, and this record's time less than 6 seconds after the other's.
  bool operator==(const LBNode& other) const;
};

// This computer's name in upper case; std::runtime_error "Could not retrieve local computer
// name" when it cannot be read.
std::u16string GetLocalComputerName();

// The node table, shared by every server process on the database. Each function opens its own
// connection and throws the database layer's exceptions; inserts and deletes of node rows run
// under the machine-wide mutex.
class LBNodes {
 public:
  static std::vector<LBNode> GetNodes(const std::u16string& computer_name);
  static std::vector<LBNode> GetAllNodes() { return GetNodes(std::u16string()); }
  static bool GetNodeByName(const std::u16string& computer_name, LBNode& node);
  static bool GetControllerNode(LBNode& node);
  static bool IsLocalNodeController();
  static int32_t RegisterLocalNode();
  // The same on the caller's connection for a computer name, never as the controller.
  static int32_t RegisterNode(com_Telmora_Corrowin_dblayer::DBConnection& connection,
                              const std::u16string& computer_name);
  // Updates the node of the record's name, or inserts it; the node's id either way.
  static int32_t UpdateNodeStatus(LBNode& node);
  static void SetControllerNode(int32_t node_id);
  static bool UpdateNodeAddressByName(const std::u16string& computer_name,
                                      const std::u16string& address, int32_t port);
  static bool UpdateNodeAddressById(int32_t node_id, const std::u16string& address, int32_t port);
  static bool SetNodeStatusByName(const std::u16string& computer_name, int32_t status,
                                  const std::u16string& updated_by);
  static bool SetNodeStatusById(int32_t node_id, int32_t status, const std::u16string& updated_by);
  static bool DeleteNodeRow(const std::u16string& computer_name);
  static bool DeleteNodeById(int32_t node_id);
  static com_Telmora_Corrowin_dblayer::SQLValue GetDeviceClusterNode(int32_t device_id);
  static void SetDeviceClusterNode(int32_t device_id, int32_t node_id);
  static void ClearDeviceClusterNode(int32_t device_id);

  // The online nodes' names joined with ", ", or the empty text while there is only one row.
  static std::u16string OnlineNodeNames();

 private:
  // The NODE_ID stored for the name, 0 when there is none.
  static int32_t FindNodeId(com_Telmora_Corrowin_dblayer::DBConnection& connection,
                            const std::u16string& computer_name);
  // Inserts the record's row; the new NODE_ID, which the record takes too.
  static int32_t InsertNode(com_Telmora_Corrowin_dblayer::DBConnection& connection, LBNode& node);
};

}  // namespace com_Telmora_Corrowin
