/*
 * Runs uploads and downloads from end to end against a sync server in the same process, whose
 * SyncFileService keeps files under a remote key and a name. Serve starts both and notes the
 * transport; Request builds a matching request from those notes and the server's port, so a server
 * must exist before it is called. A test then compares the request's result fields, the bytes on
 * both sides and the sizes or positions the service has logged. A download collects its data in a
 * file named like the target plus "~", which takes the target's name at the end and stays behind
 * after a failure, so that a later download can go on from it.
 */
#include "zmprov/sync/transfer/file_transfer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/time/clock.h"
#include "tests/peers/certificates/test_certificates.h"
#include "tests/peers/sync/sync_file_service.h"
#include "tests/peers/sync/sync_server.h"
#include "tests/support/temp_home.h"
#include "tests/zmprov/sync/deploy/database_files.h"
#include "tests/zmprov/sync/stream/plugin_paths.h"
#include "zmprov/sync/deploy/deploy_file.h"
#include "zmprov/sync/deploy/deploy_writer.h"

namespace zm::sync {
namespace {

using qv_peers::SyncFault;
using qv_peers::SyncFileService;
using qv_peers::SyncRecord;
using qv_peers::SyncServer;
using qv_peers::SyncServerOptions;
using testing::Md5Of;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

constexpr size_t kFileSize = 10000;
constexpr const char* kName = "report.bin";

// The generator is seeded with a fixed number, so a test gets the same bytes in every run and can
// make them again from the same seed.
std::string Noise(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

class FileTransferTest : public ::testing::Test {
 protected:
  void Serve(const SyncFileService::Options& service = {}, const SyncServerOptions& options = {}) {
    // The old server goes first, because its handler holds a plain pointer to the service that the
    // next line replaces.
    server_.reset();
    service_ = std::make_unique<SyncFileService>(service);
    SyncFileService* files = service_.get();
    server_ = std::make_unique<SyncServer>(
        [files](const SyncRecord& record) { return (*files)(record); }, options);
    http_ = options.http;
    tls_ = options.tls.has_value();
    if (tls_) {
      // Without identity options of its own, a transfer trusts the default certificate store.
      const std::string authority = home_.File("authority.pem").string();
      WriteFileBytes(authority, qv_peers::TestCertificates::Get().authority.certificate_pem);
      // OpenSSL takes the default store's file from this variable. It applies to the whole
      // process, so TearDown removes it again.
      setenv("SSL_CERT_FILE", authority.c_str(), 1);
    }
  }

  // A request for kName in the test's folder, over the server's transport.
  FileTransferRequest Request() {
    // Each request comes with a stream context of its own, so for TLS the plug-in has to be loaded
    // into it every time.
    FileTransferRequest request;
    EXPECT_TRUE(request.Init());
    request.file_name = kName;
    request.local_folder = home_.Path().string();
    request.stream_type = tls_ ? (http_ ? "HTTPS" : "TLS") : (http_ ? "HTTP" : "TCPIP");
    if (tls_) {
      StreamErrorInfo error;
      EXPECT_TRUE(request.stream_context->EnsureTlsPlugin(
          TlsType::kRsa, nullptr, testing::PluginPath("libtwcrsa16.so").c_str(), nullptr, error))
          << error.Code();
    }
    request.stream_parameters =
        "host=localhost;url_suffix=sync;timeout=20;port=" + std::to_string(server_->Port());
    request.user_name = "ann";
    // A semicolon separates options in a parameter text, but the password is a field of its own
    // and must reach the server whole; the first test checks this in the login.
    request.password = "secret;1";
    request.version = "v1";
    return request;
  }

  void TearDown() override {
    if (tls_) unsetenv("SSL_CERT_FILE");
  }

  std::string Local(const std::string& name = kName) const { return home_.File(name).string(); }

  // Members are destroyed from the last to the first: the server stops before the service it calls
  // goes away, and the folder is removed after both.
  qv_test::TempHome home_;
  std::unique_ptr<SyncFileService> service_;
  std::unique_ptr<SyncServer> server_;
  bool http_ = false;
  bool tls_ = false;
};

TEST_F(FileTransferTest, UploadAndDownloadOverEachStream) {
  SyncServerOptions http;
  http.http = true;
  SyncServerOptions chunked = http;
  chunked.chunked = true;
  chunked.close_each = true;
  SyncServerOptions tls;
  tls.tls = qv_peers::LoopbackTls{qv_peers::TestCertificates::Get().server, {}};
  SyncServerOptions https = tls;
  https.http = true;
  const std::string content = Noise(kFileSize, 1);
  for (const SyncServerOptions& options : {SyncServerOptions{}, http, chunked, tls, https}) {
    SyncFileService::Options service;
    service.server_value = 77;
    service.server_value_17 = true;
    service.login_status = 1;
    service.long_login = true;
    // Needs more than 16 bits: cut to 16 it would come back as 0x2345 and fail the check below.
    service.login_value = 0x12345;
    service.keep_alive_seconds = 30;
    Serve(service, options);
    WriteFileBytes(Local(), content);
    FileTransferRequest upload = Request();
    // Differs from the user name, so the check on the service shows that the file is stored under
    // this key and not under "ann".
    upload.remote_key = "device-9";
    upload.authentication_parameters = {"a1", "a2"};
    ASSERT_TRUE(RunFileTransfer(upload, TransferDirection::kUpload))
        << upload.stream_error << " " << upload.error_parameters;
    EXPECT_EQ(upload.file_transferred, 1);
    EXPECT_EQ(upload.server_value, 77);
    EXPECT_EQ(upload.authentication_status, 1);
    EXPECT_EQ(upload.authentication_value, 0x12345u);
    EXPECT_TRUE(service_->File("device-9", kName) == content);
    EXPECT_EQ(service_->Login(),
              (std::vector<std::string>{"ann", "v1", "", "secret;1", "a1", "a2"}));
    EXPECT_FALSE(service_->SawBadUpload());
    upload.Free();

    // Into another folder, with the remote key defaulting to the user name.
    service_->PutFile("ann", kName, content);
    // The test's own folder still holds the uploaded file with the same content, and a download
    // there would have nothing to fetch.
    std::filesystem::create_directory(home_.File("in"));
    FileTransferRequest download = Request();
    download.local_folder = home_.File("in").string();
    ASSERT_TRUE(RunFileTransfer(download, TransferDirection::kDownload))
        << download.stream_error << " " << download.error_parameters;
    EXPECT_EQ(download.file_transferred, 1);
    EXPECT_TRUE(ReadFileBytes(home_.File("in/report.bin").string()) == content);
    EXPECT_FALSE(std::filesystem::exists(home_.File("in/report.bin~")));
    download.Free();

    // A current local file gets nothing and stays.
    FileTransferRequest again = Request();
    again.local_folder = home_.File("in").string();
    ASSERT_TRUE(RunFileTransfer(again, TransferDirection::kDownload));
    // The transfer succeeds with nothing transferred. The service logs a size for it all the same:
    // 10000 for the first download, then 0.
    EXPECT_EQ(again.file_transferred, 0);
    EXPECT_EQ(service_->SentSizes(), (std::vector<uint64_t>{kFileSize, 0}));
    // The next transport must start without a local copy, or its first download would send nothing
    // and the expected sizes of 10000 and 0 would not come out.
    std::filesystem::remove_all(home_.File("in"));
  }
}

TEST_F(FileTransferTest, CutUploadResumesWithOnlyTheRest) {
  SyncServerOptions options;
  // The connection breaks after 6000 of the bytes sent by the client, which falls inside the 10000
  // of the file. It breaks once: the later transfers in this test use the same server and succeed.
  options.fault = {SyncFault::Kind::kCutReceive, 6000};
  Serve({}, options);
  const std::string content = Noise(kFileSize, 2);
  WriteFileBytes(Local(), content);
  FileTransferRequest first = Request();
  EXPECT_FALSE(RunFileTransfer(first, TransferDirection::kUpload));
  EXPECT_NE(first.stream_error, 0);
  EXPECT_EQ(first.file_transferred, 0);
  // How much the service kept depends on the framing and on what had been read before the cut, so
  // the test asks for it and requires merely that it is more than nothing and less than the whole
  // file.
  const size_t held = service_->Held("ann", kName).size();
  ASSERT_GT(held, 0u);
  ASSERT_LT(held, kFileSize);
  const size_t pieces_before = service_->PiecePositions().size();

  FileTransferRequest second = Request();
  ASSERT_TRUE(RunFileTransfer(second, TransferDirection::kUpload)) << second.stream_error;
  EXPECT_EQ(second.file_transferred, 1);
  EXPECT_TRUE(service_->File("ann", kName) == content);
  const std::vector<uint64_t> positions = service_->PiecePositions();
  ASSERT_GT(positions.size(), pieces_before);
  // The pieces logged before the second transfer are skipped, which makes this its first piece. If
  // 4096 bytes were held, it would have to start at position 4096.
  EXPECT_EQ(positions[pieces_before], held);

  // A server copy that is not a prefix of the local file starts the upload afresh.
  service_->Hold("ann", kName, "not the same start");
  FileTransferRequest third = Request();
  ASSERT_TRUE(RunFileTransfer(third, TransferDirection::kUpload));
  // The list copied above ends before the third transfer, so its size is the index of that
  // transfer's first piece. Position 0 means that nothing held by the server was reused.
  EXPECT_EQ(service_->PiecePositions()[positions.size()], 0u);
  EXPECT_TRUE(service_->File("ann", kName) == content);
}

TEST_F(FileTransferTest, CutDownloadResumesWithOnlyTheRest) {
  SyncServerOptions options;
  options.fault = {SyncFault::Kind::kCutSend, 5000};
  Serve({}, options);
  const std::string content = Noise(kFileSize, 3);
  service_->PutFile("ann", kName, content);
  WriteFileBytes(Local(), "old version");
  FileTransferRequest first = Request();
  EXPECT_FALSE(RunFileTransfer(first, TransferDirection::kDownload));
  // Until a download is complete the target keeps its old content; the new bytes are in the
  // partial file alone.
  EXPECT_EQ(ReadFileBytes(Local()), "old version");
  const std::string partial = ReadFileBytes(Local() + "~");
  ASSERT_GT(partial.size(), 0u);
  ASSERT_LT(partial.size(), kFileSize);
  // Resuming is possible because the partial file is an exact beginning of the new content.
  EXPECT_TRUE(partial == content.substr(0, partial.size()));

  FileTransferRequest second = Request();
  ASSERT_TRUE(RunFileTransfer(second, TransferDirection::kDownload)) << second.stream_error;
  EXPECT_EQ(second.file_transferred, 1);
  EXPECT_TRUE(ReadFileBytes(Local()) == content);
  EXPECT_FALSE(std::filesystem::exists(Local() + "~"));
  // The service sent what was missing and no more: with 4096 bytes in the partial file this would
  // be 10000 - 4096 = 5904.
  EXPECT_EQ(service_->SentSizes().back(), kFileSize - partial.size());
}

TEST_F(FileTransferTest, AppendGoesOntoAFreshCopyOfTheLocalFile) {
  Serve();
  const std::string content = Noise(kFileSize, 4);
  service_->PutFile("ann", kName, content);
  WriteFileBytes(Local(), content.substr(0, 4000));
  // Left by a cancelled download; without the resume flag it is not reported, so not used.
  WriteFileBytes(Local() + "~", "stale partial bytes");
  FileTransferRequest request = Request();
  request.resume = 0;
  ASSERT_TRUE(RunFileTransfer(request, TransferDirection::kDownload)) << request.stream_error;
  // The 4000 bytes of the local file match the start of the server's copy, so 6000 are sent. They
  // are joined to a copy of the local file; had they gone onto the stale bytes, the content check
  // would fail.
  EXPECT_EQ(service_->SentSizes().back(), kFileSize - 4000);
  EXPECT_TRUE(ReadFileBytes(Local()) == content);

  // Without a local folder the local name is the path itself.
  FileTransferRequest elsewhere = Request();
  elsewhere.local_folder.clear();
  // With the folder empty, this name has to be a full path. The remote file is still found under
  // file_name.
  elsewhere.local_file_name = Local("copy.bin");
  ASSERT_TRUE(RunFileTransfer(elsewhere, TransferDirection::kDownload));
  EXPECT_TRUE(ReadFileBytes(Local("copy.bin")) == content);
}

TEST_F(FileTransferTest, FailuresCarryTheirStreamErrors) {
  struct Case {
    const char* what;
    TransferDirection direction;
    SyncFileService::Options service;
    // Alters a request that Request has already filled in, so a row states just what is wrong with
    // it; null leaves the request as it is.
    std::function<void(FileTransferRequest&)> change;
    uint16_t code;
    // An empty text means that the parameters are not compared, not that they must be empty.
    std::string parameters;
  };
  SyncFileService::Options refusing_login;
  refusing_login.login_status = 4;
  SyncFileService::Options failing;
  failing.error_code = 42;
  SyncFileService::Options refusing;
  refusing.refuse_downloads = true;
  const auto up = TransferDirection::kUpload;
  const auto down = TransferDirection::kDownload;
  const std::string missing_folder = home_.File("nowhere").string();
  // A refused download shares code 228 with a server error, and the parameter tells them apart: 0
  // against the server's own 42. A timeout of 65536 is one more than 16 bits can hold, and the
  // error names the option, not its value. The last row has an opening bracket that is never
  // closed.
  const Case cases[] = {
      {"login refused", up, refusing_login, nullptr, 249, ""},
      {"server error", up, failing, nullptr, 228, "42"},
      {"download refused", down, refusing, nullptr, 228, "0"},
      {"no folder",
       down,
       {},
       [&](auto& r) { r.local_folder = missing_folder; },
       243,
       missing_folder},
      {"empty file", up, {}, [&](auto& r) { r.file_name = "empty"; }, 264, Local("empty")},
      {"no file name", up, {}, [](auto& r) { r.file_name.clear(); }, 229, "filename"},
      {"no stream", up, {}, [](auto& r) { r.stream_type.clear(); }, 226, "<null>"},
      {"no user", up, {}, [](auto& r) { r.user_name.clear(); }, 229, "username"},
      {"no version", up, {}, [](auto& r) { r.version.clear(); }, 229, "version"},
      {"timeout", up, {}, [](auto& r) { r.stream_parameters += ";timeout=65536"; }, 233, "timeout"},
      {"parameters", up, {}, [](auto& r) { r.stream_parameters += ";x=(y"; }, 7, "x=(y"},
  };
  // The uploads need a local file with content, so that a row fails for its own reason. The second
  // file exists but has no bytes, which gives error 264 with its full path.
  WriteFileBytes(Local(), Noise(100, 5));
  WriteFileBytes(Local("empty"), "");
  for (const Case& c : cases) {
    Serve(c.service);
    FileTransferRequest request = Request();
    if (c.change) c.change(request);
    EXPECT_FALSE(RunFileTransfer(request, c.direction)) << c.what;
    EXPECT_EQ(request.stream_error, c.code) << c.what;
    if (!c.parameters.empty()) {
      EXPECT_EQ(request.error_parameters, c.parameters) << c.what;
    }
    EXPECT_EQ(request.file_transferred, 0) << c.what;
  }
}

TEST_F(FileTransferTest, ShortFileRecordIsAFramingError) {
  SyncFileService files;
  files.PutFile("ann", kName, "0123456789");
  // The server is built here and not by Serve, because the service's answers must be changed on
  // their way out. The transport flags keep their initial false, so Request picks TCPIP.
  server_ = std::make_unique<SyncServer>([&files](const SyncRecord& record) {
    std::vector<SyncRecord> answers = files(record);
    for (SyncRecord& answer : answers) {
      // Announce 100 bytes, send 10.
      if (answer.type == 15) answer.payload[3] = 100;
    }
    return answers;
  });
  WriteFileBytes(Local(), "mine");
  FileTransferRequest request = Request();
  EXPECT_FALSE(RunFileTransfer(request, TransferDirection::kDownload));
  EXPECT_EQ(request.stream_error, 231);
  // A record whose announced size doesn't fit what it carries must not touch the existing file.
  EXPECT_EQ(ReadFileBytes(Local()), "mine");
}

TEST_F(FileTransferTest, FailedRenameKeepsTheLocalFileAndReports230) {
  Serve();
  service_->PutFile("ann", kName, Noise(kFileSize, 6));
  // The local name is taken by a folder that is not empty: the rename cannot replace it.
  std::filesystem::create_directories(home_.File(std::string(kName) + "/inside"));
  FileTransferRequest request = Request();
  EXPECT_FALSE(RunFileTransfer(request, TransferDirection::kDownload));
  EXPECT_EQ(request.stream_error, 230);
  // The error names the target of the rename, not the partial file.
  EXPECT_EQ(request.error_parameters, Local());
  EXPECT_EQ(request.file_transferred, 0);
  EXPECT_TRUE(std::filesystem::is_directory(home_.File(std::string(kName) + "/inside")));
  // All 10000 bytes had arrived before the rename failed, and they stay in the partial file.
  EXPECT_EQ(ReadFileBytes(Local() + "~").size(), kFileSize);
}

// Records the progress reports of a transfer. The observer is a plain function, so it finds its
// Listener through the data pointer stored in the request, and the tests must pass the Listener's
// address along with the function.
struct Listener {
  static void Observe(FileTransferStatus& status) {
    auto* self = static_cast<Listener*>(status.request->observer_data);
    self->calls.push_back({status.total, status.done, status.start, status.wait_flag});
    // Sets the cancel mark on every report, so the first one is already enough to end the
    // transfer.
    if (self->stop) status.cancel = 1;
  }
  static void Terminate(void* data) { ++static_cast<Listener*>(data)->terminated; }

  struct Call {
    // The order must match the list in Observe, which fills these by position.
    uint64_t total, done, start;
    uint16_t wait;
  };
  std::vector<Call> calls;
  bool stop = false;
  int terminated = 0;
};

TEST_F(FileTransferTest, InterfaceCallFillsItsResultAndStopsOnRequest) {
  SyncFileService::Options service;
  service.login_status = 2;
  service.login_value = 9;
  service.server_value = 5;
  Serve(service);
  const std::string content = Noise(kFileSize, 7);
  service_->PutFile("ann", kName, content);
  const std::u16string folder(home_.Path().u16string());
  const std::u16string parameters =
      u"host=localhost;timeout=20;reduce_observer_calls=no;port=" +
      std::filesystem::path(std::to_string(server_->Port())).u16string();
  // The arguments point into the folder and parameter strings above, which must live until the
  // second call is done.
  NativeFileTransferArguments arguments;
  arguments.download = true;
  arguments.file_name = u"report.bin";
  arguments.local_folder = folder.c_str();
  arguments.stream_kind = 7;  // unknown kinds run over TCP/IP
  arguments.stream_parameters = parameters.c_str();
  arguments.user_name = u"ann";
  arguments.password = u"pw";
  arguments.version = u"v1";
  arguments.resume = true;
  Listener listener;
  NativeFileTransferResult result;
  // Fills the result with a pattern that is not zero, so a field the call forgets to write can't
  // pass for a correct 0, as stream_error might.
  std::memset(&result, 0xEE, sizeof result);
  ASSERT_EQ(
      NativeFileTransfer(arguments, result, {&Listener::Observe, &listener, &Listener::Terminate}),
      1);
  EXPECT_EQ(result.server_value, 5);
  EXPECT_EQ(result.authentication_status, 2);
  EXPECT_EQ(result.authentication_value, 9u);
  EXPECT_EQ(result.file_transferred, 1);
  EXPECT_EQ(result.stream_error, 0);
  EXPECT_EQ(listener.terminated, 1);
  EXPECT_TRUE(ReadFileBytes(Local()) == content);
  ASSERT_FALSE(listener.calls.empty());
  // The last report has to show the full size as done, with no wait flag, so a listener can end
  // its display on it.
  const Listener::Call& last = listener.calls.back();
  EXPECT_EQ(last.total, kFileSize);
  EXPECT_EQ(last.done, kFileSize);
  EXPECT_EQ(last.wait, 0);

  // The listener's stop ends an upload before its data goes.
  Listener stopping;
  stopping.stop = true;
  // The same arguments now describe an upload of the file that the download has just written.
  arguments.download = false;
  arguments.file_name = u"report.bin";
  ASSERT_EQ(
      NativeFileTransfer(arguments, result, {&Listener::Observe, &stopping, &Listener::Terminate}),
      0);
  // A stop by the listener is reported as an error of its own, 218, and the terminate function
  // still runs exactly once.
  EXPECT_EQ(result.stream_error, 218);
  EXPECT_EQ(result.file_transferred, 0);
  EXPECT_EQ(stopping.terminated, 1);
}

TEST_F(FileTransferTest, ProgressIsThrottledUnlessForced) {
  Serve();
  service_->PutFile("ann", kName, Noise(kFileSize, 8));
  // The clock stands still: only the first report and the one at the end get through.
  platform::ManualClock clock(std::chrono::system_clock::now());
  const platform::ScopedClock installed(clock);
  for (const bool reduce : {true, false}) {
    // Without this the second round would find a current local file and have nothing to download.
    std::filesystem::remove(Local());
    Listener listener;
    FileTransferRequest request = Request();
    request.resume = 0;
    if (!reduce) request.stream_parameters += ";reduce_observer_calls=no";
    request.observer = &Listener::Observe;
    request.observer_data = &listener;
    ASSERT_TRUE(RunFileTransfer(request, TransferDirection::kDownload)) << request.stream_error;
    std::vector<uint64_t> progress;
    for (const Listener::Call& call : listener.calls) {
      // Reports with a wait flag are left out, as they don't stand for bytes moved.
      if (call.wait == 0) progress.push_back(call.done);
    }
    // Three pieces of at most 4096 bytes.
    const std::vector<uint64_t> expected = reduce ? std::vector<uint64_t>{0, kFileSize}
                                                  : std::vector<uint64_t>{0, 4096, 8192, kFileSize};
    // 10000 bytes make pieces of 4096, 4096 and 1808, so every report shows 0, 4096, 8192 and
    // 10000. When calls are reduced, the two in the middle are dropped because no time passes
    // between them.
    EXPECT_EQ(progress, expected);
  }
}

TEST_F(FileTransferTest, KeyModeUploadsPlainImagesAndStoresEncryptedDeployFiles) {
  Serve();
  SQLCA sqlca;
  InitSqlca(sqlca);
  std::vector<std::string> rows;
  rows.reserve(400);
  // Each row gets its own seed, so the rows differ. Their number also makes the deploy file large
  // enough for the cut further down.
  for (int i = 0; i < 400; ++i)
    rows.push_back("key mode row " + Noise(30, static_cast<unsigned>(i)));
  const std::string db = Local("secure.zdb");
  std::optional<std::vector<uint32_t>> ids;
  {
    // The engine lock covers the direct database calls and ends with the block, so no transfer
    // runs while the test holds it.
    const EngineLockGuard lock(sqlca);
    ids = testing::DatabaseFiles::Create(db, "k3y", rows);
  }
  ASSERT_TRUE(ids.has_value());
  FileTransferRequest upload = Request();
  upload.file_name = "secure.zdb";
  upload.key = "k3y";
  ASSERT_TRUE(RunFileTransfer(upload, TransferDirection::kUpload)) << upload.stream_error;
  WriteFileBytes(Local("uploaded.zdb"), service_->File("ann", "secure.zdb"));
  {
    const EngineLockGuard lock(sqlca);
    // The rows are read without a key, which shows that the upload turned the encrypted database
    // into a plain image.
    EXPECT_EQ(testing::DatabaseFiles::Rows(Local("uploaded.zdb"), nullptr, *ids), rows);
    ASSERT_TRUE(CreateDeployFile(Local("uploaded.zdb"), Local("plain.deploy")));
  }

  // The plain deploy file arrives encrypted under the key, also across a cut.
  const std::string plain = ReadFileBytes(Local("plain.deploy"));
  // Makes sure that the cut after 3000 sent bytes falls well inside the file.
  ASSERT_GT(plain.size(), 6000u);
  SyncServerOptions cut;
  cut.fault = {SyncFault::Kind::kCutSend, 3000};
  Serve({}, cut);
  service_->PutFile("ann", "device.deploy", plain);
  FileTransferRequest first = Request();
  first.file_name = "device.deploy";
  first.key = "pw";
  EXPECT_FALSE(RunFileTransfer(first, TransferDirection::kDownload));
  const uint64_t partial = ReadFileBytes(Local("device.deploy~")).size();
  // The partial file is a header of 64 bytes followed by whole blocks of 16, because a broken
  // block could not be continued. A size of 2112, for example, would be 64 + 128 * 16.
  EXPECT_EQ((partial - 64) % 16, 0u);
  FileTransferRequest second = Request();
  second.file_name = "device.deploy";
  second.key = "pw";
  ASSERT_TRUE(RunFileTransfer(second, TransferDirection::kDownload)) << second.stream_error;
  // Sizes of the encrypted local file and the plain remote file are subtracted directly. This
  // works because encryption keeps the length, so an offset means the same place in both.
  EXPECT_EQ(service_->SentSizes().back(), plain.size() - partial);
  const std::string stored = ReadFileBytes(Local("device.deploy"));
  std::array<uint8_t, kMd5DigestSize> digest{};
  ASSERT_TRUE(DeployFileDigest(digest, "pw", Local("device.deploy"), stored.size(), nullptr));
  // Given the key, the digest of the encrypted file equals the MD5 of the plain one. That is how a
  // local encrypted copy can be compared with the server's plain file.
  EXPECT_TRUE(std::string(digest.begin(), digest.end()) == Md5Of(plain));
  {
    const EngineLockGuard lock(sqlca);
    ASSERT_TRUE(DeployDatabase(Local("device.zdb"), "pw", Local("device.deploy")));
    // The new database opens with the key of the deploy file, "pw", and no longer with the "k3y"
    // of the database it came from.
    EXPECT_EQ(testing::DatabaseFiles::Rows(Local("device.zdb"), "pw", *ids), rows);
  }

  // A partial file of a header alone holds no block to go on from: the download starts afresh.
  WriteFileBytes(Local("device.deploy~"), stored.substr(0, 64));
  // The finished file has to go, or the download would find it current and fetch nothing.
  std::filesystem::remove(Local("device.deploy"));
  FileTransferRequest third = Request();
  third.file_name = "device.deploy";
  third.key = "pw";
  ASSERT_TRUE(RunFileTransfer(third, TransferDirection::kDownload)) << third.stream_error;
  EXPECT_EQ(service_->SentSizes().back(), plain.size());
  // The file matches the earlier one byte for byte, although that one was put together from two
  // transfers: the same content and key must give the same encrypted bytes.
  EXPECT_TRUE(ReadFileBytes(Local("device.deploy")) == stored);
}

}  // namespace
}  // namespace zm::sync
