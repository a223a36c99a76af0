#include <memory>

#include "lumtrail/db/dblayer.h"
#include "lumtrail/trace/cleanup/log_cleanup.h"
#include "lumtrail/trace/config/poll_interval.h"
#include "lumtrail/trace/config/trace_paths.h"
#include "lumtrail/trace/manager/trace_manager.h"
#include "lumtrail/trace/output/debug_print.h"
#include "platform/text/utf.h"
#include "platform/thread_identity.h"

namespace lumtrail {
namespace {

constexpr std::chrono::milliseconds kCleanupInterval{3600000};
// Last version before the first poll: no stored version equals it, so the first poll reloads.
constexpr int64_t kNoVersionYet = -1;

}  // namespace

void CTraceManager::StartMonitorThread() {
  monitor_thread_ = std::thread([this] {
    // A failure outside a poll (the wait itself) ends the monitor, never the process.
    try {
      MonitorTraceConfig();
    } catch (...) {
      TraceDebugPrint(u"Lumtrail: MonitorTraceConfig thread encountered an unknown error\n");
      TraceDebugPrint(u"Lumtrail: MonitorTraceConfig thread is exiting\n");
    }
  });
}

void CTraceManager::StartCleanupThread() {
  cleanup_thread_ = std::thread([this] {
    platform::LowerCurrentThreadPriority();
    TraceCleanupThread();
  });
}

void CTraceManager::MonitorTraceConfig() {
  const std::chrono::milliseconds interval(ReadTracePollInterval());
  int64_t last_version = kNoVersionYet;
  for (;;) {
    try {
      int32_t version = 0;
      bool version_read = true;
      try {
        std::unique_ptr<dblayer::DBConnection> connection = dblayer::OpenDBConnection();
        version = ReadTraceVersion(*connection);
      } catch (const dblayer::DBException&) {
        TraceDebugPrint(u"Lumtrail: MonitorTraceConfig thread, no trace config version set\n");
        version = 0;
        version_read = false;
      }
      // An outage is one version (0), loaded once. A version read from the database counts as
      // seen only once its settings were read too: a database still starting up may answer the
      // version and fail the load, which the next poll then tries again.
      if (version != last_version && (LoadConfiguration() || !version_read)) {
        last_version = version;
      }
    } catch (const dblayer::DBException& error) {
      TraceDebugPrint(u"Lumtrail: MonitorTraceConfig thread encountered a database error\n");
      TraceDebugPrint(u"Lumtrail: %s\n", error.GetMessage().c_str());
    } catch (...) {
      TraceDebugPrint(u"Lumtrail: MonitorTraceConfig thread encountered an unknown error\n");
    }
    if (monitor_stop_.Wait(interval) == platform::Event::WaitResult::kSignalled) break;
  }
  TraceDebugPrint(u"Lumtrail: MonitorTraceConfig thread is exiting normally\n");
}

void CTraceManager::TraceCleanupThread() {
  for (;;) {
    cleanup_request_.Wait(kCleanupInterval);
    if (cleanup_stop_.load()) return;
    try {
      CleanUpLogs();
    } catch (...) {
      // A pass that fails is tried again at the next request or hour.
    }
  }
}

void CTraceManager::CleanUpLogs() {
  std::lock_guard<std::mutex> pass(cleanup_pass_lock_);
  const TraceFolder folder = GetTraceFolder();
  const SettingsMap& settings = *settings_.load(std::memory_order_acquire);
  for (const auto& [name, module_settings] : settings) {
    if (!module_settings->output_to_file) continue;
    const std::u16string part = ModulePathPart(name);
    const std::u16string prefix = computer_name_ + u"_" + executable_ + u"_" + part + u"_";
    CleanModuleFolder(FindEntryIgnoringCase(folder.native, part), prefix, module_settings->count);
  }
}

}  // namespace lumtrail
