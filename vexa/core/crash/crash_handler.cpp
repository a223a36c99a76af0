#include "vexa/core/crash/crash_handler.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/library.h"
#include "platform/process.h"
#include "platform/registry/registry.h"
#include "platform/text/utf.h"

namespace vo {
namespace {

using platform::EventLogLevel;
using platform::Registry;
using platform::RegistryHive;
using platform::SystemError;

constexpr char kSupportLibrary[] = "Tovalib.dll";
constexpr char kSupportInfoLibrary[] = "Tovainfo.dll";
constexpr char16_t kHostProgram[] = u"CWVO.exe";
constexpr char16_t kHostProgramFileName[] = u"CWVO";
constexpr char16_t kCaptureProgram[] = u"kvap.exe";
constexpr char16_t kNoRecoveryValue[] = u"no recovery";
constexpr char16_t kDrWatsonValue[] = u"Enable Dr Watson";
constexpr char16_t kBinPathValue[] = u"BinPath";
constexpr size_t kBinPathCapacityBytes = 520;
constexpr size_t kModuleLineReserve = 50;
constexpr uint32_t kDrWatsonOn = 1;
constexpr int kCrashExitCode = 1;

class DynamicLibrary : public CrashLibrary {
 public:
  explicit DynamicLibrary(std::unique_ptr<platform::Library> library)
      : library_(std::move(library)) {}
  void* Symbol(const char* name) const override { return library_->Symbol(name); }

 private:
  std::unique_ptr<platform::Library> library_;
};

std::unique_ptr<CrashLibrary> OpenDynamic(std::string_view name) {
  SystemError error = SystemError::kSuccess;
  std::unique_ptr<platform::Library> library = platform::Library::Load(name, &error);
  if (!library) return nullptr;
  return std::make_unique<DynamicLibrary>(std::move(library));
}

std::u16string RealExecutablePath() {
  return platform::Utf8ToUtf16(platform::ExecutablePath().string());
}

bool RealStart(const std::u16string& path) {
  return platform::StartDetachedProcess(platform::Utf16ToUtf8(path)) == SystemError::kSuccess;
}

void RealEnd(int code) { platform::EndProcessNow(code); }

void RealEvent(EventLogLevel level, std::string_view text) {
  platform::WriteEventLog(level, platform::Utf16ToUtf8(kEventSource), text);
}

// The six functions of the support-information library, kept once loaded.
struct SupportInfo {
  std::unique_ptr<CrashLibrary> library;
  FaultTextFn fault_reason = nullptr;
  FaultTextFn registers = nullptr;
  StackTextFn first_stack = nullptr;
  StackTextFn next_stack = nullptr;
  ModuleListFn modules = nullptr;
  ModuleNameFn module_name = nullptr;
  bool loaded = false;

  bool Complete() const {
    return fault_reason && registers && first_stack && next_stack && modules && module_name;
  }
};

struct CrashState {
  std::recursive_mutex lock;
  CrashEnvironment environment;
  SupportInfo info;
  bool handled = false;
};

CrashState& State() {
  static CrashState state;
  return state;
}

CrashEnvironment& Environment() {
  CrashEnvironment& environment = State().environment;
  if (environment.open_library == nullptr) environment.open_library = &OpenDynamic;
  if (environment.executable_path == nullptr) environment.executable_path = &RealExecutablePath;
  if (environment.start_program == nullptr) environment.start_program = &RealStart;
  if (environment.end_process == nullptr) environment.end_process = &RealEnd;
  if (environment.report_event == nullptr) environment.report_event = &RealEvent;
  return environment;
}

SupportInfo& LoadSupportInfo() {
  SupportInfo& info = State().info;
  if (info.loaded) return info;
  info.loaded = true;
  info.library = Environment().open_library(kSupportInfoLibrary);
  if (!info.library) return info;
  const CrashLibrary& library = *info.library;
  info.fault_reason = reinterpret_cast<FaultTextFn>(library.Symbol("GetFaultReason"));
  info.registers = reinterpret_cast<FaultTextFn>(library.Symbol("GetRegisterString"));
  info.first_stack = reinterpret_cast<StackTextFn>(library.Symbol("GetFirstStackTraceString"));
  info.next_stack = reinterpret_cast<StackTextFn>(library.Symbol("GetNextStackTraceString"));
  info.modules = reinterpret_cast<ModuleListFn>(library.Symbol("AllocAndFillProcessModuleList"));
  info.module_name = reinterpret_cast<ModuleNameFn>(library.Symbol("TLHELPGetModuleFileNameEx"));
  return info;
}

// The fault text grows only while a piece fits whole with the terminating zero; the first piece
// that does not fit ends it.
class FaultText {
 public:
  FaultText(std::string* text, size_t capacity) : text_(text), capacity_(capacity) {}
  bool Append(std::string_view piece) {
    if (full_ || text_->size() + piece.size() + 1 > capacity_) {
      full_ = true;
      return false;
    }
    text_->append(piece);
    return true;
  }
  bool Reserve(size_t bytes) {
    if (!full_ && text_->size() + 1 + bytes > capacity_) full_ = true;
    return !full_;
  }

