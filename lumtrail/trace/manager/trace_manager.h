#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "lumtrail/trace/config/trace_settings.h"
#include "lumtrail/trace/manager/trace_file.h"
#include "lumtrail/trace/thread/thread_state.h"
#include "platform/event.h"

namespace lumtrail {

struct LocalStamp;
struct RecordScratch;

// The trace folder as one load published it: never changed, replaced as a whole.
struct TraceFolder {
  std::u16string text;           // as configured, after resolution
  std::filesystem::path native;  // where it is on this system
};

// The process's trace engine: the configuration, the modules with their log files, and the
// monitor and clean-up threads. The exported functions use the one instance of GetInstance,
// which lives until the process ends; tests build their own, whose threads stop when it goes.
//
// Threading: any thread calls any member. The settings map, the module map and the folder are
// immutable values behind atomic pointers, so the record path's lookups take no lock; each
// module's lock serialises the work on its files. Loads run on the creating thread and then
// on the monitor thread only.
class CTraceManager {
 public:
  // Loads the configuration and starts the two threads.
  CTraceManager();
  ~CTraceManager();
  CTraceManager(const CTraceManager&) = delete;
  CTraceManager& operator=(const CTraceManager&) = delete;

  // The process's manager; created on first use when `create` is set, else possibly null.
  static CTraceManager* GetInstance(bool create);

  // Ends the monitor and cleanup threads and waits for them; records are still written after.
  void StopThreads();

  // Module names are never empty here: the exports turn NULL and "" into "Default".
  const CTraceSettings& GetSettings(std::u16string_view module);
  CTraceModule& GetModule(std::u16string_view module);
  // The same, through the lookups the calling thread's scratch keeps.
  const CTraceSettings& GetSettings(std::u16string_view module, RecordScratch& scratch);
  CTraceModule& GetModule(std::u16string_view module, RecordScratch& scratch);
  int32_t GetLevel(std::u16string_view module) { return GetSettings(module).level; }
  bool IsEnabled(std::u16string_view module, int32_t level) {
    return GetSettings(module).level >= level;
  }
  // The level, UserName and DeviceId filter against the calling thread.
  bool PassesFilter(const CTraceSettings& settings, std::u16string_view module, int32_t level);

  // Whether a record would be written (a passport bypasses the filter): decided before the
  // message is formatted. Allocates nothing and takes no lock. An admitted record is formatted
  // and composed in the calling thread's scratch.
  struct Admission {
    RecordScratch* scratch = nullptr;
    const CTraceSettings* settings = nullptr;
    bool forward = false;
  };
  bool Admit(std::u16string_view module, int32_t level, Admission* admission);

  // The record path: 1 when written (or when no file output is asked), 0 otherwise.
  int32_t WriteRecord(std::u16string_view module, int32_t level, std::u16string_view source_file,
                      int32_t line, std::u16string_view message, std::u16string_view attachment);
  int32_t WriteAdmitted(const Admission& admission, std::u16string_view module, int32_t level,
                        std::u16string_view source_file, int32_t line, std::u16string_view message,
                        std::u16string_view attachment);

  // Per-thread state.
  void SetUserDevice(std::u16string_view module, std::u16string_view user,
                     std::u16string_view device, int32_t own_file);
  const CTraceUserDevice* GetUserDevice(std::u16string_view module) const;
  void SetSessionId(std::u16string_view session_id);
  // Copies into the buffer as the export does; false when nothing was written.
  bool GetSessionId(char16_t* buffer, int32_t length) const;
  bool SetPassport(const char16_t* device_name, const char16_t* level,
                   const char16_t* root_context_id, const char16_t* transaction_id);
  bool HasPassport() const;
  // Closes the thread's own files and releases its state.
  void FreeThreadData();

  // Folders.
  TraceFolder GetTraceFolder();
  // The attachment folder of the calling thread's current file; true when it exists.
  bool GetAttachmentDir(std::u16string_view module, std::filesystem::path* folder);

  // Configuration.
  // True when the settings came from the database, false when the defaults stand in for them.
  bool LoadConfiguration();
  uint32_t FolderGeneration() const { return folder_generation_.load(); }
  std::vector<std::u16string> ListModuleNames();
  uint64_t LoadCount() const { return load_count_.load(); }

