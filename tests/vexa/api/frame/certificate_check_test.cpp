#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "quorvane/wayline.h"
#include "tests/support/temp_home.h"
#include "vexa/api/frame/port_state.h"
#include "vexa/client/call/initialize.h"
#include "vexa/core/folders/data_folders.h"

namespace {

std::u16string seen_text;
int32_t decision_to_give = 0;

void Decide(const char16_t* certificate, int32_t* decision) {
  seen_text = certificate;
  if (decision_to_give != 0) *decision = decision_to_give;
}

WLCertificateInfo Certificate() {
  WLCertificateInfo info{};
  info.issuer = "CA";
  info.subject = "srv";
  info.start = {12, 7};
  info.expiry = {1, 9};
  return info;
}

TEST(CertificateCheck, TheApplicationDecidesAndDoubtIsRejection) {
  qv_test::TempHome home;
  vo::VOInitialize();
  vo::BuildDataFolders();  // built once per process otherwise, in the first test's home
  const WLCertificateInfo info = Certificate();
  int32_t accept = -1;
  vo::Port().certificate = nullptr;
  vo::OnServerCertificate(&info, &accept);
  EXPECT_EQ(accept, 0);

  vo::Port().certificate = &Decide;
  decision_to_give = 0;
  accept = -1;
  vo::OnServerCertificate(&info, &accept);
  EXPECT_EQ(accept, 0);
  EXPECT_EQ(seen_text, u"CA\tsrv\t7\t12\t9\t1");

  decision_to_give = 1;
  vo::OnServerCertificate(&info, &accept);
  EXPECT_EQ(accept, 1);
  // Each rejection stopped the client on a thread of its own; none had a client to stop.
  vo::JoinSuspendThreads();
}

TEST(CertificateCheckDeathTest, AProcessEndingAfterARejectionEndsNormally) {
  // The application need not shut the library down before its process ends, though the thread
  // that stops the client after a rejection may not have been waited for.
  EXPECT_EXIT(
      {
        qv_test::TempHome home;
        vo::VOInitialize();
        vo::BuildDataFolders();
        const WLCertificateInfo info = Certificate();
        int32_t accept = -1;
        vo::Port().certificate = nullptr;
        vo::OnServerCertificate(&info, &accept);
        std::exit(accept);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
