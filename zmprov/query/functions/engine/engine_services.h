#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zm {

// What the engine-state functions need of the statement, catalog, synchronization and
// notification layers. Those layers sit above the function bodies and install an implementation;
// each call runs under the engine lock and records its own errors. Without one installed these
// functions give NULL (explanation an empty text; zmfunc('upload_unknown') "0").
class BuiltinEngineServices {
 public:
  virtual ~BuiltinEngineServices() = default;
  // The current database's property text; an unknown name raises -1498 with the name.
  virtual bool DatabaseProperty(std::string_view name, std::string& text) = 0;
  // Prepares the statement on the current connection, writes its plan text and drops it;
  // false when preparing fails.
  virtual bool PlanText(std::string_view statement, std::string& text) = 0;
  virtual bool CountUploadRows(std::string_view publications, int32_t threshold,
                               int32_t& count) = 0;
  // A stored synchronization profile's named option, or its n-th text or parameter.
  virtual bool SyncProfileOption(std::string_view profile, std::string_view option,
                                 std::string& value) = 0;
  virtual bool SyncProfileParameter(std::string_view profile, uint16_t n, std::string& value) = 0;
  // The notification procedure; the answer is cut to the width.
  virtual bool NotificationCommand(std::string_view command, std::string_view a, std::string_view b,
                                   uint16_t width, std::string& answer) = 0;
  // Whether an upload was sent and its outcome is not yet known.
  virtual bool UploadUnknown() = 0;
  // Rows of a table: every row (all) and those whose row state has bits 2 and 3 clear
  // (settled); an unknown table raises its error.
  virtual bool TableRowCounts(std::string_view table, uint32_t& settled, uint32_t& all) = 0;
};

void SetBuiltinEngineServices(BuiltinEngineServices* services);

// The server-notification source that the synchronization client installs when synchronization
// is enabled: writes at most `capacity` bytes of answer and its length; false for no answer.
using ServerNotificationHandler = bool (*)(const char* stream_parameters, const char* second,
                                           const char* third, char* out, uint32_t capacity,
                                           uint32_t& length);
void SetServerNotificationHandler(ServerNotificationHandler handler);

}  // namespace zm
