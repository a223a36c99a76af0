#include "lumtrail/config/nodes/lb_nodes.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

#include "common/time/time_span.h"
#include "lumtrail/config/tables/sql_helpers.h"
#include "lumtrail/db/connection/connection_factory.h"
#include "lumtrail/db/schema/schema_names.h"
#include "lumtrail/db/value/text_functions.h"
#include "platform/computer_name.h"
#include "platform/named_mutex.h"

namespace com_Telmora_Corrowin {
namespace {

namespace Nodes = dbl::schema::LB_NODES;
namespace Devices = dbl::schema::DEVICES;

constexpr char16_t kAddressScheme[] = u"http://";
constexpr char16_t kNameSeparator[] = u", ";
// Records whose times lie closer than this still count as equal.
constexpr int64_t kEqualTimeSeconds = 6;

// The columns that a status report sets, both when it updates a node's record and when it
// makes one.
template <typename Builder>
void AddStatusColumns(Builder& builder, TextParameters& texts, const LBNode& node,
                      dbl::DBConnection& connection) {
  builder.AddColumnValueText(Nodes::COMPUTER_ADDRESS, texts.Add(node.computerAddress));
  builder.AddColumnValue(Nodes::PORT, node.port);
  builder.AddColumnValue(Nodes::STATUS, node.status);
  builder.AddColumnValueText(Nodes::LAST_STATUS_UPD_DT, connection.CurrentTimestampSQL());
  builder.AddColumnValueText(Nodes::LAST_STATUS_UPD_BY, texts.Add(node.lastStatusUpdBy));
}

// Holds the machine-wide node mutex for a scope. Without a mutex, or after a wait that timed
// out, the work goes on unguarded.
class ReplaceNodeGuard {
 public:
  ReplaceNodeGuard() : mutex_(platform::NamedMutex::Open(kReplaceNodeMutexName)) {
    if (mutex_ != nullptr) locked_ = mutex_->Lock(kReplaceNodeMutexWaitMs);
  }
  ~ReplaceNodeGuard() {
    if (locked_) mutex_->Unlock();
  }
  ReplaceNodeGuard(const ReplaceNodeGuard&) = delete;
  ReplaceNodeGuard& operator=(const ReplaceNodeGuard&) = delete;

