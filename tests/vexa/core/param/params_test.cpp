#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_home.h"
#include "vexa/core/error/error_codes.h"
#include "vexa/core/error/thread_error.h"
#include "vexa/core/param/binary_file_stream_reader.h"
#include "vexa/core/param/params.h"
#include "vexa/core/store/folders.h"
#include "vexa/core/text/native_path.h"

namespace vo {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Encode(CvoParams& params, bool send_mode = false) {
  CvoBinary binary;
  EXPECT_EQ(params.WriteToBinary(&binary, send_mode), 0);
  return binary.data();
}

int32_t Decode(CvoParams& params, const Bytes& bytes, int32_t count, int32_t call_type = 135) {
  CvoBinary binary(bytes);
  return params.ReadFromBinary(&binary, count, call_type);
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A chunk source over fixed pieces, then 0 (or a failure).
class Pieces : public VoBinaryStreamReader {
 public:
  explicit Pieces(std::vector<Bytes> pieces, int32_t last = 0)
      : pieces_(std::move(pieces)), last_(last) {}
  int32_t Read(uint8_t* buffer, int32_t size) override {
    if (next_ == pieces_.size()) return last_;
    const Bytes& p = pieces_[next_++];
    EXPECT_LE(p.size(), static_cast<size_t>(size));
    std::copy(p.begin(), p.end(), buffer);
    return static_cast<int32_t>(p.size());
  }

 private:
  std::vector<Bytes> pieces_;
  size_t next_ = 0;
  int32_t last_;
};

struct ParamsTest : testing::Test {
  qv_test::TempHome home;
};

TEST_F(ParamsTest, ScalarsStringsAndArraysAsWorkedOutByHand) {
  CvoParams params;
  CvoParam* count = params.AddParam();
  count->set_name(u"Count");
  count->set_kind(kKindInput);
  count->SetInt(5);
  CvoParam* text = params.AddParam();
  text->set_name(u"T");
  text->SetString(u"ab");
  CvoParam* none = params.AddParam();
  none->set_name(u"N");
  CvoParam* empty = params.AddParam();
  empty->set_name(u"E");
  empty->SetBinary(nullptr, 0);
  CvoParam* shorts = params.AddParam();
  shorts->set_name(u"S");
  shorts->SetArray(kCodeInt16, {1, 0, 2, 0, 3, 0});
  CvoParam* blobs = params.AddParam();
  blobs->set_name(u"B");
  blobs->SetArray(kCodeBinary, {9, 9});
  const Bytes expected = Cat({
      {0x07, 0x00, 0x05, 0x43, 0x00, 0x6F, 0x00, 0x75, 0x00, 0x6E, 0x00, 0x74, 0x00, 0x00, 0x00,
       0x00, 0x05},
      {0x00, 0x01, 0x01, 0x54, 0x00, 0x00, 0x00, 0x00, 0x06, 0x61, 0x00, 0x62, 0x00, 0x00, 0x00},
      {0x0C, 0x01, 0x01, 0x4E, 0x00},
      {0x06, 0x01, 0x01, 0x45, 0x00, 0x00, 0x00, 0x00, 0x00},
      {0x88, 0x01, 0x01, 0x53, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03},
      // An array of a width-0 code has no elements.
      {0x86, 0x01, 0x01, 0x42, 0x00, 0x00, 0x00, 0x00, 0x00},
  });
  EXPECT_EQ(Encode(params), expected);
  EXPECT_EQ(shorts->value(), (Bytes{1, 0, 2, 0, 3, 0}));

  CvoParams copy;
  ASSERT_EQ(Decode(copy, expected, 6), 0);
  EXPECT_EQ(copy.GetAt(0)->GetInt(), 5);
  CvoString read_text;
  copy.GetAt(1)->GetString(&read_text);
  EXPECT_EQ(read_text.View(), u"ab");
  EXPECT_EQ(copy.GetAt(2)->type(), kCodeNoValue);
  EXPECT_EQ(copy.GetAt(4)->value(), (Bytes{1, 0, 2, 0, 3, 0}));
  // Only kinds 0, 2 and 5 go out in send mode.
  CvoParams kinds;
  for (int32_t kind = 0; kind <= 5; ++kind) {
    CvoParam* p = kinds.AddParam();
    p->set_kind(kind);
    p->SetBoolean(true);
  }
  const Bytes sent = Encode(kinds, true);
  ASSERT_EQ(sent.size(), 3 * 4u);
  EXPECT_EQ(sent[1], 0);
  EXPECT_EQ(sent[5], 2);
  EXPECT_EQ(sent[9], 5);
  EXPECT_EQ(kinds.GetCount(true), 3);
}

TEST_F(ParamsTest, ReadingChecksHeadsAndMapsOldCodes) {
  struct Case {
    Bytes bytes;
    int32_t result;
    int32_t code;
  };
  const Case cases[] = {
      {{27, 0, 0}, kErrBinaryStreamParam, 0},
      {{151, 0, 0}, kErrBinaryStreamParam, 0},
      {{7, 6, 0}, kErrBinaryStreamParam, 0},
      {{5, 0, 0}, kErrUnknownDataType, 5},
      {{129, 0, 0, 0, 0, 0, 1, 0xAB}, 0, kCodeBinary},
      {{15, 0, 0, 0, 0}, 0, kCodeRecordset},
      // Count x width beyond the limit, and a cookie beyond it.
      {{0x84, 0, 0, 0x10, 0, 0, 0}, kErrParamTooLarge, 0x84},
      {{23, 0, 0, 0, 0, 0, 1, 0x20, 0, 0, 1}, kErrParamTooLarge, kCodeCookie},
      {{0, 0, 0, 0x20, 0, 0, 2}, kErrParamTooLarge, kCodeString},
  };
  for (const Case& c : cases) {
    CvoParams params;
    ClearLastError();
    EXPECT_EQ(Decode(params, c.bytes, 1), c.result);
    if (c.result != kErrBinaryStreamParam) {
      ASSERT_EQ(params.GetCount(), 1);
      EXPECT_EQ(params.GetAt(0)->type(), c.code);
    }
  }
}

TEST_F(ParamsTest, NamesUpTo255UnitsAndFindIgnoresCase) {
  CvoParams params;
  CvoParam* p = params.AddParam();
  p->set_name(std::u16string(255, u'n'));
  p->SetInt(1);
  CvoParams copy;
  ASSERT_EQ(Decode(copy, Encode(params), 1), 0);
  EXPECT_EQ(copy.GetAt(0)->name().size(), 255u);
  p->set_name(std::u16string(256, u'n'));
  CvoBinary binary;
  EXPECT_EQ(params.WriteToBinary(&binary, false), kErrInvalidParamList);

  CvoParams named;
  named.AddParam()->set_name(u"NAME");
  EXPECT_NE(named.Find(u"name", false), nullptr);
  EXPECT_EQ(named.Find(u"other", true), nullptr);
  EXPECT_EQ(LastErrorCode(), kErrParamNotFound);
  EXPECT_EQ(GetThreadErrorState().Text(), u"Param Name: other");
  // Any other call type reads into the parameters that exist, by name.
  CvoParams answer;
  answer.AddParam()->set_name(u"count");
  CvoParams source;
  CvoParam* s = source.AddParam();
  s->set_name(u"Count");
  s->SetInt(9);
  ASSERT_EQ(Decode(answer, Encode(source), 1, 101), 0);
  EXPECT_EQ(answer.GetAt(0)->GetInt(), 9);
  CvoParams missing;
  EXPECT_EQ(Decode(missing, Encode(source), 1, 101), kErrParamNotFound);
}

TEST_F(ParamsTest, ListWriteStopsAtTheFirstFailure) {
  CvoParams params;
  CvoParam* chunked = params.AddParam();
  chunked->set_name(u"C");
  chunked->SetChunkedStream(nullptr);
  CvoParam* rows = params.AddParam();
  rows->set_name(u"R");
  rows->SetRecordset(nullptr);
  CvoBinary binary;
  EXPECT_EQ(params.WriteToBinary(&binary, false), kErrInvalidCommandLine);
  EXPECT_EQ(LastErrorCode(), kErrInvalidCommandLine);
  // A failing source fails the write; a negative count without a failure ends the value.
  CvoParams failing;
  CvoParam* f = failing.AddParam();
  f->SetChunkedStream(std::make_unique<Pieces>(std::vector<Bytes>{{1, 2}}, -1));
  ClearLastError();
  EXPECT_EQ(Encode(failing), (Bytes{25, 1, 0, 0, 0, 0, 2, 1, 2, 0, 0, 0, 0}));
}

TEST_F(ParamsTest, ChunkedValuesAreFoundAgainInFilesAndMemory) {
  CvoParams params;
  CvoParam* c = params.AddParam();
  c->set_name(u"D");
  c->SetChunkedStream(
      std::make_unique<Pieces>(std::vector<Bytes>{Bytes(10, 0xAA), Bytes(3, 0xBB)}));
  const Bytes wire = Encode(params);
  const Bytes expected = Cat({{25, 1, 1, 'D', 0, 0, 0, 0, 10},
                              Bytes(10, 0xAA),
                              {0, 0, 0, 3, 0xBB, 0xBB, 0xBB, 0, 0, 0, 0}});
  ASSERT_EQ(wire, expected);

  auto check = [](CvoParam* p) {
    auto source = p->TakeChunkSource();
    ASSERT_NE(source, nullptr);
    uint8_t buffer[100];
    EXPECT_EQ(source->Read(buffer, 4), 4);
    EXPECT_EQ(source->Read(buffer, 100), 9);
    EXPECT_EQ(buffer[5], 0xAA);
    EXPECT_EQ(buffer[6], 0xBB);
    EXPECT_EQ(source->Read(buffer, 100), 0);
  };
  // From memory: spooled to a file of the parameter's own.
  CvoParams from_memory;
  ASSERT_EQ(Decode(from_memory, Cat({wire, {2, 0, 0, 1}}), 2), 0);
  check(from_memory.GetAt(0));
  EXPECT_EQ(from_memory.GetAt(1)->type(), kCodeBoolean);
  // From a file: the reader points into the file, 25 bytes from the first length.
  const std::u16string path = WidePath(home.File("queued").string());
  {
    KrFile out;
    ASSERT_EQ(out.Open(path, "wb"), 0);
    out.Write(wire.data(), static_cast<int32_t>(wire.size()));
  }
  KrFile in;
  ASSERT_EQ(in.Open(path, "rb"), 0);
  CvoStreamWrapper wrapper(&in);
  CvoParams from_file;
  ASSERT_EQ(from_file.Read(&wrapper, 1, 135), 0);
  check(from_file.GetAt(0));

  // A parameter that receives a chunked value again keeps only the file of the new one.
  const auto spooled = [] {
    int count = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(NativePath(GetLibraryTempFolder()))) {
      count += entry.path().filename().string().rfind("vochunks_", 0) == 0 ? 1 : 0;
    }
    return count;
  };
  CvoParams answer;
  answer.AddParam()->set_name(u"D");
  for (int round = 0; round < 3; ++round) ASSERT_EQ(Decode(answer, wire, 1, 101), 0);
  EXPECT_EQ(spooled(), 2);  // this answer's and the first list's
  answer.Clear();
  from_memory.Clear();
  EXPECT_EQ(spooled(), 0);
}

TEST_F(ParamsTest, FileStreamReaderReportsAMissingFile) {
  CVoBinaryFileStreamReader reader(u"/nonexistent/queued", 0, 4);
  uint8_t buffer[4];
  EXPECT_EQ(reader.Read(buffer, 4), -1);
  EXPECT_EQ(LastErrorCode(), kErrQueuedItemOpen);
  EXPECT_EQ(GetThreadErrorState().ExtraMessage(), u"/nonexistent/queued");
}

TEST_F(ParamsTest, PollStopsAfterTheRequestIdAndReusedParametersForgetOldValues) {
  CvoParams source;
  for (int32_t kind : {kKindSpecial3, kKindRequestId, kKindInput}) {
    CvoParam* p = source.AddParam();
    p->set_kind(kind);
    p->SetInt(kind);
  }
  CvoParams poll;
  ASSERT_EQ(Decode(poll, Encode(source), 3, kCallTypePoll), 0);
  EXPECT_EQ(poll.GetCount(), 2);
  EXPECT_EQ(poll.special3(), poll.GetAt(0));
  EXPECT_EQ(poll.request_id(), poll.GetAt(1));

  CvoParams answer;
  CvoParam* target = answer.AddParam();
  target->set_name(u"V");
  target->SetCookie(u"old", 10);
  CvoParams empty_value;
  CvoParam* e = empty_value.AddParam();
  e->set_name(u"V");
  e->SetBinary(nullptr, 0);
  ASSERT_EQ(Decode(answer, Encode(empty_value), 1, 101), 0);
  EXPECT_TRUE(target->cookie().empty());
  uint32_t length = 1;
  EXPECT_TRUE(target->GetBinaryBytes(&length).empty());
  EXPECT_EQ(length, 0u);
}

// A getter turns a parameter without a value into its own code; the parameter then travels
// with the zero it gave, not as a head without the value its code promises.
TEST_F(ParamsTest, AValueTakenFromAnEmptyParameterTravelsAsZero) {
  CvoParams params;
  CvoParam* flag = params.AddParam();
  CvoParam* number = params.AddParam();
  CvoParam* date = params.AddParam();
  CvoDateTime untouched;
  untouched.Set(2024, 2, 29, 13, 45, 30);
  EXPECT_FALSE(flag->GetBoolean());
  EXPECT_EQ(number->GetInt(), 0);
  date->GetDateTime(&untouched);
  EXPECT_EQ(LastErrorCode(), 0);
  EXPECT_EQ(untouched.bytes()[2], 2);
  const Bytes wire = Encode(params);
  EXPECT_EQ(wire, (Bytes{2, 1, 0, 0, 7, 1, 0, 0, 0, 0, 0, 14, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  CvoParams copy;
  ASSERT_EQ(Decode(copy, wire, 3), 0);
  EXPECT_EQ(copy.GetAt(1)->GetInt(), 0);
  EXPECT_EQ(copy.GetAt(2)->type(), kCodeCompactDate);
}

TEST_F(ParamsTest, DateRecordsAndCompactDatesRoundTrip) {
  CvoParams params;
  Bytes record = {1, 2, 0x04, 0x03, 0x02, 0x01, 0x0A, 0, 0, 0, 0, 0, 0, 0x80};
  params.AddParam()->SetArray(18, record);
  CvoDateTime when;
  when.Set(2024, 2, 29, 13, 45, 30);
  params.AddParam()->SetDateTime(when);
  const Bytes wire = Encode(params);
  const Bytes expected = {0x92, 1,    0, 0, 0, 0,  1, 1, 2,    0x01, 0x02, 0x03, 0x04, 0,  0,  0,
                          0x0A, 0x80, 0, 0, 0, 14, 1, 0, 0x07, 0xE8, 2,    0x1D, 13,   45, 30, 0};
  EXPECT_EQ(wire, expected);
  CvoParams copy;
  ASSERT_EQ(Decode(copy, wire, 2), 0);
  EXPECT_EQ(copy.GetAt(0)->value(), record);
  CvoDateTime back;
  copy.GetAt(1)->GetDateTime(&back);
  EXPECT_EQ(back, when);
  EXPECT_EQ(Encode(copy), wire);
}

TEST_F(ParamsTest, CutListsFailAtEveryLength) {
  CvoRecordset rs;
  rs.CreateField(u"A", kRsText, 0);
  rs.Open();
  rs.AddNew();
  rs.SetString(u"A", u"hi");
  rs.Update();
  CvoParams params;
  params.AddParam()->SetString(u"text");
  params.AddParam()->SetRecordset(&rs);
  params.AddParam()->SetCookie(u"abc", 7);
  params.AddParam()->SetArray(kCodeDouble, Bytes(16, 1));
  const Bytes wire = Encode(params);
  for (size_t cut = 0; cut < wire.size(); ++cut) {
    CvoParams copy;
    EXPECT_EQ(Decode(copy, Bytes(wire.begin(), wire.begin() + static_cast<long>(cut)), 4),
              kErrStreamRead)
        << cut;
  }
  CvoParams copy;
  ASSERT_EQ(Decode(copy, wire, 4), 0);
  EXPECT_EQ(copy.GetAt(2)->cookie(), u"abc");
}

TEST_F(ParamsTest, RecordsetMovesToTheApplicationWithoutADoubleDelete) {
  auto owned = std::make_unique<CvoRecordset>();
  owned->CreateField(u"A", kRsInt32, 0);
  owned->Open();
  owned->AddNew();
  owned->SetInt(u"A", 3);
  owned->Update();
  CvoParams params;
  CvoParam* p = params.AddParam();
  p->SetRecordset(owned.get());
  CvoRecordset target;
  p->GetRecordset(&target);
  ASSERT_EQ(LastErrorCode(), 0);
  EXPECT_EQ(target.GetInt(u"A"), 3);
  EXPECT_TRUE(target.IsTemporary());
  // The application's recordset is closed, not destroyed: deleting it again is safe.
  EXPECT_EQ(owned->state(), CvoRecordset::kClosed);
  owned.reset();
  CvoParam* text = params.AddParam();
  text->SetString(u"x");
  text->GetRecordset(&target);
  EXPECT_EQ(LastErrorCode(), kErrParamWrongType);
}

// A connection that serves one binary by its cookie.
class OneBinary : public ParamConnection {
 public:
  int32_t FetchBinary(const std::u16string& cookie, uint32_t size, CvoBinary* target) override {
    asked = cookie + u"/" + DecimalText(size);
    target->SetData({4, 5, 6});
    return 0;
  }
  std::u16string asked;
};

TEST_F(ParamsTest, CookieValuesAreFetchedThroughTheConnection) {
  CvoParams params;
  CvoParam* p = params.AddParam();
  p->set_name(u"Big");
  p->SetCookie(u"jvo_1", 3);
  uint32_t length = 0;
  ClearLastError();
  EXPECT_TRUE(p->GetBinaryBytes(&length).empty());
  EXPECT_EQ(LastErrorCode(), kErrQueuedItemOpen);
  OneBinary connection;
  p->set_connection(&connection);
  ClearLastError();
  EXPECT_EQ(p->GetBinaryBytes(&length), (Bytes{4, 5, 6}));
  EXPECT_EQ(connection.asked, u"jvo_1/3");
  EXPECT_EQ(p->type(), kCodeBinary);
  EXPECT_TRUE(p->cookie().empty());
  // A size-only value gives its length and no bytes.
  CvoParams sizes;
  ASSERT_EQ(Decode(sizes, {24, 0, 0, 0, 0, 0x10, 0}, 1), 0);
  EXPECT_TRUE(sizes.GetAt(0)->GetBinaryBytes(&length).empty());
  EXPECT_EQ(length, 0x1000u);
}

}  // namespace
}  // namespace vo
