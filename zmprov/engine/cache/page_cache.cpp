/*
 * Keeps pages in frames cut from pool blocks and finds them through hash chains. Fetch looks a
 * page up or takes a victim frame, writes that one back if dirty, loads the page and pins it;
 * PinForWrite marks it dirty and Unpin ages it. A frame's tag packs presence, dirty flag, space
 * and page; its state packs write pin, pin count, age class and tick, so that comparing two states
 * ranks two frames. Blocks come and go at the top of the frame array, on the cache's own request
 * or the pool's.
 */
#include "zmprov/engine/cache/page_cache.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "zmprov/engine/cache/space_word.h"
#include "zmprov/engine/error/error_state.h"
#include "zmprov/engine/lock/engine_lock.h"

namespace zm {
namespace {

enum InternalFailure : int32_t { kAllFramesPinned = 2, kTooManyPins = 3, kSecondWritePin = 4 };
constexpr uint32_t kAgeDivisor = 8;
constexpr uint32_t kMaxClass = 7;
constexpr uint32_t kBytesPerKb = 1024;
constexpr uint32_t kRoomProbeFrames = 16;
// A dirty list may grow to this many times the frames before its stale entries are dropped.
constexpr size_t kDirtyListFactor = 2;

// The floating-point root may round to a neighbour, so the loops settle it: 128 gives 11, since 11
// * 11 = 121 and 12 * 12 = 144.
uint32_t IntegerSqrt(uint32_t v) {
  auto r = static_cast<uint32_t>(std::sqrt(static_cast<double>(v)));
  while (r * r > v) --r;
  while ((r + 1) * (r + 1) <= v) ++r;
  return r;
}

}  // namespace

// page_size must be a power of two, since the shift stands in for division by it.
PageCache::PageCache(PageMemoryPool& pool, uint16_t page_size, uint32_t initial_frames,
                     uint64_t file_size)
    : pool_(pool),
      page_size_(page_size),
      shift_(static_cast<uint8_t>(std::countr_zero(static_cast<uint32_t>(page_size)))),
      frames_per_block_(static_cast<uint32_t>(PageMemoryPool::kBlockSize / page_size)),
      file_size_(file_size) {
  min_frames_ = static_cast<uint32_t>(pool.MinBlocks()) * frames_per_block_;
  max_frames_ = static_cast<uint32_t>(pool.MaxBlocks()) * frames_per_block_;
  min_frames_ = std::min(min_frames_, max_frames_);
  // A 64 MB file with 4096-byte pages asks for 8 MB, that is 2048 frames, before the clamp to the
  // pool's limits.
  if (initial_frames == 0) initial_frames = static_cast<uint32_t>((file_size / 8) >> shift_);
  initial_frames = std::clamp(initial_frames, min_frames_, max_frames_);
  uint32_t buckets = std::max(initial_frames, max_frames_ / 8);
  // A power of two (and so a multiple of kBucketRound), so that finding a bucket is a mask.
  buckets = std::bit_ceil(std::max(buckets, kBucketRound));
  buckets_.assign(buckets, kNoFrame);
  // Sized once for the maximum, so that references to frames stay valid while Resize adds blocks.
  frames_.resize(max_frames_);
  blocks_.reserve(max_frames_ / frames_per_block_ + 1);
  for (auto& list : dirty_) list.reserve(kDirtyListFactor * max_frames_);
  // Registering sets the client's held count to zero, so it has to come before Resize acquires the
  // first blocks.
  pool_.Register(0, this, 1, max_frames_ / frames_per_block_);
  Resize(initial_frames);
}

// Nothing is written back here, so changes are kept only if FlushSpace ran before.
PageCache::~PageCache() {
  for (std::byte* block : blocks_) pool_.Return(0, block);
  pool_.Unregister(0);
}

void PageCache::SetSpace(uint8_t space, PageSpaceIo* io) {
  if (io == nullptr) DropSpace(space);
  spaces_[space] = io;
}

// The bucket depends on the page number alone, so pages of both spaces share chains and the space
// has to be compared too. kTagMask leaves out the dirty bit; otherwise a changed page would not be
// found.
FrameNumber PageCache::Lookup(uint32_t tag) const {
  FrameNumber f = buckets_[BucketOf(tag)];
  while (f != kNoFrame && (frames_[f].tag & kTagMask) != tag) f = frames_[f].next;
  return f;
}

// Needs the frame's tag still in place, as it selects the chain. A frame without a page is in no
// chain.
void PageCache::Unlink(FrameNumber frame) {
  Frame& fr = frames_[frame];
  if (!(fr.tag & kHasPage)) return;
  FrameNumber* link = &buckets_[BucketOf(fr.tag)];
  while (*link != kNoFrame && *link != frame) link = &frames_[*link].next;
  if (*link == frame) *link = fr.next;
  fr.next = kNoFrame;
}

void PageCache::Link(FrameNumber frame) {
  Frame& fr = frames_[frame];
  FrameNumber& head = buckets_[BucketOf(fr.tag)];
  fr.next = head;
  head = frame;
}

uint32_t PageCache::NextTick() {
  // The clock counts pages brought into frames, not hits. Ticks are cleared before they could
  // spill into the class bits above them; pins and classes stay.
  if (clock_ >= kClockLimit) {
    for (uint32_t i = 0; i < frame_count_; ++i) frames_[i].state &= ~kTickMask;
    clock_ = 0;
  }
  ++ticks_since_check_;
  return ++clock_;
}

// Raises the age class by at most one per age interval, so a burst of uses counts once. With an
// interval of 128, a frame stamped at 1000 is unchanged at 1100, but at 1200 it gains a class and
// the new stamp.
void PageCache::Touch(Frame& f) {
  const uint32_t last = f.state & kTickMask;
  if (clock_ - last <= age_interval_) return;
  uint32_t cls = (f.state & kClassMask) / kClassUnit;
  cls = std::min(cls + 1, kMaxClass);
  f.state = (f.state & ~(kClassMask | kTickMask)) | (cls * kClassUnit) | clock_;
}

// Sweeps from the cursor, taking one class from each frame it passes, and stops at the first state
// within the threshold; failing that, the lowest state of a full round wins. An empty, unpinned
// frame has state 0 and is taken at once.
FrameNumber PageCache::ChooseVictim() {
  uint32_t threshold = clock_ > age_interval_ ? clock_ - age_interval_ : 0;
  uint32_t countdown = sweep_step_;
  uint32_t restart = sweep_step_;
  FrameNumber best = kNoFrame;
  // Any pin puts a state above this start value, so a pinned frame cannot become the best one.
  uint32_t best_value = kBestStart;
  for (uint32_t n = 0; n < frame_count_; ++n) {
    const uint32_t i = (cursor_ + n) % frame_count_;
    Frame& f = frames_[i];
    if (f.state & kClassMask) f.state -= kClassUnit;
    if (f.state < best_value) {
      best = i;
      best_value = f.state;
      if (f.state <= threshold) break;
    }
    // The longer the sweep, the higher the class it accepts. With 1024 frames the interval is 128
    // and the step 11, so the threshold rises after 11, 33 and 66 frames.
    if (--countdown == 0) {
      if ((threshold & kClassMask) != kClassMask) threshold += kClassUnit;
      restart += sweep_step_;
      countdown = restart;
    }
  }
  if (best == kNoFrame) {
    InternalError(kAllFramesPinned);
    return kNoFrame;
  }
  cursor_ = (best + 1u) % frame_count_;
  return best;
}

void PageCache::MarkDirty(FrameNumber frame) {
  Frame& f = frames_[frame];
  // A dirty frame is already in its space's list.
  if (f.tag & kDirty) return;
  f.tag |= kDirty;
  ++dirty_count_;
  auto& list = dirty_[SpaceOf(f.tag)];
  if (list.size() >= kDirtyListFactor * max_frames_) {
    // Drop entries of frames that were written back or reused meanwhile, and the repeats of a
    // frame that was written back and changed again. What is left names each frame at most
    // once, so that this runs once per max_frames_ changes at most.
    std::erase_if(list, [&](FrameNumber i) { return !(frames_[i].tag & kDirty); });
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
  }
  list.push_back(frame);
}

// A clean frame succeeds without I/O. On failure the dirty flag stays, so the changes remain in
// the cache for a later attempt.
bool PageCache::WriteBack(FrameNumber frame) {
  Frame& f = frames_[frame];
  if (!(f.tag & kDirty)) return true;
  PageSpaceIo* io = spaces_[SpaceOf(f.tag)];
  ++counts_[2];
  if (io == nullptr || !io->WritePage(PageOf(f.tag), {f.buffer, page_size_}, f.space_word)) {
    return false;
  }
  f.tag &= ~kDirty;
  --dirty_count_;
  return true;
}

void PageCache::Empty(FrameNumber frame) {
  Frame& f = frames_[frame];
  // Must precede clearing the tag. Unwritten changes are given up here, so callers that need them
  // run WriteBack first.
  Unlink(frame);
  if (f.tag & kDirty) --dirty_count_;
  f.tag = 0;
  f.state = 0;
  f.space_word = 0;
}

// The frame's tag must be set already, because MarkDirty takes the space from it. The mirror is
// tried only when a page was read but did not verify; a failed read ends the load.
bool PageCache::Load(FrameNumber frame, uint8_t space, uint32_t page) {
  Frame& f = frames_[frame];
  PageSpaceIo* io = spaces_[space];
  ++counts_[1];
  CountPageRead();
  std::span<std::byte> buffer(f.buffer, page_size_);
  if (io == nullptr || !io->ReadPage(page, buffer, false, f.space_word)) return false;
  const int32_t reason = io->VerifyPage(page, buffer);
  if (reason == 0) return true;
  // The main file's copy is damaged: take the mirror's, and write it back later.
  SetErrorInt(SqlCode::kPageReadFromMirror, page);
  if (!io->ReadPage(page, buffer, true, f.space_word)) return false;
  const int32_t second = io->VerifyPage(page, buffer);
  if (second != 0) {
    RaiseStorageFailure(second);
    return false;
  }
  MarkDirty(frame);
  return true;
}

bool PageCache::Fetch(uint8_t space, uint32_t page, uint32_t flags, PagePin& pin) {
  FrameNumber frame = kNoFrame;
  const uint32_t tag = TagOf(space, page);
  // New and scratch pages start as zeros, so no cached copy is sought for them.
  if (!(flags & (kNewPage | kScratch))) frame = Lookup(tag);
  if (frame == kNoFrame) {
    frame = ChooseVictim();
    if (frame == kNoFrame) return false;
    // Written before Empty, which would drop the changes. If the write fails, the victim keeps its
    // page and the fetch fails.
    if (!WriteBack(frame)) return false;
    Empty(frame);
    Frame& f = frames_[frame];
    // A scratch frame gets no tag: it cannot be looked up or become dirty, and once unpinned it is
    // among the first to be reused.
    if (!(flags & kScratch)) {
      f.tag = tag;
      f.state = NextTick();
      Link(frame);
    }
    if (flags & (kNewPage | kScratch)) {
      std::memset(f.buffer, 0, page_size_);
      f.space_word = 0;
    } else if (!Load(frame, space, page)) {
      Empty(frame);
      return false;
    }
    GrowthCheck();
  }
  Frame& f = frames_[frame];
  // The pin count has two bits; a fourth pin would carry into the write pin bit.
  if (Pins(f.state) >= kMaxPins) {
    InternalError(kTooManyPins);
    return false;
  }
  f.state += kPinUnit;
  ++pins_;
  ++counts_[0];
  pin = PagePin{f.buffer, &f.space_word, frame, shift_, false};
  if (flags & kForWrite) return PinForWrite(pin);
  return true;
}

// One writer at a time is allowed, while read pins may coexist with it. The write pin is a flag
// beside the pin count, so it needs no Unpin of its own.
bool PageCache::PinForWrite(PagePin& pin) {
  if (pin.writing) return true;
  Frame& f = frames_[pin.frame];
  if (f.state & kWritePin) {
    InternalError(kSecondWritePin);
    return false;
  }
  if (f.tag & kHasPage) MarkDirty(pin.frame);
  f.state |= kWritePin;
  pin.writing = true;
  return true;
}

void PageCache::Unpin(PagePin& pin) {
  if (!pin.pinned()) return;
  Frame& f = frames_[pin.frame];
  if (pin.writing) f.state &= ~kWritePin;
  if (Pins(f.state) > 0) {
    f.state -= kPinUnit;
    --pins_;
  }
  // Ageing waits for the last pin to go. Resetting the pin afterwards makes a second Unpin of it
  // do nothing.
  if (Pins(f.state) == 0 && (f.tag & kHasPage)) Touch(f);
  pin = PagePin{};
}

// Discards the cached copy without writing it; a pinned page is left alone.
void PageCache::Invalidate(uint8_t space, uint32_t page) {
  const FrameNumber frame = Lookup(TagOf(space, page));
  if (frame != kNoFrame && Pins(frames_[frame].state) == 0) Empty(frame);
}

// Changed pages are dropped unwritten, so a space whose changes matter is flushed first.
void PageCache::DropSpace(uint8_t space) {
  for (uint32_t i = 0; i < frame_count_; ++i) {
    const Frame& f = frames_[i];
    if ((f.tag & kHasPage) && SpaceOf(f.tag) == space) Empty(i);
  }
  dirty_[space].clear();
}

bool PageCache::FlushSpace(uint8_t space) {
  auto& list = dirty_[space];
  // Logical order, which is close to the physical order of the file.
  std::sort(list.begin(), list.end(), [&](FrameNumber a, FrameNumber b) {
    return PageOf(frames_[a].tag) < PageOf(frames_[b].tag);
  });
  for (size_t i = 0; i < list.size(); ++i) {
    const Frame& f = frames_[list[i]];
    // The list may hold frames since written, emptied or reused for the other space, and repeats;
    // a repeat is skipped because the first write cleared its dirty flag.
    if (!(f.tag & kDirty) || SpaceOf(f.tag) != space || !(f.tag & kHasPage)) continue;
    if (!WriteBack(list[i])) {
      // Keeps the failed page and those after it listed, so the next flush can resume there.
      list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(i));
      return false;
    }
  }
  list.clear();
  return true;
}

