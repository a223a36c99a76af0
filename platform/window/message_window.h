#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A hidden window that receives posted messages: a message number and two 64-bit parameters.
// Each window is a datagram socket in the user's runtime folder (private to the user), named
// by the window's id, so another thread or another program of the user posts to it with
// PostWindowMessage and the id. Messages are read on the window's thread; posting may come
// from any thread or process. Window classes are names registered in this process: a window
// is made of a class, and a class name can be registered once until it is unregistered.

struct WindowMessage {
  uint32_t number = 0;
  uint64_t first = 0;
  uint64_t second = 0;
};

// The bytes of one posted message: u32 number, u32 zero, u64 first, u64 second, little-endian.
inline constexpr size_t kWindowDatagramSize = 24;

class MessageWindow {
 public:
  // Registers the class name and makes a window of it. Null when the name is empty, the class
  // is registered already, or the window cannot be made (the class is then not kept).
  static std::unique_ptr<MessageWindow> Create(std::u16string_view class_name);
  // Closes the window; the class stays registered.
  ~MessageWindow();
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;

  uint64_t Id() const { return id_; }

  // Waits for the next message; nothing when the window fails. A datagram that is not a
  // message (another size, a non-zero reserved word) is dropped.
  std::optional<WindowMessage> Wait();
  // Stops taking messages and removes those still queued, answering how many there were.
  uint32_t CloseAndDrain();

 private:
  MessageWindow(uint64_t id, int fd, std::string path) : id_(id), fd_(fd), path_(std::move(path)) {}
  std::optional<WindowMessage> Receive(int flags);

  uint64_t id_;
  int fd_;
  std::string path_;
};

// Posts a message to the window of that id. False when there is no such window or its queue
// is full.
bool PostWindowMessage(uint64_t window_id, const WindowMessage& message);

// Removes a class name registered by MessageWindow::Create; false when it is not registered.
bool UnregisterWindowClass(std::u16string_view class_name);

}  // namespace platform
