/*
 * Puts one request and a second text to the server and reads back one answer, on a stack built for
 * that call alone. RequestServerText splits the parameter text into stream word and options,
 * builds and connects the stack, then lets WriteRequest and ReadAnswer talk through one
 * RecordStream. Stack and records report into the same StreamErrorInfo. Once the stack is built no
 * step returns early: the code runs on to close the records, disconnect and release the stack.
 */
#include "zmprov/sync/stream/server_text_request.h"

#include <vector>

#include "zmprov/engine/collation/db_charset.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/lock/engine_lock.h"
#include "zmprov/sync/stream/protocol_header.h"
#include "zmprov/sync/stream/record_stream.h"
#include "zmprov/sync/stream/stream_failure.h"

namespace zm::sync {
namespace {

constexpr uint16_t kTextRequestType = 47;
constexpr uint16_t kEndType = 24;
constexpr uint16_t kSupportedType = 36;
constexpr uint16_t kTextAnswerType = 18;
constexpr uint8_t kTextPending = 200;
constexpr uint8_t kTextAnswered = 201;
constexpr uint64_t kHelloVersion = 1;
constexpr uint32_t kHelloLevel = 1;
constexpr uint8_t kHelloTail = 5;
constexpr const char* kRequestCharset = "US-ASCII";

// Gives up the engine lock around each stream call; only the outermost call does so.
struct LockHooks {
  // Counts nested calls. For Before, Before, After, After it goes 1, 2, 1, 0: the first call
  // suspends the engine and the last resumes it, both with the same saved context.
  int depth = 0;
  EngineContext saved{};

