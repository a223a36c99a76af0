#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "zmprov/engine/file/little_endian.h"
#include "zmprov/engine/storage/database_storage.h"

namespace zm {

// The storage failure reason of a damaged page or chain (-305 with 200013).
inline constexpr int32_t kDamagedStructureReason = 13;

// A storage page pinned for as long as this guard lives; empty when the pin failed. Access
// structures read and write their fields through it, little-endian and bounds-checked.
class PageRef {
 public:
  explicit PageRef(DatabaseStorage& storage) : storage_(&storage) {}
  PageRef(DatabaseStorage& storage, uint32_t page, bool write) : storage_(&storage) {
    Pin(page, write);
  }
  PageRef(PageRef&& other) noexcept { *this = std::move(other); }
  PageRef& operator=(PageRef&& other) noexcept {
    if (this != &other) {
      Release();
      storage_ = other.storage_;
      pin_ = other.pin_;
      data_ = other.data_;
      page_ = other.page_;
      other.data_ = nullptr;
      other.pin_ = PagePin{};
    }
    return *this;
  }
  PageRef(const PageRef&) = delete;
  PageRef& operator=(const PageRef&) = delete;
  ~PageRef() { Release(); }

  bool Pin(uint32_t page, bool write) {
    Release();
    data_ = storage_->GetPage(page, write, pin_);
    page_ = page;
    return data_ != nullptr;
  }
  bool MakeWritable() {
    if (pin_.writing) return true;
    return storage_->PinPageForWrite(pin_);
  }
  void Release() {
    if (data_ != nullptr) storage_->UnpinPage(pin_);
    data_ = nullptr;
    pin_ = PagePin{};
  }

  explicit operator bool() const { return data_ != nullptr; }
  uint32_t Id() const { return page_; }
  std::span<std::byte> Bytes() const { return pin_.Page(); }
  size_t Size() const { return pin_.Page().size(); }

  uint8_t U8(size_t offset) const { return static_cast<uint8_t>(Bytes()[offset]); }
  uint16_t U16(size_t offset) const { return LoadLittle<uint16_t>(Bytes(), offset); }
  uint32_t U24(size_t offset) const {
    return U16(offset) | (static_cast<uint32_t>(U8(offset + 2)) << 16);
  }
  uint32_t U32(size_t offset) const { return LoadLittle<uint32_t>(Bytes(), offset); }
  void SetU8(size_t offset, uint8_t v) { Bytes()[offset] = static_cast<std::byte>(v); }
  void SetU16(size_t offset, uint16_t v) { StoreLittle(Bytes(), offset, v); }
  void SetU24(size_t offset, uint32_t v) {
    SetU16(offset, static_cast<uint16_t>(v & 0xFFFF));
    SetU8(offset + 2, static_cast<uint8_t>((v >> 16) & 0xFF));
  }
  void SetU32(size_t offset, uint32_t v) { StoreLittle(Bytes(), offset, v); }

 private:
  DatabaseStorage* storage_ = nullptr;
  PagePin pin_{};
  std::byte* data_ = nullptr;
  uint32_t page_ = 0;
};

}  // namespace zm
