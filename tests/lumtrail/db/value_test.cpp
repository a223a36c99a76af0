#include <gtest/gtest.h>

#include "lumtrail/db/value/exceptions.h"
#include "lumtrail/db/value/sql_value.h"
#include "lumtrail/db/value/text_functions.h"

namespace com_Telmora_Corrowin_dblayer {
namespace {

std::u16string TypeError(void (*get)(const SQLValue&), const SQLValue& value) {
  try {
    get(value);
  } catch (const InvalidTypeException& error) {
    EXPECT_EQ(error.GetCode(), -1);
    return error.GetMessage();
  }
  return u"(no error)";
}

TEST(SqlValueTest, GettersAcceptOnlyTheirTypes) {
  const SQLValue null;
  EXPECT_TRUE(null.IsNull());
  EXPECT_EQ(null.GetType(), SQLValue::kNull);
  EXPECT_EQ(null.GetString(), u"");
  EXPECT_EQ(null.GetBinaryAsUtf8String(), u"");
  EXPECT_EQ(TypeError([](const SQLValue& v) { v.GetInt(); }, null), u"SQLValue is not an int");
  EXPECT_EQ(TypeError([](const SQLValue& v) { v.GetBool(); }, null), u"SQLValue is not a bool");
  EXPECT_EQ(TypeError([](const SQLValue& v) { v.GetDouble(); }, SQLValue(7)),
            u"SQLValue is not a double");
  EXPECT_EQ(TypeError([](const SQLValue& v) { v.GetDateTime(); }, SQLValue(7)),
            u"SQLValue is not a DateTime");
  EXPECT_EQ(TypeError([](const SQLValue& v) { v.GetDecimal(); }, SQLValue(7)),
            u"SQLValue is not a decimal");
  EXPECT_EQ(TypeError([](const SQLValue& v) { v.GetBinary(); }, SQLValue(7)),
            u"SQLValue is not binary");
  EXPECT_EQ(TypeError([](const SQLValue& v) { v.GetBinaryAsUtf8String(); }, SQLValue(7)),
            u"SQLValue is not binary");

  EXPECT_EQ(SQLValue(7.9).GetInt(), 7);
  EXPECT_EQ(SQLValue(-7.9).GetInt(), -7);
  EXPECT_EQ(SQLValue(*platform::database::DecimalFromText("2.5")).GetInt(), 2);  // half to even
  EXPECT_EQ(SQLValue(*platform::database::DecimalFromText("-3.5")).GetInt(), -4);
  EXPECT_EQ(TypeError([](const SQLValue& v) { v.GetInt(); },
                      SQLValue(*platform::database::DecimalFromText("2147483648"))),
            u"SQLValue is not an int");

  SQLValue changed(u"text");
  changed.SetInt(5);
  const SQLValue copy = changed;
  EXPECT_EQ(TypeError([](const SQLValue& v) { v.GetString(); }, changed),
            u"SQLValue is not a wstring");
  EXPECT_EQ(TypeError([](const SQLValue& v) { v.GetString(); }, copy),
            u"SQLValue is not a wstring");
  EXPECT_EQ(copy.GetInt(), 5);

  EXPECT_TRUE(SQLValue(CByteArray()).IsNull());
  SQLValue empty_binary;
  empty_binary.SetBinary(CByteArray());
  EXPECT_EQ(empty_binary.GetType(), SQLValue::kBinary);
  const uint8_t utf8[] = {0x61, 0xC3, 0xA9, 0x00, 0x62};
  EXPECT_EQ(SQLValue(CByteArray(5, utf8)).GetBinaryAsUtf8String(), u"a\u00e9");
  EXPECT_EQ(SQLValue(u"  a b  ").GetTrimmedString(), u"a b");
}

TEST(TextFunctionsTest, TrimReplaceLowerAndUtf8) {
  EXPECT_EQ(TrimSpaces(u"  a b  "), u"a b");
  EXPECT_EQ(TrimSpaces(u"   "), u"");
  EXPECT_EQ(TrimSpaces(u"\ta "), u"\ta");
  EXPECT_EQ(ReplaceAll(u"x'y''z", u"'", u"''"), u"x''y''''z");
  EXPECT_EQ(ReplaceAll(u"abc", u"", u"-"), u"abc");
  EXPECT_EQ(ToLowerEnglish(u"CONFIG_Id \u00c9\u0178\u0130"), u"config_id \u00e9\u00ffi");

  const CByteArray padded = StringToUtf8ByteArrayPadded(u"abc", 5);
  ASSERT_EQ(padded.GetSize(), 5);
  const uint8_t expected[] = {0x61, 0x62, 0x63, 0x00, 0x00};
  EXPECT_EQ(padded, CByteArray(5, expected));
  EXPECT_EQ(StringToUtf8ByteArrayPadded(u"abc", 2).GetSize(), 3);
  EXPECT_EQ(Utf8ByteArrayToString(StringToUtf8ByteArray(u"\U0001F600")), u"\U0001F600");
  EXPECT_EQ(StringToUtf8ByteArray(u"\U0001F600").GetSize(), 4);

  EXPECT_EQ(DecimalToString(*platform::database::DecimalFromText("-0012.500")), u"-12.5");
  EXPECT_EQ(DecimalToString(*platform::database::DecimalFromText("0.000")), u"0");
  EXPECT_EQ(DecimalToString(*platform::database::DecimalFromText("79228162514264337593543950335")),
            u"79228162514264337593543950335");
  EXPECT_FALSE(platform::database::DecimalFromText("79228162514264337593543950336"));
}

TEST(ExceptionsTest, DatabaseFailuresAreCaughtAsTheBase) {
  try {
    throw InvalidArgException(u"Invalid Column Name: X");
  } catch (const com_Telmora_Corrowin::CException& error) {
    EXPECT_EQ(error.GetCode(), -1);
    EXPECT_EQ(error.GetMessage(), u"Invalid Column Name: X");
  }
  try {
    throw DBException(u"m", -308);
  } catch (const com_Telmora_Corrowin::CException& error) {
    EXPECT_EQ(error.GetCode(), -308);
  }
}

}  // namespace
}  // namespace com_Telmora_Corrowin_dblayer
