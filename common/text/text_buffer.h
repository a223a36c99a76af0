#pragma once

#include <cstdarg>
#include <cstdint>
#include <string_view>

// The storage under CWideString and CNarrowString: an owned, zero-terminated block of `new[]`
// characters (or none), a length counted on first use, and a capacity that grows geometrically
// so that appending is amortised constant time. Allocation failure never throws: the
// operations that allocate report it and leave the old text in place.
template <typename CharT>
class TextBuffer {
 public:
  using View = std::basic_string_view<CharT>;

  TextBuffer() = default;
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;
  TextBuffer(TextBuffer&& other) noexcept { Swap(other); }
  TextBuffer& operator=(TextBuffer&& other) noexcept {
    if (this != &other) {
      Release();
      Swap(other);
    }
    return *this;
  }
  ~TextBuffer() { Release(); }

  CharT* Data() const { return data_; }
  bool HasBuffer() const { return data_ != nullptr; }
  // Characters before the terminator, counted on first use; 0 without a buffer.
  int32_t Length() const;
  View AsView() const {
    return data_ == nullptr ? View() : View(data_, static_cast<size_t>(Length()));
  }

  // Replaces the text by a copy of `text` (a buffer holding only the terminator when it is
  // empty). False when memory runs out; the old text is then kept.
  bool Assign(View text);
  // Appends `text`, growing the block geometrically. False when memory runs out.
  bool Append(View text);
  // Keeps the first `length` characters (length <= Length()).
  void Truncate(int32_t length);
  // A block of `capacity` characters, zero-filled, holding the first `capacity - 1` characters
  // of the old text; the length is counted again on next use. Null when memory runs out.
  CharT* Replace(int32_t capacity);

  // Replaces the text by `format` expanded with `args` through the platform's printf, in blocks
  // that double until the text fits. False when memory runs out first; the old text is then kept.
  bool Format(const CharT* format, va_list args);

  // Takes over a zero-terminated `new[]` block (null empties); the length is counted later.
  void Attach(CharT* block);
  // Hands out the block (null without a buffer); the buffer becomes empty.
  CharT* Detach();
  void Release();
  // Marks the length as not yet counted, after characters were written through Data().
  void Invalidate() { length_ = data_ == nullptr ? 0 : kNotCounted; }

 private:
  static constexpr int32_t kNotCounted = -1;

  bool Reserve(int32_t capacity);
  void Swap(TextBuffer& other) noexcept;

  CharT* data_ = nullptr;
  mutable int32_t length_ = 0;
  int32_t capacity_ = 0;  // characters allocated, terminator included; 0 for an adopted block
};
