#include "vexa/api/handles/registered_objects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvane/vexa.h"
#include "tests/support/temp_home.h"
#include "vexa/client/call/initialize.h"
#include "vexa/core/error/thread_error.h"
#include "vexa/core/folders/data_folders.h"
#include "vexa/core/param/type_codes.h"

namespace {

using vo::CvexaAsyncResponse;
using vo::MessagingClientVexaAsyncResponseObject;
using vo::ThreadErrorState;

class RegisteredObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vo::VOInitialize();
    // Built once per process otherwise, in the first test's home.
    vo::BuildDataFolders();
  }
  qv_test::TempHome home_;
};

// What the application's receiver saw and answers.
struct Delivery {
  bool ask_retry = false;
  std::u16string message;
  int32_t code = -1;
  int32_t status_of_getter = -1;
};
Delivery delivery;

int32_t Receive(int32_t /*request_id*/, const char16_t* /*method*/, VXHandle params,
                int32_t error_code, int32_t /*native*/, const char16_t* message, uint8_t** retry) {
  delivery.code = error_code;
  // A getter clears the thread's record; the message must not go with it.
  int32_t value = 0;
  delivery.status_of_getter = DLL_getIntParam(params, u"Answer", &value);
  delivery.message = message != nullptr ? message : u"(none)";
  if (delivery.ask_retry) **retry = 1;
  return 0;
}

TEST_F(RegisteredObjectTest, RetryDelaysDoubleAndStartAgainAfterADeliveryWithoutRetry) {
  MessagingClientVexaAsyncResponseObject receiver(u"R", &Receive);
  vo::CvoParams results;
  ThreadErrorState failure;
  failure.Record(5616, u"not registered", 0, u"extra text");
  const struct {
    bool failed;
    bool retry;
    int32_t delay;
  } steps[] = {{true, true, 5},   {true, true, 10}, {true, true, 20},  {true, true, 40},
               {false, true, -1}, {true, true, 5},  {true, false, -1}, {true, true, 5}};
  for (const auto& step : steps) {
    delivery.ask_retry = step.retry;
    receiver.set_retry_delay(CvexaAsyncResponse::kNoRetry);
    receiver.OnResponse(1, step.failed ? &failure : nullptr, u"m", &results);
    EXPECT_EQ(receiver.retry_delay(), step.delay);
  }
}

TEST_F(RegisteredObjectTest, TheErrorMessageSurvivesTheReceiversGetters) {
  MessagingClientVexaAsyncResponseObject receiver(u"R", &Receive);
  vo::CvoParams results;
  vo::CvoParam* answer = results.AddParam();
  answer->set_name(u"Answer");
  answer->SetInt(7);
  // The client queue hands over its thread's own record.
  vo::ReportError(5616, u"test", 1, u"the object is gone", 0, u"the object is gone");
  receiver.OnResponse(3, &vo::GetThreadErrorState(), u"m", &results);
  EXPECT_EQ(delivery.status_of_getter, 0);
  EXPECT_EQ(delivery.code, 5616);
  EXPECT_EQ(delivery.message, u"the object is gone");
}

int32_t Serve(const char16_t* method, VXHandle params) {
  int32_t in = 0;
  EXPECT_EQ(DLL_getIntParam(params, u"In", &in), 0);
  EXPECT_EQ(std::u16string(method), u"Double");
  EXPECT_EQ(DLL_setIntParam(params, u"Out", in * 2, VXMODE_Change), 0);
  EXPECT_EQ(DLL_setStringParam(params, u"Note", u"added", VXMODE_Output), 0);
  return 0;
}

TEST_F(RegisteredObjectTest, ADeviceObjectReadsAndAnswersTheCallsOwnList) {
  vo::MessagingClientVexaObject object(u"Calc", &Serve);
  vo::CvoParams call;
  vo::CvoParam* in = call.AddParam();
  in->set_name(u"In");
  in->SetInt(21);
  vo::CvoParam* out = call.AddParam();
  out->set_name(u"Out");
  out->SetInt(0);
  object.Invoke(u"Double", &call);
  EXPECT_EQ(out->GetInt(), 42);
  ASSERT_EQ(call.GetCount(), 3);
  EXPECT_EQ(call.GetAt(2)->name(), u"Note");
  EXPECT_EQ(call.GetAt(2)->kind(), vo::kKindOutput);
}

int32_t answer_of_failing = 0;
int32_t Fail(const char16_t* /*method*/, VXHandle params) {
  int32_t in = 0;
  DLL_getIntParam(params, u"In", &in);
  return answer_of_failing;
}

TEST_F(RegisteredObjectTest, AFailureTheApplicationAnswersGoesBackAsTheCallsError) {
  vo::MessagingClientVexaObject object(u"Calc", &Fail);
  vo::CvoParams call;
  vo::CvoParam* in = call.AddParam();
  in->set_name(u"In");
  in->SetInt(1);
  const struct {
    int32_t answer;
    int32_t recorded;
  } cases[] = {{0, 0}, {77, 77}};
  for (const auto& c : cases) {
    vo::ClearLastError();
    answer_of_failing = c.answer;
    object.Invoke(u"Double", &call);
    EXPECT_EQ(vo::LastErrorCode(), c.recorded) << c.answer;
  }
  EXPECT_EQ(vo::GetThreadErrorState().Text(), u"Device object 'Calc' failed in Double: 77");
}

}  // namespace
