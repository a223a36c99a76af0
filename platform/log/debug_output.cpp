/*
 * Writes debug lines to the place that an environment variable names: standard error or a file.
 * The variable is read on each call, so output can be turned on, off or elsewhere while the
 * program runs. The UTF-16 form converts and passes on to the UTF-8 form, which ends the line and
 * picks the sink. One shared DebugFile keeps its descriptor open between lines, under a mutex.
 */
#include "platform/log/debug_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/text/utf.h"

namespace platform {
namespace {

constexpr char kDebugVariable[] = "QUORVANE_DEBUG";
constexpr char kStandardErrorSink[] = "stderr";
constexpr mode_t kFileMode = S_IRUSR | S_IWUSR;

// The file that the variable named last; reopened when the variable changes.
class DebugFile {
 public:
  ~DebugFile() { CloseLocked(); }

  void Write(const char* sink, const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    // path_ is set even when open fails, so a file that cannot be opened is not tried again for
    // each line, only after the variable changes.
    if (path_ != sink) {
      CloseLocked();
      path_ = sink;
      descriptor_ = ::open(sink, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kFileMode);
    }
    if (descriptor_ >= 0) WriteAll(descriptor_, line);
  }

  static void WriteAll(int descriptor, const std::string& line) {
    size_t done = 0;
    while (done < line.size()) {
      // A write may take only part of the line; done marks where the next one goes on. Other
      // errors drop the rest silently.
      const ssize_t wrote = ::write(descriptor, line.data() + done, line.size() - done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) return;
      done += static_cast<size_t>(wrote);
    }
  }

 private:
  // Write calls this with mutex_ held; the destructor calls it without, when no other user may be
  // left.
  void CloseLocked() {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
  }

  std::mutex mutex_;
  std::string path_;
  int descriptor_ = -1;
};

const char* Sink() {
  const char* sink = std::getenv(kDebugVariable);
  return sink != nullptr && *sink != '\0' ? sink : nullptr;
}

}  // namespace

void WriteDebugOutput(std::u16string_view text) {
  // Tested first so that no text is converted while the output is off.
  if (DebugOutputEnabled()) WriteDebugOutput(Utf16ToUtf8(text));
}

bool DebugOutputEnabled() { return Sink() != nullptr; }

void WriteDebugOutput(std::string_view text) {
  const char* sink = Sink();
  if (sink == nullptr) return;
  std::string line(text);
  // The line end joins the text before writing, so both normally go out in one call.
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  if (std::string_view(sink) == kStandardErrorSink) {
    DebugFile::WriteAll(STDERR_FILENO, line);
    return;
  }
  static DebugFile* const file = new DebugFile();  // lives to the end: threads may write late
  file->Write(sink, line);
}

}  // namespace platform
