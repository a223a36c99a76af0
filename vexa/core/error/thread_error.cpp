#include "vexa/core/error/thread_error.h"

#include <memory>

#include "vexa/core/error/error_catalogue.h"
#include "vexa/core/text/vo_string.h"

namespace vo {
namespace {

thread_local std::unique_ptr<ThreadErrorState> t_error_state;

}  // namespace

int32_t ThreadErrorState::Clear() {
  code_ = 0;
  native_code_ = 0;
  text_.clear();
  extra_message_.clear();
  source_.clear();
  return 0;
}

void ThreadErrorState::Record(int32_t code, const char16_t* message, int32_t native_code,
                              const char16_t* extra) {
  code_ = code;
  native_code_ = native_code;
  text_ = message != nullptr ? message : ErrorText(code);
  extra_message_ = extra != nullptr ? extra : u"";
}

void ThreadErrorState::SetSource(std::u16string_view path, int32_t line) {
  const size_t cut = path.find_last_of(u"\\/");
  const std::u16string_view file = cut == std::u16string_view::npos ? path : path.substr(cut + 1);
  if (!source_.empty() || file.empty()) return;
  source_.assign(file);
  source_ += u' ';
  source_ += DecimalText(line);
  source_ += u'.';
}

std::optional<std::u16string> ThreadErrorState::ComposeMessage() const {
  if (code_ == 0) return std::nullopt;
  std::u16string out = u"Error: " + DecimalText(code_);
  auto add = [&out](std::u16string_view label, const std::u16string& value) {
    out += u' ';
    out += label;
    out += u' ';
    out += value;
  };
  if (!extra_message_.empty()) add(u"Message:", extra_message_);
  if (!text_.empty()) add(u"Detail:", text_);
  if (native_code_ != 0) add(u"Native Error:", DecimalText(native_code_));
  if (!source_.empty()) add(u"Source:", source_);
  return out;
}

ThreadErrorState& GetThreadErrorState() {
  if (!t_error_state) t_error_state = std::make_unique<ThreadErrorState>();
  return *t_error_state;
}

void ReportError(int32_t code, std::u16string_view source, int32_t line, const char16_t* message,
                 int32_t native_code, const char16_t* extra_message) {
  ThreadErrorState& state = GetThreadErrorState();
  state.Record(code, message, native_code, extra_message);
  if (line != kNoSourceLine) state.SetSource(source, line);
}

void ReleaseThreadErrorState() { t_error_state.reset(); }

}  // namespace vo
