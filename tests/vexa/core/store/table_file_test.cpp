#include <gtest/gtest.h>

#include "common/time/date_time.h"
#include "common/time/time_span.h"
#include "platform/system_error.h"
#include "tests/vexa/core/store/table_test_support.h"
#include "vexa/core/store/table_file.h"

namespace vo::test {
namespace {

constexpr int32_t kReadWrite = 0x44;

TEST(TableFile, NewTableHasHeaderAndDescriptorsOnly) {
  TableFixture t;
  ASSERT_EQ(
      t.db->CreateTable(t.name, {{u"A", kKrByte, 0}, {u"B", kKrInt32, 0}, {u"C", kKrText, 10}}, {}),
      0);
  const std::vector<uint8_t> bytes = ReadFileBytes(t.base);
  ASSERT_EQ(bytes.size(), 188u);
  const std::vector<uint8_t> header = {0x02, 0, 0, 0, 0,    0,    0,    0, 0, 0,
                                       0x03, 0, 0, 0, 0x03, 0x01, 0x1C, 0, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 20), header);
  // The third descriptor: name "C", slot 22, type 9, fixed.
  EXPECT_EQ(bytes[20 + 112], u'C');
  EXPECT_EQ(bytes[20 + 112 + 44], 22);
  EXPECT_EQ(bytes[20 + 112 + 48], 9);
  EXPECT_EQ(bytes[20 + 112 + 52], 0);
  EXPECT_FALSE(std::filesystem::exists(t.File(".v")));
  EXPECT_EQ(std::filesystem::status(t.base).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  ASSERT_EQ(t.db->OpenTable(t.name, kReadWrite), 0);
  EXPECT_EQ(t.db->First(false), kKrNoRecord);
  ASSERT_EQ(t.db->CloseTable(), 0);
}

TEST(TableFile, RefusesBadDefinitions) {
  struct Case {
    std::vector<KrFieldDef> fields;
    std::vector<KrIndexDef> indexes;
    int32_t result;
    int32_t native;
  };
  const Case cases[] = {
      {{{u"ABCDEFGHIJKLMNOPQRSTU", kKrInt32, 0}}, {}, kKrBadArgument, kNativeFieldNameTooLong},
      {{{u"Name", kKrInt32, 0}, {u"NAME", kKrInt16, 0}},
       {},
       kKrBadArgument,
       kNativeFieldDefinedTwice},
      {{{u"X", kKrByteValue, 0}}, {}, kKrBadArgument, kNativeBadFieldType},
      {{{u"X", kKrText, -2}}, {}, kKrBadArgument, kNativeBadFieldType},
      {{{u"X", kKrBytes, 536870912}}, {}, kKrBadArgument, kNativeBadFieldType},
      {{{u"X", kKrText, -1}}, {{u"I", u"X"}}, kKrIndexOnVariable, kNativeIndexOnVariable},
      {{{u"X", kKrInt32, 0}}, {{u"I", u"Y"}}, kKrBadArgument, kNativeNoSuchField},
      {{{u"X", kKrInt32, 0}}, {{u"I", u"X"}, {u"i", u"X"}}, kKrBadArgument, kNativeIndexName},
  };
  for (const Case& c : cases) {
    TableFixture t;
    EXPECT_EQ(t.db->CreateTable(t.name, c.fields, c.indexes), c.result);
    EXPECT_EQ(t.db->TakeLastNativeError(), c.native);
    EXPECT_EQ(t.db->TakeLastNativeError(), 0);
  }
}

TEST(TableFile, RecordsAreNumberedFromTwoAndReadBack) {
  TableFixture t;
  ASSERT_EQ(
      t.db->CreateTable(t.name, {{u"N", kKrInt32, 0}, {u"T", kKrText, -1}, {u"F", kKrText, 4}}, {}),
      0);
  ASSERT_EQ(t.db->OpenTable(t.name, kReadWrite), 0);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(t.db->NewRecord(), 0);
    ASSERT_EQ(t.db->SetFieldValue(u"n", Int32(i - 1)), 0);
    ASSERT_EQ(t.db->SetFieldValue(u"T", Text(u"value " + DecimalText(i))), 0);
    ASSERT_EQ(t.db->SetFieldValue(u"F", Text(u"abcd")), 0);
    ASSERT_EQ(t.db->PostRecord(), 0);
    int64_t number = 0;
    t.db->GetRecordNumber(&number);
    EXPECT_EQ(number, 2 + i);
  }
  // A text longer than its fixed slot is refused, not cut or spilled.
  ASSERT_EQ(t.db->NewRecord(), 0);
  EXPECT_EQ(t.db->SetFieldValue(u"F", Text(u"abcde")), kKrBadArgument);
  t.db->CheckState();
  ASSERT_EQ(t.db->CloseTable(), 0);
  EXPECT_EQ(ReadFileBytes(t.base)[0], 5);

