#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "zmprov/engine/cache/page_memory_pool.h"

namespace zm {

// Frame numbers are 32-bit, so that a large cache of small pages is not cut short.
using FrameNumber = uint32_t;
inline constexpr FrameNumber kNoFrame = 0xFFFFFFFF;
inline constexpr size_t kSpaces = 2;

// A pinned page in the cache. The cache owns the buffer; the pin keeps it in place until
// Unpin. space_word points at the frame's owner and free-space word.
struct PagePin {
  std::byte* buffer = nullptr;
  uint32_t* space_word = nullptr;
  FrameNumber frame = kNoFrame;
  uint8_t shift = 0;
  bool writing = false;

  bool pinned() const { return frame != kNoFrame; }
  std::span<std::byte> Page() const { return {buffer, size_t{1} << shift}; }
};

// How the cache reads and writes the pages of one storage space (the persistent storage seals
// and maps them).
class PageSpaceIo {
 public:
  virtual ~PageSpaceIo() = default;
  // Reads a page as stored (decrypted); false with the status recorded on failure.
  virtual bool ReadPage(uint32_t page, std::span<std::byte> buffer, bool from_mirror,
                        uint32_t& space_word) = 0;
  // 0 when the page is sound, else the storage failure reason.
  virtual int32_t VerifyPage(uint32_t page, std::span<const std::byte> buffer) = 0;
  // Seals and writes a page; false with the status recorded on failure.
  virtual bool WritePage(uint32_t page, std::span<std::byte> buffer, uint32_t space_word) = 0;
};

// The page cache of one database: maps (space, page) to frames held in pool blocks, pins them
// for readers and writers, reuses frames by an aging clock and writes dirty pages back through
// their space. A hit allocates nothing and makes no system call. Used under the engine lock.
class PageCache final : public PoolClient {
 public:
  static constexpr uint32_t kNewPage = 1;
  static constexpr uint32_t kForWrite = 2;
  static constexpr uint32_t kScratch = 0x1000;
  static constexpr uint8_t kMaxPins = 3;
  static constexpr uint32_t kMinHitRatio = 500;

  enum class Statistic : uint32_t {
    kFetches = 0,
    kReads = 1,
    kWrites = 2,
    kFrames = 3,
    kMinFrames = 4,
    kMaxFrames = 5,
    kPins = 13,
    kDirty = 14,
    kAvailableKb = 15,
    kReserveKb = 16,
  };

  // initial_frames 0 means (file size / 8) / page size.
  PageCache(PageMemoryPool& pool, uint16_t page_size, uint32_t initial_frames, uint64_t file_size);
  ~PageCache() override;
  PageCache(const PageCache&) = delete;
  PageCache& operator=(const PageCache&) = delete;

  // Binds a space's storage; null drops its frames.
  void SetSpace(uint8_t space, PageSpaceIo* io);
  // Asked before a block is given up, so that idle pins held for reuse can be let go.
  void SetIdleRelease(std::function<void()> release) { idle_release_ = std::move(release); }

  bool Fetch(uint8_t space, uint32_t page, uint32_t flags, PagePin& pin);
  bool PinForWrite(PagePin& pin);
  void Unpin(PagePin& pin);
  void Invalidate(uint8_t space, uint32_t page);
  void DropSpace(uint8_t space);
  // Writes every dirty page of the space, stopping at the first failure.
  bool FlushSpace(uint8_t space);
  // A cached, unpinned-for-write page of the space whose space word names the owner and shows
  // at least size free bytes, searching a few frames from cursor (which is advanced). kNoFrame
  // when none is found there.
  FrameNumber FindFrameWithRoom(uint8_t space, uint16_t owner, uint32_t size, FrameNumber& cursor,
                                uint32_t& page);
  // The page's space word when it is cached.
  bool CachedSpaceWord(uint8_t space, uint32_t page, uint32_t& word) const;

