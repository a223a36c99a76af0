#pragma once

#include <cstdint>

namespace zm {

// Directions of travel as cursors keep them.
enum class CursorDirection : uint8_t { kForward = 1, kBackward = 255 };

inline constexpr CursorDirection Opposite(CursorDirection direction) {
  return direction == CursorDirection::kForward ? CursorDirection::kBackward
                                                : CursorDirection::kForward;
}

// Flags of a result cursor. A row notice sets kPositionChanged on every owner of a cursor of the
// table, and on the owner of a cursor standing on the row its own flag: kRowReplaced with
// kRowDeleted for a row that moved to a new version, kRowDeleted for a deleted row.
enum ResultCursorFlag : uint8_t {
  kCursorNoCurrentRow = 1,
  kCursorRowReplaced = 2,
  kCursorPositionChanged = 4,
  kCursorAlwaysHasRow = 8,
  kCursorRereadNeeded = 16,
  kCursorRowDeleted = 32,
};

// What a row notice says happened to a row.
enum RowNotice : uint8_t {
  kRowNoticeChanged = 0,
  kRowNoticeDeleted = kCursorRowDeleted,
  kRowNoticeMoved = kCursorRowDeleted | kCursorRowReplaced,
};

}  // namespace zm