  ASSERT_EQ(t.db->OpenTable(t.name, 1), 0);
  ASSERT_EQ(t.db->GoToRecord(3, true), 0);
  KrValue value;
  ASSERT_EQ(t.db->GetFieldValue(u"N", &value), 0);
  EXPECT_EQ(value.Integer(), 0);
  ASSERT_EQ(t.db->GetFieldValue(u"T", &value), 0);
  EXPECT_EQ(value.Text(), u"value 1");
  EXPECT_EQ(t.db->GetFieldValue(u"missing", &value), kKrBadArgument);
  EXPECT_EQ(t.db->TakeLastNativeError(), kNativeNoSuchField);
  EXPECT_EQ(t.db->GoToRecord(5, true), kKrBadArgument);
  ASSERT_EQ(t.db->First(false), 0);
  ASSERT_EQ(t.db->GetFieldValue(u"N", &value), 0);
  EXPECT_EQ(value.Integer(), -1);
  ASSERT_EQ(t.db->CloseTable(), 0);
}

TEST(TableFile, DeletedRecordsAreSkippedAndRefused) {
  TableFixture t;
  ASSERT_EQ(t.db->CreateTable(t.name, {{u"N", kKrInt32, 0}}, {}), 0);
  ASSERT_EQ(t.db->OpenTable(t.name, kReadWrite), 0);
  for (int i = 0; i < 3; ++i) {
    t.db->NewRecord();
    t.db->SetFieldValue(u"N", Int32(i));
    ASSERT_EQ(t.db->PostRecord(), 0);
  }
  ASSERT_EQ(t.db->GoToRecord(3, true), 0);
  ASSERT_EQ(t.db->DeleteRecord(), 0);
  EXPECT_EQ(t.db->EditRecord(), kKrRecordDeleted);
  EXPECT_EQ(t.db->GoToRecord(3, true), kKrWrongState);
  EXPECT_EQ(t.db->TakeLastNativeError(), kNativeRecordDeleted);
  ASSERT_EQ(t.db->First(false), 0);
  ASSERT_EQ(t.db->Next(false), 0);
  int64_t number = 0;
  t.db->GetRecordNumber(&number);
  EXPECT_EQ(number, 4);
  EXPECT_EQ(t.db->Next(false), kKrNoRecord);
  t.db->GetRecordNumber(&number);
  EXPECT_EQ(number, 4);
  // Without indexes a deleted slot is never reused.
  t.db->NewRecord();
  ASSERT_EQ(t.db->PostRecord(), 0);
  t.db->GetRecordNumber(&number);
  EXPECT_EQ(number, 5);
  ASSERT_EQ(t.db->CloseTable(), 0);
}

TEST(TableFile, RewrittenValuesReuseOrMoveAndCountDeadBytes) {
  TableFixture t;
  ASSERT_EQ(t.db->CreateTable(t.name, {{u"B", kKrBytes, -1}}, {}), 0);
  ASSERT_EQ(t.db->OpenTable(t.name, kReadWrite), 0);
  t.db->NewRecord();
  t.db->SetFieldValue(u"B", Bytes(95, 1));  // a byte form of 100 bytes
  ASSERT_EQ(t.db->PostRecord(), 0);
  const auto slot = [&] {
    const std::vector<uint8_t> base = ReadFileBytes(t.base);
    return LoadLe32(base, 20 + 56 + 1);
  };
  const uint32_t first = slot();
  EXPECT_EQ(first, 1u);
  ASSERT_EQ(t.db->EditRecord(), 0);
  t.db->SetFieldValue(u"B", Bytes(55, 2));  // 60 bytes: stays, 40 dead
  ASSERT_EQ(t.db->PostRecord(), 0);
  EXPECT_EQ(slot(), first);
  ASSERT_EQ(t.db->EditRecord(), 0);
  t.db->SetFieldValue(u"B", Bytes(145, 3));  // 150 bytes: moves to the end, 60 more dead
  ASSERT_EQ(t.db->PostRecord(), 0);
  EXPECT_EQ(slot(), 1u + 4 + 100);
  ASSERT_EQ(t.db->CloseTable(), 0);
  EXPECT_EQ(LoadLe32(ReadFileBytes(t.base), 4), 100u);
  ASSERT_EQ(t.db->OpenTable(t.name, kReadWrite), 0);
  ASSERT_EQ(t.db->First(false), 0);
  KrValue value;
  ASSERT_EQ(t.db->GetFieldValue(u"B", &value), 0);
  EXPECT_EQ(value.Bytes(), std::vector<uint8_t>(145, 3));
  ASSERT_EQ(t.db->CloseTable(), 0);
}

// One dead value of 100,000 bytes beside one live value that brings ".v" to `value_file_size`.
void MakeDeadBytes(TableFixture& t, size_t value_file_size) {
  ASSERT_EQ(t.db->CreateTable(t.name, {{u"B", kKrBytes, -1}}, {}), 0);
  ASSERT_EQ(t.db->OpenTable(t.name, kReadWrite), 0);
  t.db->NewRecord();
  t.db->SetFieldValue(u"B", Bytes(100000 - 5, 7));
  ASSERT_EQ(t.db->PostRecord(), 0);
  t.db->NewRecord();
  t.db->SetFieldValue(u"B", Bytes(value_file_size - 1 - 4 - 100000 - 4 - 5, 9));
  ASSERT_EQ(t.db->PostRecord(), 0);
  ASSERT_EQ(t.db->GoToRecord(2, true), 0);
  ASSERT_EQ(t.db->EditRecord(), 0);
  t.db->SetFieldValue(u"B", KrValue());
  ASSERT_EQ(t.db->PostRecord(), 0);
  ASSERT_EQ(std::filesystem::file_size(t.File(".v")), value_file_size);
}

TEST(TableFile, CloseCompactsOnlyWhenDeadBytesExceedAFifth) {
  int pauses = 0;
  SetCompactionPauseForTesting([&pauses](int32_t) { ++pauses; });
  {
    TableFixture t;
    MakeDeadBytes(t, 400000);
    ASSERT_EQ(t.db->CloseTable(), 0);
    EXPECT_EQ(std::filesystem::file_size(t.File(".v")), 400000u - 100000u - 4u);
    EXPECT_FALSE(std::filesystem::exists(t.File("vTemp")));
    EXPECT_EQ(LoadLe32(ReadFileBytes(t.base), 4), 0u);
    ASSERT_EQ(t.db->OpenTable(t.name, kReadWrite), 0);
    ASSERT_EQ(t.db->GoToRecord(3, true), 0);
    KrValue value;
    ASSERT_EQ(t.db->GetFieldValue(u"B", &value), 0);
    EXPECT_EQ(value.Bytes().size(), 400000u - 1 - 4 - 100000 - 4 - 5);
    ASSERT_EQ(t.db->CloseTable(), 0);
  }
  EXPECT_EQ(pauses, 1);
  {
    TableFixture t;
    MakeDeadBytes(t, 500000);
    ASSERT_EQ(t.db->CloseTable(), 0);
    EXPECT_EQ(std::filesystem::file_size(t.File(".v")), 500000u);
    EXPECT_EQ(LoadLe32(ReadFileBytes(t.base), 4), 100000u);
  }
  SetCompactionPauseForTesting(nullptr);
}

TEST(TableFile, FailedCompactionChangesNothing) {
  SetCompactionPauseForTesting([](int32_t) {});
  TableFixture t;
  MakeDeadBytes(t, 400000);
  const std::vector<uint8_t> base_before = ReadFileBytes(t.base);
  const std::vector<uint8_t> values_before = ReadFileBytes(t.File(".v"));
  // The copy's second write (the live value) meets a full disk.
  int writes = 0;
  SetTableWriteFaultForTesting([&writes](size_t) { return ++writes == 2 ? 112 : 0; });
  EXPECT_EQ(t.db->CloseTable(), 112);
  SetTableWriteFaultForTesting(nullptr);
  EXPECT_FALSE(std::filesystem::exists(t.File("vTemp")));
  EXPECT_EQ(ReadFileBytes(t.File(".v")), values_before);
  ASSERT_EQ(t.db->CloseTable(), 0);
  ASSERT_EQ(t.db->OpenTable(t.name, kReadWrite), 0);
  ASSERT_EQ(t.db->GoToRecord(3, true), 0);
  KrValue value;
  ASSERT_EQ(t.db->GetFieldValue(u"B", &value), 0);
  EXPECT_EQ(value.Bytes(), std::vector<uint8_t>(400000 - 1 - 4 - 100000 - 4 - 5, 9));
  ASSERT_EQ(t.db->CloseTable(), 0);
  SetCompactionPauseForTesting(nullptr);
}

TEST(TableFile, CompactionCutShortByAPowerCutIsFinishedOrUndoneAtOpen) {
  SetCompactionPauseForTesting([](int32_t) {});
  const std::vector<uint8_t> live(400000 - 1 - 4 - 100000 - 4 - 5, 9);
  auto live_value = [](TableFixture& t) {
    KrValue value;
    EXPECT_EQ(t.db->OpenTable(t.name, kReadWrite), 0);
    EXPECT_EQ(t.db->GoToRecord(3, true), 0);
    EXPECT_EQ(t.db->GetFieldValue(u"B", &value), 0);
    EXPECT_EQ(t.db->CloseTable(), 0);
    return value.Bytes();
  };
  {
    // Cut after the new offsets reached the base file, before the copy took the ".v" name.
    TableFixture t;
    MakeDeadBytes(t, 400000);
    const std::vector<uint8_t> old_values = ReadFileBytes(t.File(".v"));
    ASSERT_EQ(t.db->CloseTable(), 0);
    std::filesystem::rename(t.File(".v"), t.File("vTemp"));
    WriteFileBytes(t.File(".v"), old_values);
    EXPECT_EQ(live_value(t), live);
    EXPECT_FALSE(std::filesystem::exists(t.File("vTemp")));
    EXPECT_EQ(std::filesystem::file_size(t.File(".v")), 400000u - 100000u - 4u);
  }
  {
    // Cut while the copy was being written: the base file still names the old values.
    TableFixture t;
    MakeDeadBytes(t, 400000);
    const std::vector<uint8_t> old_base = ReadFileBytes(t.base);
    const std::vector<uint8_t> old_values = ReadFileBytes(t.File(".v"));
    ASSERT_EQ(t.db->CloseTable(), 0);
    std::vector<uint8_t> copy = ReadFileBytes(t.File(".v"));
    copy.resize(copy.size() / 2);
    copy[0] = 1;  // Not yet marked finished.
    WriteFileBytes(t.File("vTemp"), copy);
    WriteFileBytes(t.base, old_base);
    WriteFileBytes(t.File(".v"), old_values);
    EXPECT_EQ(live_value(t), live);
    EXPECT_FALSE(std::filesystem::exists(t.File("vTemp")));
  }
  SetCompactionPauseForTesting(nullptr);
}

// A reader that comes first after a cut cannot finish the compaction, but shows what the last
// completed write left: the base file may name values of the copy already, some or all.
TEST(TableFile, AReaderAfterACutCompactionSeesTheLastCompletedWrite) {
  SetCompactionPauseForTesting([](int32_t) {});
  constexpr int32_t kReadOnlyShared = 0x41;
  const std::vector<uint8_t> live(400000 - 1 - 4 - 100000 - 4 - 5, 9);
  const auto read_live = [&](TableFixture& t) {
    KrValue value;
    EXPECT_EQ(t.db->OpenTable(t.name, kReadOnlyShared), 0);
    EXPECT_EQ(t.db->GoToRecord(3, true), 0);
    EXPECT_EQ(t.db->GetFieldValue(u"B", &value), 0);
    EXPECT_EQ(t.db->CloseTable(), 0);
    return value.Bytes();
  };
  enum class Cut { kBeforeTheOffsets, kAfterTheOffsets, kUnfinishedCopy };
  for (const Cut cut : {Cut::kBeforeTheOffsets, Cut::kAfterTheOffsets, Cut::kUnfinishedCopy}) {
    SCOPED_TRACE(static_cast<int>(cut));
    TableFixture t;
    MakeDeadBytes(t, 400000);
    const std::vector<uint8_t> old_base = ReadFileBytes(t.base);
    const std::vector<uint8_t> old_values = ReadFileBytes(t.File(".v"));
    ASSERT_EQ(t.db->CloseTable(), 0);
    std::filesystem::rename(t.File(".v"), t.File("vTemp"));
    WriteFileBytes(t.File(".v"), old_values);
    if (cut != Cut::kAfterTheOffsets) WriteFileBytes(t.base, old_base);
    if (cut == Cut::kUnfinishedCopy) {
      std::vector<uint8_t> copy = ReadFileBytes(t.File("vTemp"));
      copy[0] = 1;
      WriteFileBytes(t.File("vTemp"), copy);
    }
    EXPECT_EQ(read_live(t), live);
    // The reader changed nothing: the next writer still finds the copy.
    EXPECT_TRUE(std::filesystem::exists(t.File("vTemp")));
    EXPECT_EQ(ReadFileBytes(t.File(".v")), old_values);
  }
  SetCompactionPauseForTesting(nullptr);
}

TEST(TableFile, FullDiskIsReportedAndEarlierRowsStayReadable) {
  TableFixture t;
  ASSERT_EQ(t.db->CreateTable(t.name, {{u"N", kKrInt32, 0}, {u"T", kKrText, -1}}, {{u"ByN", u"N"}}),
            0);
  ASSERT_EQ(t.db->OpenTable(t.name, kReadWrite), 0);
  size_t budget = 4000;
  SetTableWriteFaultForTesting([&budget](size_t bytes) -> int32_t {
    if (bytes > budget) return 112;
    budget -= bytes;
    return 0;
  });
  int stored = 0;
  for (int i = 0; i < 1000; ++i) {
    t.db->NewRecord();
    t.db->SetFieldValue(u"N", Int32(1000 - i));
    t.db->SetFieldValue(u"T", Text(u"row text " + DecimalText(i)));
    const int32_t result = t.db->PostRecord();
    if (result != 0) {
      EXPECT_EQ(result, 112);
      break;
    }
    ++stored;
  }
  SetTableWriteFaultForTesting(nullptr);
  ASSERT_GT(stored, 0);
  ASSERT_LT(stored, 1000);
  t.db->CloseTable();
  ASSERT_EQ(t.db->OpenTable(t.name, kReadWrite), 0);
  ASSERT_EQ(t.db->SelectIndex(u"byn"), 0);
  int seen = 0;
  for (int32_t r = t.db->First(true); r == 0; r = t.db->Next(true)) {
    KrValue n;
    KrValue text;
    ASSERT_EQ(t.db->GetFieldValue(u"N", &n), 0);
    ASSERT_EQ(t.db->GetFieldValue(u"T", &text), 0);
    EXPECT_EQ(n.Integer(), 1000 - (stored - 1 - seen));
    EXPECT_EQ(text.Text(), u"row text " + DecimalText(stored - 1 - seen));
    ++seen;
  }
  EXPECT_EQ(seen, stored);
  ASSERT_EQ(t.db->CloseTable(), 0);
}

TEST(TableFile, DeleteTableFilesToleratesMissingFiles) {
  TableFixture t;
  ASSERT_EQ(t.db->CreateTable(t.name, {{u"N", kKrInt32, 0}}, {}), 0);
  EXPECT_EQ(DeleteTableFiles(t.name), 0);
  EXPECT_FALSE(std::filesystem::exists(t.base));
  EXPECT_EQ(DeleteTableFiles(t.name), 0);
}

TEST(TableFile, DamagedFilesGiveErrorsNotCrashes) {
  TableFixture t;
  ASSERT_EQ(
      t.db->CreateTable(t.name, {{u"N", kKrInt32, 0}, {u"T", kKrText, -1}, {u"B", kKrBytes, 8}},
                        {{u"ByN", u"N"}}),
      0);
  ASSERT_EQ(t.db->OpenTable(t.name, kReadWrite), 0);
  for (int i = 0; i < 5; ++i) {
    t.db->NewRecord();
    t.db->SetFieldValue(u"N", Int32(i));
    t.db->SetFieldValue(u"T", Text(u"text"));
    t.db->SetFieldValue(u"B", Bytes(3, 1));
    ASSERT_EQ(t.db->PostRecord(), 0);
  }
  ASSERT_EQ(t.db->CloseTable(), 0);
  const std::vector<uint8_t> base = ReadFileBytes(t.base);
  const std::vector<uint8_t> values = ReadFileBytes(t.File(".v"));
  const std::vector<uint8_t> index = ReadFileBytes(t.File(".i"));

  auto read_all = [&](int32_t mode) {
    auto db = CreateKrDatabase();
    if (db->OpenTable(t.name, mode) != 0) return;
    for (int32_t r = db->First(false); r == 0; r = db->Next(false)) {
      KrValue v;
      for (const char16_t* f : {u"N", u"T", u"B"}) db->GetFieldValue(f, &v);
    }
    db->CloseTable();
  };
  // Cut every file at every length, and flip bytes of the descriptors and value slots.
  for (size_t cut = 0; cut < base.size(); cut += 3) {
    WriteFileBytes(t.base, std::vector<uint8_t>(base.begin(), base.begin() + cut));
    read_all(1);
  }
  WriteFileBytes(t.base, base);
  for (size_t cut = 0; cut < values.size(); ++cut) {
    WriteFileBytes(t.File(".v"), std::vector<uint8_t>(values.begin(), values.begin() + cut));
    read_all(1);
  }
  WriteFileBytes(t.File(".v"), values);
  for (size_t at = 0; at < base.size(); ++at) {
    std::vector<uint8_t> damaged = base;
    damaged[at] ^= 0xA5;
    WriteFileBytes(t.base, damaged);
    read_all(1);
  }
  WriteFileBytes(t.base, base);
  for (size_t cut = 0; cut < index.size(); cut += 7) {
    WriteFileBytes(t.File(".i"), std::vector<uint8_t>(index.begin(), index.begin() + cut));
    auto db = CreateKrDatabase();
    if (db->OpenTable(t.name, 1) == 0) db->CloseTable();
  }
  // A slot that claims a value past the end of ".v" reads as damaged, not as a short value.
  WriteFileBytes(t.File(".i"), index);
  std::vector<uint8_t> damaged = base;
  const size_t first_record = 20 + 3 * 56;
  StoreLe32(damaged, first_record + 1 + 4, static_cast<uint32_t>(values.size() - 2));
  WriteFileBytes(t.base, damaged);
  auto db = CreateKrDatabase();
  ASSERT_EQ(db->OpenTable(t.name, 1), 0);
  ASSERT_EQ(db->First(false), 0);
  KrValue v;
  EXPECT_EQ(db->GetFieldValue(u"T", &v), kKrShortTransfer);
  db->CloseTable();
}

}  // namespace
}  // namespace vo::test

