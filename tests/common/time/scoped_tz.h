#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace qv_time_test {

// Sets $TZ, the machine's zone as the platform layer reads it, for the life of the object.
class ScopedTz {
 public:
  explicit ScopedTz(const char* value) {
    if (const char* old = std::getenv("TZ")) previous_ = old;
    setenv("TZ", value, 1);
  }
  ~ScopedTz() {
    if (previous_) {
      setenv("TZ", previous_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
  }
  ScopedTz(const ScopedTz&) = delete;
  ScopedTz& operator=(const ScopedTz&) = delete;

 private:
  std::optional<std::string> previous_;
};

// Central European rules: the machine's row is then 28 (bias -60, daylight from the last Sunday
// of March to the last Sunday of October).
inline constexpr char kCentralEurope[] = "CET-1CEST,M3.5.0,M10.5.0/3";

}  // namespace qv_time_test
