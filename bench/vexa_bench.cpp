// The messaging client and its transport against what an application would otherwise use: a
// small object call on an open session (encrypted and compressed) against an HTTP POST of the
// same size on a kept-alive connection; a large binary sent through a call against its
// compression and cipher alone; and queuing a call against a bare SQLite insert and commit with
// the same durability. The loopback messaging server runs in a child process, so that what is
// measured here is the client's side only.
#include <curl/curl.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cryptopp/aes.h>
#include <cryptopp/modes.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/comparison.h"
#include "quorvane/vexa.h"
#include "tests/peers/http/http_request.h"
#include "tests/peers/loopback/loopback_server.h"
#include "tests/peers/messaging/messaging_server.h"
#include "tests/peers/messaging/object_calls.h"
#include "tests/peers/messaging/server_queue_peer.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t kSmallCalls = 2000;
constexpr int32_t kSmallBytes = 256;
constexpr int64_t kBinaryBytes = int64_t{256} << 20;
constexpr int64_t kQueuedCalls = 2000;
constexpr int32_t kQueuedBytes = 200;
constexpr uint16_t kCallTimeoutSeconds = 600;
constexpr int kCompressionLevel = 9;  // the client's "compression on"
constexpr size_t kPieceBytes = 64 * 1024;
constexpr int32_t kAnswerCode = 101;
constexpr uint8_t kKindSent = 2;
constexpr int kBytesPerMegabyte = 1 << 20;
constexpr int kHttpOk = 200;

struct ServerPorts {
  uint16_t messaging = 0;
  uint16_t http = 0;
};

// An HTTP server that answers each request with its body, keeping the connection.
void ServeEcho(qv_peers::PeerConnection& connection) {
  std::string pending;
  for (;;) {
    qv_peers::ReceivedHttpRequest request;
    if (qv_peers::ReadHttpRequest(connection, pending, request) != qv_peers::HttpReadResult::kOk) {
      return;
    }
    if (!connection.WriteAll(qv_peers::HttpAnswer(kHttpOk, "OK", "", request.body))) return;
  }
}

// The child process: both servers until the parent goes (its end of the pipe closes).
[[noreturn]] void RunServers(int report_fd, int hold_fd) {
  qv_peers::MessagingServer::Options options;
  options.keep_bodies = false;
  qv_peers::MessagingServer server(options);
  qv_peers::ObjectCallServer calls(server);
  calls.SetKeepBodies(false);
  // The large call's body is more than the server keeps: it answers with the size it read.
  calls.SetOversizeScript([](uint64_t size) {
    return qv_peers::CallAnswerWriter()
        .Int("Received", static_cast<int32_t>(size), kKindSent)
        .Finish(kAnswerCode);
  });
  qv_peers::ServerQueuePeer polls(calls);
  qv_peers::LoopbackServer echo(ServeEcho);
  const ServerPorts ports{server.Port(), echo.Port()};
  if (write(report_fd, &ports, sizeof ports) != static_cast<ssize_t>(sizeof ports)) _exit(1);
  char byte = 0;
  while (read(hold_fd, &byte, 1) > 0) {
  }
  _exit(0);
}

bool StartServers(ServerPorts* ports, int* hold_fd) {
  int report[2], hold[2];
  if (pipe(report) != 0 || pipe(hold) != 0) return false;
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    close(report[0]);
    close(hold[1]);
    RunServers(report[1], hold[0]);
  }
  close(report[1]);
  close(hold[0]);
  *hold_fd = hold[1];
  const bool read_ports = read(report[0], ports, sizeof *ports) == sizeof *ports;
  close(report[0]);
  return read_ports;
}

// Field records: text that compresses as a device's data does, the same on both sides.
class RecordSource {
 public:
  explicit RecordSource(int64_t total) : left_(total) {}
  int32_t Fill(uint8_t* buffer, int32_t size) {
    int32_t filled = 0;
    while (filled < size && left_ > 0) {
      if (line_used_ == line_.size()) NextLine();
      const size_t take =
          std::min<size_t>({line_.size() - line_used_, static_cast<size_t>(size - filled),
                            static_cast<size_t>(left_)});
      std::memcpy(buffer + filled, line_.data() + line_used_, take);
      line_used_ += take;
      filled += static_cast<int32_t>(take);
      left_ -= static_cast<int64_t>(take);
    }
    return filled;
  }

