#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Base64 with the standard alphabet ("A"-"Z", "a"-"z", "0"-"9", "+", "/") and "=" padding: the
// one coder of every layer, in the layouts and the strictness that the callers' formats need.

// How encoded text is cut into lines.
struct Base64Lines {
  // Characters on a full line, a multiple of 4; 0 writes one line with no end.
  size_t length = 0;
  // What ends a line.
  std::string_view end;
  // A last, shorter line is ended too (a text that fills its last line ends once either way).
  bool end_short_line = false;
};

// The characters that encoding `bytes` bytes writes in this layout.
size_t Base64EncodedSize(size_t bytes, const Base64Lines& lines = {});

// Writes exactly Base64EncodedSize(in.size(), lines) characters to `out`; no terminator.
void Base64EncodeInto(std::span<const uint8_t> in, char* out, const Base64Lines& lines = {});

// The text of the bytes on one line.
std::string Base64Encode(std::span<const uint8_t> in);
std::string Base64Encode(std::string_view in);

// What a decoder accepts.
enum class Base64Reading {
  // Bytes outside the alphabet are passed over and the first "=" ends the text; a last group
  // of 2 or 3 digits gives 1 or 2 bytes. Only a single digit left over is refused.
  kLenient,
  // Groups of exactly 4 characters, CR and LF passed over. A character outside the alphabet
  // (any byte of 128 or more), "=" anywhere but as the padding of the last group ("xx==" or
  // "xxx="), and a text that ends inside a group are refused.
  kStrict,
};

// Replaces `bytes` with what `text` decodes to; false when the text is refused. A refused
// lenient text leaves the bytes before its dangling digit, a refused strict text none.
bool Base64Decode(std::string_view text, Base64Reading reading, std::vector<uint8_t>* bytes);

}  // namespace platform
