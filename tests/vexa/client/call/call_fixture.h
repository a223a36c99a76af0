#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/peers/messaging/messaging_server.h"
#include "tests/peers/messaging/object_calls.h"
#include "tests/support/temp_home.h"
#include "vexa/client/call/connection.h"
#include "vexa/client/call/connection_settings.h"
#include "vexa/client/call/initialize.h"
#include "vexa/client/version/server_version.h"
#include "vexa/core/error/thread_error.h"

namespace vexa_call_test {

// A loopback messaging server with its object-call half, the client's settings in memory and a
// connection to the server with user "u", password "p" and company "c".
class CallTest : public ::testing::Test {
 public:
 protected:
  void SetUp() override {
    vo::VOInitialize();
    settings_.SetApplicationId(u"App");
    settings_.SetDeviceId(u"dev");
    vo::SetConnectionSettings(&settings_);
    vo::ServerVersionInfo::Reset();
    vo::ClearLastError();
    connection_ = std::make_unique<vo::CvoConnection>(u"127.0.0.1", server_.Port(), u"c", nullptr,
                                                      u"u", u"p");
  }
  void TearDown() override {
    connection_.reset();
    vo::ServerVersionInfo::Reset();
    vo::SetConnectionSettings(nullptr);
  }

  qv_test::TempHome home_;
  qv_peers::MessagingServer server_;
  qv_peers::ObjectCallServer calls_{server_};
  vo::MemoryConnectionSettings settings_;
  std::unique_ptr<vo::CvoConnection> connection_;
};

inline std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (char c : bytes) {
    out += kDigits[static_cast<uint8_t>(c) >> 4];
    out += kDigits[static_cast<uint8_t>(c) & 0xF];
  }
  return out;
}

}  // namespace vexa_call_test
