#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/vexa/api/library/served_library_fixture.h"

namespace vexa_library_test {
namespace {

std::mutex heard_lock;
std::vector<std::tuple<int32_t, int32_t, std::u16string>> heard;

void OnProperty(int32_t id, int32_t kind, const char16_t* value) {
  std::lock_guard<std::mutex> guard(heard_lock);
  heard.emplace_back(id, kind, value != nullptr ? value : u"");
}

std::string Big(uint32_t value, int bytes) {
  std::string out;
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

std::string Units(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

// A recordset on the wire: the field definitions, the record count and each record's values,
// every field of a record present.
struct WireField {
  std::string name;
  uint8_t type;  // 2 text, 4 32-bit integer
};
std::string WireRecordset(const std::vector<WireField>& fields,
                          const std::vector<std::vector<std::string>>& records) {
  std::string out = Big(static_cast<uint32_t>(fields.size()), 2);
  for (const WireField& f : fields) {
    out += static_cast<char>(f.name.size()) + Units(f.name) + static_cast<char>(f.type) + Big(0, 4);
  }
  out += Big(static_cast<uint32_t>(records.size()), 4);
  for (const auto& record : records) {
    out += '\x7E';
    out += std::string((fields.size() + 7) / 8, '\0');
    for (size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].type == 4) {
        out += Big(static_cast<uint32_t>(std::stoi(record[i])), 4);
      } else {
        out += Big(static_cast<uint32_t>(record[i].size()), 4) + Units(record[i]);
      }
    }
  }
  return out + '\x24';
}

// The PropId of every record of a change set the device sent (fields PropId, Subfolder,
// NewValue, in that order).
std::vector<int32_t> ChangedIds(const std::string& wire) {
  size_t at = 0;
  auto take = [&](size_t n) {
    std::string piece = wire.substr(at, n);
    at += n;
    return piece;
  };
  auto number = [&](size_t n) {
    uint32_t value = 0;
    for (unsigned char c : take(n)) value = value << 8 | c;
    return value;
  };
  const uint32_t field_count = number(2);
  std::vector<uint8_t> types;
  for (uint32_t i = 0; i < field_count; ++i) {
    take(size_t{2} * number(1));
    types.push_back(static_cast<uint8_t>(number(1)));
    number(4);
  }
  number(4);
  std::vector<int32_t> ids;
  while (at < wire.size() && static_cast<unsigned char>(wire[at]) == 0x7E) {
    ++at;
    take((field_count + 7) / 8);
    for (size_t i = 0; i < types.size(); ++i) {
      if (types[i] == 4) {
        const auto value = static_cast<int32_t>(number(4));
        if (i == 0) ids.push_back(value);
      } else {
        take(size_t{2} * number(4));
      }
    }
  }
  return ids;
}

class SettingsExchangeTest : public ServedLibraryTest {
 protected:
  const qv_peers::ObjectCall* Sent(const std::string& method) {
    sent_ = calls_.Calls();
    for (const auto& call : sent_) {
      if (call.method == method) return &call;
    }
    return nullptr;
  }
  std::vector<qv_peers::ObjectCall> sent_;
};

TEST_F(SettingsExchangeTest, TheServersSettingsAreAppliedAndTheDevicesChangesGoBack) {
  StartAs(u"App");
  Configure(server_->Port());
  ASSERT_EQ(DLL_setVxlCallbacks(nullptr, &OnProperty, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr),
            0);
  ASSERT_EQ(DLL_startClient(), 0);

  // The first start asks with the first day of 2001.
  ASSERT_TRUE(Eventually([&] { return Sent("GetDeviceSettings") != nullptr; }));
  const qv_peers::CallParam* stamp = Sent("GetDeviceSettings")->Find("dtDeviceTimestamp");
  ASSERT_NE(stamp, nullptr);
  EXPECT_EQ(stamp->code, 14);
  EXPECT_EQ(stamp->value.substr(0, 7), std::string("\x07\xD1\x01\x01\x00\x00\x00", 7));
  // Nothing goes back before the server has sent settings once.
  EXPECT_EQ(Sent("SetServerPropGroup"), nullptr);

  const std::string mod_time = Big(2024, 2) + std::string("\x05\x01\x0A\x1E\x00\x00", 6);
  const std::string change_set =
      WireRecordset({{"PropId", 4}, {"Subfolder", 2}, {"NewValue", 2}, {"DisplayMode", 4}},
                    {{"101", "", "7", "0"}});
  peer_.Push({41, "SettingsExchange", "PropChange", [&](qv_peers::CallAnswerWriter& writer) {
                writer.Raw(14, "ModTime", mod_time).Raw(11, "ChangeSet", change_set);
              }});
  ASSERT_TRUE(Eventually([&] {
    std::lock_guard<std::mutex> guard(heard_lock);
    for (const auto& note : heard) {
      if (note == std::make_tuple(20000, 0, std::u16string(u"1"))) return true;
    }
    return false;
  }));
  EXPECT_EQ(Property(101), u"7");

  // Then the device's own changes: its version and model among them, never the domain.
  ASSERT_TRUE(Eventually([&] { return Sent("SetServerPropGroup") != nullptr; }));
  const qv_peers::CallParam* changes = Sent("SetServerPropGroup")->Find("rsChangeSet");
  ASSERT_NE(changes, nullptr);
  const std::vector<int32_t> ids = ChangedIds(changes->value);
  EXPECT_NE(std::find(ids.begin(), ids.end(), 1200), ids.end());
  EXPECT_NE(std::find(ids.begin(), ids.end(), 1401), ids.end());
  EXPECT_EQ(std::find(ids.begin(), ids.end(), 7), ids.end());
  EXPECT_EQ(DLL_shutdownClient(), 0);
}

}  // namespace
}  // namespace vexa_library_test
