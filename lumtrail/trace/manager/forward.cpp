#include <chrono>

#include "lumtrail/db/value/exceptions.h"
#include "lumtrail/trace/forward/device_lookup.h"
#include "lumtrail/trace/forward/domain_log.h"
#include "lumtrail/trace/manager/trace_manager.h"
#include "lumtrail/trace/output/debug_print.h"
#include "platform/thread_identity.h"
#include "platform/time/clock.h"

namespace lumtrail {
namespace {

const char16_t* LevelName(int32_t level) {
  switch (level) {
    case kLevelDebug:
      return u"Debug";
    case kLevelInfo:
      return u"Info";
    case kLevelWarn:
      return u"Warn";
    case kLevelError:
      return u"Error";
    default:
      return u"Disable";
  }
}

int64_t MillisecondsSince1970() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             platform::CurrentClock().Now().time_since_epoch())
      .count();
}

}  // namespace

int32_t CTraceManager::ForwardToDomainLog(const std::u16string& xml, int32_t level) {
  const ThreadTraceState* state = CurrentThreadState();
  if (state == nullptr || state->passport == nullptr) {
    TraceReportError(__LINE__, u"Lumtrail: Error retrieving passport from thread local storage");
    return 0;
  }
  const CTracePassport& passport = *state->passport;
  if (level > passport.level) return 0;
  try {
    const int32_t device_id = LookupDeviceId(passport.device_name.c_str());
    const DeviceProfile profile = ReadDeviceProfile(device_id);
    DomainLogRecord record;
    record.node_id = computer_name_;
    record.create_time = MillisecondsSince1970();
    record.thread_id = platform::CurrentThreadId();
    record.application_id = profile.application_id;
    record.device_id = passport.device_name;
    record.user_name = profile.user_name;
    record.domain = profile.domain;
    record.security_conf = profile.security_conf;
    record.has_error = level == kLevelError;
    record.type = u"XML";
    record.log_level = LevelName(level);
    record.bucket_name = u"MESSAGING_SERVER";
    record.category = u"lumtrail.dll";
    record.transaction_id = passport.transaction_id;
    record.root_context_id = passport.root_context_id;
    record.log_message = xml;
    return CallDomainLog(record);
  } catch (...) {
    TraceReportError(__LINE__, u"LUMTRAIL: Error Persisting Trace to DomainLogDB");
    return 0;
  }
}

}  // namespace lumtrail
