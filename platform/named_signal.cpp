#include "platform/named_signal.h"

#include <fcntl.h>
#include <pwd.h>
#include <semaphore.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/text/utf.h"

namespace platform {
namespace {

constexpr size_t kPasswdBufferSize = 16384;

// A semaphore name is one path component after "/": a "/" of the event name would split it.
std::string SemaphoreName(std::u16string_view name) {
  std::string text = "/" + Utf16ToUtf8(name);
  for (size_t i = 1; i < text.size(); ++i) {
    if (text[i] == '/') text[i] = '_';
  }
  return text;
}

}  // namespace

bool SignalNamedEvent(std::u16string_view name) {
  sem_t* event = sem_open(SemaphoreName(name).c_str(), 0);
  if (event == SEM_FAILED) return false;
  const bool posted = sem_post(event) == 0;
  sem_close(event);
  return posted;
}

std::u16string CurrentUserName() {
  std::vector<char> buffer(kPasswdBufferSize);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_name == nullptr) {
    return std::u16string();
  }
  return Utf8ToUtf16(found->pw_name);
}

}  // namespace platform