 private:
  std::unique_ptr<platform::NamedMutex> mutex_;
  bool locked_ = false;
};

std::u16string Text(const dbl::DBRow& row, const char16_t* column) {
  return dbl::TrimSpaces(row.GetValue(column).GetString());
}

LBNode NodeOf(const dbl::DBRow& row) {
  LBNode node;
  node.nodeId = row.GetValue(Nodes::NODE_ID).GetInt();
  node.computerName = Text(row, Nodes::COMPUTER_NAME);
  node.computerAddress = Text(row, Nodes::COMPUTER_ADDRESS);
  const dbl::SQLValue& port = row.GetValue(Nodes::PORT);
  node.port = port.IsNull() ? 0 : port.GetInt();
  const dbl::SQLValue& status = row.GetValue(Nodes::STATUS);
  node.status = status.IsNull() ? 0 : status.GetInt();
  node.lastStatusUpdBy = Text(row, Nodes::LAST_STATUS_UPD_BY);
  const dbl::SQLValue& time = row.GetValue(Nodes::LAST_STATUS_UPD_DT);
  if (!time.IsNull()) node.lastStatusUpdDt = time.GetDateTime();
  const dbl::SQLValue& controller = row.GetValue(Nodes::IS_CONTROLLER);
  node.isController = !controller.IsNull() && controller.GetBool();
  return node;
}

std::u16string NameCondition(TextParameters& texts, const std::u16string& name) {
  return std::u16string(Nodes::COMPUTER_NAME) + kEquals + texts.Add(ToUpperEnglish(name));
}

std::u16string IdCondition(dbl::DBConnection& connection, int32_t node_id) {
  return std::u16string(Nodes::NODE_ID) + kEquals + connection.FormatValue(node_id);
}

using ColumnValues = std::vector<std::pair<const char16_t*, dbl::SQLValue>>;
using ConditionOf = std::function<std::u16string(dbl::DBConnection&, TextParameters&)>;

// One UPDATE of the node table; true when a row changed.
bool UpdateWhere(const ConditionOf& condition, const ColumnValues& values, bool stamp_time) {
  const std::unique_ptr<dbl::DBConnection> connection = dbl::OpenDBConnection();
  dbl::UpdateBuilder update(*connection, Nodes::TABLE);
  TextParameters texts;
  for (const auto& [column, value] : values) {
    if (value.GetType() == dbl::SQLValue::kString) {
      update.AddColumnValueText(column, texts.Add(value.GetString()));
    } else {
      update.AddColumnValue(column, value);
    }
  }
  if (stamp_time) {
    update.AddColumnValueText(Nodes::LAST_STATUS_UPD_DT, connection->CurrentTimestampSQL());
  }
  update.AddWhere(condition(*connection, texts));
  return connection->ExecuteCommand(*texts.Prepare(*connection, update.GetSQL())) > 0;
}

}  // namespace

LBNode LBNode::ForLocalComputer(int32_t port, int32_t status, int32_t node_id) {
  LBNode node;
  node.nodeId = node_id;
  node.computerName = GetLocalComputerName();
  node.computerAddress = node.computerName;
  node.lastStatusUpdBy = node.computerName;
  node.port = port;
  node.status = status;
  return node;
}

LBNode LBNode::ForRegistration(const std::u16string& computer_name, bool controller) {
  LBNode node;
  node.computerName = computer_name;
  node.computerAddress = kAddressScheme + computer_name;
  node.port = kDefaultNodePort;
  node.status = kNodeStatusOnline;
  node.lastStatusUpdBy = computer_name;
  node.isController = controller;
  return node;
}

bool LBNode::operator==(const LBNode& other) const {
  if (nodeId != other.nodeId || port != other.port || status != other.status ||
      computerName != other.computerName || computerAddress != other.computerAddress ||
      lastStatusUpdBy != other.lastStatusUpdBy || isController != other.isController) {
    return false;
  }
  return (lastStatusUpdDt - other.lastStatusUpdDt).GetTotalSeconds() < kEqualTimeSeconds;
}

std::u16string GetLocalComputerName() {
  const std::optional<std::u16string> name = platform::ComputerName();
  if (!name.has_value()) throw std::runtime_error("Could not retrieve local computer name");
  return ToUpperEnglish(*name);
}

std::vector<LBNode> LBNodes::GetNodes(const std::u16string& computer_name) {
  const std::unique_ptr<dbl::DBConnection> connection = dbl::OpenDBConnection();
  dbl::SelectBuilder select(*connection);
  select.AddColumn(u"*");
  select.AddTable(Nodes::TABLE);
  TextParameters texts;
  if (!computer_name.empty()) select.AddWhere(NameCondition(texts, computer_name));
  std::vector<LBNode> nodes;
  const auto statement = texts.Prepare(*connection, select.GetSQL());
  for (const dbl::DBRow& row : connection->ExecuteQueryGetAllRows(*statement)) {
    nodes.push_back(NodeOf(row));
  }
  return nodes;
}

bool LBNodes::GetNodeByName(const std::u16string& computer_name, LBNode& node) {
  const std::vector<LBNode> nodes = GetNodes(computer_name);
  if (nodes.empty()) return false;
  node = nodes.front();
  return true;
}

bool LBNodes::GetControllerNode(LBNode& node) {
  const std::unique_ptr<dbl::DBConnection> connection = dbl::OpenDBConnection();
  dbl::SelectBuilder select(*connection);
  select.AddColumn(u"*");
  select.AddTable(Nodes::TABLE);
  select.AddWhere(std::u16string(Nodes::IS_CONTROLLER) + kEquals + connection->FormatValue(true));
  const dbl::DBRowList rows = connection->ExecuteQueryGetAllRows(select.GetSQL());
  if (rows.empty()) return false;
  node = NodeOf(rows.front());
  return true;
}

bool LBNodes::IsLocalNodeController() {
  const std::vector<LBNode> nodes = GetNodes(GetLocalComputerName());
  return !nodes.empty() && nodes.front().isController;
}

int32_t LBNodes::RegisterLocalNode() {
  // The look-ups run under the mutex too, so that two processes cannot both decide to insert
  // or both take the controller's part.
  ReplaceNodeGuard guard;
  const std::u16string name = GetLocalComputerName();
  LBNode node;
  if (GetNodeByName(name, node)) return node.nodeId;
  LBNode controller;
  node = LBNode::ForRegistration(name, !GetControllerNode(controller));
  return UpdateNodeStatus(node);
}

int32_t LBNodes::RegisterNode(dbl::DBConnection& connection, const std::u16string& computer_name) {
  // Under the mutex, like every insert of a node row: a process that registers this computer
  // at the same moment must not add a second row for it.
  ReplaceNodeGuard guard;
  if (const int32_t id = FindNodeId(connection, computer_name); id != 0) return id;
  LBNode node = LBNode::ForRegistration(computer_name, false);
  return InsertNode(connection, node);
}

int32_t LBNodes::FindNodeId(dbl::DBConnection& connection, const std::u16string& computer_name) {
  dbl::SelectBuilder select(connection);
  select.AddColumn(Nodes::NODE_ID);
  select.AddTable(Nodes::TABLE);
  TextParameters texts;
  select.AddWhere(NameCondition(texts, computer_name));
  const dbl::SQLValue id = connection.ExecuteScalar(*texts.Prepare(connection, select.GetSQL()));
  return id.IsNull() ? 0 : id.GetInt();
}

int32_t LBNodes::InsertNode(dbl::DBConnection& connection, LBNode& node) {
  dbl::InsertBuilder insert(connection, Nodes::TABLE);
  insert.SetIdentityColumn(Nodes::NODE_ID);
  TextParameters texts;
  AddStatusColumns(insert, texts, node, connection);
  insert.AddColumnValueText(Nodes::COMPUTER_NAME, texts.Add(ToUpperEnglish(node.computerName)));
  insert.AddColumnValue(Nodes::IS_CONTROLLER, node.isController);
  node.nodeId = InsertWithIdentity(connection, insert, texts);
  return node.nodeId;
}

int32_t LBNodes::UpdateNodeStatus(LBNode& node) {
  ReplaceNodeGuard guard;
  const std::unique_ptr<dbl::DBConnection> connection = dbl::OpenDBConnection();
  dbl::UpdateBuilder update(*connection, Nodes::TABLE);
  TextParameters texts;
  AddStatusColumns(update, texts, node, *connection);
  update.AddColumnValue(Nodes::IS_CONTROLLER, node.isController);
  update.AddWhere(NameCondition(texts, node.computerName));
  if (connection->ExecuteCommand(*texts.Prepare(*connection, update.GetSQL())) > 0) {
    // The record may come without an id; the caller gets the one that is stored.
    node.nodeId = FindNodeId(*connection, node.computerName);
    return node.nodeId;
  }
  return InsertNode(*connection, node);
}

void LBNodes::SetControllerNode(int32_t node_id) {
  const std::unique_ptr<dbl::DBConnection> connection = dbl::OpenDBConnection();
  const std::u16string table = Nodes::TABLE;
  const std::u16string flag = Nodes::IS_CONTROLLER;
  const std::u16string id = Nodes::NODE_ID;
  std::u16string sql;
  if (connection->GetDBType() != dbl::kVescorDBType) {
    sql = u"UPDATE " + table + u" SET " + flag + u" = ( CASE " + id + u" WHEN " +
          DecimalText(node_id) + u" THEN 1 ELSE 0 END )";
  } else {
    sql = u"UPDATE " + table + u" SET " + flag + u" = " + u"IIF( " + id + u" = " +
          DecimalText(node_id) + u", true, false )";
  }
  connection->ExecuteCommand(sql);
}

bool LBNodes::UpdateNodeAddressByName(const std::u16string& computer_name,
                                      const std::u16string& address, int32_t port) {
  return UpdateWhere([&](dbl::DBConnection&,
                         TextParameters& texts) { return NameCondition(texts, computer_name); },
                     {{Nodes::PORT, port}, {Nodes::COMPUTER_ADDRESS, address}}, false);
}

bool LBNodes::UpdateNodeAddressById(int32_t node_id, const std::u16string& address, int32_t port) {
  return UpdateWhere([&](dbl::DBConnection& c, TextParameters&) { return IdCondition(c, node_id); },
                     {{Nodes::PORT, port}, {Nodes::COMPUTER_ADDRESS, address}}, false);
}

bool LBNodes::SetNodeStatusByName(const std::u16string& computer_name, int32_t status,
                                  const std::u16string& updated_by) {
  return UpdateWhere([&](dbl::DBConnection&,
                         TextParameters& texts) { return NameCondition(texts, computer_name); },
                     {{Nodes::STATUS, status}, {Nodes::LAST_STATUS_UPD_BY, updated_by}}, true);
}

bool LBNodes::SetNodeStatusById(int32_t node_id, int32_t status, const std::u16string& updated_by) {
  return UpdateWhere([&](dbl::DBConnection& c, TextParameters&) { return IdCondition(c, node_id); },
                     {{Nodes::STATUS, status}, {Nodes::LAST_STATUS_UPD_BY, updated_by}}, true);
}

bool LBNodes::DeleteNodeRow(const std::u16string& computer_name) {
  ReplaceNodeGuard guard;
  const std::unique_ptr<dbl::DBConnection> connection = dbl::OpenDBConnection();
  dbl::DeleteBuilder remove(*connection, Nodes::TABLE);
  TextParameters texts;
  remove.AddWhere(NameCondition(texts, computer_name));
  return connection->ExecuteCommand(*texts.Prepare(*connection, remove.GetSQL())) > 0;
}

bool LBNodes::DeleteNodeById(int32_t node_id) {
  ReplaceNodeGuard guard;
  const std::unique_ptr<dbl::DBConnection> connection = dbl::OpenDBConnection();
  dbl::DeleteBuilder remove(*connection, Nodes::TABLE);
  remove.AddWhere(IdCondition(*connection, node_id));
  return connection->ExecuteCommand(remove.GetSQL()) > 0;
}

dbl::SQLValue LBNodes::GetDeviceClusterNode(int32_t device_id) {
  const std::unique_ptr<dbl::DBConnection> connection = dbl::OpenDBConnection();
  dbl::SelectBuilder select(*connection);
  select.AddColumn(Devices::CLUSTER_NODE_ID);
  select.AddTable(Devices::TABLE);
  select.AddWhereCondition(Devices::DEVICE_ID, kEquals, connection->FormatValue(device_id));
  return connection->ExecuteScalar(select.GetSQL());
}

void LBNodes::SetDeviceClusterNode(int32_t device_id, int32_t node_id) {
  const std::unique_ptr<dbl::DBConnection> connection = dbl::OpenDBConnection();
  dbl::UpdateBuilder update(*connection, Devices::TABLE);
  update.AddColumnValue(Devices::CLUSTER_NODE_ID, node_id);
  update.AddWhereCondition(Devices::DEVICE_ID, kEquals, connection->FormatValue(device_id));
  connection->ExecuteCommand(update.GetSQL());
}

void LBNodes::ClearDeviceClusterNode(int32_t device_id) {
  const std::unique_ptr<dbl::DBConnection> connection = dbl::OpenDBConnection();
  dbl::UpdateBuilder update(*connection, Devices::TABLE);
  update.AddColumnValueText(Devices::CLUSTER_NODE_ID, u"NULL");
  update.AddWhereCondition(Devices::DEVICE_ID, kEquals, connection->FormatValue(device_id));
  connection->ExecuteCommand(update.GetSQL());
}

std::u16string LBNodes::OnlineNodeNames() {
  const std::vector<LBNode> nodes = GetAllNodes();
  std::u16string text;
  if (nodes.size() <= 1) return text;
  for (const LBNode& node : nodes) {
    if (node.status != kNodeStatusOnline && node.status != kNodeStatusOnlineAlternate) continue;
    if (!text.empty()) text += kNameSeparator;
    text += node.computerName;
  }
  return text;
}

}  // namespace com_Telmora_Corrowin
