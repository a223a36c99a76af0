#include "platform/process.h"

#include <spawn.h>
#include <unistd.h>

#include <string>

extern char** environ;

namespace platform {

SystemError StartDetachedProcess(const std::filesystem::path& program) {
  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) return SystemError::kNotEnoughMemory;
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  constexpr int kFirstInheritedLimit = 3;  // past the standard input, output and error
  posix_spawn_file_actions_addclosefrom_np(&actions, kFirstInheritedLimit);
  std::string path = program.string();
  char* arguments[] = {path.data(), nullptr};
  pid_t child = 0;
  const int result = posix_spawn(&child, path.c_str(), &actions, &attributes, arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return result == 0 ? SystemError::kSuccess : SystemErrorFromErrno(result);
}

void EndProcessNow(int exit_code) { ::_exit(exit_code); }

uint32_t CurrentProcessId() { return static_cast<uint32_t>(::getpid()); }

}  // namespace platform
