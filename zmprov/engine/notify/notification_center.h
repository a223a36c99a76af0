#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zm {

// Limits of notes and names.
inline constexpr size_t kMaxNotificationName = 32;
inline constexpr size_t kNotificationQueueCapacity = 100;
inline constexpr size_t kMaxNoteParameterText = 468;
inline constexpr uint32_t kDefaultNotificationWaitMs = 5000;
inline constexpr std::string_view kDefaultQueuePrefix = "@id=";

// The system events the engine raises itself.
inline constexpr std::string_view kCommitEvent = "Commit";
inline constexpr std::string_view kTableModifiedEvent = "TableModified";
inline constexpr std::string_view kSyncCompleteEvent = "SyncComplete";
inline constexpr std::string_view kAllObjects = "*";
inline constexpr std::string_view kTableNameParameter = "table_name";

enum class NoteParameterKind : uint16_t { kNone = 0, kList = 1, kTableName = 2 };

// A note as senders give it and readers get it.
struct Note {
  std::string name;
  NoteParameterKind kind = NoteParameterKind::kNone;
  std::string text;
};

// An auto-reset event with a timed wait: a set wakes one wait, or the next one.
class AutoResetEvent {
 public:
  void Set();
  void Reset();
  // True when the event was set within the time-out (and resets it).
  bool Wait(uint32_t timeout_ms);

 private:
  std::mutex mutex_;
  std::condition_variable signal_;
  bool set_ = false;
};

// A named queue of at most 100 notes, owned by one connection. Shared, so that a reader that
// waits outside the engine lock keeps it alive while another thread destroys it.
struct NotificationQueue {
  uint8_t owner = 0;
  std::string name;
  std::deque<Note> notes;
  bool reading = false;    // the oldest note is the one being read
  bool cancelled = false;  // a wait was cancelled
  bool destroyed = false;
  AutoResetEvent event;
};

// One database's queues, declared events and registrations. Nothing of it is stored: it lives
// while the database is started. Every operation runs under the engine lock; only the wait in
// Get gives the lock up. Registrations of a table are keyed by its table number, which a table
// rebuild keeps.
class NotificationCenter {
 public:
  // Finds a table by name: its table number, or nothing (then -141 is raised by the caller).
  using TableLookup = std::function<std::optional<uint16_t>(std::string_view name)>;

  NotificationCenter();
  ~NotificationCenter();
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

  void SetTableLookup(TableLookup lookup) { table_lookup_ = std::move(lookup); }

  bool CreateQueue(uint8_t connection, std::string_view name);
  bool DestroyQueue(uint8_t connection, std::string_view name);
  bool DeclareEvent(std::string_view name);
  // object: "*" or empty for database-wide "TableModified", else a table name.
  bool RegisterForEvent(uint8_t connection, std::string_view event, std::string_view object,
                        std::string_view queue, bool register_queue);
  // To every queue of that name (of any connection), or every queue for "*".
  uint32_t SendNotification(std::string_view queue, const Note& note);
  // To every queue registered for the event; -771 for an event not declared.
  uint32_t RaiseEvent(std::string_view event, const Note& note);
  // "TableModified" for a table: its own registrations first, then the database-wide ones.
  uint32_t RaiseTableModified(uint16_t table_number, std::string_view table_name);
  uint32_t TriggerEventByName(bool to_queue, std::string_view name, std::string_view text);
  // The oldest note's name into out; waits up to timeout_ms when the queue is empty.
  bool GetNotification(uint8_t connection, std::string_view queue, uint32_t timeout_ms,
                       std::string& out);
  bool GetNotificationParameter(uint8_t connection, std::string_view queue,
                                std::string_view parameter, std::string& out);
  uint32_t CancelGetNotification(std::string_view name);
  void DropConnectionQueues(uint8_t connection);
  // At stop: every queue, event and registration goes.
  void Clear();
  // The command procedure behind the SQL built-in; the answer as text.
  std::string Command(uint8_t connection, std::string_view command, std::string_view first,
                      std::string_view second);

  size_t QueueCount() const { return queues_.size(); }

 private:
  // The queues registered for one event and object; empty slots are null.
  struct Registrations {
    std::vector<std::shared_ptr<NotificationQueue>> slots;
  };
  struct DeclaredEvent {
    std::string name;
    Registrations registrations;
  };
  struct TableRegistrations {
    uint16_t table_number;
    Registrations registrations;
  };

  std::shared_ptr<NotificationQueue> FindQueue(uint8_t connection, std::string_view name) const;
  // The named queue of the connection, or its default queue for an empty name (created when
  // asked); -1263 when missing.
  std::shared_ptr<NotificationQueue> QueueOrRaise(uint8_t connection, std::string_view name,
                                                  bool create_default);
  Registrations* RegistrationsFor(std::string_view event, std::string_view object, bool create);
  uint32_t Deliver(Registrations& registrations, const Note& note);
  bool Enqueue(NotificationQueue& queue, const Note& note);
  // A note's name is 1 to 32 characters; a longer one is -1264.
  static bool CheckNoteName(const Note& note);
  void RemoveQueue(const std::shared_ptr<NotificationQueue>& queue, bool report_notes);

  std::vector<std::shared_ptr<NotificationQueue>> queues_;
  std::vector<DeclaredEvent> events_;
  Registrations commit_;
  Registrations sync_complete_;
  Registrations table_modified_all_;
  std::vector<TableRegistrations> table_modified_;
  TableLookup table_lookup_;
};

// Names of queues and events: 1 to 32 characters, not beginning with "*" or "@".
bool IsValidNotificationName(std::string_view name);
bool NotificationNamesEqual(std::string_view a, std::string_view b);
std::string DefaultQueueName(uint8_t connection);

// The value of a key in a parameter list (entries key=value or key#value, separated by blank,
// ';', LF, CR or tab; values optionally quoted). The last of repeated keys wins with warning
// 139; a syntax error raises -95 with the text. Nothing when the key is absent or on error.
std::optional<std::string> FindNoteParameter(std::string_view text, std::string_view key);

}  // namespace zm