 private:
  // A numbered reading: the pump, a pressure and a status, varying as readings do.
  void NextLine() {
    constexpr unsigned long kPumps = 977;
    constexpr unsigned long kSpread = 7919;
    constexpr unsigned long kPressureRange = 1000;
    constexpr unsigned long kDecimals = 10;
    ++number_;
    char text[kLineBytes];
    const int n =
        std::snprintf(text, sizeof text, "%lu;pump %lu;pressure %lu.%lu;ok\n", number_,
                      number_ % kPumps, (number_ * kSpread) % kPressureRange, number_ % kDecimals);
    line_.assign(text, static_cast<size_t>(n));
    line_used_ = 0;
  }

  static constexpr size_t kLineBytes = 96;

  int64_t left_;
  unsigned long number_ = 0;
  std::string line_;
  size_t line_used_ = 0;
};

RecordSource* g_upload = nullptr;

int32_t ReadUpload(uint8_t* buffer, int32_t size) { return g_upload->Fill(buffer, size); }

int32_t OnAnswer(int32_t, const char16_t*, VXHandle, int32_t, int32_t, const char16_t*, uint8_t**) {
  return 0;
}

// The peak resident memory since the last reset, in bytes.
// Writing this code to the file resets the process's peak; the status line gives it in kB.
constexpr char kResetPeakCode[] = "5";
constexpr char kPeakLabel[] = "VmHWM:";
constexpr int64_t kBytesPerKilobyte = 1024;

void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << kResetPeakCode; }
int64_t PeakMemory() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(kPeakLabel, 0) == 0) {
      return std::atoll(line.c_str() + sizeof kPeakLabel - 1) * kBytesPerKilobyte;
    }
  }
  return 0;
}

class Client {
 public:
  bool Start(const ServerPorts& ports) {
    if (DLL_initInstance(u"Bench") != 0) return false;
    const int32_t configured = DLL_setConnectionProperties2(u"127.0.0.1", ports.messaging, u"c",
                                                            u"user", u"activation", 0, u"/");
    if (configured != 0 && configured != VX_ServerSettingsChanged) return false;
    if (DLL_initClient() != 0 || DLL_createVOObject(&proxy_) != 0) return false;
    // Queued calls are only stored: the client is not started, so nothing sends them.
    if (DLL_registerVexaResponseObject(u"Bench", OnAnswer) != 0) return false;
    // The session is opened before anything is measured.
    std::vector<uint8_t> payload(kSmallBytes, 1);
    return SmallCall(payload) == kSmallBytes;
  }
  ~Client() {
    if (proxy_ != 0) DLL_deleteVOObject(proxy_);
  }

  // The bytes that came back, 0 on failure.
  int32_t SmallCall(const std::vector<uint8_t>& payload) {
    DLL_clearParams(proxy_);
    DLL_setBinaryParam(proxy_, u"Reading", payload.data(), static_cast<int32_t>(payload.size()),
                       VXMODE_Input);
    if (Execute(VXCALL_Synchronous, u"VOInternalVO", u"Echo") != 0) return 0;
    uint8_t* block = nullptr;
    int32_t count = 0;
    if (DLL_getBinaryParam(proxy_, u"Reading", &block, &count) != 0) count = 0;
    std::free(block);
    return count;
  }

  // What the server says it read, or -1.
  int64_t SendBinary(int64_t bytes) {
    RecordSource source(bytes);
    g_upload = &source;
    DLL_clearParams(proxy_);
    DLL_setStreamedBinaryParam(proxy_, u"Records", ReadUpload, VXMODE_Input);
    const int32_t result = Execute(VXCALL_Synchronous, u"Store", kMethodSinkWide);
    g_upload = nullptr;
    int32_t received = -1;
    if (result != 0 || DLL_getIntParam(proxy_, u"Received", &received) != 0) return -1;
    return received;
  }

  bool Queue(const std::vector<uint8_t>& payload) {
    DLL_clearParams(proxy_);
    DLL_setBinaryParam(proxy_, u"Reading", payload.data(), static_cast<int32_t>(payload.size()),
                       VXMODE_Input);
    int32_t request_id = 0;
    return Execute(VXCALL_Queued, u"VOInternalVO", u"Echo", &request_id) == 0;
  }

