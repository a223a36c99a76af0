#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <utility>

#include "quorvane/vexa.h"
#include "tests/support/temp_home.h"

namespace vexa_library_test {

// Takes a text the library handed out and frees it, as an application does.
inline std::u16string Take(char16_t*& text) {
  std::u16string copy = text != nullptr ? std::u16string(text) : std::u16string();
  std::free(text);
  text = nullptr;
  return copy;
}

// Waits (real time, 20 s at most) until a condition holds, for what the library's threads do.
inline bool Eventually(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

inline std::pair<int32_t, std::u16string> LastError() {
  int32_t code = -1;
  char16_t* message = nullptr;
  EXPECT_EQ(DLL_getLastErr(&code, &message), 0);
  return {code, Take(message)};
}

inline std::u16string Property(int32_t id) {
  char16_t* value = nullptr;
  int32_t type = -1;
  EXPECT_EQ(DLL_getProperty(id, &value, &type), 0) << id;
  return Take(value);
}

inline std::string ReadFile(const std::u16string& path) {
  std::ifstream in(std::filesystem::path(std::string(path.begin(), path.end())), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every test runs in a process of its own with its own state folder: the library's state is
// the process's. The library starts under the id "App" unless a test starts it itself.
class LibraryTest : public ::testing::Test {
 protected:
  void StartAs(const char16_t* app_id) { ASSERT_EQ(DLL_initInstance(app_id), 0); }
  // The connection properties of a server on this machine.
  void Configure(int32_t port) {
    ASSERT_EQ(
        DLL_setConnectionProperties2(u"127.0.0.1", port, u"c", u"user", u"activation", 0, u"/"), 0);
  }

  qv_test::TempHome home_;
};

}  // namespace vexa_library_test
