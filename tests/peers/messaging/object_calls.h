#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/peers/messaging/messaging_server.h"

namespace qv_peers {

// One parameter of an object call as the loopback server decodes it. Names are UTF-8; the
// value keeps its wire bytes (numbers big-endian, texts UTF-16LE with their terminator, a
// recordset whole from its field count to its end marker); a chunked value (code 25) has its
// chunks joined, with their lengths noted.
struct CallParam {
  uint8_t code = 0;
  uint8_t kind = 0;
  std::string name;
  std::string value;
  uint32_t size = 0;  // of codes 23 and 24
  std::string cookie;
  std::vector<uint32_t> chunk_lengths;

  std::optional<int64_t> Number() const;  // codes 7, 8, 9, 10, 13
  std::string Text() const;               // codes 0, 22 and 26, as UTF-8
};

// One object call: the header fields, the two names, the request block and the parameters.
struct ObjectCall {
  uint8_t flags = 0;
  uint16_t header_length = 0;
  uint16_t call_type = 0;
  uint8_t count = 0;
  std::string address;
  std::string method;
  std::string block;
  std::vector<CallParam> params;
  std::string url_b;
  std::string body;

  const CallParam* Find(const std::string& name) const;
};

// Decodes an object-call body with the server's own reader. On failure gives the reason.
std::optional<std::string> DecodeObjectCall(const std::string& body, ObjectCall& call);

// Builds the body of an answer: the 7-byte header, an optional block and the parameters.
class CallAnswerWriter {
 public:
  CallAnswerWriter& Int(const std::string& name, int32_t value, uint8_t kind = 0);
  CallAnswerWriter& Text(const std::string& name, const std::string& utf8, uint8_t kind = 0);
  CallAnswerWriter& Binary(const std::string& name, const std::string& bytes, uint8_t kind = 0);
  CallAnswerWriter& SizeOnly(const std::string& name, uint32_t size, uint8_t kind = 0);
  CallAnswerWriter& Cookie(const std::string& name, const std::string& cookie, uint32_t size,
                           uint8_t kind = 0);
  // A parameter as raw wire bytes after its head and name.
  CallAnswerWriter& Raw(uint8_t code, const std::string& name, const std::string& value,
                        uint8_t kind = 0);
  // The whole answer; the count is that of the parameters written unless given.
  std::string Finish(uint16_t response_code, const std::string& block = "",
                     std::optional<uint8_t> count = std::nullopt) const;

 private:
  std::string params_;
  uint8_t count_ = 0;
};

// The object-call half of the loopback messaging server: installs a handler on a
// MessagingServer that answers the version request with scripted lines and object calls at
// "vo/rmi" by method: "Echo" of the internal objects, "GetStreamData" and "RemoveStreamData"
// over binaries it holds by cookie, "SaveD2sData" fragments it keeps by GUID, and any other
// method through a scripted answer (by default a 101 answer without parameters). Everything is
// recorded. Thread-safe: the server calls it from its connection threads.
class ObjectCallServer {
 public:
  using MethodScript = std::function<std::string(const ObjectCall&)>;

  explicit ObjectCallServer(MessagingServer& server);

  void SetVersionLines(std::string lines);
  // False: recorded calls leave out their bodies and parameter values (for large transfers).
  void SetKeepBodies(bool keep);
  // The answer body for a call larger than the server keeps (it cannot be decoded), from the
  // call's full size; by default such a call is answered as unreadable.
  void SetOversizeScript(std::function<std::string(uint64_t body_size)> script);
  // The answer body for calls of a method (any object); replaces the built-in one.
  void SetMethodScript(const std::string& method, MethodScript script);
  void PutStreamData(const std::string& cookie, std::string bytes);
  bool HasStreamData(const std::string& cookie) const;

  std::vector<ObjectCall> Calls() const;
  int VersionRequests() const;
  // Fragments received by "SaveD2sData": GUID to the fragments' data in sequence order.
  std::map<std::string, std::map<uint32_t, std::string>> SavedFragments() const;

  static constexpr const char* kInternalObject = "VOInternalVO";
  static constexpr const char* kJvoInternalObject =
      "jvo:com.quorvane.zarn.jvo.services.JvoInternal";

 private:
  MessagingAnswer Handle(const WmRequest& request);
  std::string Dispatch(const ObjectCall& call);

  mutable std::mutex lock_;
  std::string version_lines_ = "ServerVersionString=2.1.0.0\nVOProtocolVersion=12\n";
  std::map<std::string, MethodScript> scripts_;
  std::map<std::string, std::string> stream_data_;
  std::map<std::string, std::map<uint32_t, std::string>> fragments_;
  std::vector<ObjectCall> calls_;
  int version_requests_ = 0;
  bool keep_bodies_ = true;
  std::function<std::string(uint64_t)> oversize_script_;
};

}  // namespace qv_peers
