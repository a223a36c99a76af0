/*
 * Manages one block through three fields that must change together: the pointer, the cached length
 * and the capacity. Operations that need a new block allocate and fill it before they free the old
 * one, which is what keeps the old text on failure. After writes from outside the length can be
 * marked as uncounted, and the next Length() counts it. The member bodies are compiled here for
 * the two character types instantiated at the end.
 */
#include "common/text/text_buffer.h"

#include <algorithm>
#include <limits>
#include <new>
#include <string>
#include <utility>

#include "platform/text/wide_format.h"

namespace {

constexpr int32_t kMaxCapacity = std::numeric_limits<int32_t>::max();
constexpr size_t kFirstFormatCount = 512;
constexpr size_t kMaxFormatCount = size_t{1} << 30;

int FormatCounted(char* block, size_t count, const char* format, va_list args) {
  return platform::FormatNarrowCounted(block, count, format, args);
}

int FormatCounted(char16_t* block, size_t count, const char16_t* format, va_list args) {
  return platform::FormatWideCounted(block, count, format, args);
}

template <typename CharT>
int32_t CountUnits(const CharT* text) {
  int32_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

}  // namespace

template <typename CharT>
int32_t TextBuffer<CharT>::Length() const {
  // The uncounted mark is set only while there is a block, so CountUnits never gets null.
  if (length_ == kNotCounted) length_ = CountUnits(data_);
  return length_;
}

template <typename CharT>
bool TextBuffer<CharT>::Reserve(int32_t capacity) {
  // An adopted block has capacity 0, so an append always replaces it and never writes past its
  // unknown size.
  if (capacity <= capacity_) return true;
  CharT* block = new (std::nothrow) CharT[static_cast<size_t>(capacity)];
  if (block == nullptr) return false;
  const int32_t length = data_ == nullptr ? 0 : Length();
  std::copy(data_, data_ + length, block);
  block[length] = 0;
  delete[] data_;
  data_ = block;
  length_ = length;
  capacity_ = capacity;
  return true;
}

template <typename CharT>
bool TextBuffer<CharT>::Assign(View text) {
  // Strictly below the maximum, so that length + 1 still fits int32_t.
  if (text.size() >= static_cast<size_t>(kMaxCapacity)) return false;
  const auto length = static_cast<int32_t>(text.size());
  // Copy first: `text` may point into this buffer.
  CharT* block = new (std::nothrow) CharT[static_cast<size_t>(length) + 1];
  if (block == nullptr) return false;
  std::copy(text.begin(), text.end(), block);
  block[length] = 0;
  delete[] data_;
  data_ = block;
  length_ = length;
  capacity_ = length + 1;
  return true;
}

template <typename CharT>
bool TextBuffer<CharT>::Append(View text) {
  if (text.empty()) return true;
  const int32_t length = data_ == nullptr ? 0 : Length();
  if (text.size() >= static_cast<size_t>(kMaxCapacity - length)) return false;
  const int32_t needed = length + static_cast<int32_t>(text.size()) + 1;
  if (needed > capacity_ || data_ == nullptr) {
    // "hello" has capacity 6 after Assign; appending "!" needs 7 and reserves 12, so the next five
    // characters cost no allocation.
    const int32_t doubled = capacity_ > kMaxCapacity / 2 ? kMaxCapacity : capacity_ * 2;
    // `text` may point into this buffer, which Reserve replaces.
    if (text.data() >= data_ && text.data() < data_ + length) {
      const std::basic_string<CharT> copy(text);
      // The nested call finds enough room already, so it goes no deeper.
      return Reserve(std::max(needed, doubled)) && Append(copy);
    }
    if (!Reserve(std::max(needed, doubled))) return false;
  }
  std::copy(text.begin(), text.end(), data_ + length);
  data_[needed - 1] = 0;
  length_ = needed - 1;
  return true;
}

template <typename CharT>
void TextBuffer<CharT>::Truncate(int32_t length) {
  if (data_ == nullptr || length >= Length()) return;
  data_[length] = 0;
  length_ = length;
}

template <typename CharT>
CharT* TextBuffer<CharT>::Replace(int32_t capacity) {
  // The `()` zero-fills the block, so the text stays terminated when the caller writes only part
  // of it. `capacity` must be at least 1, for the terminator.
  CharT* block = new (std::nothrow) CharT[static_cast<size_t>(capacity)]();
  if (block == nullptr) return nullptr;
  if (data_ != nullptr) {
    const int32_t kept = std::min(Length(), capacity - 1);
    std::copy(data_, data_ + kept, block);
  }
  delete[] data_;
  data_ = block;
  capacity_ = capacity;
  // The caller writes through the returned pointer, so a count made now might not hold.
  length_ = kNotCounted;
  return block;
}

template <typename CharT>
bool TextBuffer<CharT>::Format(const CharT* format, va_list args) {
  for (size_t count = kFirstFormatCount; count <= kMaxFormatCount; count *= 2) {
    // One character more than the count, so that a text that fills it exactly is kept.
    CharT* block = new (std::nothrow) CharT[count + 1];
    if (block == nullptr) return false;
    va_list attempt;
    // A va_list can be walked only once, so each attempt takes its own copy.
    va_copy(attempt, args);
    const int written = FormatCounted(block, count, format, attempt);
    va_end(attempt);
    // A negative result is taken as too little room and leads to the next doubling, from 512 up to
    // 2^30.
    if (written >= 0) {
      block[written] = 0;
      // The old block is freed only now, so the arguments may point at this buffer's own text.
      Attach(block);
      return true;
    }
    delete[] block;
  }
  return false;
}

template <typename CharT>
void TextBuffer<CharT>::Attach(CharT* block) {
  // Taking back the block already owned must not free it.
  if (block == data_) return;
  delete[] data_;
  data_ = block;
  capacity_ = 0;
  Invalidate();
}

template <typename CharT>
CharT* TextBuffer<CharT>::Detach() {
  CharT* block = std::exchange(data_, nullptr);
  length_ = 0;
  capacity_ = 0;
  return block;
}

template <typename CharT>
void TextBuffer<CharT>::Release() {
  delete[] std::exchange(data_, nullptr);
  length_ = 0;
  capacity_ = 0;
}

template <typename CharT>
void TextBuffer<CharT>::Swap(TextBuffer& other) noexcept {
  std::swap(data_, other.data_);
  std::swap(length_, other.length_);
  std::swap(capacity_, other.capacity_);
}

template class TextBuffer<char>;
template class TextBuffer<char16_t>;
