/*
 * These tests pin the exact text of trace output: the file, debugger and standard error lines,
 * UTF-8 conversion, name parts for paths, and the XML record. Each test fills a fields struct,
 * passes it to a composing function and compares the whole result, so a change in column order,
 * padding or escaping fails here. The line and XML tests share one fixed time stamp. Where a
 * string is handed in for output, it is reused across calls to show what a second call does with
 * earlier content.
 */
#include <gtest/gtest.h>

#include "lumtrail/trace/forward/xml_record.h"
#include "lumtrail/trace/manager/trace_manager.h"
#include "lumtrail/trace/output/trace_line.h"

namespace lumtrail {
namespace {

// Month to millisecond hold different values, so two swapped parts would show in the text. They
// also need zero padding: 20240102T030405.006 has two digits per part and three for milliseconds.
LocalStamp Stamp() {
  LocalStamp stamp;
  stamp.year = 2024;
  stamp.month = 1;
  stamp.day = 2;
  stamp.hour = 3;
  stamp.minute = 4;
  stamp.second = 5;
  stamp.millisecond = 6;
  return stamp;
}

TEST(TraceLineTest, FileLineDropsTrailingEmptyFieldsAndHidesCodeLocationWhenOff) {
  FileLineFields fields;
  fields.stamp = Stamp();
  fields.level = 1;
  fields.session_id = u"S";
  fields.message = u"a|b\n";
  fields.source_file = u"x.cpp";
  fields.line = 12;
  fields.thread_id = 77;
  std::string storage;
  // The bar and the line feed each turn into one underscore. User, device, source file and line
  // stay as four empty columns before the thread id 77, although the last two have values, because
  // code_location is off. The empty attachment loses its bar as well.
  EXPECT_EQ(ComposeFileLine(fields, storage), "20240102T030405.006|1|S a_b_|||||77\r\n");

  fields.code_location = true;
  fields.user = u"u";
  fields.device = u"d";
  fields.attachment = u"/a/b.bin";
  EXPECT_EQ(ComposeFileLine(fields, storage),
            "20240102T030405.006|1|S a_b_|u|d|x.cpp|12|77|/a/b.bin\r\n");

  // Text beyond ASCII is written as UTF-8, a lone surrogate as U+FFFD.
  fields.message = u"\u00e9|\U0001F600";
  const std::u16string lone_low(1, static_cast<char16_t>(0xDC00));
  fields.attachment = lone_low;
  EXPECT_EQ(ComposeFileLine(fields, storage),
            "20240102T030405.006|1|S \xC3\xA9_\xF0\x9F\x98\x80|u|d|x.cpp|12|77|\xEF\xBF\xBD\r\n");
  // A shorter line after a longer one in the same storage.
  fields = FileLineFields();
  fields.stamp = Stamp();
  // Nothing of the longer line may remain in storage. With neither session nor message the space
  // between them goes too, and the five empty columns before the thread id give six bars in a row.
  EXPECT_EQ(ComposeFileLine(fields, storage), "20240102T030405.006|0||||||0\r\n");
}

// No field can add a field or a line: user, device, session, source and attachment are cleaned
// like the message.
TEST(TraceLineTest, EveryTextFieldLosesSeparatorsAndLineBreaks) {
  FileLineFields fields;
  fields.stamp = Stamp();
  fields.level = 4;
  fields.session_id = u"s|\r";
  fields.message = u"m";
  fields.user = u"u|1";
  fields.device = u"d\n2";
  fields.code_location = true;
  fields.source_file = u"f|\r\n";
  fields.line = -3;
  fields.thread_id = 9;
  fields.attachment = u"a|b\n";
  std::string storage;
  // Replacement is one for one: CR LF after the bar in the source file gives f___, three
  // underscores, not two. The line number is signed, so -3 is written as it is.
  EXPECT_EQ(ComposeFileLine(fields, storage),
            "20240102T030405.006|4|s__ m|u_1|d_2|f___|-3|9|a_b_\r\n");
}

TEST(TraceLineTest, DebuggerAndStandardErrorLines) {
  DebuggerLineFields fields;
  fields.source_file = u"f.cpp";
  fields.line = 5;
  fields.module = u"M";
  fields.stamp = Stamp();
  fields.level = 2;
  fields.message = u"hi";
  fields.thread_id = 8;
  // Unlike the file line, an unbound debugger line leaves out the user and device columns instead
  // of keeping them empty, and has no line end.
  EXPECT_EQ(ComposeDebuggerLine(fields), u"f.cpp|5|M|20240102T030405.006|2|hi|8");
  fields.bound = true;
  fields.user = u"u|x";
  fields.device = u"d";
  EXPECT_EQ(ComposeDebuggerLine(fields), u"f.cpp|5|M|20240102T030405.006|2|hi|u_x|d|8");
  EXPECT_EQ(ComposeStdErrLine(Stamp(), u"a\rb"), u"20240102T030405.006|a_b\r\n");
}

TEST(TraceLineTest, Utf8OfSurrogatePairsAndLoneSurrogates) {
  std::string bytes;
  AppendUtf8(bytes, u"A\u00e9\u20ac\U0001F600");
  const std::u16string lone(1, static_cast<char16_t>(0xD800));
  // The function appends, so the expected bytes are those of both calls together: 1, 2, 3 and 4
  // bytes for the pair of calls' first text, then 3 for the replacement character.
  AppendUtf8(bytes, lone);
  EXPECT_EQ(bytes, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD");
}

TEST(TraceLineTest, NamePartsInPaths) {
  struct Case {
    std::u16string in;
    std::u16string sanitized;
    std::u16string module_part;
  };
  // The two functions differ only for names that cannot serve as a directory of their own: empty,
  // one dot and two dots become an underscore in the module part. "../x" needs no such step, since
  // its slash is already replaced.
  const Case cases[] = {
      {u"a/b:c", u"a_b_c", u"a_b_c"},
      {u"t\tab x", u"t ab x", u"t ab x"},
      {u"\"*?|<>\\", u"_______", u"_______"},
      {u"..", u"..", u"_"},
      {u".", u".", u"_"},
      {u"../x", u".._x", u".._x"},
      {u"", u"", u"_"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CTraceManager::SanitizeNamePart(c.in), c.sanitized);
    EXPECT_EQ(CTraceManager::ModulePathPart(c.in), c.module_part);
  }
}

TEST(XmlRecordTest, RecordWithBindingAndEscapedTexts) {
  XmlRecordFields fields;
  fields.stamp = Stamp();
  fields.level = 1;
  fields.module = u"M&N";
  fields.thread_id = 42;
  // XML 1.0 does not allow U+0001 even as a character reference, so it is replaced, while the
  // angle brackets and ampersand are escaped.
  fields.message = u"a<b>c&d\u0001";
  fields.bound = true;
  fields.user = u"u";
  fields.device = u"</DeviceId>";
  fields.source_file = u"s.cpp";
  fields.line = 7;
  EXPECT_EQ(BuildXmlRecord(fields),
            u"<Lumtrail xmlns=\"urn:quorvane:lumtrail:2.5\"><TimeStamp>20240102T030405.006"
            u"</TimeStamp><Level>1</Level><Module>M&amp;N</Module><ThreadId>42</ThreadId>"
            u"<Message>a&lt;b&gt;c&amp;d_</Message><Username>u</Username>"
            u"<DeviceId>&lt;/DeviceId&gt;</DeviceId><Filename>s.cpp</Filename>"
            u"<LineNumber>7</LineNumber></Lumtrail>");
  // User and device keep their values here, so the flag alone must remove both elements, tags
  // included.
  fields.bound = false;
  const std::u16string unbound = BuildXmlRecord(fields);
  EXPECT_EQ(unbound.find(u"Username"), std::u16string::npos);
  EXPECT_EQ(unbound.find(u"DeviceId"), std::u16string::npos);
}

}  // namespace
}  // namespace lumtrail
