#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "quorvane/vexa.h"
#include "tests/support/temp_home.h"
#include "vexa/api/handles/handle_cast.h"
#include "vexa/api/handles/messaging_client_object.h"
#include "vexa/client/call/initialize.h"
#include "vexa/core/error/thread_error.h"
#include "vexa/core/folders/data_folders.h"
#include "vexa/core/store/folders.h"
#include "vexa/core/text/native_path.h"

namespace {

TEST(StreamParam, TheValueIsSpilledToAFileOrTheFailureReported) {
  qv_test::TempHome home;
  vo::VOInitialize();
  vo::BuildDataFolders();  // built once per process otherwise, in the first test's home
  vo::ClearLastError();    // the thread's error may be an earlier test's
  vo::CvoConnection connection;
  vo::CvoMessagingClientObject holder(&connection);
  const uint8_t bytes[] = {'d', 'a', 't', 'a'};
  vo::CvoParam* p = vo::AppendParam(holder.Params(), u"Blob", true);
  ASSERT_NE(p, nullptr);
  p->SetBinary(bytes, sizeof bytes);

  int32_t count = -1;
  char16_t* path = nullptr;
  ASSERT_EQ(DLL_getStreamParam(vo::ToHandle(&holder), u"blob", &count, &path), 0);
  EXPECT_EQ(count, 4);
  ASSERT_NE(path, nullptr);
  std::ifstream in(vo::NativePath(path), std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
            "data");
  std::free(path);
  path = nullptr;

  // A temporary folder that cannot take the file: no path, and the caller learns why.
  vo::SetCoreFolders(vo::GetDataFolder(), vo::WidePath(home.File("missing/temp").string()));
  p->SetBinary(bytes, sizeof bytes);
  EXPECT_EQ(DLL_getStreamParam(vo::ToHandle(&holder), u"Blob", &count, &path), VXERR_StreamWrite);
  EXPECT_EQ(path, nullptr);
  // The folders are the process's: the next test must find its own home's.
  vo::ResetCoreFolders();
}

}  // namespace