FrameNumber PageCache::FindFrameWithRoom(uint8_t space, uint16_t owner, uint32_t size,
                                         FrameNumber& cursor, uint32_t& page) {
  // The probe stays short: it runs for every new record, and the page map finds the pages
  // with room that lie beyond it.
  const uint32_t probes = std::min(frame_count_, kRoomProbeFrames);
  for (uint32_t n = 0; n < probes; ++n) {
    const uint32_t i = (cursor + n) % frame_count_;
    const Frame& f = frames_[i];
    if (!(f.tag & kHasPage) || SpaceOf(f.tag) != space || (f.state & kWritePin)) continue;
    if (!space_word::HasRoom(f.space_word, owner, size)) continue;
    // The cursor stays on the frame found, so the next search tries the same page first and fills
    // it up.
    cursor = i;
    page = PageOf(f.tag);
    return i;
  }
  return kNoFrame;
}

bool PageCache::CachedSpaceWord(uint8_t space, uint32_t page, uint32_t& word) const {
  const FrameNumber frame = Lookup(TagOf(space, page));
  if (frame == kNoFrame) return false;
  word = frames_[frame].space_word;
  return true;
}

// New frames take their buffers from blocks_, so a block must be appended before this is called.
// With 256 frames to a block, frame 300 is slot 44 of block 1.
void PageCache::SetFrameCount(uint32_t frames) {
  const uint32_t old = frame_count_;
  frame_count_ = frames;
  for (uint32_t i = old; i < frames; ++i) {
    Frame& f = frames_[i];
    f.buffer = blocks_[i / frames_per_block_] + size_t{i % frames_per_block_} * page_size_;
    f.tag = 0;
    f.state = 0;
    f.space_word = 0;
    f.next = kNoFrame;
  }
  // After growth the sweep starts at the first new frame, so empty frames are used before cached
  // pages are evicted.
  cursor_ = frames > 0 ? std::min(old, frames - 1) : 0;
  age_interval_ = std::max(frames / kAgeDivisor, 1u);
  sweep_step_ = std::max(IntegerSqrt(age_interval_), 1u);
}

