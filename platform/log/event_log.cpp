#include "platform/log/event_log.h"

#include <syslog.h>

#include <climits>
#include <string>

#include "platform/text/utf.h"

namespace platform {
namespace {

int Priority(EventLogLevel level) {
  switch (level) {
    case EventLogLevel::kError:
      return LOG_ERR;
    case EventLogLevel::kWarning:
      return LOG_WARNING;
    case EventLogLevel::kInformation:
      break;
  }
  return LOG_INFO;
}

int Width(std::string_view text) {
  return text.size() > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(text.size());
}

}  // namespace

void WriteEventLog(EventLogLevel level, std::string_view source, std::string_view message) {
  // The text goes as an argument, never as the format.
  ::syslog(LOG_USER | Priority(level), "%.*s: %.*s", Width(source), source.data(), Width(message),
           message.data());
}

void WriteEventLog(EventLogLevel level, std::u16string_view source, std::u16string_view message) {
  WriteEventLog(level, Utf16ToUtf8(source), Utf16ToUtf8(message));
}

}  // namespace platform
