// The exported trace functions: each turns its arguments into views, asks the one manager and
// reports. Nothing thrown inside leaves them.
#include <algorithm>
#include <cstdarg>
#include <vector>

#include "lumtrail/trace/manager/record_scratch.h"
#include "lumtrail/trace/manager/trace_manager.h"
#include "platform/text/utf.h"
#include "platform/text/wide_format.h"
#include "quorvane/lumtrail.h"

namespace {

using lumtrail::CTraceManager;

constexpr size_t kMessageMaxChars = LT_MESSAGE_MAX_CHARS;
// One character more than FormatMessage allows the formatter to use, leaving room for a
// terminator.
constexpr size_t kMessageBufferChars = kMessageMaxChars + 1;
constexpr size_t kPathChars = LT_PATH_CHARS;
constexpr int32_t kTrue = 1;
constexpr int32_t kFalse = 0;

// Null and empty names both mean "Default", so the manager receives a name that is not empty. The
// view points at the caller's characters and must not outlive the call.
std::u16string_view ModuleOrDefault(const char16_t* module) {
  if (module == nullptr || module[0] == u'\0') return lumtrail::kDefaultModule;
  return module;
}

std::u16string_view TextOrEmpty(const char16_t* text) {
  return text != nullptr ? std::u16string_view(text) : std::u16string_view();
}

// Called inside the try block of each exported function or of TraceV, so that an exception while
// obtaining the manager also ends in that function's failure value.
CTraceManager& Manager() { return *CTraceManager::GetInstance(true); }

// Formats into the buffer, cut to LT_MESSAGE_MAX_CHARS characters.
std::u16string_view FormatMessage(std::vector<char16_t>& buffer, const char16_t* format,
                                  va_list args) {
  // A null format does not cancel the record; it goes on to WriteAdmitted with an empty message.
  if (format == nullptr) return std::u16string_view();
  // The buffer only grows, so one that already has the full size is used again without allocating.
  // The returned view points into it and holds until the buffer is next written or resized.
  if (buffer.size() < kMessageBufferChars) buffer.resize(kMessageBufferChars);
  const int written = platform::FormatWideCounted(buffer.data(), kMessageMaxChars, format, args);
  // A negative count is taken as a message that did not fit, and the full kMessageMaxChars
  // characters are used.
  const size_t length = written < 0 ? kMessageMaxChars : static_cast<size_t>(written);
  return std::u16string_view(buffer.data(), length);
}

// Shared body of Trace and TraceWithAttachment. Admit decides first and supplies the scratch
// buffer, the message is formatted into that buffer, and WriteAdmitted takes the same admission.
// The admission must stay alive until the write returns, because the message is a view into its
// scratch. A filtered record and an exception both give 0.
int32_t TraceV(const char16_t* module, int32_t level, const char16_t* source_file, int32_t line,
               const char16_t* attachment, const char16_t* format, va_list args) {
  try {
    CTraceManager& manager = Manager();
    const std::u16string_view name = ModuleOrDefault(module);
    CTraceManager::Admission admission;
    // Filtered out before anything is formatted.
    if (!manager.Admit(name, level, &admission)) return kFalse;
    const std::u16string_view message = FormatMessage(admission.scratch->message, format, args);
    return manager.WriteAdmitted(admission, name, level, TextOrEmpty(source_file), line, message,
                                 TextOrEmpty(attachment));
  } catch (...) {
    return kFalse;
  }
}

// The caller's buffer must hold LT_PATH_CHARS characters, as no length is passed. A longer path is
// cut without notice to one character less, which leaves room for the terminator.
void CopyPath(const std::u16string& path, char16_t* buffer) {
  const size_t count = std::min(path.size(), kPathChars - 1);
  std::copy_n(path.data(), count, buffer);
  buffer[count] = u'\0';
}

// The node functions belong to the configuration store; naming them here keeps them in the
// shared library, which takes from the lower layers only what this one reaches.
[[gnu::used]] const void* const kNodeExports[] = {reinterpret_cast<const void*>(&GetOnlineNodes),
                                                  reinterpret_cast<const void*>(&DeleteNodeEx)};

}  // namespace

