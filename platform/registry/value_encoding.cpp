#include "platform/registry/value_encoding.h"

namespace platform::registry_internal {
namespace {

constexpr size_t kUnitSize = 2;
constexpr int kBitsPerByte = 8;
constexpr uint8_t kByteMask = 0xFF;

char16_t UnitAt(std::span<const uint8_t> data, size_t offset) {
  return static_cast<char16_t>(data[offset] | data[offset + 1] << kBitsPerByte);
}

}  // namespace

std::u16string DecodeUtf16Le(std::span<const uint8_t> data) {
  std::u16string text;
  for (size_t offset = 0; offset + kUnitSize <= data.size(); offset += kUnitSize) {
    const char16_t c = UnitAt(data, offset);
    if (c == u'\0') break;
    text.push_back(c);
  }
  return text;
}

void AppendUtf16Le(std::u16string_view text, std::vector<uint8_t>* data) {
  data->reserve(data->size() + (text.size() + 1) * kUnitSize);
  for (const char16_t c : text) {
    data->push_back(static_cast<uint8_t>(c & kByteMask));
    data->push_back(static_cast<uint8_t>(c >> kBitsPerByte));
  }
  data->push_back(0);
  data->push_back(0);
}

std::vector<std::u16string> DecodeMultiString(std::span<const uint8_t> data) {
  std::vector<std::u16string> texts;
  size_t offset = 0;
  while (offset + kUnitSize <= data.size()) {
    std::u16string text = DecodeUtf16Le(data.subspan(offset));
    if (text.empty()) break;
    offset += (text.size() + 1) * kUnitSize;
    texts.push_back(std::move(text));
  }
  return texts;
}

std::vector<uint8_t> EncodeMultiString(const std::vector<std::u16string>& texts) {
  std::vector<uint8_t> data;
  for (const std::u16string& text : texts) {
    // An empty string would end the list early, so it cannot be stored.
    if (!text.empty()) AppendUtf16Le(text, &data);
  }
  AppendUtf16Le(u"", &data);
  return data;
}

uint64_t LoadLittleEndian(std::span<const uint8_t> data) {
  uint64_t value = 0;
  for (size_t i = data.size(); i > 0; --i) value = value << kBitsPerByte | data[i - 1];
  return value;
}

void AppendLittleEndian(uint64_t value, size_t size, std::vector<uint8_t>* data) {
  for (size_t i = 0; i < size; ++i) {
    data->push_back(static_cast<uint8_t>(value & kByteMask));
    value >>= kBitsPerByte;
  }
}

}  // namespace platform::registry_internal
