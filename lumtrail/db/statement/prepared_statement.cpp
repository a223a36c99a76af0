#include "lumtrail/db/statement/prepared_statement.h"

#include "lumtrail/db/connection/base_connection.h"
#include "lumtrail/db/value/exceptions.h"

namespace com_Telmora_Corrowin_dblayer {
namespace {

using platform::database::DataType;
using platform::database::Variant;

constexpr int32_t kMinimumBinarySize = 1;

DataType MapType(int32_t type) {
  switch (type) {
    case SQLValue::kString:
      return DataType::kBstr;
    case SQLValue::kBool:
      return DataType::kBoolean;
    case SQLValue::kInt:
      return DataType::kInteger;
    case SQLValue::kDouble:
      return DataType::kDouble;
    case SQLValue::kDateTime:
      return DataType::kDbTimeStamp;
    case SQLValue::kBinary:
      return DataType::kBinary;
    case SQLValue::kDecimal:
      return DataType::kDecimal;
    default:
      throw InvalidTypeException(u"Unsupported type");
  }
}

Variant Convert(DataType type, const SQLValue& value, int32_t* size) {
  switch (type) {
    case DataType::kInteger:
      return Variant::Integer(value.GetInt());
    case DataType::kDouble:
      return Variant::Double(value.GetDouble());
    case DataType::kBstr: {
      std::u16string text = value.GetString();
      *size = static_cast<int32_t>(text.size() * sizeof(char16_t));
      return Variant::Text(std::move(text));
    }
    case DataType::kBoolean:
      return Variant::Bool(value.GetBool());
    case DataType::kDecimal:
      return Variant::Dec(value.GetDecimal());
    case DataType::kBinary: {
      const auto [data, count] = value.GetBinaryData();
      return Variant::Bytes(std::vector<uint8_t>(data, data + count));
    }
    case DataType::kDbTimeStamp:
      // The OLE date number as a double; the command binds it as a date.
      return Variant::Double(value.GetDateTime().GetValue());
  }
  throw InvalidTypeException(u"Parameter has unsupported type");
}

}  // namespace

PreparedStatement::PreparedStatement(const std::u16string& sql, BaseOLEDBConnection& connection)
    : sql_(sql) {
  command_.SetActiveConnection(connection.AdoConnection());
  command_.SetCommandText(sql);
  command_.SetPrepared(true);
  if (connection.GetCommandTimeout() > 0)
    command_.SetCommandTimeout(connection.GetCommandTimeout());
}

void PreparedStatement::AddParameter(const std::u16string& name, int32_t type, int32_t size,
                                     int32_t direction) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (direction != PARAM_DIRECTION_IN) {
    throw InvalidArgException(u"Only PARAM_DIRECTION_IN is currently supported");
  }
  platform::database::Parameter parameter;
  parameter.type = MapType(type);
  parameter.size = parameter.type == DataType::kBinary && size == 0 ? kMinimumBinarySize : size;
  command_.Parameters().push_back(parameter);
  parameters_[name] = command_.Parameters().size() - 1;
}

void PreparedStatement::SetParameterValue(const std::u16string& name, const SQLValue& value) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  const auto found = parameters_.find(name);
  if (found == parameters_.end()) throw InvalidArgException(u"Named parameter does not exist");
  platform::database::Parameter& parameter = command_.Parameters()[found->second];
  if (value.IsNull()) {
    parameter.value = Variant::Null();
    return;
  }
  int32_t size = parameter.size;
  Variant converted = Convert(parameter.type, value, &size);
  parameter.size = size;
  parameter.value = std::move(converted);
}

}  // namespace com_Telmora_Corrowin_dblayer
