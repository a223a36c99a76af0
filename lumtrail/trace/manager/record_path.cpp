#include <atomic>
#include <cstdio>

#include "lumtrail/trace/forward/xml_record.h"
#include "lumtrail/trace/manager/record_scratch.h"
#include "lumtrail/trace/manager/trace_manager.h"
#include "lumtrail/trace/output/debug_print.h"
#include "lumtrail/trace/output/trace_line.h"
#include "platform/thread_identity.h"
#include "platform/time/clock.h"

namespace lumtrail {
namespace {

constexpr char16_t kBridgeModule[] = u"ZarnBridge";

// Forwards running anywhere in the process: records the bridge writes meanwhile are neither
// let through by a passport nor forwarded, so that a forward cannot feed itself.
std::atomic<int32_t> forwards_in_progress{0};

void ReplaceBreaks(std::u16string_view message, std::u16string& out) {
  out.clear();
  AppendField(out, message);
}

}  // namespace

void CTraceManager::WriteDebuggerLine(std::u16string_view module, int32_t level,
                                      std::u16string_view source_file, int32_t line,
                                      std::u16string_view message, const LocalStamp& stamp,
                                      const CTraceUserDevice* binding) {
  DebuggerLineFields fields;
  fields.source_file = source_file;
  fields.line = line;
  fields.module = module;
  fields.stamp = stamp;
  fields.level = level;
  fields.message = message;
  fields.bound = binding != nullptr;
  if (binding != nullptr) {
    fields.user = binding->user;
    fields.device = binding->device;
  }
  fields.thread_id = platform::CurrentThreadId();
  TraceDebugPrint(u"%s", ComposeDebuggerLine(fields).c_str());
}

void CTraceManager::WriteStdErrLine(const LocalStamp& stamp, std::u16string_view message) {
  thread_local std::string bytes;
  bytes.clear();
  AppendUtf8(bytes, ComposeStdErrLine(stamp, message));
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
}

bool CTraceManager::PassesFilter(const CTraceSettings& settings, std::u16string_view module,
                                 int32_t level) {
  if (level > settings.level) return false;
  if (settings.user_name.empty() && settings.device_id.empty()) return true;
  const CTraceUserDevice* binding = GetUserDevice(module);
  const std::u16string_view user = binding != nullptr ? binding->user : std::u16string_view();
  const std::u16string_view device = binding != nullptr ? binding->device : std::u16string_view();
  if (!settings.user_name.empty() && !EqualsNoCase(settings.user_name, user)) return false;
  if (!settings.device_id.empty() && !EqualsNoCase(settings.device_id, device)) return false;
  return true;
}

bool CTraceManager::Admit(std::u16string_view module, int32_t level, Admission* admission) {
  // The common case of a filtered-out record: above every module's level, with no passport.
  if (level > highest_level_.load(std::memory_order_acquire) && !CTracePassport::AnyAlive()) {
    return false;
  }
  admission->scratch = &ThreadRecordScratch();
  admission->settings = &GetSettings(module, *admission->scratch);
  admission->forward = HasPassport();
  if (admission->forward && forwards_in_progress.load(std::memory_order_acquire) != 0 &&
      EqualsNoCase(module, kBridgeModule)) {
    admission->forward = false;
  }
  return admission->forward || PassesFilter(*admission->settings, module, level);
}

int32_t CTraceManager::WriteRecord(std::u16string_view module, int32_t level,
                                   std::u16string_view source_file, int32_t line,
                                   std::u16string_view message, std::u16string_view attachment) {
  Admission admission;
  if (!Admit(module, level, &admission)) return 0;
  return WriteAdmitted(admission, module, level, source_file, line, message, attachment);
}

int32_t CTraceManager::WriteAdmitted(const Admission& admission, std::u16string_view module,
                                     int32_t level, std::u16string_view source_file, int32_t line,
                                     std::u16string_view message, std::u16string_view attachment) {
  const CTraceSettings& settings = *admission.settings;
  RecordScratch& scratch = *admission.scratch;
  CTraceModule& record = GetModule(module, scratch);
  const CTraceUserDevice* binding = GetUserDevice(module);
  const auto now = platform::CurrentClock().Now();
  const LocalStamp stamp = StampOf(now);
  // Composed before the module's lock is taken, so that threads of one module wait for each
  // other's writes only.
  std::string_view file_line;
  if (settings.output_to_file) {
    FileLineFields fields;
    fields.stamp = stamp;
    fields.level = level;
    if (const ThreadTraceState* state = CurrentThreadState(); state != nullptr) {
      fields.session_id = state->session_id;
    }
    fields.message = message;
    if (binding != nullptr && binding->own_file == 0) {
      fields.user = binding->user;
      fields.device = binding->device;
    }
    fields.code_location = settings.code_location;
    fields.source_file = source_file;
    fields.line = line;
    fields.thread_id = platform::CurrentThreadId();
    fields.attachment = attachment;
    file_line = ComposeFileLine(fields, scratch.file_line);
  }

  std::lock_guard<std::mutex> lock(record.lock);
  CTraceFile* file = GetFile(record, binding, true);
  if (settings.output_to_file && !file->file.IsOpen() && !OpenFile(*file)) return 0;

  // The file line cleans its fields itself; the other outputs take the cleaned message.
  std::u16string& clean = scratch.clean;
  if (settings.output_debug_string || settings.output_stderr || admission.forward) {
    ReplaceBreaks(message, clean);
  }
  if (settings.output_debug_string) {
    WriteDebuggerLine(module, level, source_file, line, clean, stamp, binding);
  }
  if (settings.output_stderr) WriteStdErrLine(stamp, clean);

  int32_t result = 1;
  if (settings.output_to_file) {
    result = WriteFileLine(record, *file, settings, file_line, binding, attachment) ? 1 : 0;
    if (file->file.IsOpen() && now - file->last_write >= std::chrono::seconds(settings.flush)) {
      if (!file->file.Flush()) TraceReportError(__LINE__, u"FlushFileBuffers");
    }
    file->last_write = now;
  }

  if (admission.forward) {
    XmlRecordFields fields;
    fields.stamp = stamp;
    fields.level = level;
    fields.module = module;
    fields.thread_id = platform::CurrentThreadId();
    fields.message = clean;
    fields.bound = binding != nullptr;
    if (binding != nullptr) {
      fields.user = binding->user;
      fields.device = binding->device;
    }
    fields.source_file = source_file;
    fields.line = line;
    const std::u16string xml = BuildXmlRecord(fields);
    forwards_in_progress.fetch_add(1, std::memory_order_acq_rel);
    ForwardToDomainLog(xml, level);
    forwards_in_progress.fetch_sub(1, std::memory_order_acq_rel);
  }
  return result;
}

}  // namespace lumtrail