 private:
  static constexpr const char16_t* kMethodSinkWide = u"Absorb";

  int32_t Execute(int32_t type, const char16_t* object, const char16_t* method,
                  int32_t* request_id = nullptr) {
    const int32_t result =
        DLL_execute(proxy_, type, kCallTimeoutSeconds, type == VXCALL_Queued ? u"Bench" : nullptr,
                    0, nullptr, nullptr, object, method, request_id);
    if (result != 0) {
      int32_t code = 0;
      char16_t* message = nullptr;
      DLL_getLastErr(&code, &message);
      std::string text;
      for (const char16_t* c = message; c != nullptr && *c != 0; ++c) {
        text += *c < 128 ? static_cast<char>(*c) : '?';
      }
      std::free(message);
      std::fprintf(stderr, "vexa: call failed with %d: %s\n", result, text.c_str());
    }
    return result;
  }

  VXHandle proxy_ = 0;
};

size_t CountBytes(char* /*data*/, size_t size, size_t count, void* total) {
  *static_cast<uint64_t*>(total) += size * count;
  return size * count;
}

// The yardstick of the small call: one libcurl handle, so one kept-alive connection.
class CurlPoster {
 public:
  explicit CurlPoster(uint16_t port) : url_("http://127.0.0.1:" + std::to_string(port) + "/echo") {
    curl_ = curl_easy_init();
    curl_easy_setopt(curl_, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, CountBytes);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &received_);
    curl_easy_setopt(curl_, CURLOPT_TCP_NODELAY, 1L);
  }
  ~CurlPoster() { curl_easy_cleanup(curl_); }
  CurlPoster(const CurlPoster&) = delete;
  CurlPoster& operator=(const CurlPoster&) = delete;

  uint64_t Post(const std::vector<uint8_t>& payload) {
    received_ = 0;
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, payload.data());
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE, static_cast<long>(payload.size()));
    return curl_easy_perform(curl_) == CURLE_OK ? received_ : 0;
  }

 private:
  std::string url_;
  CURL* curl_ = nullptr;
  uint64_t received_ = 0;
};

// The yardstick of the large binary: the same records through deflate at the client's level
// and AES-128 in CFB mode, in pieces, as a sender that streams would.
int64_t CompressAndEncrypt(int64_t bytes) {
  RecordSource source(bytes);
  z_stream stream{};
  if (deflateInit(&stream, kCompressionLevel) != Z_OK) return -1;
  const std::array<uint8_t, CryptoPP::AES::DEFAULT_KEYLENGTH> key{7};
  const std::array<uint8_t, CryptoPP::AES::BLOCKSIZE> iv{};
  CryptoPP::CFB_Mode<CryptoPP::AES>::Encryption cipher(key.data(), key.size(), iv.data());
  std::vector<uint8_t> in(kPieceBytes), out(kPieceBytes);
  int64_t consumed = 0;
  int flush = Z_NO_FLUSH;
  do {
    const int32_t got = source.Fill(in.data(), static_cast<int32_t>(in.size()));
    consumed += got;
    flush = got == 0 ? Z_FINISH : Z_NO_FLUSH;
    stream.next_in = in.data();
    stream.avail_in = static_cast<uInt>(got);
    do {
      stream.next_out = out.data();
      stream.avail_out = static_cast<uInt>(out.size());
      deflate(&stream, flush);
      const size_t produced = out.size() - stream.avail_out;
      cipher.ProcessData(out.data(), out.data(), produced);
    } while (stream.avail_out == 0);
  } while (flush != Z_FINISH);
  deflateEnd(&stream);
  return consumed;
}

// The yardstick of queuing: the same bytes inserted and committed one row at a time, synced as
// the client's store syncs.
class BareStore {
 public:
  explicit BareStore(const fs::path& path) {
    sqlite3_open(path.c_str(), &db_);
    sqlite3_exec(db_,
                 "PRAGMA synchronous=EXTRA; PRAGMA secure_delete=ON;"
                 "CREATE TABLE IF NOT EXISTS calls(id INTEGER PRIMARY KEY, object TEXT, method "
                 "TEXT, response TEXT, count INTEGER, retries INTEGER, timeout INTEGER, data BLOB)",
                 nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db_,
                       "INSERT INTO calls(object, method, response, count, retries, timeout, "
                       "data) VALUES('VOInternalVO', 'Echo', 'Bench', 1, 0, 600, ?)",
                       -1, &insert_, nullptr);
  }
  ~BareStore() {
    sqlite3_finalize(insert_);
    sqlite3_close(db_);
  }
  BareStore(const BareStore&) = delete;
  BareStore& operator=(const BareStore&) = delete;