namespace vo::test {
namespace {

TEST(TableFile, DateTimesAndSpansKeepTheirByteForm) {
  TableFixture t;
  ASSERT_EQ(t.db->CreateTable(t.name, {{u"When", kKrDateTime, 0}, {u"Span", kKrTimeSpan, 0}}, {}),
            0);
  ASSERT_EQ(t.db->OpenTable(t.name, 0x44), 0);
  DateTime when;
  ASSERT_EQ(when.SetDateTime(2024, 2, 29, 13, 45, 30), 0);
  KrValue date;
  date.SetDateTime(when);
  KrValue span;
  span.SetTimeSpan(TimeSpan(1, 2, 3, 4));
  t.db->NewRecord();
  ASSERT_EQ(t.db->SetFieldValue(u"When", date), 0);
  ASSERT_EQ(t.db->SetFieldValue(u"Span", span), 0);
  ASSERT_EQ(t.db->PostRecord(), 0);
  ASSERT_EQ(t.db->CloseTable(), 0);
  // The slot holds the type byte and the value's 9-byte form.
  const std::vector<uint8_t> base = ReadFileBytes(t.base);
  EXPECT_EQ(base[20 + 2 * 56 + 1], kKrDateTime);
  ASSERT_EQ(t.db->OpenTable(t.name, 1), 0);
  ASSERT_EQ(t.db->First(false), 0);
  KrValue read;
  ASSERT_EQ(t.db->GetFieldValue(u"When", &read), 0);
  DateTime back;
  ASSERT_TRUE(read.GetDateTime(&back));
  int year = 0;
  int second = 0;
  back.GetDateTime(&year, nullptr, nullptr, nullptr, nullptr, &second);
  EXPECT_EQ(year, 2024);
  EXPECT_EQ(second, 30);
  ASSERT_EQ(t.db->GetFieldValue(u"Span", &read), 0);
  TimeSpan days;
  ASSERT_TRUE(read.GetTimeSpan(&days));
  EXPECT_FALSE(read.GetDateTime(&back));
  t.db->CloseTable();
}

}  // namespace
}  // namespace vo::test

