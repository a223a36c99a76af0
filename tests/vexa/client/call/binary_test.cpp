// Binaries the server keeps: cookies, downloads into a resumable file, direct reads, release,
// the temporary file's name and the clean-up of old files; and uploads of queued streams.
#include <filesystem>
#include <fstream>
#include <vector>

#include "tests/vexa/client/call/call_fixture.h"
#include "vexa/client/call/object.h"
#include "vexa/client/call/server_binary.h"
#include "vexa/core/text/native_path.h"

namespace vexa_call_test {
namespace {

using vo::CvoServerBinary;

std::string Pattern(size_t n) {
  std::string bytes(n, '\0');
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

std::string FileText(const std::u16string& path) {
  std::ifstream in(vo::NativePath(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class BinaryTest : public CallTest {
 protected:
  void SetUp() override {
    CallTest::SetUp();
    vo::ServerVersionInfo::SetRefreshPeriod(0);
    vo::ServerVersionInfo::ParseVersionInfo(u"ServerVersionString=2.0.0.0");
  }
  std::vector<const qv_peers::ObjectCall*> CallsOf(const std::vector<qv_peers::ObjectCall>& calls,
                                                   const std::string& method) {
    std::vector<const qv_peers::ObjectCall*> found;
    for (const auto& call : calls) {
      if (call.method == method) found.push_back(&call);
    }
    return found;
  }
};

TEST_F(BinaryTest, ClientCookiesCarryTheServerCookieAndTheSize) {
  struct Case {
    std::u16string cookie;
    std::u16string server;
    uint32_t size;
  };
  const Case cases[] = {
      {u"ck^1000", u"ck", 1000}, {u"plain", u"plain", 0}, {u"ck^0x10", u"ck", 16}};
  for (const Case& c : cases) {
    CvoServerBinary binary(c.cookie, 0, 0, nullptr, false);
    EXPECT_EQ(binary.server_cookie(), c.server);
    EXPECT_EQ(binary.GetSize(), static_cast<int32_t>(c.size));
  }
  CvoServerBinary sized(u"ck^5", 77, 0, nullptr, false);
  EXPECT_EQ(sized.GetClientCookie(), u"ck^77");
  // A cookie cannot lead the file out of the temporary folder.
  const std::u16string path = CvoServerBinary::TempFileFor(u"../../x/y^1");
  const size_t name_at = path.rfind(u'/');
  EXPECT_EQ(path.substr(name_at + 1), u"vobinary_cookie_..%002F..%002Fx%002Fy^1");
}

TEST_F(BinaryTest, ADownloadFillsTheFileAndGetDataReleasesTheServerCopy) {
  const std::string data = Pattern(2621440);  // three chunks of at most 1 MiB
  calls_.PutStreamData("big", data);
  CvoServerBinary binary(u"big^2621440", 0, 0, connection_.get(), true);
  ASSERT_EQ(binary.Materialize(), 0);
  EXPECT_TRUE(binary.IsMaterialized());
  EXPECT_EQ(FileText(binary.file_name()), data);
  const auto calls = calls_.Calls();
  const auto chunks = CallsOf(calls, "GetStreamData");
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[1]->Find("StartIdx")->Number(), 1048576);
  EXPECT_EQ(chunks[0]->address, "VOInternalVO");
  const std::u16string file = binary.file_name();
  std::vector<uint8_t> bytes;
  ASSERT_EQ(binary.GetData(&bytes), 0);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), data);
  EXPECT_FALSE(calls_.HasStreamData("big"));
  EXPECT_FALSE(std::filesystem::exists(vo::NativePath(file)));
}

TEST_F(BinaryTest, APartialFileResumesAtItsEndAndAWrongLengthIsAFailure) {
  const std::string data = Pattern(400000);
  calls_.PutStreamData("jvo_part", data);
  const std::u16string path = CvoServerBinary::TempFileFor(u"jvo_part^400000");
  {
    std::ofstream out(vo::NativePath(path), std::ios::binary);
    out << data.substr(0, 300000);
  }
  CvoServerBinary binary(u"jvo_part^400000", 0, 0, connection_.get(), true);
  ASSERT_EQ(binary.Materialize(), 0);
  EXPECT_EQ(FileText(path), data);
  const auto calls = calls_.Calls();
  const auto chunks = CallsOf(calls, "GetStreamData");
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks[0]->Find("StartIdx")->Number(), 300000);
  EXPECT_EQ(chunks[0]->address, "jvo:com.quorvane.zarn.jvo.services.JvoInternal");

  // The server holds less than the cookie promises: the file stays for another try.
  calls_.PutStreamData("short", data.substr(0, 1000));
  CvoServerBinary short_binary(u"short^2000", 0, 0, connection_.get(), true);
  EXPECT_EQ(short_binary.Materialize(), 6400);
  EXPECT_FALSE(short_binary.IsMaterialized());
  std::vector<uint8_t> none;
  vo::ClearLastError();
  EXPECT_NE(short_binary.GetData(&none), 0);
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(calls_.HasStreamData("short"));
  EXPECT_EQ(FileText(CvoServerBinary::TempFileFor(u"short^2000")).size(), 1000u);

  // A file longer than the value is deleted.
  const std::u16string long_path = CvoServerBinary::TempFileFor(u"short^10");
  {
    std::ofstream out(vo::NativePath(long_path), std::ios::binary);
    out << data.substr(0, 20);
  }
  CvoServerBinary long_binary(u"short^10", 0, 0, connection_.get(), true);
  EXPECT_EQ(long_binary.Materialize(), 6400);
  EXPECT_FALSE(std::filesystem::exists(vo::NativePath(long_path)));
}

TEST_F(BinaryTest, ACookieInAnAnswerIsFetchedWhenItsBytesAreAskedAndTheyAreKept) {
  const std::string data = Pattern(5000);
  calls_.PutStreamData("srv", data);
  calls_.SetMethodScript("Get", [](const qv_peers::ObjectCall&) {
    return qv_peers::CallAnswerWriter().Cookie("Out", "srv", 5000).Finish(101);
  });
  ASSERT_EQ(connection_->Connect(), 0);
  vo::CvoObject object(connection_.get());
  object.AddParam(u"Out", vo::kCodeBinary, false, nullptr);
  object.Execute(nullptr, u"A", u"Get");
  ASSERT_EQ(vo::LastErrorCode(), 0);
  uint32_t length = 0;
  const std::vector<uint8_t> bytes = object.params()->Find(u"Out", false)->GetBinaryBytes(&length);
  ASSERT_EQ(vo::LastErrorCode(), 0);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), data);
  // The bytes came from the answer as they were read: the parameter keeps them for every
  // later call.
  vo::CvoParam* out = object.params()->Find(u"Out", false);
  EXPECT_EQ(out->type(), vo::kCodeBinary);
  const std::vector<uint8_t> again = out->GetBinaryBytes(&length);
  EXPECT_EQ(vo::LastErrorCode(), 0);
  EXPECT_EQ(length, 5000u);
  EXPECT_EQ(std::string(again.begin(), again.end()), data);
  vo::CvoBinary binary;
  out->GetBinary(&binary);
  EXPECT_EQ(binary.GetSize(), 5000);
}