  uint32_t Resize(uint32_t frames);
  uint32_t GetStatistic(Statistic id);
  uint32_t FrameCount() const { return frame_count_; }
  uint32_t PinsOutstanding() const { return pins_; }

  // PoolClient.
  bool ReleaseBlock(std::byte*& block) override;
  bool AcquireBlock(std::byte* block) override;

 private:
  static constexpr uint32_t kHasPage = 0x80000000;
  static constexpr uint32_t kDirty = 0x40000000;
  static constexpr uint32_t kTagMask = 0x80FFFFFF;
  static constexpr uint32_t kWritePin = 0x80000000;
  static constexpr uint32_t kPinUnit = 0x20000000;
  static constexpr uint32_t kPinMask = 0x60000000;
  static constexpr uint32_t kClassUnit = 0x4000000;
  static constexpr uint32_t kClassMask = 0x1C000000;
  static constexpr uint32_t kTickMask = 0x3FFFFFF;
  static constexpr uint32_t kClockLimit = 0x3FFFFFE;
  static constexpr uint32_t kBestStart = 0x1FFFFFFF;
  static constexpr uint32_t kSpaceShift = 23;
  static constexpr uint32_t kPageMask = 0x7FFFFF;
  static constexpr uint32_t kBucketRound = 2048;

  struct Frame {
    std::byte* buffer = nullptr;
    uint32_t tag = 0;
    uint32_t state = 0;
    uint32_t space_word = 0;
    FrameNumber next = kNoFrame;
  };

  static uint32_t TagOf(uint8_t space, uint32_t page) {
    return kHasPage | (static_cast<uint32_t>(space) << kSpaceShift) | (page & kPageMask);
  }
  static uint8_t SpaceOf(uint32_t tag) { return (tag >> kSpaceShift) & 1; }
  static uint32_t PageOf(uint32_t tag) { return tag & kPageMask; }
  // The hash chain of a page's frames; the bucket count is a power of two.
  size_t BucketOf(uint32_t tag) const { return PageOf(tag) & (buckets_.size() - 1); }
  static uint32_t Pins(uint32_t state) { return (state & kPinMask) / kPinUnit; }

  FrameNumber Lookup(uint32_t tag) const;
  void Unlink(FrameNumber frame);
  void Link(FrameNumber frame);
  uint32_t NextTick();
  void Touch(Frame& f);
  FrameNumber ChooseVictim();
  bool WriteBack(FrameNumber frame);
  bool Load(FrameNumber frame, uint8_t space, uint32_t page);
  void MarkDirty(FrameNumber frame);
  void Empty(FrameNumber frame);
  void GrowthCheck();
  void SetFrameCount(uint32_t frames);
  bool DropTopBlock(bool& write_failed);

  PageMemoryPool& pool_;
  uint16_t page_size_;
  uint8_t shift_;
  uint32_t frames_per_block_;
  uint32_t min_frames_;
  uint32_t max_frames_;
  uint32_t frame_count_ = 0;
  uint64_t file_size_;
  std::vector<std::byte*> blocks_;
  std::vector<Frame> frames_;
  std::vector<FrameNumber> buckets_;
  std::array<PageSpaceIo*, kSpaces> spaces_{};
  std::array<std::vector<FrameNumber>, kSpaces> dirty_;
  std::function<void()> idle_release_;
  uint32_t clock_ = 0;
  uint32_t ticks_since_check_ = 0;
  uint32_t cursor_ = 0;
  uint32_t age_interval_ = 1;
  uint32_t sweep_step_ = 1;
  uint32_t pins_ = 0;
  uint32_t dirty_count_ = 0;
  std::array<uint32_t, 3> counts_{};
  std::array<uint64_t, 3> totals_{};
  uint64_t fetches_total_ = 0;
  uint64_t reads_total_ = 0;
  uint64_t fetches_at_check_ = 0;
  uint64_t reads_at_check_ = 0;
};

}  // namespace zm