  bool Insert(const std::vector<uint8_t>& data) {
    sqlite3_bind_blob(insert_, 1, data.data(), static_cast<int>(data.size()), SQLITE_STATIC);
    const bool done = sqlite3_step(insert_) == SQLITE_DONE;
    sqlite3_reset(insert_);
    return done;
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  const bench::Options options = bench::ParseOptions(argc, argv);
  ServerPorts ports;
  int hold_fd = -1;
  if (!StartServers(&ports, &hold_fd)) {
    std::fprintf(stderr, "vexa bench: the loopback servers did not start\n");
    return 1;
  }
  char folder[] = "/tmp/vexa-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  setenv("QUORVANE_HOME", folder, 1);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  int result = 1;
  {
    Client client;
    if (!client.Start(ports)) {
      std::fprintf(stderr, "vexa bench: the client did not start\n");
      return 1;
    }
    CurlPoster poster(ports.http);
    BareStore bare(fs::path(folder) / "bare.db");
    const int64_t small_calls = options.Scale(kSmallCalls);
    const int64_t binary_bytes = options.Scale(kBinaryBytes);
    const int64_t queued_calls = options.Scale(kQueuedCalls);
    const std::vector<uint8_t> small(kSmallBytes, 0x41);
    const std::vector<uint8_t> queued(kQueuedBytes, 0x42);
    int64_t peak_ours = 0, peak_yardstick = 0;

    std::vector<bench::Workload> workloads;
    workloads.push_back({"small call, thread CPU",
                         [&] {
                           uint64_t bytes = 0;
                           for (int64_t i = 0; i < small_calls; ++i)
                             bytes += client.SmallCall(small);
                           return bytes;
                         },
                         [&] {
                           uint64_t bytes = 0;
                           for (int64_t i = 0; i < small_calls; ++i) bytes += poster.Post(small);
                           return bytes;
                         },
                         nullptr, true});
    // The server reads the whole call: the records and the call's own few bytes around them.
    workloads.push_back({"large binary sent",
                         [&] {
                           const int64_t received = client.SendBinary(binary_bytes);
                           peak_ours = std::max(peak_ours, PeakMemory());
                           return static_cast<uint64_t>(received >= binary_bytes ? binary_bytes
                                                                                 : received);
                         },
                         [&] {
                           const int64_t consumed = CompressAndEncrypt(binary_bytes);
                           peak_yardstick = std::max(peak_yardstick, PeakMemory());
                           return static_cast<uint64_t>(consumed);
                         },
                         [](bench::Side) { ResetPeakMemory(); }});
    workloads.push_back({"call queued",
                         [&] {
                           uint64_t stored = 0;
                           for (int64_t i = 0; i < queued_calls; ++i)
                             stored += client.Queue(queued);
                           return stored;
                         },
                         [&] {
                           uint64_t stored = 0;
                           for (int64_t i = 0; i < queued_calls; ++i) stored += bare.Insert(queued);
                           return stored;
                         },
                         nullptr});

    std::printf("%lld small calls of %d bytes, a binary of %lld MB, %lld queued calls a run\n",
                static_cast<long long>(small_calls), kSmallBytes,
                static_cast<long long>(binary_bytes / kBytesPerMegabyte),
                static_cast<long long>(queued_calls));
    result = bench::RunComparison("Vexa and Wayline against libcurl, zlib with AES, and SQLite",
                                  "yardstick", workloads, options);
    std::printf("peak memory while the binary moved: ours %.1f MB, yardstick %.1f MB\n\n",
                static_cast<double>(peak_ours) / kBytesPerMegabyte,
                static_cast<double>(peak_yardstick) / kBytesPerMegabyte);
  }
  DLL_shutdownClient();
  curl_global_cleanup();
  close(hold_fd);
  wait(nullptr);
  std::error_code error;
  fs::remove_all(folder, error);
  return result;
}
