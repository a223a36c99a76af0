#pragma once

#include <atomic>
#include <cstdint>

namespace vo {

// The application's callbacks as the exports hand them over. Each slot is read on the library's
// threads while the application may set it: the slots are atomic, never locked.
using StatusCallback = void (*)(int32_t status, int32_t kind, int32_t error_code,
                                const char16_t* error_text);
using PropertyCallback = void (*)(int32_t property_id, int32_t kind, const char16_t* value);
using RefreshCallback = void (*)();
using SpareCallback = void (*)();

struct AppCallbacks {
  std::atomic<StatusCallback> status{nullptr};
  std::atomic<PropertyCallback> property{nullptr};
  std::atomic<RefreshCallback> refresh{nullptr};
  std::atomic<SpareCallback> fourth{nullptr};
  std::atomic<SpareCallback> fifth{nullptr};
  // Kept for the application; the library calls it nowhere.
  std::atomic<SpareCallback> ninth{nullptr};
};

}  // namespace vo
