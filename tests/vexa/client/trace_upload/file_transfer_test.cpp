#include "vexa/client/trace_upload/file_transfer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/temp_home.h"
#include "vexa/client/application/client_app.h"
#include "vexa/client/call/initialize.h"
#include "vexa/core/error/error_codes.h"
#include "vexa/core/folders/data_folders.h"
#include "vexa/core/settings/app_identity.h"
#include "vexa/core/store/folders.h"
#include "vexa/core/text/native_path.h"

namespace {

class FileTransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vo::SetApplicationId(u"App");
    vo::VOInitialize();
    // The library builds its folders once per process, in the first test's home.
    vo::BuildDataFolders();
  }

  static void Write(const std::u16string& folder, const std::u16string& name,
                    const std::string& text) {
    std::ofstream(vo::NativePath(folder + u"/" + name), std::ios::binary) << text;
  }

  // A "GetTraceFiles" call with `slots` and `pairs` slot pairs.
  static void Call(vo::CvoParams& params, int32_t slots, int32_t pairs, bool with_user) {
    vo::CvoParam* bound = params.AddParam();
    bound->set_name(u"TraceFileSlots");
    bound->SetInt(slots);
    for (int32_t k = 1; k <= pairs; ++k) {
      const std::u16string digit(1, static_cast<char16_t>(u'0' + k));
      params.AddParam()->set_name(u"TraceFileName" + digit);
      params.AddParam()->set_name(u"TraceFile" + digit);
    }
    if (with_user) params.AddParam()->set_name(u"UserName");
    params.AddParam()->set_name(u"DeviceName");
  }

  static std::u16string NameIn(vo::CvoParams& params, int32_t slot) {
    vo::CvoParam* p = params.Find(
        u"TraceFileName" + std::u16string(1, static_cast<char16_t>(u'0' + slot)), false);
    return p == nullptr ? u"?" : p->GetStringCopy().value_or(u"");
  }

  qv_test::TempHome home_;
  vo::CVexaFileTransfer transfer_{vo::CClientApp::GetInstance()};
};

TEST_F(FileTransferTest, TheLogAndListedFilesFillTheSlotsBelowTheBound) {
  const std::u16string data = vo::GetDataFolder();
  const std::u16string extra = vo::WidePath(home_.Path().string());
  Write(data, u"App_vexaLog.txt", "log");
  Write(extra, u"one.txt", "1");
  Write(extra, u"two.txt", "2");
  vo::AddTraceFileForUpload(extra, u"missing.txt");
  vo::AddTraceFileForUpload(extra, u"one.txt");
  vo::AddTraceFileForUpload(extra + u"/", u"two.txt");

  // No ".bak": the first readable listed file takes slot 2, the next slot 3, and a slot at the
  // bound stays empty.
  vo::CvoParams params;
  Call(params, 4, 4, true);
  vo::ClearLastError();
  transfer_.Invoke(u"gettracefiles", &params);
  EXPECT_EQ(vo::LastErrorCode(), 0);
  EXPECT_EQ(NameIn(params, 1), u"App_vexaLog.txt");
  EXPECT_EQ(NameIn(params, 2), u"one.txt");
  EXPECT_EQ(NameIn(params, 3), u"two.txt");
  EXPECT_EQ(NameIn(params, 4), u"");
  uint32_t length = 0;
  EXPECT_EQ(params.Find(u"TraceFile1", false)->GetBinaryBytes(&length),
            std::vector<uint8_t>({'l', 'o', 'g'}));

  // With the log's previous generation and three slots, the listed files wait.
  Write(data, u"App_vexaLog.txt.bak", "old");
  vo::CvoParams again;
  Call(again, 3, 3, true);
  transfer_.Invoke(u"GetTraceFiles", &again);
  EXPECT_EQ(NameIn(again, 2), u"App_vexaLog.txt.bak");
  EXPECT_EQ(NameIn(again, 3), u"");
}

TEST_F(FileTransferTest, OnlyItsMethodActsAndAMissingUserNameFailsTheCall) {
  vo::CvoParams params;
  Call(params, 1, 1, false);
  transfer_.Invoke(u"Other", &params);
  EXPECT_EQ(vo::LastErrorCode(), 0);
  transfer_.Invoke(u"GetTraceFiles", &params);
  EXPECT_EQ(vo::LastErrorCode(), vo::kErrParamNotFound);
  EXPECT_EQ(NameIn(params, 1), u"");
}

}  // namespace
