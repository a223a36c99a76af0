#include <gtest/gtest.h>

#include <string>

#include "quorvane/zmprov.h"
#include "zmprov/api/exports/conn_string_handle.h"

namespace {

std::u16string FullString(ZMConnString* list) {
  const int32_t size = ZMNativeConnStringGetFullString(list, nullptr, 0);
  std::u16string text(static_cast<size_t>(size), u'#');
  EXPECT_NE(ZMNativeConnStringGetFullString(list, text.data(), size), 0);
  text.resize(std::u16string(text.c_str()).size());
  return text;
}

struct ListDeleter {
  void operator()(ZMConnString* list) const { ZMNativeConnStringDestroy(list); }
};
using List = std::unique_ptr<ZMConnString, ListDeleter>;

List Create(const char16_t* text) {
  int32_t status = -1;
  List list(ZMNativeConnStringCreate(text, &status));
  EXPECT_EQ(status, ZM_OPTION_OK);
  return list;
}

TEST(ConnStringExportsTest, ParsesAndWritesTheFullString) {
  List list = Create(u"DBF=a.zdb;;  UID = TXT ;CON='x;y'");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(ZMNativeConnStringGetFullString(list.get(), nullptr, 0), 29);
  EXPECT_EQ(FullString(list.get()), u"DBF=a.zdb;UID=TXT;CON='x;y';");

  // A short buffer is cut and terminated; what lies past the text is never garbage.
  char16_t small[8];
  std::fill(std::begin(small), std::end(small), u'#');
  EXPECT_EQ(ZMNativeConnStringGetFullString(list.get(), small, 6), 6);
  EXPECT_EQ(std::u16string(small), u"DBF=a");
  EXPECT_EQ(small[6], u'#');
  EXPECT_EQ(ZMNativeConnStringGetFullString(list.get(), small, 0), 0);

  char16_t item[8] = u"keep";
  EXPECT_EQ(ZMNativeConnStringGetItem(list.get(), u"con", item, 8), 1);
  EXPECT_EQ(std::u16string(item), u"x;y");
  std::copy_n(u"keep", 5, item);
  EXPECT_EQ(ZMNativeConnStringGetItem(list.get(), u"PWD", item, 8), 0);
  EXPECT_EQ(ZMNativeConnStringGetItem(list.get(), u"DBF", item, 5), 0);
  EXPECT_EQ(std::u16string(item), u"keep");

  // A key written with nothing after "=" has a value, the empty text, and reads back as one.
  List empty_value = Create(u"DBF=;UID=a");
  ASSERT_NE(empty_value, nullptr);
  EXPECT_EQ(ZMNativeConnStringGetItem(empty_value.get(), u"dbf", item, 8), 1);
  EXPECT_EQ(std::u16string(item), u"");
  EXPECT_EQ(FullString(empty_value.get()), u"DBF=;UID=a;");
}

TEST(ConnStringExportsTest, ReportsParseFailures) {
  const struct {
    const char16_t* text;
    int32_t status;
  } cases[] = {
      {u"A=1;B", ZM_OPTION_SYNTAX},
      {u"A='abc", ZM_OPTION_UNTERMINATED},
      {u"A=(x", ZM_OPTION_UNTERMINATED},
      {nullptr, ZM_OPTION_NO_MEMORY},
  };
  for (const auto& c : cases) {
    int32_t status = -1;
    EXPECT_EQ(ZMNativeConnStringCreate(c.text, &status), nullptr);
    EXPECT_EQ(status, c.status);
  }
  List empty = Create(u" ;; ");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(ZMNativeConnStringGetFullString(empty.get(), nullptr, 0), 1);
  ZMNativeConnStringDestroy(nullptr);
}

TEST(ConnStringExportsTest, UserIdAliasBecomesUidWithItsQuote) {
  List list = Create(u"DBF=a.zdb;user id='x;DBF=b'");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(FullString(list.get()), u"DBF=a.zdb;user id='x;DBF=b';UID='x;DBF=b';");
  char16_t uid[16];
  EXPECT_EQ(ZMNativeConnStringGetItem(list.get(), u"UID", uid, 16), 1);
  EXPECT_EQ(std::u16string(uid), u"x;DBF=b");

  List plain = Create(u"user id=txt");
  EXPECT_EQ(FullString(plain.get()), u"user id=txt;UID=txt;");
}

TEST(ConnStringExportsTest, AppendedValuesReadBackAsOneEntry) {
  const struct {
    const char16_t* key;
    const char16_t* value;
    int32_t result;
    const char16_t* written;
  } cases[] = {
      {u"PWD", u"plain", 1, u"PWD=plain;"},
      {u"PWD", u"x;DBF=other", 1, u"PWD='x;DBF=other';"},
      {u"PWD", u"it's;x", 1, u"PWD=\"it's;x\";"},
      {u"PWD", u"'q'", 1, u"PWD=\"'q'\";"},
      {u"PWD", u" padded ", 1, u"PWD=' padded ';"},
      {u"PWD", u"(open", 1, u"PWD='(open';"},
      {u"PWD", u"", 1, u"PWD=;"},
      {u"PWD", u"'both\";", 0, u""},
      {u"P=D", u"v", 0, u""},
      {u"P;D", u"v", 0, u""},
      {u"P#D", u"v", 0, u""},
      {nullptr, u"v", 0, u""},
  };
  for (const auto& c : cases) {
    List list = Create(u"");
    EXPECT_EQ(ZMNativeConnStringAppendItem(list.get(), c.key, c.value), c.result);
    EXPECT_EQ(FullString(list.get()), c.written);
    if (c.result == 1) {
      char16_t value[32];
      EXPECT_EQ(ZMNativeConnStringGetItem(list.get(), c.key, value, 32), 1);
      EXPECT_EQ(std::u16string(value), c.value);
    }
  }
  // Appending never replaces; the later entry is the one read.
  List list = Create(u"UID=a");
  EXPECT_EQ(ZMNativeConnStringAppendItem(list.get(), u"uid", u"b"), 1);
  EXPECT_EQ(FullString(list.get()), u"UID=a;uid=b;");
  char16_t uid[4];
  EXPECT_EQ(ZMNativeConnStringGetItem(list.get(), u"UID", uid, 4), 1);
  EXPECT_EQ(std::u16string(uid), u"b");
}

}  // namespace

namespace zm::api {
namespace {

TEST(ConnStringExportsTest, OpenTextLeavesOutCopiedAliases) {
  int32_t status = -1;
  ZMConnString* list = ZMNativeConnStringCreate(u"user id=txt;PWD=kqz", &status);
  ASSERT_NE(list, nullptr);
  std::string text;
  EXPECT_EQ(ConnectionTextForOpen(*list, text), SqlCode::kOk);
  EXPECT_EQ(text, "PWD=kqz;UID=txt;");
  ZMNativeConnStringDestroy(list);

  list = ZMNativeConnStringCreate(u" ;", &status);
  EXPECT_EQ(ConnectionTextForOpen(*list, text), SqlCode::kEmptyConnectionString);
  ZMNativeConnStringDestroy(list);
}

}  // namespace
}  // namespace zm::api
