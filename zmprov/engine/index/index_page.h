#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zmprov/engine/rows/page_ref.h"
#include "zmprov/engine/storage/page_header.h"

namespace zm {

// One page of an index B+-tree, a view over a pinned page (a stored format):
//   16-17 entry count (leaf) or separator count c (interior), 18 k, 19 reserved;
//   leaf:     20-22 previous leaf (kNoPreviousLeaf), 23-25 next leaf (kNoNextLeaf),
//             from 26 entries of k + 3 bytes: 24-bit row id, k key bytes;
//   interior: 20-22 child 0, from 23 c groups of k + 6 bytes: separator row id, k key bytes,
//             the child to the separator's right.
// The kind word carries 0x4000, 0x0800 when k > 0 (the page is enciphered), bit 1 on leaves and
// bit 0 on the root.
inline constexpr uint32_t kNoIndexPage = 0x7FFFFF;
inline constexpr uint32_t kNoPreviousLeaf = 0xFFFFFF;
inline constexpr uint32_t kNoNextLeaf = 0xFFFFFE;
inline constexpr uint16_t kIndexPageKind = 0x4000;
inline constexpr uint16_t kIndexLeafBit = 2;
inline constexpr uint16_t kIndexRootBit = 1;
inline constexpr size_t kMaxIndexKey = 32;
inline constexpr size_t kRowIdSize = 3;

struct IndexPageField {
  static constexpr size_t kCount = 16;
  static constexpr size_t kKeyLength = 18;
  static constexpr size_t kPrevLeaf = 20;
  static constexpr size_t kNextLeaf = 23;
  static constexpr size_t kLeafEntries = 26;
  static constexpr size_t kChild0 = 20;
  static constexpr size_t kGroups = 23;
};

inline uint32_t LeafCapacity(uint32_t page_size, uint8_t k) {
  return (page_size - static_cast<uint32_t>(IndexPageField::kLeafEntries)) / (k + 3u);
}
inline uint32_t InteriorCapacity(uint32_t page_size, uint8_t k) {
  return (page_size - static_cast<uint32_t>(IndexPageField::kGroups)) / (k + 6u);
}

class IndexPage {
 public:
  IndexPage(PageRef& page, uint8_t k) : page_(&page), k_(k) {}

  uint16_t Count() const { return page_->U16(IndexPageField::kCount); }
  void SetCount(uint16_t v) { page_->SetU16(IndexPageField::kCount, v); }
  uint16_t Flags() const { return page_->U16(PageHeader::kFlagsOffset); }
  void SetFlags(uint16_t v) { page_->SetU16(PageHeader::kFlagsOffset, v); }
  bool IsLeaf() const { return (Flags() & kIndexLeafBit) != 0; }
  uint8_t K() const { return page_->U8(IndexPageField::kKeyLength); }

  uint32_t Prev() const { return page_->U24(IndexPageField::kPrevLeaf); }
  uint32_t Next() const { return page_->U24(IndexPageField::kNextLeaf); }
  void SetPrev(uint32_t v) { page_->SetU24(IndexPageField::kPrevLeaf, v); }
  void SetNext(uint32_t v) { page_->SetU24(IndexPageField::kNextLeaf, v); }

  size_t LeafEntrySize() const { return k_ + kRowIdSize; }
  size_t GroupSize() const { return k_ + 2 * kRowIdSize; }
  std::byte* Leaf(size_t i) const {
    return page_->Bytes().data() + IndexPageField::kLeafEntries + i * LeafEntrySize();
  }
  std::byte* Group(size_t i) const {
    return page_->Bytes().data() + IndexPageField::kGroups + i * GroupSize();
  }
  uint32_t Child(size_t i) const {
    if (i == 0) return page_->U24(IndexPageField::kChild0);
    return Load24(Group(i - 1) + kRowIdSize + k_);
  }
  void SetChild(size_t i, uint32_t v) {
    if (i == 0) {
      page_->SetU24(IndexPageField::kChild0, v);
    } else {
      Store24(Group(i - 1) + kRowIdSize + k_, v);
    }
  }

  static uint32_t Load24(const std::byte* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16);
  }
  static void Store24(std::byte* p, uint32_t v) {
    p[0] = static_cast<std::byte>(v & 0xFF);
    p[1] = static_cast<std::byte>((v >> 8) & 0xFF);
    p[2] = static_cast<std::byte>((v >> 16) & 0xFF);
  }

  PageRef& Ref() { return *page_; }

 private:
  PageRef* page_;
  uint8_t k_;
};

// An entry as the tree compares it: row id and k key bytes.
struct IndexEntry {
  uint32_t row = 0;
  uint8_t key[kMaxIndexKey] = {};

  void Load(const std::byte* at, uint8_t k) {
    row = IndexPage::Load24(at);
    std::memcpy(key, at + kRowIdSize, k);
  }
  void Store(std::byte* at, uint8_t k) const {
    IndexPage::Store24(at, row);
    std::memcpy(at + kRowIdSize, key, k);
  }
};

}  // namespace zm