extern "C" {

int32_t Trace(const char16_t* module, int32_t level, const char16_t* source_file, int32_t line,
              const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  const int32_t result = TraceV(module, level, source_file, line, nullptr, format, args);
  // Reached even when tracing fails, because TraceV catches every exception.
  va_end(args);
  return result;
}

int32_t TraceWithAttachment(const char16_t* module, int32_t level, const char16_t* source_file,
                            int32_t line, const char16_t* attachment_path, const char16_t* format,
                            ...) {
  va_list args;
  va_start(args, format);
  const int32_t result = TraceV(module, level, source_file, line, attachment_path, format, args);
  va_end(args);
  return result;
}

// After an exception the answer is the disabled level, so a caller that compares levels skips its
// tracing.
int32_t GetTraceLevel(const char16_t* module, const char16_t* /*source_file*/, int32_t /*line*/) {
  try {
    return Manager().GetLevel(ModuleOrDefault(module));
  } catch (...) {
    return LT_LEVEL_DISABLE;
  }
}

int32_t IsTraceEnabled(const char16_t* module, int32_t level, const char16_t* /*source_file*/,
                       int32_t /*line*/) {
  try {
    return Manager().IsEnabled(ModuleOrDefault(module), level) ? kTrue : kFalse;
  } catch (...) {
    return kFalse;
  }
}

// Fetches the module's settings and asks PassesFilter directly, where IsTraceEnabled leaves the
// whole decision to the manager's IsEnabled.
int32_t IsTraceEnabledForCurrentUserDevice(const char16_t* module, int32_t level,
                                           const char16_t* /*source_file*/, int32_t /*line*/) {
  try {
    CTraceManager& manager = Manager();
    const std::u16string_view name = ModuleOrDefault(module);
    return manager.PassesFilter(manager.GetSettings(name), name, level) ? kTrue : kFalse;
  } catch (...) {
    return kFalse;
  }
}

// Returns the pointer it was given, null included. An exception leaves an empty string in the
// buffer, so the caller has to look at the text to notice a failure.
char16_t* GetModuleTraceDir(char16_t* buffer) {
  if (buffer == nullptr) return buffer;
  try {
    const lumtrail::TraceFolder folder = Manager().GetTraceFolder();
    CopyPath(platform::Utf8ToUtf16(folder.native.string()), buffer);
  } catch (...) {
    buffer[0] = u'\0';
  }
  return buffer;
}

int32_t GetModuleAttachmentDir(const char16_t* module, char16_t* buffer) {
  // A null module has no folder of its own; "Default" is only the name of a null module in
  // the trace functions.
  if (module == nullptr || buffer == nullptr) return kFalse;
  try {
    std::filesystem::path folder;
    const bool exists = Manager().GetAttachmentDir(module, &folder);
    // The path is copied before the result is decided, so a caller that gets 0 for a folder that
    // does not exist still receives its name. After an exception the buffer keeps its earlier
    // content.
    CopyPath(platform::Utf8ToUtf16(folder.string()), buffer);
    return exists ? kTrue : kFalse;
  } catch (...) {
    return kFalse;
  }
}

// The answer is 1 even when the manager throws, so it does not tell whether the binding was
// stored. Null user or device texts arrive at the manager as empty ones.
int32_t SetTraceUserDevice(const char16_t* module, const char16_t* /*source_file*/,
                           int32_t /*line*/, const char16_t* user, const char16_t* device,
                           int32_t own_file) {
  try {
    Manager().SetUserDevice(ModuleOrDefault(module), TextOrEmpty(user), TextOrEmpty(device),
                            own_file);
  } catch (...) {
    // Nothing is reported: the binding is only a hint for the trace.
  }
  return kTrue;
}

// A null id is passed on as an empty one, and the answer is 1 in every case.
int32_t SetZarnSessionId(const char16_t* session_id) {
  try {
    Manager().SetSessionId(TextOrEmpty(session_id));
  } catch (...) {
    // As above.
  }
  return kTrue;
}

// Buffer and length go to the manager unchecked; its answer, or an exception, decides between 1
// and 0.
int32_t GetZarnSessionId(char16_t* buffer, int32_t length) {
  try {
    return Manager().GetSessionId(buffer, length) ? kTrue : kFalse;
  } catch (...) {
    return kFalse;
  }
}

// The four pointers are handed over as they are, without TextOrEmpty, so the manager can tell a
// null from an empty text.
int32_t SetUserDravikPassport(const char16_t* device_name, const char16_t* level,
                              const char16_t* root_context_id, const char16_t* transaction_id) {
  try {
    return Manager().SetPassport(device_name, level, root_context_id, transaction_id) ? kTrue
                                                                                      : kFalse;
  } catch (...) {
    return kFalse;
  }
}

}  // extern "C"