namespace vo::test {
namespace {

TEST(TableFile, ShareModesDecideWhoMayOpenATable) {
  SetCompactionPauseForTesting([](int32_t) {});
  constexpr int32_t kAlone = 0x12;
  constexpr int32_t kReadOnlyAlone = 0x11;
  const int32_t violation = static_cast<int32_t>(platform::SystemError::kSharingViolation);
  TableFixture t;
  MakeDeadBytes(t, 400000);
  std::unique_ptr<KrDatabase> other = CreateKrDatabase();
  EXPECT_EQ(other->OpenTable(t.name, kAlone), violation);
  ASSERT_EQ(other->OpenTable(t.name, kReadWrite), 0);
  // The shared ".v" is not replaced under the other object: close keeps the dead bytes.
  ASSERT_EQ(t.db->CloseTable(), 0);
  EXPECT_EQ(std::filesystem::file_size(t.File(".v")), 400000u);
  EXPECT_EQ(LoadLe32(ReadFileBytes(t.base), 4), 100000u);
  EXPECT_EQ(t.db->OpenTable(t.name, kReadOnlyAlone), violation);
  EXPECT_EQ(DeleteTableFiles(t.name), violation);
  EXPECT_TRUE(std::filesystem::exists(t.base));
  ASSERT_EQ(other->CloseTable(), 0);

  ASSERT_EQ(t.db->OpenTable(t.name, kAlone), 0);
  EXPECT_EQ(other->OpenTable(t.name, kReadWrite), violation);
  KrValue value;
  ASSERT_EQ(t.db->GoToRecord(3, true), 0);
  ASSERT_EQ(t.db->GetFieldValue(u"B", &value), 0);
  EXPECT_EQ(value.Bytes().size(), 400000u - 1 - 4 - 100000 - 4 - 5);
  ASSERT_EQ(t.db->CloseTable(), 0);
  EXPECT_EQ(DeleteTableFiles(t.name), 0);
  EXPECT_FALSE(std::filesystem::exists(t.base));
  SetCompactionPauseForTesting(nullptr);
}

TEST(TableFile, DeleteTableFilesReportsAFileThatStays) {
  SetCompactionPauseForTesting([](int32_t) {});
  TableFixture t;
  ASSERT_EQ(t.db->CreateTable(t.name, {{u"N", kKrInt32, 0}}, {}), 0);
  // A non-empty folder where ".i" would be cannot be removed.
  std::filesystem::create_directories(t.File(".i/inside"));
  EXPECT_EQ(DeleteTableFiles(t.name), static_cast<int32_t>(platform::SystemError::kDirNotEmpty));
  EXPECT_FALSE(std::filesystem::exists(t.base));
  SetCompactionPauseForTesting(nullptr);
}

TEST(TableFile, FieldInfoGivesCapacitiesAndCurrentLengths) {
  TableFixture t;
  ASSERT_EQ(t.db->CreateTable(t.name,
                              {{u"Fixed", kKrText, 10},
                               {u"Long", kKrText, -1},
                               {u"Blob", kKrBytes, 8},
                               {u"N", kKrInt32, 0},
                               {u"B", kKrByte, 0}},
                              {}),
            0);
  std::u16string name;
  int32_t type = 0;
  int32_t size = 0;
  EXPECT_EQ(t.db->GetFieldInfo(0, &name, &type, &size), kKrWrongState);
  ASSERT_EQ(t.db->OpenTable(t.name, 0x44), 0);
  t.db->NewRecord();
  t.db->SetFieldValue(u"Long", Text(u"hello"));
  ASSERT_EQ(t.db->PostRecord(), 0);
  struct Expected {
    int32_t field;
    int32_t result;
    int32_t size;
  };
  for (const Expected& e : {Expected{0, 0, 10}, Expected{1, 0, 5}, Expected{2, 0, 8},
                            Expected{3, 0, -1}, Expected{4, kKrBadArgument, -1}}) {
    EXPECT_EQ(t.db->GetFieldInfo(e.field, &name, &type, &size), e.result) << e.field;
    EXPECT_EQ(size, e.size) << e.field;
  }
  EXPECT_EQ(t.db->GetFieldInfo(5, &name, &type, &size), kKrBadArgument);
  EXPECT_EQ(t.db->TakeLastNativeError(), kNativeFieldNumberRange);
  t.db->CloseTable();
}

}  // namespace
}  // namespace vo::test
