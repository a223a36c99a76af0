#include <gtest/gtest.h>

#include <random>

#include "tests/support/temp_home.h"
#include "vexa/core/error/thread_error.h"
#include "vexa/core/param/params.h"

namespace vo {
namespace {

using Bytes = std::vector<uint8_t>;

// Random damage to a valid list: every decode ends with success or a catalogue error, and
// never with a crash (run under the sanitizers).
TEST(DamagedInput, MutatedParameterListsNeverCrash) {
  qv_test::TempHome home;
  CvoRecordset rs;
  rs.CreateField(u"A", kRsText, 0);
  rs.CreateField(u"B", kRsInt64, 0);
  rs.CreateField(u"C", kRsBytes, 0);
  rs.Open();
  for (int i = 0; i < 3; ++i) {
    rs.AddNew();
    rs.SetString(u"A", u"row");
    rs.SetInt64(u"B", i);
    const uint8_t bytes[] = {1, 2};
    rs.SetBinary(u"C", bytes, 2);
    rs.Update();
  }
  CvoParams params;
  params.AddParam()->SetString(u"text");
  params.AddParam()->SetRecordset(&rs);
  params.AddParam()->SetCookie(u"cookie", 9);
  params.AddParam()->SetArray(18, Bytes(28, 3));
  params.AddParam()->SetInt(7);
  CvoBinary encoded;
  ASSERT_EQ(params.WriteToBinary(&encoded, false), 0);
  const Bytes good = encoded.data();
  std::minstd_rand random(4);
  for (int round = 0; round < 400; ++round) {
    Bytes damaged = good;
    const int flips = 1 + static_cast<int>(random() % 4);
    for (int f = 0; f < flips; ++f) {
      damaged[random() % damaged.size()] = static_cast<uint8_t>(random());
    }
    CvoParams copy;
    CvoBinary binary(damaged);
    const int32_t result = copy.ReadFromBinary(&binary, 5, kCallTypeQueued);
    if (result != 0) {
      EXPECT_NE(LastErrorCode(), 0) << round;
    }
  }
}

}  // namespace
}  // namespace vo
