#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zmprov/sync/http/http_auth.h"
#include "zmprov/sync/http/http_cookies.h"
#include "zmprov/sync/stream/client_sync_stream.h"

namespace zm::sync {

inline constexpr size_t kDefaultHttpBodySize = 65536;
inline constexpr const char* kDefaultUserAgent = "Zemtrafen/16.0.0.2320";

// Carries a synchronization's byte stream over HTTP: written bytes go out as POST bodies, read
// bytes come from the bodies of responses to GETs (or to the final POST). The "tw-" headers tie
// the requests of one conversation together, and after a broken connection the layer resumes
// where the server's byte counts say it stopped.
class HttpClientSyncStream final : public ClientSyncStreamBase {
 public:
  enum class RequestKind : uint8_t { kGet = 0, kPost = 1, kConnect = 2, kEndOfStream = 3 };

  using ClientSyncStreamBase::ClientSyncStreamBase;
  ~HttpClientSyncStream() override;

  bool Init(OptionList& parameters) override;
  bool Fini() override;
  bool Connect() override;
  bool Disconnect() override;
  int32_t Write(const uint8_t* data, int32_t n) override;
  int32_t Read(uint8_t* buffer, int32_t n) override;
  bool Flush(bool final) override;
  bool SetOption(uint32_t layer_type, uint32_t option, uintptr_t value, uintptr_t extra) override;
  // Option 2 answers a text from malloc, which the caller frees (null when there is none).
  uintptr_t GetOption(uint32_t layer_type, uint32_t option) override;
  bool EndExchangeStep() override;

 private:
  static constexpr size_t kFirstResponseBuffer = 128;
  // A failure on the second request of a connection means the server closed it meanwhile.
  static constexpr uint32_t kSecondRequest = 2;

  bool ReadParameters(OptionList& parameters);
  // Building the head counts a Digest use, so it is not const.
  std::string ComposeHead(RequestKind kind, size_t length);
  bool SendRequest(RequestKind kind, const uint8_t* body, size_t length);
  bool ReadResponse(RequestKind kind, bool body_wanted);
  bool ReadHeaders();
  bool ParseHeader(const std::string& line);
  bool ParseStatusLine(const std::string& line);
  // Takes in one response header; `line` is the whole header, for the error text.
  bool ApplyHeader(std::string_view name, std::string_view value, const std::string& line);
  bool CheckStatus();
  bool Exchange(RequestKind kind, const uint8_t* body, size_t length, bool body_wanted);
  bool ConnectLower();
  bool OpenTunnel();
  void DropConnection();

  // Response bytes through the response buffer.
  bool FillResponse();
  bool ReadLine(std::string& line, bool& nothing_read);
  int32_t ReadBodyBytes(uint8_t* buffer, size_t n);
  bool ReadChunkSize(bool after_chunk);
  bool DropBody();
  bool BufferBody();
  void BodyDone();

  int32_t PostBody(const uint8_t* data, size_t length);
  bool FlushBody();
  int64_t ResumePost(size_t length);
  bool PostWithResumption(const uint8_t* data, size_t length, bool& resumed);
  bool PostAndResume(const uint8_t* data, size_t length, bool& resumed);
  void SendHeld();
  void DropUnread();
  bool GetWithResumption();
  bool IsIoFailure() const;
  int32_t LowerRead(uint8_t* buffer, int32_t n);

  bool connected_ = false;
  bool persistent_ = true;
  bool http11_ = true;
  bool via_proxy_ = false;
  bool https_ = false;
  std::string host_ = "localhost";
  std::string port_ = "80";
  std::string client_id_;
  std::optional<std::string> url_suffix_;
  std::string user_agent_ = kDefaultUserAgent;
  std::string session_id_;
  bool session_from_client_ = true;

  std::vector<uint8_t> body_;
  size_t body_fill_ = 0;
  size_t body_capacity_ = kDefaultHttpBodySize;

  std::vector<uint8_t> response_;
  size_t response_fill_ = 0;
  size_t response_pos_ = 0;
  uint64_t pending_ = 0;
  // A whole body read ahead ("http_buffer_responses").
  std::vector<uint8_t> buffered_;
  size_t buffered_pos_ = 0;

  std::vector<std::string> custom_headers_;
  CookieList cookies_;
  CookieList relay_cookies_;
  HttpAuthState server_auth_;
  HttpAuthState proxy_auth_;
  bool send_auth_ = false;
  bool auth_info_ = false;
  bool send_proxy_auth_ = false;
  bool proxy_auth_info_ = false;
  bool repeat_ = false;
  bool informational_ = false;
  std::string status_;
  uint64_t content_length_ = 0;
  bool saw_status_ = false;

  std::vector<uint8_t> held_;
  bool in_lower_call_ = false;
  bool in_lower_read_ = false;
  bool chunked_ = false;
  bool buffer_responses_ = false;
  uint32_t request_no_ = 0;
  uint64_t posted_ = 0;
  uint64_t received_ = 0;
  uint64_t resuming_length_ = 0;

  bool resumption_ = true;
  bool resume_query_pending_ = false;
  bool end_deferred_ = false;
  bool last_flush_final_ = false;
  bool auth_url_configured_ = false;
  bool accept_redirect_ = false;
  bool posting_unflushed_ = false;
  std::optional<std::string> auth_url_suffix_;
  std::optional<std::string> auth_content_;
};

}  // namespace zm::sync
