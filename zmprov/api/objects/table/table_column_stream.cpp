#include "zmprov/api/objects/table/table_column_stream.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "zmprov/api/objects/statement/piece_stream.h"
#include "zmprov/api/runtime/narrow_copy.h"
#include "zmprov/api/runtime/tables/open_table.h"
#include "zmprov/engine/catalog/table_definition.h"
#include "zmprov/engine/collation/utf.h"

namespace zm::api {
namespace {

using runtime::OpenTableEntry;
using runtime::WithOpenTable;

// A NULL value: nothing to read.
class NullStream final : public ColumnStream {
 public:
  void Seek(uint32_t) override {}
  uint32_t Read(void*, uint32_t) override { return 0; }
  uint32_t Remaining() override { return 0; }
  bool Append(const void*, uint32_t) override { return false; }
  bool Close() override { return true; }
};

// Reads narrow text or bytes from the row buffer's column, from a piece position.
class PieceReader final : public ColumnStream {
 public:
  PieceReader(SQLCA& sqlca, int16_t handle, uint16_t column, bool bytes)
      : sqlca_(sqlca), handle_(handle), column_(column), bytes_(bytes) {}

  void Seek(uint32_t offset) override {
    WithOpenTable<bool>(sqlca_, handle_, false, [&](OpenTableEntry& entry) {
      entry.Column(column_).SeekPiece(offset, false, position_);
      return true;
    });
  }
  uint32_t Read(void* buffer, uint32_t count) override {
    return WithOpenTable<uint32_t>(sqlca_, handle_, 0, [&](OpenTableEntry& entry) -> uint32_t {
      const ValueRef value = entry.Column(column_);
      bool more = false;
      const size_t n =
          bytes_ ? value.GetBytesPiece(static_cast<uint8_t*>(buffer), count, more, position_)
                 : value.GetTextPiece(static_cast<char*>(buffer), count, false, more, position_);
      return static_cast<uint32_t>(n);
    });
  }
  uint32_t Remaining() override {
    return WithOpenTable<uint32_t>(sqlca_, handle_, 0, [&](OpenTableEntry& entry) -> uint32_t {
      const ValueRef value = entry.Column(column_);
      const uint64_t total = bytes_ ? value.GetBinaryLength() : value.GetTextLength(false);
      return total > position_.byte_offset ? static_cast<uint32_t>(total - position_.byte_offset)
                                           : 0;
    });
  }
  bool Append(const void*, uint32_t) override { return false; }
  bool Close() override { return true; }

 private:
  SQLCA& sqlca_;
  int16_t handle_;
  uint16_t column_;
  bool bytes_;
  PiecePosition position_;
};

// Reads UTF-16 text. The value cannot change while the stream is open (every change of the
// row closes it first), so it is converted once; offsets count 16-bit units, and a piece never
// ends inside a surrogate pair.
class WideReader final : public ColumnStream {
 public:
  explicit WideReader(std::u16string text) : text_(std::move(text)) {}
  void Seek(uint32_t offset) override { position_ = std::min<size_t>(offset, text_.size()); }
  uint32_t Read(void* buffer, uint32_t count) override {
    size_t n = std::min<size_t>(count, text_.size() - position_);
    if (n > 0 && n < text_.size() - position_ && IsHighSurrogate(text_[position_ + n - 1])) --n;
    std::memcpy(buffer, text_.data() + position_, n * sizeof(char16_t));
    position_ += n;
    return static_cast<uint32_t>(n);
  }
  uint32_t Remaining() override { return static_cast<uint32_t>(text_.size() - position_); }
  bool Append(const void*, uint32_t) override { return false; }
  bool Close() override { return true; }

 private:
  std::u16string text_;
  size_t position_ = 0;
};

// Appends to the row buffer's column; the value takes its final form at Close. A UTF-16 piece
// that ends inside a surrogate pair keeps that unit for the next piece.
class PieceWriter final : public ColumnStream {
 public:
  PieceWriter(SQLCA& sqlca, int16_t handle, uint16_t column, ColumnStreamKind kind)
      : sqlca_(sqlca), handle_(handle), column_(column), kind_(kind) {}

  void Seek(uint32_t) override {}
  uint32_t Read(void*, uint32_t) override { return 0; }
  uint32_t Remaining() override { return 0; }
  bool Append(const void* data, uint32_t count) override {
    return WithOpenTable<bool>(sqlca_, handle_, false, [&](OpenTableEntry& entry) {
      ValueRef value = entry.Column(column_);
      switch (kind_) {
        case ColumnStreamKind::kAppendNarrow:
          value.AppendText(static_cast<const char*>(data), count);
          break;
        case ColumnStreamKind::kAppendBytes:
          value.AppendBytes(static_cast<const uint8_t*>(data), count);
          break;
        default:
          AppendWide(value, static_cast<const char16_t*>(data), count);
          break;
      }
      return !ErrorPending();
    });
  }
  bool Close() override {
    return WithOpenTable<bool>(sqlca_, handle_, false, [&](OpenTableEntry& entry) {
      ValueRef value = entry.Column(column_);
      if (held_ != 0) {
        value.AppendWideText(&held_, 1);
        held_ = 0;
      }
      if (value.IsLong()) value.FinishPieces(position_);
      return !ErrorPending();
    });
  }

 private:
  void AppendWide(ValueRef& value, const char16_t* text, uint32_t count) {
    std::u16string piece;
    if (held_ != 0) piece.push_back(held_);
    held_ = 0;
    piece.append(text, count);
    if (!piece.empty() && IsHighSurrogate(piece.back())) {
      held_ = piece.back();
      piece.pop_back();
    }
    if (!piece.empty()) value.AppendWideText(piece.data(), piece.size());
  }

  SQLCA& sqlca_;
  int16_t handle_;
  uint16_t column_;
  ColumnStreamKind kind_;
  PiecePosition position_;
  char16_t held_ = 0;
};

}  // namespace

std::unique_ptr<ColumnStream> OpenTableColumnStream(SQLCA& sqlca, int16_t handle, uint16_t column,
                                                    ColumnStreamKind kind) {
  return WithOpenTable<std::unique_ptr<ColumnStream>>(
      sqlca, handle, nullptr, [&](OpenTableEntry& entry) -> std::unique_ptr<ColumnStream> {
        if (!entry.CheckColumn(column)) return nullptr;
        if (IsAppendKind(kind)) {
          const ColumnDefinition& definition = entry.Table().columns[column - 1u];
          if (!TakesPieces(definition.Type())) {
            SetErrorStr(SqlCode::kNotPiecewiseColumn, definition.name.c_str());
            return nullptr;
          }
          if (!entry.Row().SetColumnNull(column - 1u, false)) return nullptr;
          entry.MarkSet(column);
          ValueRef value = entry.Column(column);
          value.SetTextN("", 0);
          if (ErrorPending()) return nullptr;
          return std::make_unique<PieceWriter>(sqlca, handle, column, kind);
        }
        if (!entry.CheckOnRow()) return nullptr;
        if (entry.IsNull(column)) return std::make_unique<NullStream>();
        if (kind == ColumnStreamKind::kReadWide) {
          const std::string text = entry.Column(column).NewText();
          return std::make_unique<WideReader>(
              runtime::WideFrom<runtime::NarrowTarget::kDatabase>(text));
        }
        return std::make_unique<PieceReader>(sqlca, handle, column,
                                             kind == ColumnStreamKind::kReadBytes);
      });
}

}  // namespace zm::api
