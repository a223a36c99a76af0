/*
 * Checks how HdciClientSyncStream drives a TLS plug-in, with a fake plug-in on one side and a
 * memory stream below, so no encryption takes place. Layered stacks the two streams and hands over
 * the plug-in's function tables as options, which must happen before Init creates the plug-in's
 * stream. Reads and writes then go from the layer into FakePlugin's static functions and, through
 * the I/O callbacks it was given, down to the memory stream. The counters in FakePlugin show which
 * calls took that way and which went past the plug-in.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/zmprov/sync/stream/memory_stream.h"
#include "zmprov/sync/tls/hdci_stream.h"

namespace zm::sync {
namespace {

// A plug-in double that passes bytes through unchanged, so that the test sees what the layer
// asks of it and how it answers the plug-in's results.
struct FakePlugin {
  // The functions ignore the handle they are passed and find their state here, so one plug-in at a
  // time can be under test.
  static inline FakePlugin* current = nullptr;

  bool fail_create = false;
  // How many reads are answered with "try again" before one goes through.
  int try_again = 0;
  int reads = 0;
  int writes = 0;
  int connections = 0;
  // A close that reads once more below, as a plug-in waiting for the peer's close would.
  bool close_reads = false;
  // The error record takes the address of this pointer, so the text has to be a member and not a
  // local of CreateStream.
  const char* text = "no configuration";
  HdciErrorRecord error{};
  const HdciIoCallbacks* io = nullptr;
  void* io_context = nullptr;

  static void* CreateStream(void*, const HdciIoCallbacks* io, void* context, uint32_t,
                            HdciErrorRecord* record) {
    if (current->fail_create) {
      *record = HdciErrorRecord{kHdciConfigurationFailure, 5, &current->text};
      return nullptr;
    }
    // Kept for Read, Write and Close, which are passed a handle but no callbacks.
    current->io = io;
    current->io_context = context;
    return current;
  }
  static int Configure(void*, uint32_t, const HdciParm*) { return 0; }
  static void End(void*) {}
  static const HdciErrorRecord* StreamError(void*) { return &current->error; }
  static void Destroy(void*) {}
  static void* CreateConnection(void*, const HdciIoCallbacks*, void*, uint32_t, HdciErrorRecord*) {
    ++current->connections;
    return current;
  }
  static int Read(void*, uint8_t* buffer, size_t size, size_t* count) {
    // Refused reads count too: with try_again at 3, one successful read by the layer leaves 4
    // here.
    ++current->reads;
    if (current->try_again > 0) {
      --current->try_again;
      return kHdciTryAgain;
    }
    const int result = current->io->read(current->io_context, buffer, size, count);
    // The end of the data below is turned into success, with the count as the callback left it.
    return result == kHdciEndOfData ? kHdciOk : result;
  }
  static int Write(void*, const uint8_t* data, size_t size) {
    ++current->writes;
    return current->io->write(current->io_context, data, size);
  }
  static int Flush(void*) { return kHdciOk; }
  static const HdciErrorRecord* ConnectionError(void*) { return &current->error; }
  // Close has no result, so a read that fails in here can show itself only through the error
  // record shared by the streams.
  static void Close(void*) {
    if (!current->close_reads) return;
    uint8_t byte = 0;
    size_t count = 0;
    current->io->read(current->io_context, &byte, 1, &count);
  }
};

// Both tables are filled by position, so the entries must keep the order in which the interface
// structs declare them.
const HdciStreamIface kStreamIface{FakePlugin::CreateStream, nullptr,
                                   FakePlugin::Configure,    nullptr,
                                   FakePlugin::End,          FakePlugin::StreamError,
                                   FakePlugin::Destroy,      nullptr};
const HdciStreamConnIface kConnectionIface{
    FakePlugin::CreateConnection, FakePlugin::Read, FakePlugin::Write, FakePlugin::Flush,
    FakePlugin::ConnectionError,  FakePlugin::Close};

struct Layered {
  // The TLS layer takes the address of the lower stream, and both share one error record; the
  // order of the members below makes sure these exist first.
  explicit Layered(FakePlugin& plugin) : lower(error, callbacks), tls(&lower, error, callbacks) {
    FakePlugin::current = &plugin;
    const auto hdci = static_cast<uint32_t>(LayerType::kHdci);
    tls.SetOption(hdci, static_cast<uint32_t>(StreamOption::kTlsStreamIface),
                  reinterpret_cast<uintptr_t>(&kStreamIface), 0);
    tls.SetOption(hdci, static_cast<uint32_t>(StreamOption::kTlsConnectionIface),
                  reinterpret_cast<uintptr_t>(&kConnectionIface), 0);
  }
  ~Layered() { FakePlugin::current = nullptr; }
  bool SetTls(bool on) {
    return tls.SetOption(static_cast<uint32_t>(LayerType::kHdci),
                         static_cast<uint32_t>(StreamOption::kTlsOn), on ? 1 : 0, 0);
  }

  AllocatorCallbacks callbacks;
  StreamErrorInfo error;
  OptionList parameters;
  testing::MemoryStream lower;
  HdciClientSyncStream tls;
};

// The plug-in's own record supplies the code, the system code 5 and the text, so the cause reaches
// the caller unchanged.
TEST(HdciLayerTest, PluginThatCannotCreateItsStreamFailsInitWithItsOwnError) {
  FakePlugin plugin;
  plugin.fail_create = true;
  Layered t(plugin);
  EXPECT_FALSE(t.tls.Init(t.parameters));
  EXPECT_EQ(t.error.Code(), kHdciConfigurationFailure);
  EXPECT_EQ(t.error.SystemCode(), 5u);
  EXPECT_EQ(t.error.Joined(), "no configuration");
}

TEST(HdciLayerTest, ReadsRetryWhileThePluginAsksAndTlsOffGoesStraightBelow) {
  FakePlugin plugin;
  plugin.try_again = 3;
  Layered t(plugin);
  t.lower.input = {'a', 'b', 'c', 'd'};
  // The lower stream gives two bytes at a time: the first read takes "ab" through the plug-in, and
  // "cd" is left for the read with TLS off.
  t.lower.max_read = 2;
  ASSERT_TRUE(t.tls.Init(t.parameters));
  ASSERT_TRUE(t.tls.Connect());
  uint8_t buffer[2] = {};
  EXPECT_EQ(t.tls.Read(buffer, 2), 2);
  EXPECT_EQ(plugin.reads, 4);
  // Off: neither reads nor writes reach the plug-in; on again: the same connection goes on.
  ASSERT_TRUE(t.SetTls(false));
  EXPECT_EQ(t.tls.Read(buffer, 2), 2);
  EXPECT_EQ(t.tls.Write(reinterpret_cast<const uint8_t*>("x"), 1), 1);
  EXPECT_EQ(plugin.reads, 4);
  EXPECT_EQ(plugin.writes, 0);
  ASSERT_TRUE(t.SetTls(true));
  EXPECT_EQ(t.tls.Write(reinterpret_cast<const uint8_t*>("y"), 1), 1);
  EXPECT_EQ(plugin.writes, 1);
  EXPECT_EQ(plugin.connections, 1);
  // Both bytes reach the lower stream in the order written, "x" directly and "y" through the
  // plug-in.
  EXPECT_EQ(std::string(t.lower.written.begin(), t.lower.written.end()), "xy");
}

TEST(HdciLayerTest, AFailingCloseAfterACleanConversationIsNoError) {
  FakePlugin plugin;
  plugin.close_reads = true;  // nothing is left below, so the close meets error 8
  Layered t(plugin);
  ASSERT_TRUE(t.tls.Init(t.parameters));
  ASSERT_TRUE(t.tls.Connect());
  EXPECT_TRUE(t.tls.Disconnect());
  // The close did fail below, but everything before it went well, so its error must not remain.
  EXPECT_FALSE(t.error.HasError());
  // A conversation that had failed keeps its error and says so.
  ASSERT_TRUE(t.tls.Connect());
  t.error.Set(StreamCode::kSend, 1);
  EXPECT_FALSE(t.tls.Disconnect());
  // The code set before the close must still be there, not the 8 that a failing close would bring.
  // Fini succeeds all the same.
  EXPECT_EQ(t.error.Code(), 9);
  EXPECT_TRUE(t.tls.Fini());
}

}  // namespace
}  // namespace zm::sync
