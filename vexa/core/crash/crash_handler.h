#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/crash_signal.h"
#include "platform/log/event_log.h"
#include "vexa/core/crash/crash_record.h"

namespace vo {

// Records the first crash of a queue thread: a dump and a fault text through the outside support
// libraries "Tovalib.dll" (createDumpFile, writeSummaryFile) and "Tovainfo.dll" (fault reason,
// registers, stack lines, modules), reported to the event log; inside the server product's host
// ("CWVO.exe") it then starts the support-capture program "kvap.exe" and ends the process.
// Later crashes record nothing. Any thread; serialised by one re-entrant lock.
//
// The functions the support libraries export, all "C". `exception` is the 80-byte CrashRecord.
using CreateDumpFileFn = void (*)(const void* exception, char16_t* path /* 260 characters */);
using WriteSummaryFileFn = void (*)(const char* text);
using FaultTextFn = const char* (*)(const void* exception);
using StackTextFn = const char* (*)(uint32_t options, const void* exception);
// An array of `*count` module handles, released with free().
using ModuleListFn = void** (*)(void* heap, uint32_t* count);
using ModuleNameFn = int32_t (*)(uint32_t process_id, uint32_t reserved, void* module, char* name,
                                 uint32_t name_size, uint32_t* value);

inline constexpr size_t kDumpPathCapacity = 260;
inline constexpr size_t kFaultTextCapacity = 32000;
inline constexpr uint32_t kStackTraceOptions = 15;
inline constexpr size_t kModuleNameCapacity = 270;

// A support library as the handler sees it.
class CrashLibrary {
 public:
  virtual ~CrashLibrary() = default;
  virtual void* Symbol(const char* name) const = 0;
};

// What the handler needs of the process, replaceable in tests. Every null entry is the real one.
struct CrashEnvironment {
  std::unique_ptr<CrashLibrary> (*open_library)(std::string_view name) = nullptr;
  std::u16string (*executable_path)() = nullptr;
  bool (*start_program)(const std::u16string& path) = nullptr;
  void (*end_process)(int exit_code) = nullptr;
  void (*report_event)(platform::EventLogLevel level, std::string_view text) = nullptr;
};
void SetCrashEnvironment(const CrashEnvironment& environment);
// Forgets the crash handled so far and the support-information library (tests).
void ResetCrashState();

// The queue threads' crash entry: HandleCrash with the event log.
void CrashTranslator(uint32_t code, const CrashRecord& exception);
void HandleCrash(uint32_t code, const CrashRecord& exception, bool event_log);

bool ShouldLaunchSupportCapture();
bool IsDrWatsonEnabled();
// Appends the fault text to `text`, which with its terminating zero stays within `capacity`.
void BuildFaultText(const CrashRecord& exception, std::string* text, size_t capacity,
                    bool with_stack);
std::u16string CreateCrashDump(const CrashRecord& exception);
void WriteCrashSummary(const std::string& text);
void ReportCrashEvent(std::string_view text, const CrashRecord* data);
void ReportInfoEvent(std::u16string_view text);
int32_t GetSupportBinPath(std::u16string* folder);
// Starts the support-capture program and ends the process.
void LaunchSupportCapture();

// Arms the calling queue thread: its hardware faults reach HandleCrash, then go on to the host's
// handler or end the process.
class CrashGuard {
 public:
  CrashGuard();

 private:
  platform::CrashScope scope_;
};

inline constexpr std::u16string_view kEventSource = u"Dravik Mobile Server";
inline constexpr std::u16string_view kServerProductKey =
    u"Software\\Quorvane\\VexaClientLib\\Quorvane Messaging Server";
inline constexpr std::u16string_view kServerProductServerKey =
    u"Software\\Quorvane\\VexaClientLib\\Quorvane Messaging Server\\Server";

}  // namespace vo
