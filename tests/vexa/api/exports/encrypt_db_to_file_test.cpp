#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "quorvane/vexa.h"
#include "tests/support/temp_home.h"
#include "vexa/api/handles/handle_cast.h"
#include "vexa/api/handles/messaging_client_object.h"
#include "vexa/client/call/initialize.h"
#include "vexa/core/log/client_log.h"
#include "vexa/core/settings/app_identity.h"
#include "vexa/core/text/native_path.h"

namespace {

struct Case {
  const char* what;
  std::u16string left_out;  // a parameter the call lacks, or none
  int32_t cid;
  int32_t result;
  const char* log_line;  // expected in the client log, or none
};

TEST(EncryptDbToFile, MissingChunkParametersAndUnwritableChunksAreReported) {
  const Case cases[] = {
      {"no page size", u"PageSize", 5, VXERR_ParamNotFound,
       "Error in PutDBFile. PageSize param is missing"},
      {"no file data", u"FileData", 5, VXERR_ParamNotFound,
       "Error in PutDBFile. FileData param is missing"},
      {"cid 0", u"", 0, 0, nullptr},
      {"complete", u"", 5, VXERR_StreamWrite, "page encryption is not available"},
  };
  qv_test::TempHome home;
  vo::SetApplicationId(u"App");
  vo::VOInitialize();
  ASSERT_TRUE(vo::StartClientLog(1024, 4, u"App"));
  const std::string log_file = vo::NativePath(vo::CvexaLog::Get()->path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(log_file, std::ios::trunc).close();
    vo::CvoConnection connection;
    vo::CvoMessagingClientObject holder(&connection);
    vo::CvoParams call;
    const struct {
      const char16_t* name;
      int32_t value;
    } numbers[] = {{u"cid", c.cid}, {u"FileOffset", 0}, {u"FileSize", 4096}, {u"PageSize", 4096}};
    for (const auto& number : numbers) {
      if (c.left_out == number.name) continue;
      vo::CvoParam* p = call.AddParam();
      p->set_name(number.name);
      p->SetInt(number.value);
    }
    vo::CvoParam* type = call.AddParam();
    type->set_name(u"DBType");
    type->SetString(u"sqlite");
    if (c.left_out != u"FileData") {
      vo::CvoParam* data = call.AddParam();
      data->set_name(u"FileData");
      const uint8_t bytes[] = {1, 2, 3, 4};
      data->SetBinary(bytes, sizeof bytes);
    }
    holder.InstallParams(&call);
    EXPECT_EQ(DLL_encryptDBToFile(vo::ToHandle(&holder), u"/nowhere/db", nullptr, 0), c.result);
    holder.InstallParams(nullptr);
    std::ifstream in(log_file);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (c.log_line != nullptr) {
      EXPECT_NE(log.find(c.log_line), std::string::npos) << log;
    } else {
      EXPECT_EQ(log.find("PutDBFile"), std::string::npos) << log;
    }
  }
  vo::CvexaLog::Stop();
}

}  // namespace
