#include "zmprov/engine/notify/notification_center.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>

#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/lock/engine_lock.h"
#include "zmprov/engine/value/database_settings.h"

namespace zm {
namespace {

constexpr uint8_t kReader = 1;
constexpr uint8_t kOther = 2;
constexpr uint16_t kOrdersNumber = 21;

// A notification center under the engine lock, with one table "orders".
class NotificationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitSqlca(sqlca_);
    EnterEngineLock(sqlca_);
    SetCurrentDatabaseSettings(&settings_);
    center_.SetTableLookup([](std::string_view name) -> std::optional<uint16_t> {
      if (NotificationNamesEqual(name, "orders")) return kOrdersNumber;
      return std::nullopt;
    });
  }
  void TearDown() override {
    center_.Clear();
    Reset();
    SetCurrentDatabaseSettings(nullptr);
    LeaveEngineLock();
  }
  SqlCode Code() const { return sqlca_.Code(); }
  void Reset() {
    DiscardPendingError();
    ResetSqlcaStatus(sqlca_);
  }
  std::string Run(std::string_view command, std::string_view first, std::string_view second) {
    return center_.Command(kReader, command, first, second);
  }

  SQLCA sqlca_;
  DatabaseSettings settings_;
  NotificationCenter center_;
};

TEST_F(NotificationTest, QueueNamesAreCheckedAndUnique) {
  struct Case {
    std::string name;
    SqlCode code;
  };
  const Case cases[] = {
      {"*star", SqlCode::kBadEventOrQueueName},
      {"@at", SqlCode::kBadEventOrQueueName},
      {"", SqlCode::kBadEventOrQueueName},
      {std::string(33, 'q'), SqlCode::kBadEventOrQueueName},
      {std::string(32, 'q'), SqlCode::kOk},
      {"Inbox", SqlCode::kOk},
      {"INBOX", SqlCode::kEventOrQueueExists},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(center_.CreateQueue(kReader, c.name), c.code == SqlCode::kOk) << c.name;
    EXPECT_EQ(Code(), c.code) << c.name;
    Reset();
  }
  // Another connection has its own name space; an event name may not repeat a system event's.
  EXPECT_TRUE(center_.CreateQueue(kOther, "inbox"));
  EXPECT_FALSE(center_.DeclareEvent("commit"));
  EXPECT_EQ(Code(), SqlCode::kEventOrQueueExists);
  Reset();
  EXPECT_FALSE(center_.DestroyQueue(kReader, "missing"));
  EXPECT_EQ(Code(), SqlCode::kNotificationQueueNotFound);
}

TEST_F(NotificationTest, AFullQueueIsSkippedWithAWarningOnly) {
  ASSERT_TRUE(center_.CreateQueue(kReader, "q"));
  const Note note{"ping", NoteParameterKind::kNone, {}};
  for (size_t i = 0; i < kNotificationQueueCapacity; ++i) {
    ASSERT_EQ(center_.SendNotification("q", note), 1u) << i;
  }
  EXPECT_EQ(center_.SendNotification("q", note), 0u);
  // 146 stands: 148 ("no queue reached") is not raised over it.
  EXPECT_EQ(Code(), SqlCode::kNotificationQueueFull);
  Reset();
  // Parameter text up to 468 bytes fits; one byte more is refused.
  ASSERT_TRUE(center_.CreateQueue(kReader, "long"));
  EXPECT_EQ(center_.SendNotification(
                "long", {"n", NoteParameterKind::kList, std::string(kMaxNoteParameterText, 'x')}),
            1u);
  EXPECT_EQ(center_.SendNotification("long", {"n", NoteParameterKind::kList,
                                              std::string(kMaxNoteParameterText + 1, 'x')}),
            0u);
  Reset();
  EXPECT_TRUE(center_.DestroyQueue(kReader, "q"));
  EXPECT_EQ(Code(), SqlCode::kNotificationQueueHeldNotes);
}

TEST_F(NotificationTest, TableModifiedReachesTheDefaultQueueWithTheTableName) {
  // Registering the default queue creates it; any other use of a missing one is -1263.
  EXPECT_EQ(Run("read", "", "0"), "FAIL");
  EXPECT_EQ(Code(), SqlCode::kNotificationQueueMissing);
  Reset();
  EXPECT_EQ(Run("REGISTER", "TableModified", ""), "OK");
  EXPECT_EQ(Run("register", "TableModified:orders", ""), "OK");
  EXPECT_EQ(Run("register", "TableModified:nosuch", ""), "FAIL");
  EXPECT_EQ(Code(), SqlCode::kTableNotFound);
  Reset();
  // The table's own registration and the database-wide one each get a note.
  EXPECT_EQ(center_.RaiseTableModified(kOrdersNumber, "orders"), 2u);
  EXPECT_EQ(center_.RaiseTableModified(kOrdersNumber + 1, "other"), 1u);
  EXPECT_EQ(Run("read", "", "0"), "TableModified");
  EXPECT_EQ(Run("get_parm", "", "table_name"), "orders");
  EXPECT_EQ(Run("get_parm", "", "*"), "orders");
  EXPECT_EQ(Run("get_parm", "", "other"), "FAIL");
  EXPECT_EQ(Code(), SqlCode::kNotificationParameter);
  Reset();
  EXPECT_EQ(Run("read", "", "0"), "TableModified");
  EXPECT_EQ(Run("read", "", "0"), "TableModified");
  EXPECT_EQ(Run("get_parm", "", "table_name"), "other");
  EXPECT_EQ(Run("read", "", "0"), "FAIL");
  EXPECT_EQ(Code(), SqlCode::kNotificationTimeout);
  Reset();
  // Unregistering the table's registration leaves the database-wide one.
  EXPECT_EQ(Run("unregister", "TableModified:orders", ""), "OK");
  EXPECT_EQ(Run("unregister", "TableModified:orders", ""), "FAIL");
  EXPECT_EQ(center_.RaiseTableModified(kOrdersNumber, "orders"), 1u);
}

