#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "zmprov/engine/options/option_list.h"
#include "zmprov/sync/stream/stream_context.h"

namespace zm::sync {

// What a server text request needs of the synchronization around it.
struct ServerTextHooks {
  // The database's remote id, used when no second text is given; nullopt when it has none.
  std::optional<std::string> (*remote_id)(void* context) = nullptr;
  // Adds the synchronization's own TLS identity options to the stream parameters.
  void (*add_tls_identity)(OptionList& parameters, void* context) = nullptr;
  void* context = nullptr;
  // Give up the engine lock around every call of the stream (off when the storage engine
  // cannot be left meanwhile).
  bool suspend_engine_lock = true;
};

inline constexpr size_t kMaxServerTextRequest = 128;

// Puts one short question to the synchronization server over its own stream stack: the
// parameter text holds "stream=" with the stream word and its bracketed parameters. On
// success answer holds "[first text]" and the second text, at most capacity bytes. Stream
// failures are raised (-1305, or -299 for a cancel); a missing remote id or an answer that
// does not fit answers false without an error. Runs under the engine lock.
bool RequestServerText(StreamContext& context, std::string_view parameter_text,
                       std::string_view request, const char* second, size_t capacity,
                       std::string& answer, const ServerTextHooks& hooks);

}  // namespace zm::sync
