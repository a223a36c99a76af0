#include "tests/support/temp_home.h"

#include <cstdlib>
#include <random>
#include <system_error>

namespace qv_test {
namespace {

std::filesystem::path TestRoot() {
  if (const char* root = std::getenv("QUORVANE_TEST_TMP"); root != nullptr && *root != '\0') {
    return root;
  }
  return std::filesystem::temp_directory_path() / "quorvane-tests";
}

}  // namespace

TempHome::TempHome() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  const std::filesystem::path root = TestRoot();
  std::filesystem::create_directories(root);
  for (;;) {
    path_ = root / ("home-" + std::to_string(random()));
    std::error_code error;
    if (std::filesystem::create_directory(path_, error)) break;
  }
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all);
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
  std::error_code error;
  std::filesystem::remove_all(path_, error);
}

}  // namespace qv_test
