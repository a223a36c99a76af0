/*
 * Cuts script text into statements in place, inside one growing buffer. Next scans byte by byte
 * with a small state machine that restarts on each line, calls Fill when it has used up the loaded
 * bytes, and writes a NUL where the separator word began. The cut statement stays at the front of
 * the buffer until the following call shifts the remaining bytes down over it.
 */
#include "zmprov/query/script/sql_splitter.h"

#include <cstring>

#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/error/sql_code.h"

namespace zm {

namespace {
constexpr char kBlank = ' ';
constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

DsSqlSplitter::DsSqlSplitter(ZMBinaryReader& reader) : reader_(reader), buffer_(kInitialCapacity) {}

bool DsSqlSplitter::Fill() {
  if (at_end_) return false;
  // One byte stays free for the NUL that ends a statement cut at the end of input.
  if (buffer_.size() - fill_ < 2) buffer_.resize(buffer_.size() + buffer_.size() / 2);
  bool more = false;
  const size_t count =
      reader_.Read(std::span<char>(buffer_.data() + fill_, buffer_.size() - fill_ - 1), &more);
  if (count == 0) {
    at_end_ = true;
    return false;
  }
  fill_ += count;
  return true;
}

const char* DsSqlSplitter::Unterminated() {
  status_ = static_cast<int32_t>(SqlCode::kScriptUnterminated);
  SetError(SqlCode::kScriptUnterminated);
  at_end_ = true;
  fill_ = 0;
  consumed_ = 0;
  return nullptr;
}

const char* DsSqlSplitter::Next() {
  if (status_ != 0) return nullptr;
  for (;;) {
    if (consumed_ > 0) {
      // Shifting waits until this call because the caller may still have been reading the
      // statement handed out last.
      std::memmove(buffer_.data(), buffer_.data() + consumed_, fill_ - consumed_);
      fill_ -= consumed_;
      consumed_ = 0;
    }
    first_line_ = line_;
    State state = State::kLineStart;
    bool pending = false;  // statement text other than blanks and blanked comments
    size_t go_position = 0;
    size_t i = 0;
    size_t end = 0;  // length of the statement text up to its NUL, once cut
    for (;; ++i) {
      if (i == fill_ && !Fill()) break;
      // Taken after Fill, which may resize the buffer and so move its bytes.
      char& c = buffer_[i];
      if (c == '\0') {
        // A NUL ends the script where it stands, as the end of the input would.
        at_end_ = true;
        fill_ = i;
        break;
      }
      if (c == kCarriageReturn) continue;
      if (c == kLineFeed) {
        ++line_;
        // A line holding just one dash or the letter g turns out to be text only when it ends.
        if (state == State::kDash || state == State::kG) pending = true;
        if (state == State::kGo) {
          // For the lines "a" and "go", go_position is 2 and i is 4: the NUL replaces the g, the
          // statement is 2 bytes long and 5 bytes are consumed.
          buffer_[go_position] = '\0';
          for (size_t j = go_position + 1; j <= i; ++j) buffer_[j] = kBlank;
          end = go_position;
          consumed_ = i + 1;
          break;
        }
        state = State::kLineStart;
        continue;
      }
      switch (state) {
        case State::kLineStart:
          if (IsBlank(c)) break;
          if (c == '-') {
            state = State::kDash;
          } else if (c == 'g') {
            state = State::kG;
            go_position = i;
          } else {
            state = State::kText;
            pending = true;
          }
          break;
        case State::kDash:
          if (c == '-') {
            // Comments are overwritten, not removed, and their line feeds stay, so lines counted
            // inside the statement still match the script. They do not set pending, so a script
            // may end in comments without a go.
            buffer_[i - 1] = kBlank;
            c = kBlank;
            state = State::kComment;
          } else {
            state = State::kText;
            pending = true;
          }
          break;
        case State::kComment:
          c = kBlank;
          break;
        case State::kG:
          if (c == 'o') {
            state = State::kGo;
          } else {
            state = State::kText;
            pending = true;
          }
          break;
        case State::kGo:
          if (!IsBlank(c)) {
            state = State::kText;
            pending = true;
          }
          break;
        case State::kText:
          break;
      }
    }
    // A cut inside the loop consumes at least the separator and its line feed, so 0 means the
    // input ran out first. A final go without a line feed still ends its statement.
    if (consumed_ == 0) {
      // End of input.
      if (state == State::kGo) {
        buffer_[go_position] = '\0';
        end = go_position;
        consumed_ = fill_;
      } else {
        if (pending || state == State::kDash || state == State::kG) return Unterminated();
        fill_ = 0;
        return nullptr;
      }
    }
    // A go line with nothing before it separates nothing: step over it.
    bool blank = true;
    for (size_t j = 0; j < end && blank; ++j) {
      const char b = buffer_[j];
      blank = IsBlank(b) || b == kLineFeed || b == kCarriageReturn;
    }
    // Text made only of blanked comments is skipped as well, and the loop goes on to the next
    // statement.
    if (!blank) return buffer_.data();
  }
}

}  // namespace zm
