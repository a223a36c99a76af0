#include "lumtrail/trace/manager/trace_manager.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "common/registry/registry_helpers.h"
#include "common/registry/server_settings.h"
#include "common/system/library_entry.h"
#include "common/system/trace_folder.h"
#include "lumtrail/trace/config/trace_config_loader.h"
#include "lumtrail/trace/config/trace_paths.h"
#include "lumtrail/trace/manager/record_scratch.h"
#include "lumtrail/trace/output/debug_print.h"
#include "platform/computer_name.h"
#include "platform/library.h"
#include "platform/text/utf.h"
#include "platform/time/clock.h"

namespace lumtrail {
namespace {

constexpr char16_t kServerRootKey[] = u"software\\Quorvane\\Quorvane Messaging Server";
constexpr char16_t kAdaptersKey[] = u"software\\Quorvane\\Quorvane Messaging Server\\Adapters";
constexpr char16_t kBinPathValue[] = u"BinPath";
constexpr char16_t kDataPathValue[] = u"DataPath";
constexpr char16_t kDataLocationValue[] = u"Data Location";
constexpr char16_t kProgramLocationValue[] = u"Program Location";
// Replaced maps stay readable this long before they may be freed.
constexpr std::chrono::seconds kRetiredMapLifetime{10800};

std::mutex creation_lock;
std::atomic<CTraceManager*> instance{nullptr};

void StopInstanceThreadsAtExit() {
  if (CTraceManager* manager = instance.load(std::memory_order_acquire)) manager->StopThreads();
}

std::u16string ReadMachineText(const char16_t* key, const char16_t* value) {
  CWideString text = ReadRegistryStringOrDefault(RegistryRoot::kLocalMachine, key, value, u"");
  std::u16string result(text.c_str());
  while (!result.empty() && result.back() == u'\\') result.pop_back();
  return result;
}

std::u16string GetTraceDataPath() {
  std::u16string path = ReadMachineText(kAdaptersKey, kDataPathValue);
  if (path.empty()) path = ReadMachineText(kServerSettingsKey, kDataLocationValue);
  return path;
}

std::u16string DefaultFolderText() {
  CWideString text;
  GetDefaultTraceFolder(text);
  return std::u16string(text.c_str());
}

std::u16string ExecutableBase() {
  std::u16string name = platform::Utf8ToUtf16(platform::ExecutablePath().filename().string());
  const size_t dot = name.rfind(u'.');
  if (dot != std::u16string::npos) name.resize(dot);
  return name;
}

void OnThreadEnd() {
  if (CTraceManager* manager = CTraceManager::GetInstance(false)) {
    manager->FreeThreadData();
  } else {
    ReleaseThreadState();
  }
}

std::chrono::steady_clock::time_point Ticks() { return platform::CurrentClock().Ticks(); }

// Counts the settings maps installed by any manager of the process; a thread's cached lookup is
// valid while the count stands.
std::atomic<uint64_t> settings_generation{0};
std::atomic<uint64_t> last_manager_id{0};

}  // namespace

CTraceManager::CTraceManager()
    : id_(last_manager_id.fetch_add(1) + 1),
      settings_installed_(Ticks()),
      modules_installed_(Ticks()),
      computer_name_(platform::ComputerName().value_or(u"localhost")),
      executable_(ExecutableBase()) {
  program_folder_ = ReadMachineText(kServerRootKey, kBinPathValue);
  TraceDebugPrint(u"Trace BinPath '%s'", program_folder_.c_str());
  data_folder_ = GetTraceDataPath();
  TraceDebugPrint(u"Trace DataPath '%s'", data_folder_.c_str());
  SetThreadEndHook(&OnThreadEnd);

  LoadConfiguration();
  auto modules = std::make_unique<ModuleMap>();
  for (const auto& [name, settings] : *settings_.load()) {
    all_modules_.push_back(std::make_unique<CTraceModule>(name));
    all_modules_.back()->shared_prefix = MakeFilePrefix(*all_modules_.back(), nullptr);
    (*modules)[name] = all_modules_.back().get();
  }
  InstallModules(std::move(modules));
  StartMonitorThread();
  StartCleanupThread();
}

CTraceManager::~CTraceManager() { StopThreads(); }

void CTraceManager::StopThreads() {
  monitor_stop_.Set();
  cleanup_stop_.store(true);
  cleanup_request_.Set();
  // A thread that ends the process from inside one of the two cannot wait for itself.
  for (std::thread* thread : {&monitor_thread_, &cleanup_thread_}) {
    if (thread->joinable() && thread->get_id() != std::this_thread::get_id()) thread->join();
  }
}

CTraceManager* CTraceManager::GetInstance(bool create) {
  CTraceManager* manager = instance.load(std::memory_order_acquire);
  if (manager != nullptr || !create) return manager;
  std::lock_guard<std::mutex> lock(creation_lock);
  manager = instance.load(std::memory_order_acquire);
  if (manager == nullptr) {
    // Never destroyed: its threads run until the process ends.
    manager = new CTraceManager();
    instance.store(manager, std::memory_order_release);
    // At exit the process's static objects are destroyed while other threads still run; the
    // manager's threads use some of them (the registry, the database layer's settings), all
    // made by now, so they are stopped first.
    std::atexit(&StopInstanceThreadsAtExit);
  }
  return manager;
}

void CTraceManager::WaitConfigurationReady() {
  if (!ready_.load(std::memory_order_acquire)) configuration_ready_.WaitForever();
}

RecordScratch& ThreadRecordScratch() {
  thread_local RecordScratch scratch;
  return scratch;
}

const CTraceSettings& CTraceManager::GetSettings(std::u16string_view module) {
  return GetSettings(module, ThreadRecordScratch());
}

// A record that is filtered out must cost little, so a thread keeps its last lookups. The
// settings they point to are retired no sooner than any other reference taken from the map.
const CTraceSettings& CTraceManager::GetSettings(std::u16string_view module,
                                                 RecordScratch& scratch) {
  WaitConfigurationReady();
  const uint64_t generation = settings_generation.load(std::memory_order_acquire);
  if (const CTraceSettings* cached = scratch.settings.Find(id_, generation, module)) {
    return *cached;
  }
  const SettingsMap& map = *settings_.load(std::memory_order_acquire);
  auto found = map.find(module);
  if (found == map.end()) found = map.find(std::u16string_view(kDefaultModule));
  scratch.settings.Store(id_, generation, module, found->second.get());
  return *found->second;
}

CTraceModule& CTraceManager::GetModule(std::u16string_view module) {
  return GetModule(module, ThreadRecordScratch());
}

// Module records live as long as their manager: a cached one holds in every generation.
CTraceModule& CTraceManager::GetModule(std::u16string_view module, RecordScratch& scratch) {
  constexpr uint64_t kAnyGeneration = 0;
  if (CTraceModule* cached = scratch.modules.Find(id_, kAnyGeneration, module)) return *cached;
  CTraceModule& record = FindOrAddModule(module);
  scratch.modules.Store(id_, kAnyGeneration, module, &record);
  return record;
}

CTraceModule& CTraceManager::FindOrAddModule(std::u16string_view module) {
  WaitConfigurationReady();
  if (const ModuleMap* map = modules_.load(std::memory_order_acquire); map != nullptr) {
    const auto found = map->find(module);
    if (found != map->end()) return *found->second;
  }
  std::lock_guard<std::mutex> lock(module_insert_lock_);
  const ModuleMap* current = modules_.load(std::memory_order_acquire);
  const auto found = current->find(module);
  if (found != current->end()) return *found->second;
  auto map = std::make_unique<ModuleMap>(*current);
  all_modules_.push_back(std::make_unique<CTraceModule>(std::u16string(module)));
  CTraceModule& record = *all_modules_.back();
  record.shared_prefix = MakeFilePrefix(record, nullptr);
  (*map)[record.name] = &record;
  InstallModules(std::move(map));
  return record;
}

void CTraceManager::InstallModules(std::unique_ptr<ModuleMap> map) {
  const auto now = Ticks();
  if (now - modules_installed_ > kRetiredMapLifetime) retired_modules_.clear();
  modules_installed_ = now;
  if (current_modules_) retired_modules_.push_back(std::move(current_modules_));
  current_modules_ = std::move(map);
  modules_.store(current_modules_.get(), std::memory_order_release);
}

void CTraceManager::InstallSettings(std::unique_ptr<SettingsMap> map) {
  const auto now = Ticks();
  if (now - settings_installed_ > kRetiredMapLifetime) retired_settings_.clear();
  settings_installed_ = now;
  if (current_settings_) retired_settings_.push_back(std::move(current_settings_));
  current_settings_ = std::move(map);
  int32_t highest = kLevelDisable;
  for (const auto& [name, settings] : *current_settings_)
    highest = std::max(highest, settings->level);
  highest_level_.store(highest, std::memory_order_release);
  settings_.store(current_settings_.get(), std::memory_order_release);
  settings_generation.fetch_add(1, std::memory_order_release);
}

void CTraceManager::PublishFolder(TraceFolder folder) {
  // Folders are few and small: every one published stays, so a reader's pointer never dangles.
  folders_.push_back(std::make_unique<const TraceFolder>(std::move(folder)));
  folder_.store(folders_.back().get(), std::memory_order_release);
}

bool CTraceManager::LoadConfiguration() {
  std::lock_guard<std::mutex> load(load_lock_);
  const std::u16string default_folder = DefaultFolderText();
  TraceDebugPrint(u"Default trace folder '%s'", default_folder.c_str());
  auto map = std::make_unique<SettingsMap>();
  CTraceConfigLoader loader(*map);
  const bool read = loader.Load(default_folder);

  const TraceFolder* previous = folder_.load(std::memory_order_acquire);
  const std::u16string program_location =
      ReadMachineText(kServerSettingsKey, kProgramLocationValue);
  TraceFolder folder;
  folder.text = loader.ResolveTraceFolder(program_location, default_folder);
  TraceDebugPrint(u"Trace folder '%s'", folder.text.c_str());
  if (!folder.text.empty() && !CreateFolderPath(folder.text)) {
    TraceReportError(__LINE__, u"CreateDirectory '%s'", folder.text.c_str());
    folder.text.clear();
  }
  if (folder.text.empty()) {
    folder.text = default_folder;
    CreateFolderPath(folder.text);
  }
  folder.native = NativeTracePath(folder.text);
  const bool changed = previous == nullptr || !EqualsNoCase(previous->text, folder.text);
  // The text is published whole before the generation moves, so a writer that sees the new
  // generation also sees the new folder.
  if (previous == nullptr || changed) PublishFolder(std::move(folder));
  if (previous != nullptr && changed) folder_generation_.fetch_add(1, std::memory_order_acq_rel);

  InstallSettings(std::move(map));
  load_count_.fetch_add(1);
  ready_.store(true, std::memory_order_release);
  configuration_ready_.Set();
  return read;
}

std::vector<std::u16string> CTraceManager::ListModuleNames() {
  WaitConfigurationReady();
  std::vector<std::u16string> names;
  for (const auto& entry : *settings_.load(std::memory_order_acquire)) names.push_back(entry.first);
  return names;
}

TraceFolder CTraceManager::GetTraceFolder() {
  WaitConfigurationReady();
  return *folder_.load(std::memory_order_acquire);
}

}  // namespace lumtrail