TEST_F(NotificationTest, CommandsParseTheirArguments) {
  EXPECT_EQ(Run("reg", "", ""), "?");
  EXPECT_EQ(Code(), SqlCode::kUnknownFunction);
  Reset();
  EXPECT_EQ(Run("create_queue", "q", ""), "OK");
  EXPECT_EQ(Run("read", "q", "abc"), "FAIL");
  EXPECT_EQ(Code(), SqlCode::kConversionError);
  Reset();
  EXPECT_EQ(Run("read", "q", "4294967296"), "FAIL");
  EXPECT_EQ(Code(), SqlCode::kValueOutOfRange);
  Reset();
  // A parameter list: quoted values, both separators, the last of a repeated key wins.
  EXPECT_EQ(Run("send", "q", "Hello:a=1 table_name='x y';b#\"2;3\"\ttable_name=z"), "1");
  EXPECT_EQ(Run("get_note", "q", "0"), "Hello");
  EXPECT_EQ(Run("get_parm", "q", "B"), "2;3");
  EXPECT_EQ(Run("get_parm", "q", "table_name"), "z");
  EXPECT_EQ(Code(), SqlCode::kOptionSuperseded);
  Reset();
  EXPECT_EQ(Run("send", "q", "Bad:a=1 junk"), "1");
  EXPECT_EQ(Run("read", "q", "0"), "Bad");
  EXPECT_EQ(Run("get_parm", "q", "a"), "FAIL");
  EXPECT_EQ(Code(), SqlCode::kBadParameterList);
  Reset();
  // Events must be declared before they are raised or registered for.
  EXPECT_EQ(Run("trigger", "Custom", "k=v"), "0");
  EXPECT_EQ(Code(), SqlCode::kEventNotDeclared);
  Reset();
  EXPECT_EQ(Run("declare_event", "Custom", ""), "OK");
  EXPECT_EQ(Run("register", "Custom", "q"), "OK");
  EXPECT_EQ(Run("trigger", "Custom", "k=v"), "1");
  EXPECT_EQ(Run("read", "q", "0"), "Custom");
  EXPECT_EQ(Run("get_parm", "q", "k"), "v");
  // A note's name may not be cut silently.
  EXPECT_EQ(Run("send", "q", std::string(33, 'n')), "0");
  EXPECT_EQ(Code(), SqlCode::kBadEventOrQueueName);
  Reset();
  EXPECT_EQ(Run("send", "q", std::string(32, 'n')), "1");
  // Nothing to send to: warning 148.
  EXPECT_EQ(Run("send", "nobody", "x"), "0");
  EXPECT_EQ(Code(), SqlCode::kNotificationQueueNotFound);
}

// A reader waits outside the engine lock; another thread's cancel or destroy ends the wait.
TEST_F(NotificationTest, ConcurrentCancelAndDestroyEndAWait) {
  ASSERT_TRUE(center_.CreateQueue(kReader, "q"));
  for (const bool destroy : {false, true}) {
    LeaveEngineLock();
    std::promise<void> waiting;
    std::thread reader([&] {
      SQLCA own;
      InitSqlca(own);
      EngineLockGuard lock(own);
      waiting.set_value();
      std::string name;
      EXPECT_FALSE(center_.GetNotification(kReader, "q", 600000, name));
      EXPECT_EQ(own.Code(), SqlCode::kNotificationTimeout);
      DiscardPendingError();
    });
    // The reader holds the lock from here until its wait gives it up.
    waiting.get_future().wait();
    EnterEngineLock(sqlca_);
    if (destroy) {
      EXPECT_TRUE(center_.DestroyQueue(kReader, "q"));
    } else {
      EXPECT_EQ(center_.CancelGetNotification("*"), 1u);
    }
    LeaveEngineLock();
    reader.join();
    EnterEngineLock(sqlca_);
    Reset();
  }
  EXPECT_EQ(center_.QueueCount(), 0u);
}

// A note sent from another thread wakes a waiting reader with that note.
TEST_F(NotificationTest, ConcurrentSendWakesTheReader) {
  ASSERT_TRUE(center_.CreateQueue(kReader, "q"));
  LeaveEngineLock();
  std::promise<void> waiting;
  std::string got;
  std::thread reader([&] {
    SQLCA own;
    InitSqlca(own);
    EngineLockGuard lock(own);
    waiting.set_value();
    EXPECT_TRUE(center_.GetNotification(kReader, "q", 600000, got));
  });
  waiting.get_future().wait();
  EnterEngineLock(sqlca_);
  EXPECT_EQ(center_.SendNotification("q", {"wake", NoteParameterKind::kNone, {}}), 1u);
  LeaveEngineLock();
  reader.join();
  EnterEngineLock(sqlca_);
  EXPECT_EQ(got, "wake");
}

}  // namespace
}  // namespace zm