TEST_F(BinaryTest, OnlyFilesOlderThanFiveDaysAreCleanedAway) {
  const std::u16string young = CvoServerBinary::TempFileFor(u"young^1");
  const std::u16string old = CvoServerBinary::TempFileFor(u"old^1");
  for (const auto& path : {young, old}) std::ofstream(vo::NativePath(path)) << "x";
  const auto now = std::filesystem::file_time_type::clock::now();
  std::filesystem::last_write_time(vo::NativePath(young), now - std::chrono::hours(24 * 4));
  std::filesystem::last_write_time(vo::NativePath(old), now - std::chrono::hours(24 * 6));
  CvoServerBinary::CleanOldFiles();
  EXPECT_TRUE(std::filesystem::exists(vo::NativePath(young)));
  EXPECT_FALSE(std::filesystem::exists(vo::NativePath(old)));
}

// A queue that records each queued call: its method and the parameters' types, sizes and texts.
struct QueuedCall {
  std::u16string address;
  std::u16string method;
  std::vector<int32_t> types;
  std::vector<size_t> sizes;
  std::vector<std::u16string> texts;
};
std::vector<QueuedCall>* queued = nullptr;

int32_t RecordQueued(vo::CvexaClient*, const char16_t* address, const char16_t* method, uint16_t,
                     vo::CvoParams* params, const char16_t*, int32_t* id) {
  QueuedCall call{address, method, {}, {}, {}};
  for (int32_t i = 0; i < params->GetCount(); ++i) {
    vo::CvoParam* p = params->GetAt(i);
    call.types.push_back(p->type());
    call.sizes.push_back(p->value().size());
    call.texts.push_back(vo::IsTextCode(p->type()) ? p->GetStringCopy().value_or(u"") : u"");
  }
  queued->push_back(std::move(call));
  *id = static_cast<int32_t>(queued->size());
  return 0;
}

