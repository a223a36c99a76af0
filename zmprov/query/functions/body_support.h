#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "zmprov/engine/collation/char_cell.h"
#include "zmprov/engine/collation/collation.h"
#include "zmprov/query/functions/builtin_call.h"
#include "zmprov/query/functions/table/builtin_table.h"

namespace zm {

using BodyTable = std::array<BuiltinBody, kBuiltinOpcodeCount>;

// Each group of bodies installs itself into the executor's jump table.
void InstallStringBodies(BodyTable& table);
void InstallNumericBodies(BodyTable& table);
// Dates, times and CONVERT.
void InstallDateBodies(BodyTable& table);
void InstallSpatialBodies(BodyTable& table);
void InstallEngineBodies(BodyTable& table);

// The bytes of a varchar or binary argument (other types give no bytes).
std::span<const uint8_t> TextBytes(const ValueRef& value);
inline std::string_view TextView(const ValueRef& value) {
  std::span<const uint8_t> b = TextBytes(value);
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}
// A cursor over argument text; it never writes through the pointer.
inline CharCursor ReadCursor(const Collation& c, std::span<const uint8_t> bytes) {
  return CharCursor(c, const_cast<uint8_t*>(bytes.data()), bytes.size());
}

// Builds a counted text or binary straight into the result slot, stopping at the width. Text
// is never cut inside a character.
class ResultText {
 public:
  ResultText(ValueRef& result, uint16_t width, bool characters = true)
      : result_(result), width_(width), characters_(characters) {}
  ~ResultText() { result_.Store<uint16_t>(static_cast<uint16_t>(length_)); }
  ResultText(const ResultText&) = delete;
  ResultText& operator=(const ResultText&) = delete;

  // False once the width is reached.
  bool Append(const uint8_t* bytes, size_t n);
  bool Append(std::string_view text) {
    return Append(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  }
  bool AppendByte(uint8_t byte) { return Append(&byte, 1); }
  size_t Length() const { return length_; }
  uint8_t* Data() { return result_.MutableBytes(); }

 private:
  ValueRef& result_;
  size_t width_;
  bool characters_;
  size_t length_ = 0;
};

// Stores a result of the call's own type and reports a value.
inline BodyResult SetSmall(BuiltinFrame& f, int64_t v) {
  f.result.Store<int16_t>(static_cast<int16_t>(v));
  return BodyResult::kValue;
}
inline BodyResult SetInt(BuiltinFrame& f, int64_t v) {
  f.result.Store<int32_t>(static_cast<int32_t>(v));
  return BodyResult::kValue;
}
inline BodyResult SetBig(BuiltinFrame& f, int64_t v) {
  f.result.Store<int64_t>(v);
  return BodyResult::kValue;
}
// A text result, cut at the call's width.
inline BodyResult SetText(BuiltinFrame& f, std::string_view text) {
  ResultText out(f.result, f.width);
  out.Append(text);
  return BodyResult::kValue;
}

}  // namespace zm
