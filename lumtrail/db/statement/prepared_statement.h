#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "lumtrail/db/value/sql_value.h"
#include "platform/database/connection.h"

namespace com_Telmora_Corrowin_dblayer {

class BaseOLEDBConnection;

// The only parameter direction there is.
inline constexpr int32_t PARAM_DIRECTION_IN = 0;

// SQL text with "?" markers, run many times with different values. Parameters are positional:
// the n-th one added binds the n-th marker; the name only finds it again for SetParameterValue.
// Made by a connection (CreatePreparedStatement), which it must not outlive; one statement must
// not run on two threads at once.
class PreparedStatement {
 public:
  PreparedStatement(const std::u16string& sql, BaseOLEDBConnection& connection);
  virtual ~PreparedStatement() = default;
  PreparedStatement(const PreparedStatement&) = delete;
  PreparedStatement& operator=(const PreparedStatement&) = delete;

  // A null value binds database null whatever the type; otherwise the parameter's own type
  // picks the SQLValue getter, so an int parameter also takes a double or decimal value.
  virtual void SetParameterValue(const std::u16string& name, const SQLValue& value);
  // type is an SQLValue type code; a binary parameter of size 0 gets size 1.
  virtual void AddParameter(const std::u16string& name, int32_t type, int32_t size,
                            int32_t direction);
  virtual const std::u16string& GetSQL() const { return sql_; }
  virtual platform::database::Command& GetCommand() { return command_; }

 private:
  std::u16string sql_;
  std::recursive_mutex lock_;
  std::map<std::u16string, size_t> parameters_;  // index into the command's parameters
  platform::database::Command command_;
};

}  // namespace com_Telmora_Corrowin_dblayer