vo::CvexaClient* SomeClient() { return reinterpret_cast<vo::CvexaClient*>(&queued); }

class PatternReader : public vo::VoBinaryStreamReader {
 public:
  explicit PatternReader(size_t size) : left_(size) {}
  int32_t Read(uint8_t* buffer, int32_t size) override {
    const size_t n = std::min(left_, static_cast<size_t>(size));
    std::fill(buffer, buffer + n, uint8_t{0x5A});
    left_ -= n;
    return static_cast<int32_t>(n);
  }

 private:
  size_t left_;
};

class UploadTest : public BinaryTest {
 protected:
  void SetUp() override {
    BinaryTest::SetUp();
    queued = &calls_made_;
    vo::SetQueuedCallHooks({&SomeClient, &RecordQueued});
  }
  void TearDown() override {
    vo::SetQueuedCallHooks({});
    queued = nullptr;
    BinaryTest::TearDown();
  }
  void Queue(size_t stream_size) {
    PatternReader reader(stream_size);
    vo::CvoObject object(connection_.get());
    object.AddParam(u"S", vo::kCodeChunked, true, &reader);
    vo::CvoRequestOptions options;
    options.call_type = vo::kCallQueuedAsync;
    vo::ClearLastError();
    object.Execute(&options, u"vonet:X", u"Put");
    ASSERT_EQ(vo::LastErrorCode(), 0);
    EXPECT_EQ(options.request_id, static_cast<int32_t>(calls_made_.size()));
  }
  std::vector<QueuedCall> calls_made_;
};

TEST_F(UploadTest, ALargeStreamGoesAheadInFragmentsAndTheCallCarriesItsReference) {
  Queue(300000);
  ASSERT_EQ(calls_made_.size(), 4u);
  const std::vector<size_t> sizes = {131072, 131072, 37856};
  std::u16string guid;
  for (size_t i = 0; i < 3; ++i) {
    const QueuedCall& fragment = calls_made_[i];
    EXPECT_EQ(fragment.method, u"SaveD2sData");
    EXPECT_EQ(fragment.address, u"VOInternalVO");
    EXPECT_EQ(fragment.sizes[0], sizes[i]);
    EXPECT_EQ(fragment.types[1], vo::kCodeNumber32);
    guid = fragment.texts[2];
  }
  EXPECT_EQ(guid.size(), 32u);
  EXPECT_EQ(calls_made_[3].method, u"Put");
  EXPECT_EQ(calls_made_[3].types[0], vo::kCodeStreamedRef);
  EXPECT_EQ(calls_made_[3].texts[0], guid + u"^300000");
  // No server call was made for any of it.
  EXPECT_TRUE(calls_.Calls().empty());
}

TEST_F(UploadTest, SmallStreamsTravelInlineAndAFullBufferIsOneFragment) {
  Queue(100);
  ASSERT_EQ(calls_made_.size(), 1u);
  EXPECT_EQ(calls_made_[0].types[0], vo::kCodeBinary);
  EXPECT_EQ(calls_made_[0].sizes[0], 100u);
  calls_made_.clear();
  Queue(131072);
  ASSERT_EQ(calls_made_.size(), 2u);
  EXPECT_EQ(calls_made_[0].sizes[0], 131072u);
  EXPECT_EQ(calls_made_[1].texts[0].substr(32), u"^131072");
}

}  // namespace
}  // namespace vexa_call_test
