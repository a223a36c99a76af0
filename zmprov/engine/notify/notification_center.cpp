/*
 * Carries named notes to queues owned by connections, either straight to queues by name or through
 * the registrations of an event. Both ways end in Enqueue; GetNotification and
 * GetNotificationParameter are the reader's side. Registrations share ownership of the queues in
 * queues_, so removing a queue also has to empty its registration slots. The oldest note stays in
 * its queue while it is being read and leaves at the next GetNotification.
 */
#include "zmprov/engine/notify/notification_center.h"

#include <algorithm>
#include <cstring>

#include "zmprov/engine/collation/collation.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/lock/engine_lock.h"

namespace zm {
namespace {

uint32_t Length(std::string_view text) { return static_cast<uint32_t>(text.size()); }

bool IsAll(std::string_view name) { return name == kAllObjects; }

}  // namespace

// Barring "*" keeps names apart from kAllObjects; barring "@" keeps callers from creating a name
// like a default queue's, such as "@id=5".
bool IsValidNotificationName(std::string_view name) {
  return !name.empty() && name.size() <= kMaxNotificationName && name.front() != '*' &&
         name.front() != '@';
}

bool NotificationNamesEqual(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         CollationCompareNames(reinterpret_cast<const uint8_t*>(a.data()), a.size(),
                               reinterpret_cast<const uint8_t*>(b.data()), b.size()) == 0;
}

std::string DefaultQueueName(uint8_t connection) {
  return std::string(kDefaultQueuePrefix) + std::to_string(connection);
}

NotificationCenter::NotificationCenter() = default;
// A waiting reader has its own shared_ptr, so its queue outlives the center; the flag and the set
// event make it wake and give up.
NotificationCenter::~NotificationCenter() {
  for (const auto& queue : queues_) {
    queue->destroyed = true;
    queue->event.Set();
  }
}

// Owner and name must both match, so two connections can each have a queue of the same name.
std::shared_ptr<NotificationQueue> NotificationCenter::FindQueue(uint8_t connection,
                                                                 std::string_view name) const {
  for (const auto& queue : queues_) {
    if (queue->owner == connection && NotificationNamesEqual(queue->name, name)) return queue;
  }
  return nullptr;
}

std::shared_ptr<NotificationQueue> NotificationCenter::QueueOrRaise(uint8_t connection,
                                                                    std::string_view name,
                                                                    bool create_default) {
  const std::string default_name = DefaultQueueName(connection);
  const bool is_default = name.empty() || NotificationNamesEqual(name, default_name);
  const std::string_view wanted = is_default ? std::string_view(default_name) : name;
  if (auto queue = FindQueue(connection, wanted)) return queue;
  // Only registering asks for creation; a read on a missing default queue raises instead. The
  // queue is built here because CreateQueue would refuse its "@" name.
  if (is_default && create_default) {
    auto queue = std::make_shared<NotificationQueue>();
    queue->owner = connection;
    queue->name = default_name;
    queues_.push_back(queue);
    return queue;
  }
  SetErrorStrLen(SqlCode::kNotificationQueueMissing, wanted.data(), Length(wanted));
  return nullptr;
}

bool NotificationCenter::CreateQueue(uint8_t connection, std::string_view name) {
  if (!IsValidNotificationName(name)) {
    SetErrorStrLen(SqlCode::kBadEventOrQueueName, name.data(), Length(name));
    return false;
  }
  if (FindQueue(connection, name) != nullptr) {
    SetErrorStrLen(SqlCode::kEventOrQueueExists, name.data(), Length(name));
    return false;
  }
  auto queue = std::make_shared<NotificationQueue>();
  queue->owner = connection;
  queue->name.assign(name);
  queues_.push_back(std::move(queue));
  return true;
}

// The caller must pass a shared_ptr of its own: a reference into a slot or into queues_ would
// change while slots are reset and elements shifted.
void NotificationCenter::RemoveQueue(const std::shared_ptr<NotificationQueue>& queue,
                                     bool report_notes) {
  const auto drop = [&](Registrations& registrations) {
    // Slots are nulled, not erased; RegisterForEvent fills them again and Deliver skips them.
    for (auto& slot : registrations.slots) {
      if (slot == queue) slot.reset();
    }
  };
  drop(commit_);
  drop(sync_complete_);
  drop(table_modified_all_);
  for (auto& event : events_) drop(event.registrations);
  for (auto& table : table_modified_) drop(table.registrations);
  // Notes still held, the one being read included, are lost with the queue. The error records
  // this, but the removal goes on.
  if (report_notes && !queue->notes.empty()) {
    SetErrorStrLen(SqlCode::kNotificationQueueHeldNotes, queue->name.data(), Length(queue->name));
  }
  // A reader waiting on it outside the lock wakes and finds it gone.
  queue->destroyed = true;
  queue->event.Set();
  queues_.erase(std::remove(queues_.begin(), queues_.end(), queue), queues_.end());
}

bool NotificationCenter::DestroyQueue(uint8_t connection, std::string_view name) {
  auto queue = FindQueue(connection, name.empty() ? DefaultQueueName(connection) : name);
  if (queue == nullptr) {
    SetErrorStrLen(SqlCode::kNotificationQueueNotFound, name.data(), Length(name));
    return false;
  }
  RemoveQueue(queue, true);
  return true;
}

bool NotificationCenter::DeclareEvent(std::string_view name) {
  if (!IsValidNotificationName(name)) {
    SetErrorStrLen(SqlCode::kBadEventOrQueueName, name.data(), Length(name));
    return false;
  }
  const bool exists = std::any_of(events_.begin(), events_.end(), [&](const DeclaredEvent& e) {
    return NotificationNamesEqual(e.name, name);
  });
  // The system events are not kept in events_, so their names are tested here. RegistrationsFor
  // matches them first, and a declared "Commit" could not be reached.
  if (exists || NotificationNamesEqual(name, kCommitEvent) ||
      NotificationNamesEqual(name, kTableModifiedEvent) ||
      NotificationNamesEqual(name, kSyncCompleteEvent)) {
    SetErrorStrLen(SqlCode::kEventOrQueueExists, name.data(), Length(name));
    return false;
  }
  events_.push_back(DeclaredEvent{std::string(name), {}});
  return true;
}

// The result points into a member or a vector element and holds until events_ or table_modified_
// next grows or is cleared. The object matters for "TableModified" alone.
NotificationCenter::Registrations* NotificationCenter::RegistrationsFor(std::string_view event,
                                                                        std::string_view object,
                                                                        bool create) {
  if (NotificationNamesEqual(event, kSyncCompleteEvent)) return &sync_complete_;
  if (NotificationNamesEqual(event, kCommitEvent)) return &commit_;
  if (NotificationNamesEqual(event, kTableModifiedEvent)) {
    if (object.empty() || IsAll(object)) return &table_modified_all_;
    const std::optional<uint16_t> number =
        table_lookup_ ? table_lookup_(object) : std::optional<uint16_t>();
    if (!number) {
      SetErrorStrLen(SqlCode::kTableNotFound, object.data(), Length(object));
      return nullptr;
    }
    for (auto& table : table_modified_) {
      if (table.table_number == *number) return &table.registrations;
    }
    // Null without an error: the table exists but has no registrations entry.
    if (!create) return nullptr;
    table_modified_.push_back(TableRegistrations{*number, {}});
    return &table_modified_.back().registrations;
  }
  for (auto& declared : events_) {
    if (NotificationNamesEqual(declared.name, event)) return &declared.registrations;
  }
  SetErrorStrLen(SqlCode::kEventNotDeclared, event.data(), Length(event));
  return nullptr;
}

// register_queue also decides whether a table's entry and the default queue may be created. The
// registrations pointer survives QueueOrRaise, which adds to queues_ alone.
bool NotificationCenter::RegisterForEvent(uint8_t connection, std::string_view event,
                                          std::string_view object, std::string_view queue_name,
                                          bool register_queue) {
  Registrations* registrations = RegistrationsFor(event, object, register_queue);
  if (registrations == nullptr) return false;
  auto queue = QueueOrRaise(connection, queue_name, register_queue);
  if (queue == nullptr) return false;
  auto& slots = registrations->slots;
  if (register_queue) {
    // Reuses a freed slot before growing. A queue registered twice holds two slots, is offered
    // each note twice and needs two unregistrations.
    auto empty = std::find(slots.begin(), slots.end(), nullptr);
    if (empty != slots.end()) {
      *empty = std::move(queue);
    } else {
      slots.push_back(std::move(queue));
    }
    return true;
  }
  auto held = std::find(slots.begin(), slots.end(), queue);
  if (held == slots.end()) return false;
  held->reset();
  return true;
}

// A text over 468 characters is turned away without an error, a full queue with one. The note
// being read still counts towards the 100.
bool NotificationCenter::Enqueue(NotificationQueue& queue, const Note& note) {
  if (note.text.size() > kMaxNoteParameterText) return false;
  if (queue.notes.size() >= kNotificationQueueCapacity) {
    SetErrorStrLen(SqlCode::kNotificationQueueFull, queue.name.data(), Length(queue.name));
    return false;
  }
  const bool was_empty = queue.notes.empty();
  queue.notes.push_back(note);
  // Only the step from empty to one note needs a signal, since GetNotification does not wait on a
  // queue that has notes.
  if (was_empty) queue.event.Set();
  return true;
}

uint32_t NotificationCenter::Deliver(Registrations& registrations, const Note& note) {
  uint32_t reached = 0;
  // Copies: delivering raises nothing that changes the slots, but stay safe against it.
  const auto slots = registrations.slots;
  for (const auto& queue : slots) {
    if (queue != nullptr && Enqueue(*queue, note)) ++reached;
  }
  return reached;
}

bool NotificationCenter::CheckNoteName(const Note& note) {
  if (note.name.size() <= kMaxNotificationName) return true;
  SetErrorStrLen(SqlCode::kBadEventOrQueueName, note.name.data(), Length(note.name));
  return false;
}

uint32_t NotificationCenter::SendNotification(std::string_view queue_name, const Note& note) {
  if (!CheckNoteName(note)) return 0;
  uint32_t reached = 0;
  const auto queues = queues_;
  for (const auto& queue : queues) {
    if ((IsAll(queue_name) || NotificationNamesEqual(queue->name, queue_name)) &&
        Enqueue(*queue, note)) {
      ++reached;
    }
  }
  // An error already recorded, such as kNotificationQueueFull from Enqueue, is kept.
  if (reached == 0 && CurrentSqlcode() == SqlCode::kOk) {
    SetErrorStrLen(SqlCode::kNotificationQueueNotFound, queue_name.data(), Length(queue_name));
  }
  return reached;
}

uint32_t NotificationCenter::RaiseEvent(std::string_view event, const Note& note) {
  if (!CheckNoteName(note)) return 0;
  // With kAllObjects, a "TableModified" raised this way reaches the database-wide registrations
  // and not those of single tables.
  Registrations* registrations = RegistrationsFor(event, kAllObjects, false);
  return registrations == nullptr ? 0 : Deliver(*registrations, note);
}

uint32_t NotificationCenter::RaiseTableModified(uint16_t table_number,
                                                std::string_view table_name) {
  // Raised by every changing statement: with nobody registered, no note is made.
  const bool registered =
      !table_modified_all_.slots.empty() ||
      std::any_of(table_modified_.begin(), table_modified_.end(), [&](const auto& table) {
        return table.table_number == table_number && !table.registrations.slots.empty();
      });
  if (!registered) return 0;
  const Note note{std::string(kTableModifiedEvent), NoteParameterKind::kTableName,
                  std::string(table_name)};
  uint32_t reached = 0;
  // A queue registered both for this table and database-wide is offered the note twice and can
  // count twice.
  for (auto& table : table_modified_) {
    if (table.table_number == table_number) reached += Deliver(table.registrations, note);
  }
  return reached + Deliver(table_modified_all_, note);
}

// With to_queue, name is both the queue and the note's name. An empty text leaves the kind at
// kNone, so no parameter can be found by name.
uint32_t NotificationCenter::TriggerEventByName(bool to_queue, std::string_view name,
                                                std::string_view text) {
  Note note;
  note.name.assign(name);
  if (!text.empty()) {
    note.kind = NoteParameterKind::kList;
    note.text.assign(text);
  }
  return to_queue ? SendNotification(name, note) : RaiseEvent(name, note);
}

bool NotificationCenter::GetNotification(uint8_t connection, std::string_view queue_name,
                                         uint32_t timeout_ms, std::string& out) {
  auto queue = QueueOrRaise(connection, queue_name, false);
  if (queue == nullptr) return false;
  // The note read last was kept for GetNotificationParameter and goes now. This must precede the
  // empty test, or the old note would pass for a new one.
  if (queue->reading) {
    queue->notes.pop_front();
    queue->reading = false;
  }
  if (queue->notes.empty() && !queue->cancelled) {
    // At nesting depth 1 the engine lock is given up during the wait so that other threads can
    // send; deeper, the wait keeps it. Other threads may have changed the notes and flags by the
    // time ResumeEngine returns, so both are read afresh below.
    if (engine_context.lock_nesting == 1) {
      EngineContext saved;
      SuspendEngine(saved, false, nullptr);
      queue->event.Wait(timeout_ms);
      ResumeEngine(saved, nullptr);
    } else {
      queue->event.Wait(timeout_ms);
    }
  } else {
    // The event may still be set from the note's arrival; left so, it would end a later wait on an
    // empty queue at once.
    queue->event.Reset();
  }
  // Time-out, cancel and destruction all end in kNotificationTimeout. A cancel goes before a note
  // that came in meanwhile; as reading stays false, that note is not popped and the next call can
  // return it.
  const bool cancelled = queue->cancelled || queue->destroyed;
  queue->cancelled = false;
  if (cancelled || queue->notes.empty()) {
    SetErrorStrLen(SqlCode::kNotificationTimeout, queue->name.data(), Length(queue->name));
    return false;
  }
  queue->reading = true;
  out = queue->notes.front().name;
  return true;
}

bool NotificationCenter::GetNotificationParameter(uint8_t connection, std::string_view queue_name,
                                                  std::string_view parameter, std::string& out) {
  auto queue = QueueOrRaise(connection, queue_name, false);
  if (queue == nullptr) return false;
  if (queue->reading) {
    // front() exists here: reading is set only over a non-empty queue, and GetNotification clears
    // it when it pops.
    const Note& note = queue->notes.front();
    if (IsAll(parameter)) {
      out = note.text;
      return true;
    }
    if (note.kind == NoteParameterKind::kList) {
      std::optional<std::string> value = FindNoteParameter(note.text, parameter);
      // Malformed text and an absent key both give nothing; leaving here keeps
      // kNotificationParameter from being raised after the syntax error.
      if (ErrorPending()) return false;
      if (value) {
        out = std::move(*value);
        return true;
      }
    } else if (note.kind == NoteParameterKind::kTableName &&
               NotificationNamesEqual(parameter, kTableNameParameter)) {
      out = note.text;
      return true;
    }
  }
  SetErrorStrLen(SqlCode::kNotificationParameter, parameter.data(), Length(parameter));
  return false;
}

uint32_t NotificationCenter::CancelGetNotification(std::string_view name) {
  uint32_t matched = 0;
  for (const auto& queue : queues_) {
    if (!IsAll(name) && !NotificationNamesEqual(queue->name, name)) continue;
    ++matched;
    // A waiting reader has popped its last note, so its queue is empty. A queue with notes counts
    // as matched but is not cancelled. If nobody is waiting, the flag stays and makes the next
    // GetNotification fail at once.
    if (queue->notes.empty()) {
      queue->cancelled = true;
      queue->event.Set();
    }
  }
  if (matched == 0 && CurrentSqlcode() == SqlCode::kOk) {
    SetErrorStrLen(SqlCode::kNotificationQueueNotFound, name.data(), Length(name));
  }
  return matched;
}

void NotificationCenter::DropConnectionQueues(uint8_t connection) {
  // RemoveQueue erases from queues_, so the loop walks a copy.
  const auto queues = queues_;
  for (const auto& queue : queues) {
    if (queue->owner == connection) RemoveQueue(queue, true);
  }
}

// Removing the queues first wakes their waiting readers and reports held notes. table_lookup_
// stays, so tables can still be looked up afterwards.
void NotificationCenter::Clear() {
  const auto queues = queues_;
  for (const auto& queue : queues) RemoveQueue(queue, true);
  events_.clear();
  table_modified_.clear();
  commit_.slots.clear();
  sync_complete_.slots.clear();
  table_modified_all_.slots.clear();
}

}  // namespace zm