 private:
  std::string* text_;
  size_t capacity_;
  bool full_ = false;
};

bool AppendLine(FaultText* out, const char* text) {
  if (text == nullptr) return true;
  return out->Append(text) && out->Append("\n");
}

void AppendModules(const SupportInfo& info, FaultText* out) {
  uint32_t count = 0;
  void** modules = info.modules(nullptr, &count);
  if (modules == nullptr) return;
  const auto process = platform::CurrentProcessId();
  for (uint32_t i = 0; i < count; ++i) {
    char name[kModuleNameCapacity] = {};
    uint32_t value = 0;
    info.module_name(process, 0, modules[i], name, kModuleNameCapacity, &value);
    name[kModuleNameCapacity - 1] = '\0';
    const std::string_view name_text(name);
    if (!out->Reserve(name_text.size() + kModuleLineReserve)) break;
    char line[kModuleNameCapacity + kModuleLineReserve];
    std::snprintf(line, sizeof(line), "(0x%08llx) \t0x%08x \t%s\n",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(modules[i])), value,
                  name);
    if (!out->Append(line)) break;
  }
  std::free(static_cast<void*>(modules));
}

std::string RecordHex(const CrashRecord& record) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const uint8_t byte : record) {
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 0xF]);
  }
  return hex;
}

void ReportErrorText(std::u16string_view text) {
  ReportCrashEvent(platform::Utf16ToUtf8(text), nullptr);
}

}  // namespace

void SetCrashEnvironment(const CrashEnvironment& environment) {
  const std::lock_guard<std::recursive_mutex> lock(State().lock);
  State().environment = environment;
}

void ResetCrashState() {
  const std::lock_guard<std::recursive_mutex> lock(State().lock);
  State().handled = false;
  State().info = SupportInfo();
}

bool ShouldLaunchSupportCapture() {
  const std::u16string program = Environment().executable_path();
  const size_t slash = program.find_last_of(u'/');
  const std::u16string_view file_name = slash == std::u16string::npos
                                            ? std::u16string_view(program)
                                            : std::u16string_view(program).substr(slash + 1);
  // The host keeps its Windows name in some installations and loses the extension in others.
  if (program.find(kHostProgram) == std::u16string::npos && file_name != kHostProgramFileName) {
    return false;
  }
  const Registry registry(RegistryHive::kLocalMachine);
  if (registry.KeyExists(kServerProductServerKey) != SystemError::kSuccess) return false;
  platform::RegistryValue value;
  return registry.QueryValue(kServerProductServerKey, kNoRecoveryValue, &value) ==
         SystemError::kFileNotFound;
}

bool IsDrWatsonEnabled() {
  uint32_t value = 0;
  return Registry(RegistryHive::kLocalMachine)
                 .GetDword(kServerProductServerKey, kDrWatsonValue, &value) ==
             SystemError::kSuccess &&
         value == kDrWatsonOn;
}

void BuildFaultText(const CrashRecord& exception, std::string* text, size_t capacity,
                    bool with_stack) {
  FaultText out(text, capacity);
  const SupportInfo& info = LoadSupportInfo();
  if (!info.Complete()) return;
  if (!AppendLine(&out, info.fault_reason(exception.data()))) return;
  if (!AppendLine(&out, info.registers(exception.data()))) return;
  if (with_stack) {
    for (const char* line = info.first_stack(kStackTraceOptions, exception.data()); line != nullptr;
         line = info.next_stack(kStackTraceOptions, exception.data())) {
      if (!AppendLine(&out, line)) return;
    }
    if (!out.Append("\n")) return;
  }
  if (!out.Append("\n")) return;
  AppendModules(info, &out);
}

std::u16string CreateCrashDump(const CrashRecord& exception) {
  const std::unique_ptr<CrashLibrary> library = Environment().open_library(kSupportLibrary);
  if (!library) return std::u16string();
  const auto create = reinterpret_cast<CreateDumpFileFn>(library->Symbol("createDumpFile"));
  if (create == nullptr) return std::u16string();
  char16_t path[kDumpPathCapacity] = {};
  create(exception.data(), path);
  path[kDumpPathCapacity - 1] = u'\0';
  return std::u16string(path);
}