  // File names.
  std::u16string MakeFilePrefix(const CTraceModule& module, const CTraceUserDevice* binding) const;
  std::filesystem::path MakeFilePath(const CTraceModule& module, const CTraceUserDevice* binding);
  static std::u16string SanitizeNamePart(std::u16string_view text);
  // The module name as a folder or file-name part: sanitised, and "", "." or ".." become "_".
  static std::u16string ModulePathPart(std::u16string_view module);

  const std::u16string& ComputerName() const { return computer_name_; }
  const std::u16string& ExecutableBaseName() const { return executable_; }

  // One clean-up pass over every configured module (also run by the clean-up thread).
  void CleanUpLogs();
  // Wakes the clean-up thread.
  void RequestCleanup() { cleanup_request_.Set(); }

 private:
  void WaitConfigurationReady();
  CTraceModule& FindOrAddModule(std::u16string_view module);
  void InstallSettings(std::unique_ptr<SettingsMap> map);
  void InstallModules(std::unique_ptr<ModuleMap> map);
  void PublishFolder(TraceFolder folder);

  CTraceFile* GetFile(CTraceModule& module, const CTraceUserDevice* binding, bool create);
  bool OpenFile(CTraceFile& file);
  // Appends the composed line and rotates when the file has grown to its size.
  bool WriteFileLine(CTraceModule& module, CTraceFile& file, const CTraceSettings& settings,
                     std::string_view line, const CTraceUserDevice* binding,
                     std::u16string_view attachment);
  void RotateFile(CTraceModule& module, CTraceFile& file, const CTraceUserDevice* binding);
  // The other two outputs; message is already cleaned of separators and line breaks.
  static void WriteDebuggerLine(std::u16string_view module, int32_t level,
                                std::u16string_view source_file, int32_t line,
                                std::u16string_view message, const LocalStamp& stamp,
                                const CTraceUserDevice* binding);
  static void WriteStdErrLine(const LocalStamp& stamp, std::u16string_view message);
  void DropFileRecord(const CTraceUserDevice& binding);
  // Sends the record when its level is at most the passport's; the bridge's result or 0.
  int32_t ForwardToDomainLog(const std::u16string& xml, int32_t level);

  void MonitorTraceConfig();
  void TraceCleanupThread();
  void StartMonitorThread();
  void StartCleanupThread();

  // Unique among the managers of the process, so that a thread's cached module lookups never
  // meet a later manager built where an earlier one stood.
  const uint64_t id_;
  std::atomic<const SettingsMap*> settings_{nullptr};
  std::atomic<const ModuleMap*> modules_{nullptr};
  std::atomic<const TraceFolder*> folder_{nullptr};
  std::atomic<uint32_t> folder_generation_{0};
  std::atomic<bool> ready_{false};
  std::atomic<uint64_t> load_count_{0};
  // The highest Level of the installed settings: a record above it passes no module's filter.
  // Until settings are installed it lets every record on to the full filter.
  std::atomic<int32_t> highest_level_{std::numeric_limits<int32_t>::max()};

  // Replaced values wait here; see InstallSettings.
  std::vector<std::unique_ptr<const SettingsMap>> retired_settings_;
  std::vector<std::unique_ptr<const ModuleMap>> retired_modules_;
  std::unique_ptr<const SettingsMap> current_settings_;
  std::unique_ptr<const ModuleMap> current_modules_;
  std::vector<std::unique_ptr<const TraceFolder>> folders_;
  std::chrono::steady_clock::time_point settings_installed_;
  std::chrono::steady_clock::time_point modules_installed_;
  std::mutex load_lock_;  // loads never overlap, whoever starts them
  std::mutex module_insert_lock_;
  std::deque<std::unique_ptr<CTraceModule>> all_modules_;

  std::u16string computer_name_;
  std::u16string executable_;
  std::u16string program_folder_;
  std::u16string data_folder_;

  platform::Event configuration_ready_{platform::Event::Mode::kManualReset, false};
  platform::Event monitor_stop_{platform::Event::Mode::kManualReset, false};
  platform::Event cleanup_request_{platform::Event::Mode::kAutoReset, true};
  std::atomic<bool> cleanup_stop_{false};
  std::mutex cleanup_pass_lock_;
  std::thread monitor_thread_;
  std::thread cleanup_thread_;
};

}  // namespace lumtrail
