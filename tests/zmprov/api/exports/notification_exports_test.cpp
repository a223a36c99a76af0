#include <gtest/gtest.h>

#include <array>
#include <future>
#include <string>
#include <thread>

#include "quorvane/zmprov.h"
#include "tests/zmprov/api/exports/connection_fixture.h"

namespace zm_test {
namespace {

// Long enough never to run out while the other side acts; the waits end by a note or a cancel.
constexpr int32_t kLongWaitMs = 60000;
constexpr int32_t kNoWaitMs = 0;
constexpr int32_t kNameChars = 64;

struct Received {
  int32_t result = -1;
  int32_t code = 0;
  std::u16string name;
};

// Waits on the queue in a thread of its own.
std::future<Received> WaitFor(ZMConnection* connection, const char16_t* queue) {
  return std::async(std::launch::async, [connection, queue] {
    std::array<char16_t, kNameChars> name{};
    Received received;
    received.result =
        ZMNativeConnGetNotification(connection, queue, kLongWaitMs, name.data(), kNameChars);
    received.code = ZMNativeConnGetErrorCode(connection);
    received.name = name.data();
    return received;
  });
}

TEST_F(ConnectionExportsTest, ConcurrentWaitGetsAnotherConnectionsCommitOrItsCancel) {
  CreateDatabase();
  ZMConnection* waiter = Open();
  ZMConnection* other = Open();
  ASSERT_NE(waiter, nullptr);
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(ZMNativeConnCreateNotificationQueue(waiter, u"q", u""), 1);
  ASSERT_EQ(ZMNativeConnRegisterForEvent(waiter, u"Commit", nullptr, u"q", 1), 1);

  // The waiter holds no lock while it waits, so the other connection commits meanwhile.
  std::future<Received> commit = WaitFor(waiter, u"q");
  EXPECT_EQ(ZMNativeConnCommit(other), 1);
  const Received got = commit.get();
  EXPECT_EQ(got.result, 1);
  EXPECT_EQ(got.name, u"Commit");

  // The read note goes with the next read; without another one the wait times out.
  std::array<char16_t, kNameChars> name{u'#'};
  EXPECT_EQ(ZMNativeConnGetNotification(waiter, u"q", kNoWaitMs, name.data(), kNameChars), 0);
  EXPECT_EQ(ZMNativeConnGetErrorCode(waiter), ZM_SQLE_NOTIFICATION_TIMEOUT);
  EXPECT_EQ(name[0], u'\0');
  // A cancel from the other connection ends the wait with -1266 and an empty name. The cancel
  // may come before the wait begins: an empty cancelled queue answers the next wait at once.
  std::future<Received> cancelled = WaitFor(waiter, u"q");
  int32_t woken = -1;
  EXPECT_EQ(ZMNativeConnCancelGetNotification(other, u"q", &woken), 1);
  const Received none = cancelled.get();
  EXPECT_EQ(none.result, 0);
  EXPECT_EQ(none.code, ZM_SQLE_NOTIFICATION_TIMEOUT);
  EXPECT_EQ(none.name, u"");

  Close(other);
  Close(waiter);
}

TEST_F(ConnectionExportsTest, SentNoteCarriesItsParameters) {
  CreateDatabase();
  ZMConnection* reader = Open();
  ZMConnection* sender = Open();
  ASSERT_NE(reader, nullptr);
  ASSERT_NE(sender, nullptr);
  ASSERT_EQ(ZMNativeConnCreateNotificationQueue(reader, u"inbox", nullptr), 1);
  // A second queue of that name is refused, and the connection stays usable.
  EXPECT_EQ(ZMNativeConnCreateNotificationQueue(reader, u"inbox", nullptr), 0);
  EXPECT_LT(ZMNativeConnGetErrorCode(reader), 0);

  int32_t count = -1;
  EXPECT_EQ(ZMNativeConnSendNotification(sender, u"inbox", u"Ping", u"who=sender;n=2", &count), 1);
  EXPECT_EQ(count, 1);
  std::array<char16_t, kNameChars> text{};
  EXPECT_EQ(ZMNativeConnGetNotification(reader, u"inbox", kNoWaitMs, text.data(), kNameChars), 1);
  EXPECT_EQ(std::u16string(text.data()), u"Ping");
  EXPECT_EQ(ZMNativeConnGetNotificationParameter(reader, u"inbox", u"who", text.data(), kNameChars),
            1);
  EXPECT_EQ(std::u16string(text.data()), u"sender");

  ASSERT_EQ(ZMNativeConnDeclareEvent(sender, u"Custom"), 1);
  ASSERT_EQ(ZMNativeConnRegisterForEvent(reader, u"Custom", nullptr, u"inbox", 1), 1);
  EXPECT_EQ(ZMNativeConnTriggerEvent(sender, u"Custom", nullptr, &count), 1);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(ZMNativeConnGetNotification(reader, u"inbox", kNoWaitMs, text.data(), kNameChars), 1);
  EXPECT_EQ(std::u16string(text.data()), u"Custom");
  // The note last read stays in the queue until the next read, so destroying it reports a note.
  EXPECT_EQ(ZMNativeConnDestroyNotificationQueue(reader, u"inbox"), 0);
  EXPECT_EQ(ZMNativeConnGetErrorCode(reader), ZM_SQLE_NOTIFICATION_QUEUE_HELD_NOTES);
  // A note for a queue that is gone reaches none.
  ZMNativeConnSendNotification(sender, u"inbox", u"Ping", nullptr, &count);
  EXPECT_EQ(count, 0);
  Close(sender);
  Close(reader);
}

}  // namespace
}  // namespace zm_test
