#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "zmprov/query/script/sql_file_reader.h"

namespace zm {

// Cuts a script into statements. A statement ends at a line holding only the word go (lower
// case, blanks and tabs around it allowed); the separator counts even inside a literal, which
// stored scripts rely on. Lines whose first text is -- are blanked; other comments are left to
// the lexer.
class DsSqlSplitter {
 public:
  static constexpr size_t kInitialCapacity = 256;

  explicit DsSqlSplitter(ZMBinaryReader& reader);

  // The next statement (NUL-terminated, valid until the next call), or null at the end of the
  // script or after an error: -1315 is recorded when statement text is left without its go.
  const char* Next();
  // Line of the first line of the statement handed out last (1-based).
  uint32_t FirstLine() const { return first_line_; }
  // -1315 after an unterminated script, else 0.
  int32_t Status() const { return status_; }

 private:
  enum class State : uint8_t { kLineStart, kDash, kComment, kG, kGo, kText };

  // Reads more input when the buffer is scanned to its fill; false at the end.
  bool Fill();
  const char* Unterminated();

  ZMBinaryReader& reader_;
  std::vector<char> buffer_;
  size_t fill_ = 0;
  size_t consumed_ = 0;  // bytes of the statement handed out last
  bool at_end_ = false;
  uint32_t line_ = 1;
  uint32_t first_line_ = 1;
  int32_t status_ = 0;
};

}  // namespace zm
