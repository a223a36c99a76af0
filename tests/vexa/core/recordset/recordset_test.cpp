#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/temp_home.h"
#include "vexa/core/error/error_codes.h"
#include "vexa/core/error/thread_error.h"
#include "vexa/core/recordset/recordset.h"
#include "vexa/core/store/folders.h"
#include "vexa/core/store/table_format.h"
#include "vexa/core/stream/kr_stream.h"
#include "vexa/core/text/native_path.h"

namespace vo {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Write(CvoRecordset& rs) {
  KrMemoryFile stream;
  CvoStreamWrapper wrapper(&stream);
  int32_t state = 1;
  while (state != 3) {
    if (WriteRecordset(&rs, &wrapper, &state) != 0) break;
  }
  return stream.TakeContent();
}

int32_t Read(CvoRecordset& rs, const Bytes& bytes) {
  KrMemoryFile stream(bytes);
  CvoStreamWrapper wrapper(&stream);
  return ReadRecordset(&rs, &wrapper);
}

struct RecordsetTest : testing::Test {
  qv_test::TempHome home;
};

TEST_F(RecordsetTest, TextFieldTravelsAsWorkedOutByHand) {
  CvoRecordset rs;
  rs.CreateField(u"A", kRsText, 0);
  rs.Open();
  ASSERT_EQ(LastErrorCode(), 0);
  rs.AddNew();
  rs.SetString(u"A", u"hi");
  rs.Update();
  ASSERT_EQ(LastErrorCode(), 0);
  const Bytes expected = {0x00, 0x01, 0x01, 0x41, 0x00, 0x02, 0x00, 0x00, 0x00,
                          0x00, 0x00, 0x00, 0x00, 0x01, 0x7E, 0x00, 0x00, 0x00,
                          0x00, 0x02, 0x68, 0x00, 0x69, 0x00, 0x24};
  EXPECT_EQ(Write(rs), expected);

  CvoRecordset copy;
  ASSERT_EQ(Read(copy, expected), 0);
  EXPECT_TRUE(copy.IsTemporary());
  EXPECT_EQ(copy.GetString(u"A"), u"hi");
  // The same record with the field null.
  const Bytes null_record = {0x00, 0x01, 0x01, 0x41, 0x00, 0x02, 0x00, 0x00, 0x00,
                             0x00, 0x00, 0x00, 0x00, 0x01, 0x7E, 0x01, 0x24};
  CvoRecordset nulls;
  ASSERT_EQ(Read(nulls, null_record), 0);
  nulls.MoveFirst();
  EXPECT_TRUE(nulls.IsNull(u"A"));
  EXPECT_EQ(Write(nulls), null_record);
  // No fields at all is two bytes, and reading them changes nothing.
  CvoRecordset empty;
  EXPECT_EQ(Write(empty), (Bytes{0, 0}));
  EXPECT_EQ(Read(empty, {0, 0}), 0);
  EXPECT_EQ(empty.state(), CvoRecordset::kClosed);
}

TEST_F(RecordsetTest, EveryTypeRoundTripsAndSignedIntegersAreStoredWithTheirSignFlipped) {
  const std::u16string path = WidePath(home.File("typed").string());
  CvoDateTime when;
  when.Set(2024, 2, 29, 13, 45, 30);
  {
    CvoRecordset rs;
    rs.CreateField(u"i64", kRsInt64, 0);
    rs.CreateField(u"text", kRsText, 0);
    rs.CreateField(u"bytes", kRsBytes, 0);
    rs.CreateField(u"i32", kRsInt32, 0);
    rs.CreateField(u"u32", kRsUInt32, 0);
    rs.CreateField(u"i16", kRsInt16, 0);
    rs.CreateField(u"u16", kRsUInt16, 0);
    rs.CreateField(u"f", kRsFloat, 0);
    rs.CreateField(u"d", kRsDouble, 0);
    rs.CreateField(u"when", kRsDateTime, 0);
    rs.CreateField(u"b", kRsBoolean, 0);
    rs.OpenTable(path);
    ASSERT_EQ(LastErrorCode(), 0);
    rs.AddNew();
    rs.SetInt64(u"i64", -5);
    rs.SetString(u"text", u"x\u00e9");
    const uint8_t raw[] = {1, 2, 3};
    rs.SetBinary(u"bytes", raw, 3);
    rs.SetInt(u"i32", -1);
    rs.SetUInt32(u"u32", 4000000000u);
    rs.SetInt16(u"i16", -2);
    rs.SetUInt16(u"u16", 65535);
    rs.SetFloat(u"f", 1.5f);
    rs.SetDouble(u"d", -2.25);
    rs.SetDateTime(u"when", when);
    rs.SetBoolean(u"b", true);
    rs.Update();
    ASSERT_EQ(LastErrorCode(), 0);
    CvoRecordset copy;
    ASSERT_EQ(Read(copy, Write(rs)), 0);
    EXPECT_EQ(copy.GetInt64(u"i64"), -5);
    EXPECT_EQ(copy.GetString(u"text"), u"x\u00e9");
    CvoBinary binary;
    copy.GetBinary(u"bytes", &binary);
    EXPECT_EQ(binary.data(), (Bytes{1, 2, 3}));
    EXPECT_EQ(copy.GetInt(u"i32"), -1);
    EXPECT_EQ(copy.GetUInt32(u"u32"), 4000000000u);
    EXPECT_EQ(copy.GetInt16(u"i16"), -2);
    EXPECT_EQ(copy.GetUInt16(u"u16"), 65535);
    EXPECT_EQ(copy.GetFloat(u"f"), 1.5f);
    EXPECT_EQ(copy.GetDouble(u"d"), -2.25);
    EXPECT_EQ(copy.GetDateTime(u"when"), when);
    EXPECT_TRUE(copy.GetBoolean(u"b"));
    EXPECT_EQ(copy.GetInt(u"3"), -1);  // a position for a name of digits
    rs.Close();
  }
  // In the table a signed -1 is 7F FF FF FF.
  auto table = CreateKrDatabase();
  ASSERT_EQ(table->OpenTable(path, 1), 0);
  ASSERT_EQ(table->First(false), 0);
  KrValue stored;
  ASSERT_EQ(table->GetFieldValue(u"i32", &stored), 0);
  EXPECT_EQ(stored.Integer(), 0x7FFFFFFF);
  table->CloseTable();
}

TEST_F(RecordsetTest, PersistentTableKeepsItsCountAndRecountsAfterACrash) {
  const std::u16string path = WidePath(home.File("kept").string());
  {
    CvoRecordset rs;
    rs.CreateField(u"N", kRsInt32, 0);
    rs.OpenTable(path);
    for (int i = 0; i < 3; ++i) {
      rs.AddNew();
      rs.SetInt(u"N", i);
      rs.Update();
    }
    // Defining while open is refused and defines nothing.
    EXPECT_EQ(rs.CreateField(u"M", kRsInt32, 0), nullptr);
    EXPECT_EQ(LastErrorCode(), kErrDbWrongState);
    // Deleting the open table, named in other letters, is refused.
    std::u16string upper = path;
    for (char16_t& c : upper) c = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
    rs.DeleteTable(upper);
    EXPECT_EQ(LastErrorCode(), kErrDbWrongState);
    rs.Close();
    ASSERT_EQ(LastErrorCode(), 0);
  }
  CvoRecordset reopened;
  reopened.OpenTable(path);
  ASSERT_EQ(LastErrorCode(), 0);
  EXPECT_EQ(reopened.AddedRecordCount(), 3);
  EXPECT_EQ(reopened.GetFieldCount(), 1);
  // While open the count row holds -1; a crash leaves it so, and the next open counts.
  std::filesystem::copy_file(NativePath(path), NativePath(path) + "-copy");
  std::filesystem::copy_file(NativePath(path + u"VO"), NativePath(path) + "-copyVO");
  std::filesystem::copy_file(NativePath(path + u"VO.i"), NativePath(path) + "-copyVO.i");
  std::filesystem::copy_file(NativePath(path + u"VO.v"), NativePath(path) + "-copyVO.v");
  reopened.Close();
  CvoRecordset crashed;
  crashed.OpenTable(path + u"-copy");
  ASSERT_EQ(LastErrorCode(), 0);
  EXPECT_EQ(crashed.AddedRecordCount(), 3);
  // Creating a persistent table where one exists is refused.
  CvoRecordset again;
  again.CreateField(u"N", kRsInt32, 0);
  again.CreateTable(path);
  EXPECT_EQ(LastErrorCode(), kErrDbTableExists);
}

TEST_F(RecordsetTest, ReadingReplacesOrRemakesAnOpenTable) {
  CvoRecordset source;
  source.CreateField(u"A", kRsInt32, 0);
  source.Open();
  source.AddNew();
  source.SetInt(u"A", 7);
  source.Update();
  const Bytes one = Write(source);

  const std::u16string path = WidePath(home.File("target").string());
  CvoRecordset target;
  target.CreateField(u"A", kRsInt32, 0);
  target.OpenTable(path);
  for (int i = 0; i < 5; ++i) {
    target.AddNew();
    target.SetInt(u"A", i);
    target.Update();
  }
  ASSERT_EQ(Read(target, one), 0);
  EXPECT_EQ(target.CountRecords(), 1);
  target.MoveFirst();
  EXPECT_EQ(target.GetInt(u"A"), 7);

  CvoRecordset other;
  other.CreateField(u"B", kRsText, 0);
  other.Open();
  other.AddNew();
  other.SetString(u"B", u"b");
  other.Update();
  ASSERT_EQ(Read(target, Write(other)), 0);
  EXPECT_EQ(target.table_path(), path);
  EXPECT_FALSE(target.IsTemporary());
  EXPECT_EQ(target.GetString(u"B"), u"b");
  EXPECT_EQ(target.GetFieldCount(), 1);
}

TEST_F(RecordsetTest, DamagedInputGivesTheCatalogueErrors) {
  CvoRecordset rs;
  rs.CreateField(u"A", kRsText, 0);
  rs.CreateField(u"B", kRsInt32, 0);
  rs.Open();
  for (int i = 0; i < 3; ++i) {
    rs.AddNew();
    rs.SetString(u"A", u"row");
    rs.SetInt(u"B", i);
    rs.Update();
  }
  const Bytes good = Write(rs);
  // Cut anywhere: a stream error, never success, and the rows before the cut stay.
  for (size_t cut = 2; cut < good.size(); ++cut) {
    CvoRecordset copy;
    EXPECT_EQ(Read(copy, Bytes(good.begin(), good.begin() + static_cast<long>(cut))),
              kErrStreamRead)
        << cut;
  }
  Bytes marker = good;
  marker[marker.size() - 1] = 0x25;
  CvoRecordset bad_marker;
  EXPECT_EQ(Read(bad_marker, marker), kErrStreamRecordMarker);
  EXPECT_EQ(bad_marker.CountRecords(), 3);

  const Bytes repeated = {0x00, 0x02, 0x01, 0x41, 0x00, 0x04, 0x00, 0x00, 0x00,
                          0x04, 0x01, 0x41, 0x00, 0x04, 0x00, 0x00, 0x00, 0x04};
  CvoRecordset dup;
  EXPECT_EQ(Read(dup, repeated), kErrStreamRead);
  const Bytes huge = {0x00, 0x01, 0x01, 0x41, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00,
                      0x00, 0x00, 0x00, 0x01, 0x7E, 0x00, 0x80, 0x00, 0x00, 0x00};
  CvoRecordset big;
  EXPECT_EQ(Read(big, huge), kErrParamTooLarge);
  const Bytes bad_type = {0x00, 0x01, 0x01, 0x41, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x00};
  CvoRecordset typed;
  EXPECT_EQ(Read(typed, bad_type), kErrDbInvalidFieldType);
}

TEST_F(RecordsetTest, DefinitionsAndTablesAreRefusedOutOfTurn) {
  const std::u16string path = WidePath(home.File("turns").string());
  CvoRecordset rs;
  rs.CreateField(u"A", kRsInt32, 0);
  rs.OpenTable(path);
  ASSERT_EQ(LastErrorCode(), 0);
  rs.CreateField(u"B", kRsInt32, 0);
  EXPECT_EQ(LastErrorCode(), kErrDbWrongState);
  EXPECT_EQ(rs.GetFieldCount(), 1);
  rs.OpenTable(path);
  EXPECT_EQ(LastErrorCode(), kErrDbWrongState);
  // The open table cannot be deleted, whatever the letter case of its name.
  std::u16string other_case = path;
  for (char16_t& c : other_case) c = c >= u'a' && c <= u'z' ? c - u'a' + u'A' : c;
  rs.DeleteTable(other_case);
  EXPECT_EQ(LastErrorCode(), kErrDbWrongState);
  rs.AddNew();
  rs.SetInt(u"A", 1);
  rs.Update();
  rs.MoveFirst();
  rs.MoveNext();
  EXPECT_EQ(LastErrorCode(), kErrDbNoCurrentRecord);
  EXPECT_TRUE(rs.IsEOF());
  rs.Close();
  ASSERT_TRUE(rs.TableExists(path));

  CvoRecordset again;
  again.CreateField(u"A", kRsInt32, 0);
  again.CreateTable(path);
  EXPECT_EQ(LastErrorCode(), kErrDbTableExists);
  CvoRecordset bare;
  bare.CreateTable(WidePath(home.File("bare").string()));
  EXPECT_EQ(LastErrorCode(), kErrDbNoFields);
}

TEST_F(RecordsetTest, NineFieldsUseTwoFlagBytes) {
  CvoRecordset rs;
  for (int i = 0; i < 9; ++i) {
    const std::u16string name(1, static_cast<char16_t>(u'a' + i));
    rs.CreateField(name.c_str(), kRsBoolean, 0);
  }
  rs.Open();
  rs.AddNew();
  rs.SetBoolean(u"i", true);  // field 8: bit 0 of the second byte
  rs.Update();
  const Bytes bytes = Write(rs);
  // Head: count, nine descriptors of 1 + 2 + 1 + 4 bytes, the record count.
  const size_t record = 2 + 9 * 8 + 4;
  ASSERT_EQ(bytes.size(), record + 1 + 2 + 1 + 1);
  EXPECT_EQ(bytes[record], 0x7E);
  EXPECT_EQ(bytes[record + 1], 0xFF);
  EXPECT_EQ(bytes[record + 2], 0x00);
  EXPECT_EQ(bytes[record + 3], 0x01);
  EXPECT_EQ(bytes[record + 4], 0x24);
}

// A large recordset arrives from a file stream and goes out to another, row by row through the
// table store; what goes out is byte for byte what came in.
TEST_F(RecordsetTest, HundredThousandRowsStreamThroughAFile) {
  constexpr uint32_t kRows = 100000;
  const std::filesystem::path in_path = home.File("wire-in");
  const std::filesystem::path out_path = home.File("wire-out");
  {
    // Fields N (unsigned 32) and T (text); each row is N = i and T = "row".
    std::ofstream wire(in_path, std::ios::binary);
    const Bytes head = {0x00, 0x02, 0x01, 'N',  0x00, 0x05, 0x00, 0x00, 0x00, 0x04, 0x01,
                        'T',  0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x86, 0xA0};
    wire.write(reinterpret_cast<const char*>(head.data()), static_cast<long>(head.size()));
    for (uint32_t i = 0; i < kRows; ++i) {
      const Bytes row = {0x7E,
                         0x00,
                         static_cast<uint8_t>(i >> 24),
                         static_cast<uint8_t>(i >> 16),
                         static_cast<uint8_t>(i >> 8),
                         static_cast<uint8_t>(i),
                         0,
                         0,
                         0,
                         3,
                         'r',
                         0,
                         'o',
                         0,
                         'w',
                         0};
      wire.write(reinterpret_cast<const char*>(row.data()), static_cast<long>(row.size()));
    }
    wire.put(0x24);
  }
  KrFile in;
  ASSERT_EQ(in.Open(WidePath(in_path.string()), "rb"), 0);
  CvoStreamWrapper reader(&in);
  CvoRecordset rs;
  ASSERT_EQ(ReadRecordset(&rs, &reader), 0);
  EXPECT_EQ(rs.AddedRecordCount(), static_cast<int32_t>(kRows));
  {
    KrFile out;
    ASSERT_EQ(out.Open(WidePath(out_path.string()), "wb"), 0);
    CvoStreamWrapper writer(&out);
    int32_t state = 1;
    while (state != 3) ASSERT_EQ(WriteRecordset(&rs, &writer, &state), 0);
  }
  EXPECT_EQ(std::filesystem::file_size(out_path), std::filesystem::file_size(in_path));
  std::ifstream a(in_path, std::ios::binary);
  std::ifstream b(out_path, std::ios::binary);
  EXPECT_TRUE(std::equal(std::istreambuf_iterator<char>(a), {}, std::istreambuf_iterator<char>(b)));
}

}  // namespace
}  // namespace vo