void WriteCrashSummary(const std::string& text) {
  const std::unique_ptr<CrashLibrary> library = Environment().open_library(kSupportLibrary);
  if (!library) return;
  const auto write = reinterpret_cast<WriteSummaryFileFn>(library->Symbol("writeSummaryFile"));
  if (write != nullptr) write(text.c_str());
}

void ReportCrashEvent(std::string_view text, const CrashRecord* data) {
  const std::lock_guard<std::recursive_mutex> lock(State().lock);
  std::string message(text);
  if (data != nullptr) message += "\nData: " + RecordHex(*data);
  Environment().report_event(EventLogLevel::kError, message);
}

void ReportInfoEvent(std::u16string_view text) {
  const std::lock_guard<std::recursive_mutex> lock(State().lock);
  Environment().report_event(EventLogLevel::kInformation, platform::Utf16ToUtf8(text));
}

int32_t GetSupportBinPath(std::u16string* folder) {
  folder->clear();
  const Registry registry(RegistryHive::kLocalMachine);
  SystemError error = registry.KeyExists(kServerProductKey);
  if (error != SystemError::kSuccess) {
    ReportErrorText(u"Support capture process failed to open registry key [" +
                    std::u16string(kServerProductKey) + u"]: Error code " +
                    platform::Utf8ToUtf16(std::to_string(static_cast<uint32_t>(error))));
    return -1;
  }
  platform::RegistryValue value;
  error = registry.QueryValue(kServerProductKey, kBinPathValue, &value);
  if (error == SystemError::kSuccess && value.data.size() > kBinPathCapacityBytes) {
    error = SystemError::kMoreData;
  }
  if (error == SystemError::kSuccess && value.type != platform::RegistryType::kString &&
      value.type != platform::RegistryType::kExpandString) {
    error = SystemError::kInvalidData;
  }
  if (error != SystemError::kSuccess) {
    ReportErrorText(u"Support capture process failed to read registry value [" +
                    std::u16string(kBinPathValue) + u"]: Error code " +
                    platform::Utf8ToUtf16(std::to_string(static_cast<uint32_t>(error))));
    return -1;
  }
  *folder = platform::RegistryText(value.data);
  for (char16_t& c : *folder) {
    if (c == u'\\') c = u'/';
  }
  if (folder->empty() || folder->back() != u'/') folder->push_back(u'/');
  return 0;
}

void LaunchSupportCapture() {
  std::u16string folder;
  if (GetSupportBinPath(&folder) != 0) {
    ReportInfoEvent(
        u"Support capture process failed to retrieve actual installation path from registry.  "
        u"Using default installation path instead.");
    folder.clear();
  }
  const std::u16string program = folder + kCaptureProgram;
  ReportInfoEvent(u"Launching support capture process " + program);
  if (!Environment().start_program(program)) {
    ReportInfoEvent(u"Unable to launch support capture process");
  }
  Environment().end_process(kCrashExitCode);
}

void HandleCrash(uint32_t code, const CrashRecord& exception, bool event_log) {
  (void)code;  // the record carries it
  bool launch = false;
  {
    const std::lock_guard<std::recursive_mutex> lock(State().lock);
    const bool should_launch = ShouldLaunchSupportCapture();
    if (!State().handled) {
      State().handled = true;
      launch = should_launch;
      const std::u16string dump = CreateCrashDump(exception);
      const CrashRecord copy = exception;
      const bool with_stack = !IsDrWatsonEnabled();
      // The header keeps the low byte of each character of the path.
      std::string text = " Dump file written to ";
      for (const char16_t c : dump) text.push_back(static_cast<char>(c & 0xFF));
      text += "\n";
      if (text.size() + 1 > kFaultTextCapacity) text.resize(kFaultTextCapacity - 1);
      BuildFaultText(copy, &text, kFaultTextCapacity, with_stack);
      if (event_log) {
        ReportCrashEvent(text, &copy);
      } else {
        WriteCrashSummary(text);
      }
    }
  }
  if (launch) LaunchSupportCapture();
}

void CrashTranslator(uint32_t code, const CrashRecord& exception) {
  HandleCrash(code, exception, true);
}

namespace {

void OnQueueThreadCrash(const platform::CrashInfo& info) {
  const uint32_t code = CrashCodeOf(info);
  CrashTranslator(code, MakeCrashRecord(code, info));
}

}  // namespace

CrashGuard::CrashGuard() { platform::InstallCrashHook(&OnQueueThreadCrash); }

}  // namespace vo
