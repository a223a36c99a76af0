/*
 * Turns a command word and two text arguments into a call on the center, and the outcome into
 * text. The word is looked up in kCommands, and an argument that packs two things is split at its
 * first colon. Commands that create, destroy, declare or register answer OK or FAIL, those that
 * send, trigger or cancel answer a count, and reads answer the text itself or FAIL.
 */
#include <array>
#include <string>

#include "zmprov/engine/collation/collation.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/notify/notification_center.h"
#include "zmprov/engine/number/integer_text.h"
#include "zmprov/engine/value/sql_type.h"

namespace zm {
namespace {

constexpr std::string_view kOk = "OK";
constexpr std::string_view kFail = "FAIL";
constexpr std::string_view kUnknownCommand = "?";

// The method below has the same name. Before "::" only types and namespaces are looked up, so
// Command::kSend inside it still means this enum.
enum class Command {
  kCreateQueue,
  kDestroyQueue,
  kDeclareEvent,
  kRegister,
  kUnregister,
  kSend,
  kTrigger,
  kRead,
  kGetParameter,
  kCancel,
};

struct CommandName {
  std::string_view name;
  Command command;
};

// "read" and "get_note" are two words for one command. The size must match the entries: a larger
// one would add entries with an empty name and kCreateQueue.
constexpr std::array<CommandName, 11> kCommands{{
    {"create_queue", Command::kCreateQueue},
    {"destroy_queue", Command::kDestroyQueue},
    {"declare_event", Command::kDeclareEvent},
    {"register", Command::kRegister},
    {"unregister", Command::kUnregister},
    {"send", Command::kSend},
    {"trigger", Command::kTrigger},
    {"read", Command::kRead},
    {"get_note", Command::kRead},
    {"get_parm", Command::kGetParameter},
    {"cancel", Command::kCancel},
}};

// Splits "name:rest" at its first colon.
std::pair<std::string_view, std::string_view> SplitAtColon(std::string_view text) {
  // "a:b:c" gives "a" and "b:c"; without a colon the rest is empty.
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return {text, {}};
  return {text.substr(0, colon), text.substr(colon + 1)};
}

std::string Answer(bool ok) { return std::string(ok ? kOk : kFail); }

}  // namespace

std::string NotificationCenter::Command(uint8_t connection, std::string_view command,
                                        std::string_view first, std::string_view second) {
  const CommandName* found = nullptr;
  for (const auto& entry : kCommands) {
    if (NotificationNamesEqual(entry.name, command)) found = &entry;
  }
  if (found == nullptr) {
    SetErrorStrLen(SqlCode::kUnknownFunction, command.data(),
                   static_cast<uint32_t>(command.size()));
    return std::string(kUnknownCommand);
  }
  switch (found->command) {
    case Command::kCreateQueue:
      return Answer(CreateQueue(connection, first));
    case Command::kDestroyQueue:
      return Answer(DestroyQueue(connection, first));
    case Command::kDeclareEvent:
      return Answer(DeclareEvent(first));
    case Command::kRegister:
    case Command::kUnregister: {
      // "TableModified:orders" concerns one table; plain "TableModified" leaves the object empty
      // and so covers the whole database.
      const auto [event, object] = SplitAtColon(first);
      return Answer(RegisterForEvent(connection, event, object, second,
                                     found->command == Command::kRegister));
    }
    case Command::kSend: {
      // Here first is the queue and second the note: "hello:a=1" sends a note named "hello" with
      // the list "a=1".
      const auto [name, parameters] = SplitAtColon(second);
      Note note;
      note.name.assign(name);
      if (!parameters.empty()) {
        note.kind = NoteParameterKind::kList;
        note.text.assign(parameters);
      }
      return std::to_string(SendNotification(first, note));
    }
    case Command::kTrigger:
      // Here first names the event, and second is the parameter text, not split.
      return std::to_string(TriggerEventByName(false, first, second));
    case Command::kRead: {
      uint64_t timeout = kDefaultNotificationWaitMs;
      if (!second.empty() &&
          !ParseIntegerText(second.data(), second.size(), timeout, SqlType::kUnsignedInt)) {
        return std::string(kFail);
      }
      std::string name;
      if (!GetNotification(connection, first, static_cast<uint32_t>(timeout), name)) {
        return std::string(kFail);
      }
      // The note remains the one being read, so "get_parm" on the same queue can ask for its
      // parameters next.
      return name;
    }
    case Command::kGetParameter: {
      std::string value;
      if (!GetNotificationParameter(connection, first, second, value)) return std::string(kFail);
      return value;
    }
    case Command::kCancel:
      return std::to_string(CancelGetNotification(first));
  }
  return std::string(kUnknownCommand);
}

}  // namespace zm
