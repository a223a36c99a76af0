#include "vexa/client/call/connection_settings.h"

#include <atomic>

namespace vo {
namespace {

MemoryConnectionSettings& MemorySettings() {
  static MemoryConnectionSettings settings;
  return settings;
}

std::atomic<ConnectionSettings*> installed{nullptr};

template <typename Map>
std::optional<std::u16string> Lookup(const Map& map, std::u16string_view name) {
  const auto it = map.find(name);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

}  // namespace

bool FlagFromText(std::u16string_view text) { return text != u"0" && text != u"false"; }

ConnectionSettings& GetConnectionSettings() {
  ConnectionSettings* settings = installed.load();
  return settings != nullptr ? *settings : MemorySettings();
}

void SetConnectionSettings(ConnectionSettings* settings) { installed.store(settings); }

std::u16string MemoryConnectionSettings::ApplicationId() {
  std::lock_guard guard(lock_);
  return application_id_;
}

std::u16string MemoryConnectionSettings::DeviceId() {
  std::lock_guard guard(lock_);
  return device_id_;
}

std::optional<std::u16string> MemoryConnectionSettings::ReadAdvanced(std::u16string_view name) {
  std::lock_guard guard(lock_);
  return Lookup(advanced_, name);
}

bool MemoryConnectionSettings::WriteAdvanced(std::u16string_view name, std::u16string_view value) {
  std::lock_guard guard(lock_);
  advanced_[std::u16string(name)] = std::u16string(value);
  return true;
}

std::optional<bool> MemoryConnectionSettings::ReadAdvancedFlag(std::u16string_view name) {
  const std::optional<std::u16string> text = ReadAdvanced(name);
  if (!text) return std::nullopt;
  return FlagFromText(*text);
}

bool MemoryConnectionSettings::MarkModified(int32_t property_id, std::u16string_view value) {
  std::lock_guard guard(lock_);
  modified_[property_id] = std::u16string(value);
  return true;
}

std::optional<std::u16string> MemoryConnectionSettings::ReadKey(Key key) {
  std::lock_guard guard(lock_);
  const auto it = keys_.find(key);
  if (it == keys_.end()) return std::nullopt;
  return it->second;
}

bool MemoryConnectionSettings::WriteKey(Key key, std::u16string_view value) {
  std::lock_guard guard(lock_);
  keys_[key] = std::u16string(value);
  return true;
}

std::optional<std::u16string> MemoryConnectionSettings::ReadArchive(std::u16string_view name) {
  std::lock_guard guard(lock_);
  return Lookup(archive_, name);
}

bool MemoryConnectionSettings::WriteArchive(std::u16string_view name, std::u16string_view value) {
  std::lock_guard guard(lock_);
  archive_[std::u16string(name)] = std::u16string(value);
  return true;
}

void MemoryConnectionSettings::SetApplicationId(std::u16string id) {
  std::lock_guard guard(lock_);
  application_id_ = std::move(id);
}

void MemoryConnectionSettings::SetDeviceId(std::u16string id) {
  std::lock_guard guard(lock_);
  device_id_ = std::move(id);
}

std::optional<std::u16string> MemoryConnectionSettings::Modified(int32_t property_id) {
  std::lock_guard guard(lock_);
  const auto it = modified_.find(property_id);
  if (it == modified_.end()) return std::nullopt;
  return it->second;
}

}  // namespace vo
