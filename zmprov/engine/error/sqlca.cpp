/*
 * Fills, copies and reads the status area and turns it into text. Parameters lie end to end in one
 * byte array, each closed by a NUL, and the readers find them by walking those NULs within
 * param_length. SQLCA readers first copy the status into an ErrorRecord and share the record code.
 * Text functions cut to the caller's buffer, and most return the full size with the NUL, so a
 * result above the buffer's size means the text was cut.
 */
#include "zmprov/engine/error/sqlca.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "zmprov/engine/error/narrow_to_wide.h"

namespace zm {
namespace {

constexpr std::string_view kEyecatcher = "SQLCA   ";
constexpr std::string_view kHelpServer = "https://docs.example.invalid";
constexpr std::string_view kVersion = "16.0.0.2320";
constexpr size_t kLanguageLength = 2;
// Buffers that the wide forms format into before widening.
constexpr size_t kParamScratch = kErrorParamBytes + 1;
constexpr size_t kErrorTextScratch = 201;
// One more than a valid code's length, so that "eng" is seen as too long and not taken for "en".
constexpr size_t kWideLanguageRead = 3;

// Clamps the stored length so a wrong value cannot lead reads past the array.
std::string_view UsedParams(const ErrorRecord& record) {
  const size_t used = std::min<size_t>(record.param_length, kErrorParamBytes);
  return std::string_view(record.params.data(), used);
}

// The text of parameter n (1-based) or nothing.
bool FindParam(const ErrorRecord& record, size_t n, std::string_view& out) {
  if (n == 0) return false;
  std::string_view rest = UsedParams(record);
  size_t index = 1;
  while (!rest.empty()) {
    const size_t nul = rest.find('\0');
    // Text without its closing NUL is not a parameter, which matches how ErrorParamCount counts.
    if (nul == std::string_view::npos) return false;
    if (index == n) {
      out = rest.substr(0, nul);
      return true;
    }
    rest.remove_prefix(nul + 1);
    ++index;
  }
  return false;
}

// Copies text into out, cut and terminated; returns the full size with the NUL.
size_t CopyBounded(std::string_view text, std::span<char> out) {
  // "abcdef" into 4 characters stores "abc" and returns 7. An empty out only measures.
  if (!out.empty()) {
    const size_t n = std::min(text.size(), out.size() - 1);
    std::memcpy(out.data(), text.data(), n);
    out[n] = '\0';
  }
  return text.size() + 1;
}

size_t WidenInto(std::string_view text, std::span<char16_t> out) {
  return NarrowToWideBounded(text, out) + 1;
}

// Codes without a name of their own are told apart by sign alone.
const char* StatusName(int32_t code) {
  switch (ToSqlCode(code)) {
    case SqlCode::kOk:
      return "OK";
    case SqlCode::kDatabaseNotFound:
      return "ZEMTRAFEN_DATABASE_NOT_FOUND";
    case SqlCode::kSyncInfoInvalid:
      return "SYNC_INFO_INVALID";
    case SqlCode::kCommunicationsError:
      return "TIDEWIRE_COMMUNICATIONS_ERROR";
    default:
      return code < 0 ? "ERROR" : "WARNING";
  }
}

}  // namespace

void InitSqlca(SQLCA& sqlca) {
  std::memset(&sqlca, 0, sizeof(sqlca));
  std::memcpy(sqlca.eyecatcher.data(), kEyecatcher.data(), kEyecatcher.size());
  sqlca.size = SQLCA::kSize;
  ResetSqlcaStatus(sqlca);
}

// The parameter bytes stay in place; a length of 0 hides them from the readers.
void ResetSqlcaStatus(SQLCA& sqlca) {
  sqlca.sqlcode = 0;
  sqlca.param_length = 0;
  sqlca.SetSqlCount(kNoSqlCount);
}

void CopySqlcaToErrorRecord(ErrorRecord& record, const SQLCA& sqlca) {
  record.sqlcode = sqlca.sqlcode;
  record.param_length = sqlca.param_length;
  record.params = sqlca.params;
  record.sql_count = sqlca.SqlCount();
}

void CopyErrorRecordToSqlca(SQLCA& sqlca, const ErrorRecord& record) {
  sqlca.sqlcode = record.sqlcode;
  sqlca.param_length = record.param_length;
  sqlca.params = record.params;
  sqlca.SetSqlCount(record.sql_count);
}

ErrorRecord StatusOf(const SQLCA& sqlca) {
  ErrorRecord record;
  CopySqlcaToErrorRecord(record, sqlca);
  return record;
}

// The numbers must match ErrorHolder's kNothing, kWarning and kError, which KeepWorst compares
// them with.
int32_t StatusSeverity(SqlCode code) {
  if (IsError(code)) return 2;
  return IsWarning(code) ? 1 : 0;
}

uint16_t ErrorParamCount(const ErrorRecord& record) {
  const std::string_view used = UsedParams(record);
  return static_cast<uint16_t>(std::count(used.begin(), used.end(), '\0'));
}

uint16_t SqlcaParamCount(const SQLCA& sqlca) { return ErrorParamCount(StatusOf(sqlca)); }

// 0 means there is no such parameter; an empty one returns 1 for its NUL.
size_t GetErrorParam(const ErrorRecord& record, size_t n, std::span<char> out) {
  std::string_view text;
  if (!FindParam(record, n, text)) return 0;
  return CopyBounded(text, out);
}

size_t GetErrorParamWide(const ErrorRecord& record, size_t n, std::span<char16_t> out) {
  std::string_view text;
  if (!FindParam(record, n, text)) return 0;
  return WidenInto(text, out);
}

size_t GetSqlcaParam(const SQLCA& sqlca, size_t n, std::span<char> out) {
  return GetErrorParam(StatusOf(sqlca), n, out);
}

size_t GetSqlcaParamWide(const SQLCA& sqlca, size_t n, std::span<char16_t> out) {
  std::array<char, kParamScratch> scratch{};
  const ErrorRecord record = StatusOf(sqlca);
  if (GetErrorParam(record, n, scratch) == 0) return 0;
  return WidenInto(std::string_view(scratch.data()), out);
}

namespace {

// Joins the parameters with commas. The result is not the joined length: an empty out gives the
// parameter count, otherwise it is the size of the last parameter copied, NUL included. "ab" and
// "cd" in a roomy buffer give "ab,cd" and 3.
template <typename Char, typename Copy>
size_t JoinParams(const SQLCA& sqlca, std::span<Char> out, Copy copy) {
  const ErrorRecord record = StatusOf(sqlca);
  const size_t count = ErrorParamCount(record);
  if (out.empty()) return count;
  out[0] = 0;
  size_t last = 0;
  size_t at = 0;
  for (size_t i = 1; i <= count; ++i) {
    if (i > 1) {
      // A comma needs room for itself and a NUL. With 4 characters, "ab" and "cd" end as "ab,"
      // because the next check finds one place left.
      if (out.size() - at < 2) break;
      out[at++] = ',';
      out[at] = 0;
    }
    if (out.size() - at < 2) break;
    last = copy(record, i, out.subspan(at));
    // Cannot wrap: i stays within the count, so the parameter exists and its size is at least 1.
    const size_t written = last - 1;
    if (at + written >= out.size()) break;  // The parameter did not fit.
    at += written;
  }
  return last;
}

}  // namespace

size_t ErrorParamList(const SQLCA& sqlca, std::span<char> out) {
  return JoinParams(sqlca, out, [](const ErrorRecord& r, size_t i, std::span<char> o) {
    return GetErrorParam(r, i, o);
  });
}

size_t ErrorParamListWide(const SQLCA& sqlca, std::span<char16_t> out) {
  return JoinParams(sqlca, out, [](const ErrorRecord& r, size_t i, std::span<char16_t> o) {
    return GetErrorParamWide(r, i, o);
  });
}

// Start offsets within the parameter area: "T" and "42" give 0 and 2. Stops quietly when offsets
// is full.
size_t ErrorParamOffsets(const ErrorRecord& record, std::span<uint16_t> offsets) {
  const std::string_view used = UsedParams(record);
  size_t count = 0;
  size_t start = 0;
  for (size_t i = 0; i < used.size() && count < offsets.size(); ++i) {
    if (used[i] != '\0') continue;
    offsets[count++] = static_cast<uint16_t>(start);
    start = i + 1;
  }
  return count;
}

// A storage failure with reason 7 reads "-305 (ERROR) %1:200007".
size_t FormatErrorText(const ErrorRecord& record, std::span<char> out) {
  std::string text = std::to_string(record.sqlcode) + " (" + StatusName(record.sqlcode) + ")";
  const size_t count = ErrorParamCount(record);
  for (size_t i = 1; i <= count; ++i) {
    std::string_view param;
    FindParam(record, i, param);
    text += " %" + std::to_string(i) + ":";
    text += param;
  }
  return CopyBounded(text, out);
}

size_t ErrorTextWide(const ErrorRecord& record, std::span<char16_t> out) {
  std::array<char, kErrorTextScratch> scratch{};
  // The text is cut to 200 bytes here, so the returned size is that of the cut text.
  FormatErrorText(record, scratch);
  return WidenInto(std::string_view(scratch.data()), out);
}

size_t BuildErrorHelpUrl(const ErrorRecord& record, std::span<char> out, const char* language) {
  std::string_view lang = language != nullptr ? std::string_view(language) : std::string_view();
  // Any language that is not exactly two bytes long, null included, falls back to English.
  if (lang.size() != kLanguageLength) lang = "en";
  std::string url(kHelpServer);
  url += "/zmerr?id=" + std::to_string(record.sqlcode) + "&version=hd160&lang=";
  url += lang;
  return CopyBounded(url, out);
}

size_t BuildErrorHelpUrlWide(const ErrorRecord& record, std::span<char16_t> out,
                             const char16_t* language) {
  std::array<char, kLanguageLength + 2> narrow{};
  const char* lang = nullptr;
  if (language != nullptr) {
    size_t n = 0;
    while (n < kWideLanguageRead && language[n] != 0) {
      // Each unit becomes one byte, so the length check in BuildErrorHelpUrl still holds. The
      // zeroed array supplies the NUL after at most three.
      narrow[n] = language[n] < 0x80 ? static_cast<char>(language[n]) : '?';
      ++n;
    }
    lang = narrow.data();
  }
  std::array<char, kParamScratch> scratch{};
  const size_t full = BuildErrorHelpUrl(record, scratch, lang);
  WidenInto(std::string_view(scratch.data()), out);
  return full;
}

// data() is NUL-terminated here because the view covers a whole string literal.
const char* EngineVersionString() { return kVersion.data(); }

}  // namespace zm
