#pragma once

#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "lumtrail/db/connection/connection_factory.h"
#include "lumtrail/db/connection/db_settings.h"
#include "platform/time/clock.h"

namespace lt_db_test {

// Machine settings held in memory for one test; installed for its life, with the layer's
// cached settings forgotten on the way in and out.
class TestSettings : public com_Telmora_Corrowin_dblayer::DbSettingsStore {
 public:
  TestSettings() {
    com_Telmora_Corrowin_dblayer::SetDbSettingsStoreForTests(this);
    com_Telmora_Corrowin_dblayer::ResetDbSettingsCache();
  }
  ~TestSettings() override {
    com_Telmora_Corrowin_dblayer::SetDbSettingsStoreForTests(nullptr);
    com_Telmora_Corrowin_dblayer::ResetDbSettingsCache();
  }

  std::optional<std::u16string> ReadString(const std::u16string& key,
                                           const std::u16string& value) override {
    const auto found = strings.find({key, value});
    if (found == strings.end()) return std::nullopt;
    return found->second;
  }
  std::optional<uint32_t> ReadDword(const std::u16string& key,
                                    const std::u16string& value) override {
    const auto found = dwords.find({key, value});
    if (found == dwords.end()) return std::nullopt;
    return found->second;
  }
  bool WriteDword(const std::u16string& key, const std::u16string& value, uint32_t data) override {
    written.push_back({key + u"|" + value, data});
    return true;
  }

  std::map<std::pair<std::u16string, std::u16string>, std::u16string> strings;
  std::map<std::pair<std::u16string, std::u16string>, uint32_t> dwords;
  std::vector<std::pair<std::u16string, uint32_t>> written;
};

// A clock whose pauses return at once and are remembered one by one.
class PauseRecorder : public platform::Clock {
 public:
  PauseRecorder() : scoped_(*this) {}

  std::chrono::system_clock::time_point Now() const override {
    return std::chrono::system_clock::time_point() + elapsed_;
  }
  std::chrono::steady_clock::time_point Ticks() const override {
    return std::chrono::steady_clock::time_point() + elapsed_;
  }
  void Sleep(std::chrono::milliseconds duration) override {
    pauses.push_back(static_cast<int>(duration.count()));
    elapsed_ += duration;
  }

  std::vector<int> pauses;

 private:
  std::chrono::milliseconds elapsed_{0};
  platform::ScopedClock scoped_;
};

}  // namespace lt_db_test
