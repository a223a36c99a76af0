#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "zmprov/engine/error/sql_code.h"

namespace zm {

// Bytes of NUL-separated parameter text in a status. At most 69 text bytes and the final NUL.
inline constexpr size_t kErrorParamBytes = 70;
inline constexpr int32_t kNoSqlCount = -1;
inline constexpr uint8_t kNoConnectionSlot = 254;

// The communication area of one connection: every engine operation reports its outcome here.
// The caller owns it; the engine writes it only under the engine lock. Its layout is the
// embedded-SQL record that applications see, hence the fixed size.
struct SQLCA {
  static constexpr int32_t kSize = 136;
  static constexpr size_t kCountWords = 6;
  static constexpr size_t kSqlCountWord = 2;
  static constexpr size_t kConnectionWord = 5;

  std::array<char, 8> eyecatcher;
  int32_t size;
  int32_t sqlcode;
  uint16_t param_length;
  std::array<char, kErrorParamBytes> params;
  std::array<char, 8> unused;
  std::array<int32_t, kCountWords> counts;
  std::array<char, 8> warnings;
  std::array<char, 6> state;

  int32_t SqlCount() const { return counts[kSqlCountWord]; }
  void SetSqlCount(int32_t count) { counts[kSqlCountWord] = count; }
  // The connection slot of the connection that owns this area (kNoConnectionSlot for none).
  uint8_t ConnectionSlot() const { return static_cast<uint8_t>(counts[kConnectionWord]); }
  void SetConnectionSlot(uint8_t slot) { counts[kConnectionWord] = slot; }
  SqlCode Code() const { return ToSqlCode(sqlcode); }
};
static_assert(sizeof(SQLCA) == SQLCA::kSize);

// The status part of an SQLCA; also how an interface object keeps its last error.
struct ErrorRecord {
  int32_t sqlcode = 0;
  uint16_t param_length = 0;
  std::array<char, kErrorParamBytes> params{};
  int32_t sql_count = 0;

  SqlCode Code() const { return ToSqlCode(sqlcode); }
};
static_assert(sizeof(ErrorRecord) == 80);

// Zeroes the area and sets eyecatcher, size, SQLCODE 0, no parameters and SQL count -1.
void InitSqlca(SQLCA& sqlca);
// SQLCODE 0, no parameters, SQL count -1.
void ResetSqlcaStatus(SQLCA& sqlca);
void CopySqlcaToErrorRecord(ErrorRecord& record, const SQLCA& sqlca);
void CopyErrorRecordToSqlca(SQLCA& sqlca, const ErrorRecord& record);
ErrorRecord StatusOf(const SQLCA& sqlca);

// 0 nothing, 1 warning, 2 error (3, an error while a database is failing, is the holder's).
int32_t StatusSeverity(SqlCode code);

// Parameter texts. A parameter is one NUL-terminated text inside the used parameter bytes.
uint16_t ErrorParamCount(const ErrorRecord& record);
uint16_t SqlcaParamCount(const SQLCA& sqlca);
// Copies parameter n (1-based) into out, cut and always terminated. Returns the size the whole
// parameter needs with its NUL, or 0 (nothing written) when n is 0 or above the count.
size_t GetErrorParam(const ErrorRecord& record, size_t n, std::span<char> out);
size_t GetErrorParamWide(const ErrorRecord& record, size_t n, std::span<char16_t> out);
size_t GetSqlcaParam(const SQLCA& sqlca, size_t n, std::span<char> out);
size_t GetSqlcaParamWide(const SQLCA& sqlca, size_t n, std::span<char16_t> out);
// Parameters 1..count joined by ",". Returns the count when out is empty, else the size that the
// last copied parameter needed.
size_t ErrorParamList(const SQLCA& sqlca, std::span<char> out);
size_t ErrorParamListWide(const SQLCA& sqlca, std::span<char16_t> out);
// offsets[i - 1] = start of parameter i within the parameter bytes; returns the count written.
size_t ErrorParamOffsets(const ErrorRecord& record, std::span<uint16_t> offsets);

// "-100 (ERROR) %1:a %2:b". Returns the full length + 1; out is cut and terminated.
size_t FormatErrorText(const ErrorRecord& record, std::span<char> out);
size_t ErrorTextWide(const ErrorRecord& record, std::span<char16_t> out);
// The help page of a status. language: a 2-letter code, else "en".
size_t BuildErrorHelpUrl(const ErrorRecord& record, std::span<char> out, const char* language);
size_t BuildErrorHelpUrlWide(const ErrorRecord& record, std::span<char16_t> out,
                             const char16_t* language);
const char* EngineVersionString();

}  // namespace zm
