// The message-window family: named messages and a hidden window that waits for them.

#include <map>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/window/message_window.h"
#include "platform/window/window_message_names.h"
#include "quorvane/zmprov.h"
#include "zmprov/api/exports/export_frame.h"

namespace zm::api {
namespace {

// The message that ends a wait as "quit" does on other systems.
constexpr uint32_t kQuitMessage = 0x0012;
constexpr int32_t kPostFailed = 0;
constexpr int32_t kPosted = 1;

bool IsRegistered(uint32_t number) {
  return number >= platform::kFirstRegisteredMessage && number <= platform::kLastRegisteredMessage;
}

// A window handle is the window's id, as a handle of another system is a number valid in every
// process: the caller may hand it to another program, which posts to the window by it. The
// windows of this process are found through it.
using Windows = std::map<uint64_t, std::shared_ptr<platform::MessageWindow>>;
// Plain statics: an unloaded library must take them along.
std::mutex& WindowsMutex() {
  static std::mutex mutex;
  return mutex;
}
Windows& OpenWindows() {
  static Windows windows;
  return windows;
}

uint64_t IdOf(const ZMWindow* handle) { return reinterpret_cast<uintptr_t>(handle); }
// A window's handle is its number, never dereferenced: it only finds the window in the table.
ZMWindow* HandleOf(uint64_t id) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  return reinterpret_cast<ZMWindow*>(static_cast<uintptr_t>(id));
}

std::shared_ptr<platform::MessageWindow> Find(const ZMWindow* handle) {
  const std::lock_guard<std::mutex> lock(WindowsMutex());
  const auto found = OpenWindows().find(IdOf(handle));
  return found == OpenWindows().end() ? nullptr : found->second;
}

}  // namespace
}  // namespace zm::api

using zm::api::NoThrow;

extern "C" {

uint32_t ZMNativeSSWAdd(const char16_t* name) {
  if (name == nullptr) return 0;
  return NoThrow<uint32_t>(0, [&] { return platform::RegisterWindowMessage(name); });
}

ZMWindow* ZMNativeSSWCreateWindow(const char16_t* class_name) {
  if (class_name == nullptr) return nullptr;
  return NoThrow<ZMWindow*>(nullptr, [&]() -> ZMWindow* {
    std::shared_ptr<platform::MessageWindow> window = platform::MessageWindow::Create(class_name);
    if (window == nullptr) return nullptr;
    const uint64_t id = window->Id();
    const std::lock_guard<std::mutex> lock(zm::api::WindowsMutex());
    zm::api::OpenWindows().emplace(id, std::move(window));
    return zm::api::HandleOf(id);
  });
}

int32_t ZMNativeSSWCheckForMsg(ZMWindow* window) {
  return NoThrow<int32_t>(ZM_SSW_WAIT_ENDED, [&]() -> int32_t {
    const auto open = zm::api::Find(window);
    if (open == nullptr) return ZM_SSW_WAIT_ENDED;
    for (;;) {
      const std::optional<platform::WindowMessage> message = open->Wait();
      if (!message || message->number == zm::api::kQuitMessage) return ZM_SSW_WAIT_ENDED;
      if (message->number == ZM_SSW_DONE_MESSAGE) return ZM_SSW_WAIT_ENDED;
      if (zm::api::IsRegistered(message->number)) return static_cast<int32_t>(message->number);
      // Any other message has no handler here: it is passed by and the wait goes on.
    }
  });
}

int32_t ZMNativeSSWPostDone(ZMWindow* window) {
  return NoThrow<int32_t>(zm::api::kPostFailed, [&] {
    const platform::WindowMessage done{ZM_SSW_DONE_MESSAGE, 0, 0};
    return platform::PostWindowMessage(zm::api::IdOf(window), done) ? zm::api::kPosted
                                                                    : zm::api::kPostFailed;
  });
}

int32_t ZMNativeSSWDestroyWindow(ZMWindow* window, const char16_t* class_name) {
  return NoThrow<int32_t>(0, [&] {
    std::shared_ptr<platform::MessageWindow> open;
    {
      const std::lock_guard<std::mutex> lock(zm::api::WindowsMutex());
      const auto found = zm::api::OpenWindows().find(zm::api::IdOf(window));
      if (found != zm::api::OpenWindows().end()) {
        open = std::move(found->second);
        zm::api::OpenWindows().erase(found);
      }
    }
    const uint32_t drained = open == nullptr ? 0 : open->CloseAndDrain();
    if (class_name != nullptr) platform::UnregisterWindowClass(class_name);
    return static_cast<int32_t>(drained);
  });
}

}  // extern "C"
