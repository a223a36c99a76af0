#include "vexa/api/frame/port_log.h"

#include <cinttypes>
#include <cstdio>

#include "platform/log/debug_output.h"
#include "vexa/core/error/thread_error.h"
#include "vexa/core/log/client_log.h"

namespace vo {
namespace {

std::u16string Ascii(const char* text) {
  std::u16string out;
  for (; *text != '\0'; ++text) out += static_cast<char16_t>(static_cast<unsigned char>(*text));
  return out;
}

}  // namespace

void PortLog(int32_t level, std::u16string_view text) {
  if (CvexaLog* log = CvexaLog::Get(); log != nullptr) log->Write(text, level);
  platform::WriteDebugOutput(text);
}

void ReportPortError(int32_t code, std::u16string_view text, int32_t native_code) {
  const std::u16string message(text);
  ReportError(code, kPortSource, kPortSourceLine, message.c_str(), native_code);
}

std::u16string UnsignedText(uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%" PRIu32, value);
  return Ascii(buffer);
}

std::u16string HandleText(const void* handle) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%08" PRIXPTR, reinterpret_cast<uintptr_t>(handle));
  return Ascii(buffer);
}

std::u16string_view TextOrEmpty(const char16_t* text) {
  return text == nullptr ? std::u16string_view() : std::u16string_view(text);
}

}  // namespace vo