// Gives up the top block unless one of its frames is pinned.
bool PageCache::DropTopBlock(bool& write_failed) {
  if (blocks_.empty()) return false;
  const uint32_t first = frame_count_ - frames_per_block_;
  // All pins are checked before anything changes, so a refusal leaves the block as it was. The
  // block itself stays in blocks_ for the caller to remove.
  for (uint32_t i = first; i < frame_count_; ++i) {
    if (Pins(frames_[i].state) != 0) return false;
  }
  for (uint32_t i = frame_count_; i-- > first;) {
    if (!write_failed && !WriteBack(i)) write_failed = true;
    Empty(i);
  }
  SetFrameCount(first);
  return true;
}

// Rounds up to whole blocks: 300 frames at 256 a block become 512. The result can differ from the
// request, as a pinned top block stops shrinking and the pool may grant fewer blocks.
uint32_t PageCache::Resize(uint32_t frames) {
  frames = std::clamp(frames, min_frames_, max_frames_);
  const auto wanted_blocks = (frames + frames_per_block_ - 1) / frames_per_block_;
  bool write_failed = false;
  if (wanted_blocks < blocks_.size() && idle_release_) idle_release_();
  while (blocks_.size() > wanted_blocks && DropTopBlock(write_failed)) {
    pool_.Return(0, blocks_.back());
    blocks_.pop_back();
  }
  if (wanted_blocks > blocks_.size()) {
    for (std::byte* block : pool_.Acquire(0, wanted_blocks - blocks_.size())) {
      blocks_.push_back(block);
    }
    SetFrameCount(static_cast<uint32_t>(blocks_.size()) * frames_per_block_);
  }
  return frame_count_;
}

