#include <algorithm>

#include "lumtrail/trace/manager/trace_manager.h"
#include "platform/text/wide_chars.h"

namespace lumtrail {
namespace {

struct PassportLevel {
  const char16_t* name;
  int32_t level;
};
constexpr PassportLevel kPassportLevels[] = {
    {u"DEBUG", kLevelDebug}, {u"INFO", kLevelInfo}, {u"WARN", kLevelWarn}, {u"ERROR", kLevelError}};

std::u16string TextOrEmpty(const char16_t* text) { return text != nullptr ? text : u""; }

int32_t PassportLevelOf(const char16_t* text) {
  if (text == nullptr) return kLevelDisable;
  std::u16string upper(text);
  for (char16_t& c : upper) c = platform::ToUpperWide(c);
  for (const PassportLevel& entry : kPassportLevels) {
    if (upper == entry.name) return entry.level;
  }
  return kLevelDisable;
}

}  // namespace

const CTraceUserDevice* CTraceManager::GetUserDevice(std::u16string_view module) const {
  const ThreadTraceState* state = CurrentThreadState();
  if (state == nullptr || state->bindings.empty()) return nullptr;
  const auto found = state->bindings.find(module);
  return found == state->bindings.end() ? nullptr : &found->second;
}

void CTraceManager::DropFileRecord(const CTraceUserDevice& binding) {
  CTraceModule& module = GetModule(binding.module_name);
  std::lock_guard<std::mutex> lock(module.lock);
  const auto found = module.files.find(MakeFilePrefix(module, &binding));
  if (found == module.files.end()) return;
  if (found->second.get() == module.shared_file) module.shared_file = nullptr;
  found->second->file.Close();
  module.files.erase(found);
}

void CTraceManager::SetUserDevice(std::u16string_view module, std::u16string_view user,
                                  std::u16string_view device, int32_t own_file) {
  ThreadTraceState* state = CurrentThreadState();
  const auto existing = [&]() -> CTraceUserDevice* {
    if (state == nullptr) return nullptr;
    const auto found = state->bindings.find(module);
    return found == state->bindings.end() ? nullptr : &found->second;
  };
  const auto unbind = [&]() {
    CTraceUserDevice* binding = existing();
    if (binding == nullptr) return;
    DropFileRecord(*binding);
    state->bindings.erase(state->bindings.find(module));
  };
  // A disabled module keeps no binding: one made earlier would otherwise outlive the unbind
  // that the caller meant and tag the thread's records once the module is enabled again.
  if (GetSettings(module).level == kLevelDisable || (user.empty() && device.empty())) {
    unbind();
    return;
  }
  state = &EnsureThreadState();
  if (CTraceUserDevice* binding = existing(); binding != nullptr) {
    if (EqualsNoCase(binding->user, user) && EqualsNoCase(binding->device, device) &&
        binding->own_file == own_file) {
      return;
    }
    DropFileRecord(*binding);
    binding->user = user;
    binding->device = device;
    binding->own_file = own_file;
    return;
  }
  CTraceUserDevice binding;
  binding.module_name = module;
  binding.user = user;
  binding.device = device;
  binding.own_file = own_file;
  state->bindings.emplace(std::u16string(module), std::move(binding));
}

void CTraceManager::SetSessionId(std::u16string_view session_id) {
  EnsureThreadState().session_id = session_id;
}

bool CTraceManager::GetSessionId(char16_t* buffer, int32_t length) const {
  if (buffer == nullptr || length <= 0) return false;
  const ThreadTraceState* state = CurrentThreadState();
  const std::u16string_view id = state != nullptr ? state->session_id : std::u16string_view();
  const size_t count = std::min(id.size(), static_cast<size_t>(length) - 1);
  std::copy_n(id.data(), count, buffer);
  buffer[count] = u'\0';
  return true;
}

bool CTraceManager::SetPassport(const char16_t* device_name, const char16_t* level,
                                const char16_t* root_context_id, const char16_t* transaction_id) {
  ThreadTraceState* state = CurrentThreadState();
  if (state != nullptr) state->passport.reset();
  if (device_name == nullptr || device_name[0] == u'\0') return false;
  if (level == nullptr || root_context_id == nullptr || transaction_id == nullptr) return true;
  auto passport = std::make_unique<CTracePassport>();
  passport->device_name = device_name;
  passport->level = PassportLevelOf(level);
  passport->root_context_id = TextOrEmpty(root_context_id);
  passport->transaction_id = TextOrEmpty(transaction_id);
  EnsureThreadState().passport = std::move(passport);
  return true;
}

bool CTraceManager::HasPassport() const {
  if (!CTracePassport::AnyAlive()) return false;
  const ThreadTraceState* state = CurrentThreadState();
  return state != nullptr && state->passport != nullptr;
}

void CTraceManager::FreeThreadData() {
  if (ThreadTraceState* state = CurrentThreadState(); state != nullptr) {
    // The thread's own files close with it, or a pool that comes and goes runs out of
    // descriptors; shared files stay for the other threads.
    for (const auto& [module, binding] : state->bindings) {
      if (binding.own_file != 0) DropFileRecord(binding);
    }
  }
  ReleaseThreadState();
}

}  // namespace lumtrail
