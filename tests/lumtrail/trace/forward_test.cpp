/*
 * Checks how a record written under a passport travels on to the domain log. WriteRecord asks a
 * profile source about the device, then hands a DomainLogRecord to the registered sink; both are
 * replaced here by recorders that the fixture registers and later removes. The cases cover the
 * level limit, a sink that traces again, a sink that fails, and profiles answered by the
 * configuration store. The last test calls the bridge sink directly, without a manager.
 */
#include <gtest/gtest.h>

#include <vector>

#include "lumtrail/config/config.h"
#include "lumtrail/config/users/user_device_store.h"
#include "lumtrail/db/value/exceptions.h"
#include "lumtrail/trace/forward/domain_log.h"
#include "lumtrail/trace/forward/zarn_bridge.h"
#include "tests/lumtrail/trace/trace_fixture.h"

namespace lumtrail {
namespace {

// Records what the domain log receives; can fail, or trace into the bridge module as the
// bridge's own side does.
class RecordingSink : public DomainLogSink {
 public:
  // The record is stored before the nested write and the throw, so a test can count the call even
  // when it fails.
  int32_t TraceToDomainLog(const DomainLogRecord& record) override {
    records.push_back(record);
    // This write runs inside the forward, on the same thread. Were it forwarded too, it would
    // enter this method again and never end.
    if (manager != nullptr)
      nested = manager->WriteRecord(u"ZarnBridge", kLevelError, u"", 0, u"from the bridge", u"");
    if (fail) throw com_Telmora_Corrowin::CException(u"domain log down");
    return 1;
  }
  std::u16string GetDatasourceProperty(const std::u16string&, const std::u16string&,
                                       const std::u16string& name) override {
    return name == u"k" ? u"v" : u"";
  }
  std::vector<DomainLogRecord> records;
  CTraceManager* manager = nullptr;
  int32_t nested = -1;
  bool fail = false;
};

// Gives the same profile for each id and keeps the ids, so a test can see which device was looked
// up and how often.
class ProfileSource : public DeviceProfileSource {
 public:
  DeviceProfile ReadDeviceProfile(int32_t device_id) override {
    ids.push_back(device_id);
    DeviceProfile profile;
    profile.user_name = u"ann";
    profile.application_id = u"app";
    profile.domain = u"dom";
    profile.security_conf = u"sec";
    return profile;
  }
  std::vector<int32_t> ids;
};

// Registers the recorders for each test. The destructor body stops the manager first and then
// clears both pointers, while the sink and the profile source still exist.
class ForwardThreadTest : public ::testing::Test {
 protected:
  ForwardThreadTest() {
    SetDomainLogSink(&sink_);
    SetDeviceProfileSource(&profiles_);
  }
  ~ForwardThreadTest() override {
    env_.Stop();
    SetDomainLogSink(nullptr);
    SetDeviceProfileSource(nullptr);
    // The configuration store keeps what it read of this test's database.
    com_Telmora_Corrowin::CConfig::DestroyInstanceForTests();
  }

