#include "tests/support/temp_home.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

namespace qv_test {
namespace {

std::filesystem::path TestRoot() {
  if (const char* root = std::getenv("QUORVANE_TEST_TMP"); root != nullptr && *root != '\0') {
    return root;
  }
  return std::filesystem::temp_directory_path() / "quorvane-tests";
}

bool KeepHomes() {
  const char* keep = std::getenv("QUORVANE_KEEP_TEST_HOMES");
  return keep != nullptr && *keep != '\0' && std::string_view(keep) != "0";
}

// A folder below `parent` that did not exist before, named `prefix` and a random number. The
// names are short: local sockets live below a home, and their paths have a small limit.
std::filesystem::path NewFolder(const std::filesystem::path& parent, const std::string& prefix) {
  constexpr size_t kNameDigits = 8;
  // Names taken and roots removed under us are drawn again; a folder that cannot be made at all
  // (no room, no right) ends the attempts instead of spinning.
  constexpr int kAttempts = 1000;
  std::random_device seed;
  std::mt19937 random(seed());
  std::error_code error;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // Another program's end may remove an empty root at any moment; it is made again.
    std::filesystem::create_directories(parent, error);
    char digits[kNameDigits + 1];
    std::snprintf(digits, sizeof(digits), "%08x", static_cast<unsigned>(random()));
    std::filesystem::path path = parent / (prefix + digits);
    if (std::filesystem::create_directory(path, error)) {
      std::filesystem::permissions(path, std::filesystem::perms::owner_all, error);
      return path;
    }
  }
  throw std::filesystem::filesystem_error("cannot make a test folder", parent, error);
}

constexpr char kProgramFolderVariable[] = "QUORVANE_TEST_PROGRAM_FOLDER";

// The folder that holds every home of this program, removed with whatever is left in it when
// the program ends, also after failed tests: a home whose test stopped short, or one that a
// child process made before it was killed, does not stay behind. A child, forked or started
// anew as death tests are, finds the folder in the environment and leaves it to its parent.
// QUORVANE_KEEP_TEST_HOMES=1 keeps the homes to be looked at.
class ProgramFolder {
 public:
  static const std::filesystem::path& Path() {
    static const ProgramFolder folder;
    return folder.path_;
  }

  ProgramFolder(const ProgramFolder&) = delete;
  ProgramFolder& operator=(const ProgramFolder&) = delete;

  ~ProgramFolder() {
    // A forked child that leaves through exit() must not take its parent's folder.
    if (!owned_ || ::getpid() != owner_ || KeepHomes()) return;
    std::error_code error;
    std::filesystem::remove_all(path_, error);
    // The shared root goes too once no other program uses it.
    std::filesystem::remove(path_.parent_path(), error);
  }

 private:
  ProgramFolder() : owner_(::getpid()) {
    if (const char* parent = std::getenv(kProgramFolderVariable);
        parent != nullptr && *parent != '\0' && std::filesystem::is_directory(parent)) {
      path_ = parent;
      return;
    }
    path_ = NewFolder(TestRoot(), "run-");
    owned_ = true;
    setenv(kProgramFolderVariable, path_.c_str(), 1);
  }

  pid_t owner_;
  bool owned_ = false;
  std::filesystem::path path_;
};

}  // namespace

TempHome::TempHome() : path_(NewFolder(ProgramFolder::Path(), "home-")) {
  if (const char* previous = std::getenv("QUORVANE_HOME"); previous != nullptr) {
    previous_ = previous;
    had_previous_ = true;
  }
  setenv("QUORVANE_HOME", path_.c_str(), 1);
}

TempHome::~TempHome() {
  if (had_previous_) {
    setenv("QUORVANE_HOME", previous_.c_str(), 1);
  } else {
    unsetenv("QUORVANE_HOME");
  }
  if (KeepHomes()) return;
  std::error_code error;
  std::filesystem::remove_all(path_, error);
}

}  // namespace qv_test
