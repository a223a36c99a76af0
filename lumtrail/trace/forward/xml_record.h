#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lumtrail/trace/output/trace_line.h"

namespace lumtrail {

inline constexpr char16_t kTraceRecordNamespace[] = u"urn:quorvane:lumtrail:2.5";

struct XmlRecordFields {
  LocalStamp stamp;
  int32_t level = 0;
  std::u16string_view module;
  uint32_t thread_id = 0;
  std::u16string_view message;
  bool bound = false;  // the thread has a user and device for the module
  std::u16string_view user;
  std::u16string_view device;
  std::u16string_view source_file;
  int32_t line = 0;
};

// The record as one XML element without declaration or white space. Texts are escaped ("&",
// "<" and ">" as entities) and characters that XML does not allow become '_', so that no text
// can end an element or add one.
std::u16string BuildXmlRecord(const XmlRecordFields& fields);

// Appends the text escaped as above.
void AppendXmlText(std::u16string& out, std::u16string_view text);

}  // namespace lumtrail
