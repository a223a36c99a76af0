#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vo {

// The calling thread's error record. Every operation of the client core reports a failure here
// and returns its code as well; the exported functions clear it first and hand its code back.
// A record belongs to one thread and is never touched by another, so it takes no lock.
class ThreadErrorState {
 public:
  // Code and native code 0, the three texts empty. Returns 0.
  int32_t Clear();

  int32_t Code() const { return code_; }
  int32_t NativeCode() const { return native_code_; }
  const std::u16string& Text() const { return text_; }
  const std::u16string& ExtraMessage() const { return extra_message_; }
  const std::u16string& Source() const { return source_; }

  // "Error: <code> Message: <extra> Detail: <text> Native Error: <native> Source: <source>",
  // each pair present only when it has a value; none when the code is 0.
  std::optional<std::u16string> ComposeMessage() const;

  // Keeps the place of the first report since the last clear: the file name after the last
  // "\" or "/", a blank and the line with a full stop.
  void SetSource(std::u16string_view path, int32_t line);

  void Record(int32_t code, const char16_t* message, int32_t native_code, const char16_t* extra);

 private:
  std::u16string extra_message_;
  std::u16string source_;
  std::u16string text_;
  int32_t code_ = 0;
  int32_t native_code_ = 0;
};

// The line number that means "no source".
inline constexpr int32_t kNoSourceLine = -1;

// The calling thread's record, created on first use; it ends with the thread.
ThreadErrorState& GetThreadErrorState();

// Records an error on the calling thread. Without a message the text is the catalogue's.
void ReportError(int32_t code, std::u16string_view source, int32_t line,
                 const char16_t* message = nullptr, int32_t native_code = 0,
                 const char16_t* extra_message = nullptr);

// Starts the calling thread afresh: the next access makes a new, empty record.
void ReleaseThreadErrorState();

// Shorthands for the calling thread's record.
inline int32_t LastErrorCode() { return GetThreadErrorState().Code(); }
inline void ClearLastError() { GetThreadErrorState().Clear(); }

}  // namespace vo