  // Members are destroyed in reverse order, so the environment goes before the two objects that
  // its manager may call.
  RecordingSink sink_;
  ProfileSource profiles_;
  lt_trace_test::TraceEnvironment env_;
};

TEST_F(ForwardThreadTest, PassportRecordsBypassTheFilterAndForwardUpToTheirLevel) {
  // The row gives dev1 an id above 0, which is checked at the end through the profile source.
  env_.Sql(u"INSERT INTO DEVICES (DEVICE_NAME) VALUES ('dev1')");
  CTraceManager& manager = env_.Start();
  ASSERT_TRUE(manager.SetPassport(u"dev1", u"warn", u"root", u"txn"));
  // The module has no level of its own and would filter Debug; the passport lets it be written. It
  // is not forwarded, because Debug is finer than the passport's warn.
  EXPECT_EQ(manager.WriteRecord(u"M", kLevelDebug, u"f.cpp", 3, u"debug", u""), 1);
  EXPECT_TRUE(sink_.records.empty());
  // Error lies within warn, so this one is forwarded. The text is changed on the way: the bar
  // becomes an underscore and the angle brackets are escaped for XML, giving "bad &lt;x&gt;_".
  EXPECT_EQ(manager.WriteRecord(u"M", kLevelError, u"f.cpp", 4, u"bad <x>|", u""), 1);
  ASSERT_EQ(sink_.records.size(), 1u);
  const DomainLogRecord& record = sink_.records[0];
  EXPECT_EQ(record.node_id, manager.ComputerName());
  EXPECT_EQ(record.device_id, u"dev1");
  EXPECT_EQ(record.user_name, u"ann");
  EXPECT_EQ(record.application_id, u"app");
  EXPECT_EQ(record.domain, u"dom");
  EXPECT_EQ(record.security_conf, u"sec");
  EXPECT_EQ(record.package, u"");
  EXPECT_TRUE(record.has_error);
  EXPECT_EQ(record.type, u"XML");
  EXPECT_EQ(record.log_level, u"Error");
  EXPECT_EQ(record.bucket_name, u"MESSAGING_SERVER");
  EXPECT_EQ(record.category, u"lumtrail.dll");
  EXPECT_EQ(record.transaction_id, u"txn");
  EXPECT_EQ(record.root_context_id, u"root");
  EXPECT_GT(record.create_time, 0);
  EXPECT_NE(record.log_message.find(u"<Message>bad &lt;x&gt;_</Message>"), std::u16string::npos);
  EXPECT_NE(record.log_message.find(u"<Filename>f.cpp</Filename><LineNumber>4</LineNumber>"),
            std::u16string::npos);
  // One forwarded record means one lookup; the Debug record before it caused none.
  ASSERT_EQ(profiles_.ids.size(), 1u);
  EXPECT_GT(profiles_.ids[0], 0);
}

TEST_F(ForwardThreadTest, TheBridgeModuleIsNotForwardedWhileAForwardRuns) {
  CTraceManager& manager = env_.Start();
  sink_.manager = &manager;
  // No device row exists for nobody, so the lookup gives id 0. The record is forwarded all the
  // same, and the debug report notes the missing device.
  ASSERT_TRUE(manager.SetPassport(u"nobody", u"DEBUG", u"r", u"t"));
  EXPECT_EQ(manager.WriteRecord(u"M", kLevelInfo, u"", 0, u"one", u""), 1);
  ASSERT_EQ(sink_.records.size(), 1u);  // the nested record went through the filter only
  EXPECT_EQ(sink_.nested, 1);           // ZarnBridge is at Info: an Error passes
  EXPECT_EQ(profiles_.ids, std::vector<int32_t>{0});  // an unknown device is still sent
  EXPECT_NE(env_.DebugText().find("Device doesn't exist"), std::string::npos);
}

// Writing the record and forwarding it have separate outcomes: an exception from the sink ends up
// in the debug report, and WriteRecord still returns 1.
TEST_F(ForwardThreadTest, AFailingDomainLogDoesNotFailTheRecord) {
  CTraceManager& manager = env_.Start();
  sink_.fail = true;
  ASSERT_TRUE(manager.SetPassport(u"d", u"ERROR", u"r", u"t"));
  EXPECT_EQ(manager.WriteRecord(u"M", kLevelError, u"", 0, u"x", u""), 1);
  EXPECT_NE(env_.DebugText().find("LUMTRAIL: Error Persisting Trace to DomainLogDB"),
            std::string::npos);
  // With no sink registered, a record under the passport still succeeds, whereas a property read
  // has no result to give and throws to its caller.
  SetDomainLogSink(nullptr);
  EXPECT_EQ(manager.WriteRecord(u"M", kLevelError, u"", 0, u"y", u""), 1);
  EXPECT_THROW(GetDatasourceProperty(u"a", u"b", u"k"), com_Telmora_Corrowin::CException);
  SetDomainLogSink(&sink_);
  EXPECT_EQ(GetDatasourceProperty(u"a", u"b", u"k"), u"v");
}

// Without a registered source the configuration store answers: an unknown device is sent with
// an empty user and the properties' defaults.
TEST_F(ForwardThreadTest, TheConfigurationStoreDescribesTheDevice) {
  SetDeviceProfileSource(nullptr);
  CTraceManager& manager = env_.Start();
  ASSERT_TRUE(manager.SetPassport(u"ghost", u"ERROR", u"r", u"t"));
  EXPECT_EQ(manager.WriteRecord(u"M", kLevelError, u"", 0, u"x", u""), 1);
  ASSERT_EQ(sink_.records.size(), 1u) << env_.DebugText();
  EXPECT_EQ(sink_.records[0].device_id, u"ghost");
  EXPECT_EQ(sink_.records[0].user_name, u"");
  EXPECT_EQ(sink_.records[0].security_conf, u"");
}

// The counterpart of the ghost device: user and application id now come from rows that the store
// wrote.
TEST_F(ForwardThreadTest, ARegisteredDeviceIsSentWithItsUserAndProperties) {
  SetDeviceProfileSource(nullptr);
  {
    com_Telmora_Corrowin::UserDeviceStore store;
    int32_t device = 0;
    int32_t user = 0;
    // The call fills in device and user; the device id is needed below to attach the property.
    store.RegisterUserDevice(u"ann", u"code", u"", device, user, dblayer::DateTime());
    store.ActivateDevice(u"ann", u"code", u"dev1");
    dblayer::DateTime updated;
    // The value stored under property 2902 is the one that comes back as the record's application
    // id.
    store.SetDevicePropertyValue(device, 2902, u"app1", updated, 0);
  }
  CTraceManager& manager = env_.Start();
  ASSERT_TRUE(manager.SetPassport(u"dev1", u"ERROR", u"r", u"t"));
  EXPECT_EQ(manager.WriteRecord(u"M", kLevelError, u"", 0, u"x", u""), 1);
  ASSERT_EQ(sink_.records.size(), 1u) << env_.DebugText();
  // The user was registered as ann and is sent in upper case.
  EXPECT_EQ(sink_.records[0].user_name, u"ANN");
  EXPECT_EQ(sink_.records[0].application_id, u"app1");
}

// The managed bridge is not installed beside the test program: both entry points fail with
// the same exception at every call, and the process goes on.
TEST(ZarnBridgeTest, WithoutThePlugInEveryCallThrows) {
  DomainLogRecord record;
  // The second round shows that the first failure leaves nothing behind that changes the next
  // call's result.
  for (int call = 0; call < 2; ++call) {
    try {
      ZarnBridgeSink().TraceToDomainLog(record);
      // Reached only when no exception came, as the call above must leave the try block by
      // throwing.
      FAIL() << "a missing bridge took a record";
    } catch (const com_Telmora_Corrowin::CException& error) {
      EXPECT_EQ(error.GetMessage(), u"The domain log bridge ZarnBridge is not available");
    }
    EXPECT_THROW(ZarnBridgeSink().GetDatasourceProperty(u"ds", u"file", u"k"),
                 com_Telmora_Corrowin::CException);
  }
}

}  // namespace
}  // namespace lumtrail
