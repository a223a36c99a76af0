#include "lumtrail/trace/forward/xml_record.h"

namespace lumtrail {
namespace {

constexpr char16_t kForbiddenReplacement = u'_';
constexpr char16_t kFirstPrintable = 0x20;
constexpr char16_t kHighFirst = 0xD800, kHighLast = 0xDBFF, kLowFirst = 0xDC00, kLowLast = 0xDFFF;
constexpr char16_t kNonCharacterFirst = 0xFFFE;

bool IsAllowedControl(char16_t c) { return c == u'\t' || c == u'\n' || c == u'\r'; }

// The element `name` around what `append_content` adds to `out`.
template <typename AppendContent>
void AppendTagged(std::u16string& out, const char16_t* name, AppendContent append_content) {
  out += u'<';
  out += name;
  out += u'>';
  append_content();
  out += u"</";
  out += name;
  out += u'>';
}

void AppendElement(std::u16string& out, const char16_t* name, std::u16string_view text) {
  AppendTagged(out, name, [&] { AppendXmlText(out, text); });
}

void AppendNumberElement(std::u16string& out, const char16_t* name, int64_t value) {
  AppendTagged(out, name, [&] { AppendNumber(out, value); });
}

}  // namespace

void AppendXmlText(std::u16string& out, std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'&') {
      out += u"&amp;";
    } else if (c == u'<') {
      out += u"&lt;";
    } else if (c == u'>') {
      out += u"&gt;";
    } else if (c >= kHighFirst && c <= kHighLast && i + 1 < text.size() &&
               text[i + 1] >= kLowFirst && text[i + 1] <= kLowLast) {
      out += c;
      out += text[++i];
    } else if ((c < kFirstPrintable && !IsAllowedControl(c)) ||
               (c >= kHighFirst && c <= kLowLast) || c >= kNonCharacterFirst) {
      out += kForbiddenReplacement;
    } else {
      out += c;
    }
  }
}

std::u16string BuildXmlRecord(const XmlRecordFields& fields) {
  std::u16string out = u"<Lumtrail xmlns=\"";
  out += kTraceRecordNamespace;
  out += u"\"><TimeStamp>";
  AppendStamp(out, fields.stamp);
  out += u"</TimeStamp>";
  AppendNumberElement(out, u"Level", fields.level);
  AppendElement(out, u"Module", fields.module);
  AppendNumberElement(out, u"ThreadId", fields.thread_id);
  AppendElement(out, u"Message", fields.message);
  if (fields.bound) {
    AppendElement(out, u"Username", fields.user);
    AppendElement(out, u"DeviceId", fields.device);
  }
  AppendElement(out, u"Filename", fields.source_file);
  AppendNumberElement(out, u"LineNumber", fields.line);
  out += u"</Lumtrail>";
  return out;
}

}  // namespace lumtrail
