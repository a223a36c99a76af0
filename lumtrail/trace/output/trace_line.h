#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

// The texts of a record on its three outputs, as docs/trace-line.md describes them.
namespace lumtrail {

// Local time to the millisecond.
struct LocalStamp {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};
LocalStamp StampOf(std::chrono::system_clock::time_point instant);
LocalStamp StampNow();

// "YYYYMMDDThhmmss.mmm", the first field of a line.
void AppendStamp(std::u16string& out, const LocalStamp& stamp);
// "YYYYMMDDThhmmss", the time in a file name.
std::u16string FileNameStamp(const LocalStamp& stamp);

// Appends the text with '|', LF and CR turned into '_', so that no text can add a field or a
// line.
void AppendField(std::u16string& out, std::u16string_view text);
void AppendNumber(std::u16string& out, int64_t value);

// The fields of one file line. User and device are set only for a binding without own file;
// source file and line only when CodeLocation is set.
struct FileLineFields {
  LocalStamp stamp;
  int32_t level = 0;
  std::u16string_view session_id;
  std::u16string_view message;
  std::u16string_view user;
  std::u16string_view device;
  bool code_location = false;
  std::u16string_view source_file;
  int32_t line = 0;
  uint32_t thread_id = 0;
  std::u16string_view attachment;
};

// The line in UTF-8 with its CR LF, trailing empty fields left out, composed in `storage`: the
// result views it. The storage only grows, so a thread that keeps one composes without
// allocating or clearing.
std::string_view ComposeFileLine(const FileLineFields& fields, std::string& storage);

// source|line|module|stamp|level|message|[user|device|]thread
struct DebuggerLineFields {
  std::u16string_view source_file;
  int32_t line = 0;
  std::u16string_view module;
  LocalStamp stamp;
  int32_t level = 0;
  std::u16string_view message;
  bool bound = false;
  std::u16string_view user;
  std::u16string_view device;
  uint32_t thread_id = 0;
};
std::u16string ComposeDebuggerLine(const DebuggerLineFields& fields);

// "stamp|message" and CR LF.
std::u16string ComposeStdErrLine(const LocalStamp& stamp, std::u16string_view message);

// UTF-16 to UTF-8 into reused storage; a lone surrogate becomes U+FFFD.
void AppendUtf8(std::string& out, std::u16string_view text);

}  // namespace lumtrail