// Called by the pool, which does its own accounting, so the block is not passed to Return here.
// The last block is kept, and the contents are cleared before another client gets the memory.
bool PageCache::ReleaseBlock(std::byte*& block) {
  if (blocks_.size() <= 1) return false;
  if (idle_release_) idle_release_();
  bool write_failed = false;
  if (!DropTopBlock(write_failed)) return false;
  block = blocks_.back();
  blocks_.pop_back();
  std::memset(block, 0, PageMemoryPool::kBlockSize);
  return true;
}

bool PageCache::AcquireBlock(std::byte* block) {
  if (frame_count_ + frames_per_block_ > max_frames_) return false;
  blocks_.push_back(block);
  SetFrameCount(frame_count_ + frames_per_block_);
  return true;
}

// Runs once per frame_count_ ticks and grows the cache by an eighth of the file when there were
// fewer than 500 fetches per read. 10000 fetches with 40 reads give 250, so it grows.
void PageCache::GrowthCheck() {
  if (ticks_since_check_ < frame_count_) return;
  ticks_since_check_ = 0;
  // GetStatistic resets the counters, so the carried total is added to get a count that does not
  // jump back.
  const uint64_t reads = reads_total_ + counts_[1] - reads_at_check_;
  const uint64_t fetches = fetches_total_ + counts_[0] - fetches_at_check_;
  if (reads > 0 && fetches / reads < kMinHitRatio) {
    const auto growth = static_cast<uint32_t>((file_size_ / 8) >> shift_);
    if (growth > 0 && frame_count_ < max_frames_) Resize(frame_count_ + growth);
  }
  reads_at_check_ = reads_total_ + counts_[1];
  fetches_at_check_ = fetches_total_ + counts_[0];
}

uint32_t PageCache::GetStatistic(Statistic id) {
  const auto index = static_cast<uint32_t>(id);
  switch (id) {
    case Statistic::kFetches:
    case Statistic::kReads:
    case Statistic::kWrites: {
      // Reading one of these returns the count since the previous reading and resets it; the
      // totals keep the sum for GrowthCheck.
      const uint32_t value = counts_[index];
      totals_[index] += value;
      if (id == Statistic::kFetches) fetches_total_ += value;
      if (id == Statistic::kReads) reads_total_ += value;
      counts_[index] = 0;
      return value;
    }
    case Statistic::kFrames:
      return frame_count_;
    case Statistic::kMinFrames:
      return min_frames_;
    case Statistic::kMaxFrames:
      return max_frames_;
    case Statistic::kPins:
      return pins_;
    case Statistic::kDirty:
      return dirty_count_;
    case Statistic::kAvailableKb:
      return static_cast<uint32_t>(platform::QueryMemoryStatus().available / kBytesPerKb);
    case Statistic::kReserveKb:
      return static_cast<uint32_t>(pool_.ReserveBytes() / kBytesPerKb);
  }
  return 0;
}

}  // namespace zm