  static void Before(void* context) {
    auto* hooks = static_cast<LockHooks*>(context);
    if (hooks->depth++ == 0) SuspendEngine(hooks->saved, false, nullptr);
  }
  static void After(void* context) {
    auto* hooks = static_cast<LockHooks*>(context);
    if (--hooks->depth == 0) ResumeEngine(hooks->saved, nullptr);
  }
};

bool WriteRequest(RecordStream& records, std::string_view request, std::string_view second) {
  const ProtocolHeader header{kHelloVersion, ServerService::kText, AnsiCodePageCharsetName(),
                              kHelloLevel, kHelloTail};
  return WriteProtocolHeader(records, header) && records.BeginRecord(kTextRequestType) &&
         records.WriteU8(kTextPending) && records.WriteString8(kRequestCharset) &&
         records.WriteString16(request) && records.WriteString16(second) &&
         records.BeginRecord(kEndType) && records.FlushMessage(false);
}

// A reply too short for its fields is a broken reply.
bool Short(StreamErrorInfo& error) {
  // Set keeps an error already held, so a receive failure recorded earlier is not replaced by the
  // framing code.
  error.Set(StreamCode::kFraming);
  return false;
}

bool ReadText(RecordStream& records, std::string& text) {
  uint16_t n = 0;
  if (!records.ReadU16(n)) return Short(records.Error());
  text.assign(n, '\0');
  if (n > 0 && records.ReadRaw(reinterpret_cast<uint8_t*>(text.data()), n) != n) {
    return Short(records.Error());
  }
  return true;
}

// The answer, or false (an error set only when the reply is broken).
bool ReadAnswer(RecordStream& records, size_t capacity, std::string& answer) {
  bool skipped = false;
  for (;;) {
    if (!records.NextRecord()) return false;
    const uint16_t type = records.RecordType();
    if (type != kSupportedType && type != kTextAnswerType) return Short(records.Error());
    uint8_t status = 0;
    if (type == kTextAnswerType && !records.ReadU8(status)) return Short(records.Error());
    if (type == kSupportedType || status == kTextPending) {
      // One preliminary record is passed over, either type 36 or type 18 with status 200. A second
      // one ends the read with false and no error set here: 36 then 18 with status 201 is read on,
      // 36 then 18 with status 200 is not.
      if (skipped) return false;
      skipped = true;
      continue;
    }
    if (status != kTextAnswered) return false;
    break;
  }
  std::string first;
  std::string second;
  if (!ReadText(records, first) || !ReadText(records, second)) return false;
  // From here a false return can leave answer empty or holding only the bracketed part, so callers
  // must go by the result.
  answer.clear();
  // The last byte of the first text is dropped and two brackets are added, so 5 bytes become 6,
  // hence size + 1. With a capacity of 10 that leaves 4 bytes for the second text. A first text of
  // 0 or 1 byte adds no brackets at all.
  if (first.size() > 1) {
    if (first.size() + 1 > capacity) return false;
    answer = "[" + first.substr(0, first.size() - 1) + "]";
  }
  if (answer.size() + second.size() > capacity) return false;
  answer += second;
  return true;
}

bool ParseStreamParameters(std::string_view parameter_text, std::string& word,
                           OptionList& parameters, StreamErrorInfo& error) {
  OptionList parsed;
  if (parsed.Parse(parameter_text) != OptionResult::kOk) {
    error.SetText(StreamCode::kParameterText, 0, parameter_text);
    return false;
  }
  OptionNode* stream = parsed.LastMatch("stream", OptionList::kMarkRead);
  if (stream == nullptr) {
    error.SetText(StreamCode::kUnknownProtocol, 0, "");
    return false;
  }
  std::string_view before;
  std::string_view inside;
  if (stream->ReadBracketedValue(before, inside) != OptionResult::kOk) {
    // Any other result takes the whole value as the stream word, with no parameters.
    before = stream->Value();
    inside = {};
  }
  word = before;
  if (parameters.Parse(inside) != OptionResult::kOk) {
    error.SetText(StreamCode::kParameterText, 0, inside);
    return false;
  }
  return true;
}

}  // namespace

bool RequestServerText(StreamContext& context, std::string_view parameter_text,
                       std::string_view request, const char* second, size_t capacity,
                       std::string& answer, const ServerTextHooks& hooks) {
  AllocatorCallbacks callbacks;
  StreamErrorInfo error;
  std::string word;
  OptionList parameters;
  if (!ParseStreamParameters(parameter_text, word, parameters, error)) {
    RaiseStreamFailure(error);
    return false;
  }
  // The order matters: identity options from the caller's text go first, then the hook adds its
  // own. Removing them afterwards would strip the hook's options under these keys too.
  RemoveTlsIdentityOptions(parameters);
  if (hooks.add_tls_identity != nullptr) hooks.add_tls_identity(parameters, hooks.context);
  parameters.Append("_http_enable_resumption", "false");
  std::unique_ptr<StreamStack> stack =
      BuildStreamStack(context, word, error, parameters, callbacks);
  if (stack == nullptr) {
    RaiseStreamFailure(error);
    return false;
  }
  bool answered = false;
  {
    RecordStream records;
    LockHooks lock_hooks;
    if (!records.Reset(stack->top, callbacks, error, kRecordBufferSize)) {
      SetError(SqlCode::kOutOfMemory);
    } else {
      if (hooks.suspend_engine_lock) {
        records.SetIoCallbacks({LockHooks::Before, LockHooks::After, LockHooks::Before,
                                LockHooks::After, &lock_hooks});
      }
      if (!stack->top->Connect()) {
        RaiseStreamFailure(error);
      } else {
        std::optional<std::string> remote;
        if (second == nullptr && hooks.remote_id != nullptr)
          remote = hooks.remote_id(hooks.context);
        if (second != nullptr || remote) {
          const std::string_view text = second != nullptr ? std::string_view(second) : *remote;
          if (WriteRequest(records, request.substr(0, kMaxServerTextRequest), text)) {
            answered = ReadAnswer(records, capacity, answer);
          }
          // An error held by the conversation overrides an answer already read. A helper that
          // returned false without leaving an error raises nothing here.
          if (error.HasError()) {
            answered = false;
            RaiseStreamFailure(error);
          }
        }
      }
    }
    // Closed inside the block, while lock_hooks is still alive: the records were given its
    // address, and it is destroyed before they are.
    records.Close();
  }
  stack->top->Disconnect();
  ReleaseStreamStack(context, std::move(stack));
  return answered && !ErrorPending();
}

}  // namespace zm::sync
