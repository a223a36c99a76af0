/*
 * Keeps a table's indexes as red-black trees in one file and changes their nodes in place. After
 * the definitions comes an area of rows, with one node for each index in a row, so a node number
 * means the same row in all of them. Load reads the definitions, and BuildMissingTrees must give
 * each tree its nil and head nodes before keys are inserted, removed or searched. Nodes hold no
 * parent link, so changes carry the path walked down from the head. Each index has its own free
 * list and cache, and the lists must hand out numbers in step.
 */
#include "vexa/core/store/table_index.h"

#include <algorithm>
#include <cstring>

#include "vexa/core/store/table_format.h"
#include "vexa/core/text/vo_string.h"

namespace vo {
namespace {

constexpr size_t kCountSize = 2;
constexpr size_t kLengthSize = 4;
constexpr size_t kWordsSize = 12;
// The fixed part of an index definition: key length, field count, then the head, nil and
// free-list node words.
constexpr size_t kKeyLengthOffset = 0;
constexpr size_t kFieldCountOffset = 2;
constexpr size_t kWordsOffset = 4;
constexpr size_t kHeadWord = 0;
constexpr size_t kNilWord = 4;
constexpr size_t kFreeHeadWord = 8;
constexpr size_t kFixedSize = kWordsOffset + kWordsSize;
constexpr size_t kFieldNumberSize = 2;
constexpr size_t kZeroChunk = 65536;
constexpr uint64_t kMaxTextBytes = 65536;
// The left word has a second use: while a node is free, it holds the number of the next free node.
constexpr uint32_t kLeftWord = 0;
constexpr uint32_t kRightWord = 4;
constexpr uint32_t kColourByte = 8;
constexpr uint8_t kRed = 1;
constexpr uint8_t kBlack = 0;
constexpr uint32_t kUnset = IndexDefinition::kUnsetNode;

void AppendText(std::vector<uint8_t>& out, std::u16string_view text) {
  // The length counts bytes and includes the terminator, so a text of two characters is stored
  // with length 6. ReadText relies on this.
  AppendLe32(out, static_cast<uint32_t>((text.size() + 1) * 2));
  AppendUtf16Le(out, text);
  AppendLe16(out, 0);
}

// Reads a length-prefixed terminated text at *at; kKrWrongState for a length the file cannot hold.
int32_t ReadText(TableFile* file, uint64_t file_size, uint64_t* at, std::u16string* text) {
  uint8_t word[kLengthSize];
  if (const int32_t r = file->ReadAt(*at, word); r != 0) return kKrWrongState;
  const uint32_t length = LoadLe32(word, 0);
  *at += kLengthSize;
  // The smallest valid length is 2, the terminator alone. Checking against the cap and the file
  // size before the vector is made keeps a damaged length from causing a huge allocation.
  if (length < 2 || length % 2 != 0 || length > kMaxTextBytes || *at + length > file_size) {
    return kKrWrongState;
  }
  std::vector<uint8_t> bytes(length);
  if (file->ReadAt(*at, bytes) != 0) return kKrWrongState;
  *at += length;
  text->clear();
  for (size_t i = 0; i + 1 < length; i += 2) {
    const auto c = static_cast<char16_t>(LoadLe16(bytes, i));
    // The text ends at the first zero, though *at has already moved past the full stored length,
    // so the next read starts in the right place.
    if (c == 0) break;
    *text += c;
  }
  return 0;
}

}  // namespace

// The bytes follow the order in which Load reads them. The three node words start unset, because
// the trees themselves come later from BuildMissingTrees. Load refuses a definition whose key
// length is not the sum of its fields' slot sizes, so the caller must supply matching ones.
std::vector<uint8_t> IndexSet::EncodeNew(const std::vector<IndexDefinition>& indexes) {
  std::vector<uint8_t> out;
  AppendLe16(out, static_cast<uint16_t>(indexes.size()));
  for (const IndexDefinition& def : indexes) {
    AppendText(out, def.name);
    AppendText(out, def.expression);
    AppendLe16(out, def.key_length);
    AppendLe16(out, static_cast<uint16_t>(def.fields.size()));
    AppendLe32(out, kUnset);
    AppendLe32(out, kUnset);
    AppendLe32(out, kUnset);
    for (uint16_t field : def.fields) AppendLe16(out, field);
  }
  return out;
}

int32_t IndexSet::Load(TableFile* file, const std::vector<uint32_t>& slot_sizes) {
  Unload();
  file_ = file;
  const int64_t size = file->Size();
  if (size < static_cast<int64_t>(kCountSize)) return kKrWrongState;
  const auto file_size = static_cast<uint64_t>(size);
  uint8_t count_bytes[kCountSize];
  if (file->ReadAt(0, count_bytes) != 0) return kKrWrongState;
  const uint16_t count = LoadLe16(count_bytes, 0);
  uint64_t at = kCountSize;
  size_t row_offset = 0;
  for (uint16_t n = 0; n < count; ++n) {
    Index index;
    if (ReadText(file, file_size, &at, &index.def.name) != 0 ||
        ReadText(file, file_size, &at, &index.def.expression) != 0) {
      return kKrWrongState;
    }
    uint8_t fixed[kFixedSize];
    if (at + sizeof(fixed) > file_size || file->ReadAt(at, fixed) != 0) return kKrWrongState;
    index.def.key_length = LoadLe16(fixed, kKeyLengthOffset);
    const uint16_t fields = LoadLe16(fixed, kFieldCountOffset);
    // The absolute place of the three node words is kept, so that WriteWords can update them
    // without reading the variable-length definitions again.
    index.words_offset = at + kWordsOffset;
    index.def.head = LoadLe32(fixed, kWordsOffset + kHeadWord);
    index.def.nil = LoadLe32(fixed, kWordsOffset + kNilWord);
    index.def.free_head = LoadLe32(fixed, kWordsOffset + kFreeHeadWord);
    at += sizeof(fixed);
    const uint64_t numbers_size = uint64_t{fields} * kFieldNumberSize;
    if (at + numbers_size > file_size) return kKrWrongState;
    std::vector<uint8_t> numbers(numbers_size);
    if (file->ReadAt(at, numbers) != 0) return kKrWrongState;
    at += numbers.size();
    uint64_t key_bytes = 0;
    for (uint16_t f = 0; f < fields; ++f) {
      const uint16_t field = LoadLe16(numbers, f * kFieldNumberSize);
      // Field numbers count from zero into slot_sizes, so with three fields 2 is the highest valid
      // number.
      if (field >= slot_sizes.size()) return kKrWrongState;
      index.def.fields.push_back(field);
      key_bytes += slot_sizes[field];
    }
    // A key is its fields' slots joined together. With slots of 4 and 10 bytes the key length must
    // be 14; any other value would put the nodes of this index, and of those after it in the row,
    // at wrong offsets.
    if (key_bytes != index.def.key_length) return kKrWrongState;
    // Nodes of one row lie side by side in definition order, so each index begins where the one
    // before it ends. The final sum becomes the row size.
    index.row_offset = row_offset;
    row_offset += NodeSize(index);
    indexes_.push_back(std::move(index));
  }
  // The node area starts directly after the last definition, with no padding.
  area_start_ = at;
  row_size_ = row_offset;
  return 0;
}

void IndexSet::Unload() {
  indexes_.clear();
  file_ = nullptr;
  area_start_ = row_size_ = 0;
}

int32_t IndexSet::Find(std::u16string_view name) const {
  for (size_t i = 0; i < indexes_.size(); ++i) {
    if (EqualsIgnoreCase(indexes_[i].def.name, name)) return static_cast<int32_t>(i);
  }
  return -1;
}

// An empty set gives true, since no index lacks a tree.
bool IndexSet::HasTrees() const {
  return std::all_of(indexes_.begin(), indexes_.end(),
                     [](const Index& index) { return index.def.nil != kUnset; });
}

// The result is always false, so the callers' conditional expression ends in kKrWrongState after
// the damage has been reported.
bool IndexSet::Corrupt(const Index& index) {
  if (on_corrupt_) on_corrupt_(index.def.name);
  return false;
}

// The caller gets a copy, which goes stale as soon as links are written. That is why the fixups
// read a node again after a rotation. A failed read empties this index's cache, so later reads
// come from the file.
int32_t IndexSet::ReadNode(Index& index, uint32_t node, Node* out) {
  if (auto hit = index.cache.find(node); hit != index.cache.end()) {
    *out = hit->second;
    return 0;
  }
  std::vector<uint8_t> bytes(NodeSize(index));
  if (const int32_t r = file_->ReadAt(NodeOffset(index, node), bytes); r != 0) {
    index.cache.clear();
    return r;
  }
  if (index.cache.size() >= kCacheSlots) {
    // Keep the nil and head nodes, which every walk touches.
    for (auto it = index.cache.begin(); it != index.cache.end();) {
      it = (it->first == index.def.nil || it->first == index.def.head) ? std::next(it)
                                                                       : index.cache.erase(it);
    }
  }
  Node parsed;
  parsed.left = LoadLe32(bytes, kLeftWord);
  parsed.right = LoadLe32(bytes, kRightWord);
  parsed.red = bytes[kColourByte] == kRed;
  parsed.key.assign(bytes.begin() + kNodeHeader, bytes.end());
  *out = parsed;
  index.cache.emplace(node, std::move(parsed));
  return 0;
}

// Only the node's header is written, so its key stays as it is. The file goes first and the cached
// copy follows; a failed write drops the cache, since it can no longer be relied on to match the
// file.
int32_t IndexSet::WriteLinks(Index& index, uint32_t node, uint32_t left, uint32_t right, bool red) {
  uint8_t bytes[kNodeHeader];
  StoreLe32(bytes, kLeftWord, left);
  StoreLe32(bytes, kRightWord, right);
  bytes[kColourByte] = red ? kRed : kBlack;
  if (const int32_t r = file_->WriteAt(NodeOffset(index, node), bytes); r != 0) {
    index.cache.clear();
    return r;
  }
  if (auto hit = index.cache.find(node); hit != index.cache.end()) {
    hit->second.left = left;
    hit->second.right = right;
    hit->second.red = red;
  }
  return 0;
}

int32_t IndexSet::SetLeft(Index& index, uint32_t node, uint32_t child) {
  Node n;
  if (const int32_t r = ReadNode(index, node, &n); r != 0) return r;
  return WriteLinks(index, node, child, n.right, n.red);
}

int32_t IndexSet::SetRight(Index& index, uint32_t node, uint32_t child) {
  Node n;
  if (const int32_t r = ReadNode(index, node, &n); r != 0) return r;
  return WriteLinks(index, node, n.left, child, n.red);
}

int32_t IndexSet::SetRed(Index& index, uint32_t node, bool red) {
  // The nil node stands for every missing child and must stay black, so a request to colour it
  // does nothing. Callers can therefore pass a child without testing it.
  if (node == index.def.nil) return 0;
  Node n;
  if (const int32_t r = ReadNode(index, node, &n); r != 0) return r;
  if (n.red == red) return 0;
  return WriteLinks(index, node, n.left, n.right, red);
}

int32_t IndexSet::WriteWords(Index& index) {
  uint8_t words[kWordsSize];
  StoreLe32(words, kHeadWord, index.def.head);
  StoreLe32(words, kNilWord, index.def.nil);
  StoreLe32(words, kFreeHeadWord, index.def.free_head);
  return file_->WriteAt(index.words_offset, words);
}

// Adds kGrowRows rows for all indexes at once, because they share each row. With first_row 5, node
// 5 links to 6, 6 to 7 and so on, and the last new node links to whatever the list held before.
// first_row must lie beyond the rows in use, as the new rows are overwritten whole.
int32_t IndexSet::Grow(uint32_t first_row) {
  std::vector<uint8_t> rows(row_size_ * kGrowRows, 0);
  for (Index& index : indexes_) {
    // Rows first+39 down to first go on the list, so that the lowest is taken first.
    for (uint32_t k = 0; k < kGrowRows; ++k) {
      const uint32_t next = k + 1 < kGrowRows ? first_row + k + 1 : index.def.free_head;
      StoreLe32(rows, k * row_size_ + index.row_offset + kLeftWord, next);
    }
    // Old copies of these numbers would hide the links about to be written.
    for (uint32_t k = 0; k < kGrowRows; ++k) index.cache.erase(first_row + k);
  }
  // The rows are written before any list head points at them, so a failure here leaves the lists
  // unchanged.
  if (const int32_t r = file_->WriteAt(area_start_ + first_row * row_size_, rows); r != 0) {
    return r;
  }
  for (Index& index : indexes_) {
    index.def.free_head = first_row;
    if (const int32_t r = WriteWords(index); r != 0) return r;
  }
  return 0;
}

int32_t IndexSet::TakeFree(Index& index, uint32_t first_row, uint32_t* node) {
  if (index.def.free_head == kUnset) {
    if (const int32_t r = Grow(first_row); r != 0) return r;
  }
  const uint32_t taken = index.def.free_head;
  Node n;
  if (const int32_t r = ReadNode(index, taken, &n); r != 0) return r;
  // The list head moves on, and is stored, before the node's links are cleared. In the opposite
  // order, a failure between the two writes would leave a list head whose next link is 0.
  index.def.free_head = n.left;
  index.cache.erase(taken);
  if (const int32_t r = WriteWords(index); r != 0) return r;
  if (const int32_t r = WriteLinks(index, taken, 0, 0, false); r != 0) return r;
  *node = taken;
  return 0;
}

// If no index has a tree and first_row is 5, the first index grows the area and takes 5 as nil and
// 6 as head. That growth also filled the other lists, so each later index takes 5 and 6 too, and
// all lists then start at 7.
int32_t IndexSet::BuildMissingTrees(uint32_t first_row) {
  for (Index& index : indexes_) {
    if (index.def.nil != kUnset) continue;
    uint32_t nil = 0;
    uint32_t head = 0;
    if (const int32_t r = TakeFree(index, first_row, &nil); r != 0) return r;
    if (const int32_t r = TakeFree(index, first_row, &head); r != 0) return r;
    index.def.nil = nil;
    index.def.head = head;
    // The nil node links to itself. A head whose left link is nil means an empty tree.
    if (const int32_t r = WriteLinks(index, nil, nil, nil, false); r != 0) return r;
    if (const int32_t r = WriteLinks(index, head, nil, nil, false); r != 0) return r;
    // Stored last, so the file names the nil and head nodes only after both have their links.
    if (const int32_t r = WriteWords(index); r != 0) return r;
  }
  return 0;
}

// Forgets the trees but keeps the definitions and the file's size. BuildMissingTrees has to run
// again before the next insert.
int32_t IndexSet::Reset() {
  for (Index& index : indexes_) {
    index.def.head = index.def.nil = index.def.free_head = kUnset;
    index.cache.clear();
    if (const int32_t r = WriteWords(index); r != 0) return r;
  }
  const int64_t end = file_->Size();
  if (end < 0) return kKrShortTransfer;
  const std::vector<uint8_t> zeros(kZeroChunk, 0);
  for (uint64_t at = area_start_; at < static_cast<uint64_t>(end); at += kZeroChunk) {
    // The last piece may be shorter: an area of 150000 bytes is cleared as 65536, 65536 and 18928.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kZeroChunk, end - at));
    if (const int32_t r = file_->WriteAt(at, std::span(zeros).first(n)); r != 0) return r;
  }
  return 0;
}

// Tells which number the next insert will get without taking it. The first list can speak for all
// while they are in step, and Insert checks this for each index.
int32_t IndexSet::PeekFreeNode(uint32_t first_row, uint32_t* node) {
  if (indexes_.empty()) return kKrWrongState;
  if (indexes_[0].def.free_head == kUnset) {
    if (const int32_t r = Grow(first_row); r != 0) return r;
  }
  *node = indexes_[0].def.free_head;
  return 0;
}

int IndexSet::Compare(std::span<const uint8_t> key, uint32_t key_node, bool has_node,
                      const Node& node, uint32_t node_number) const {
  // Keys are ordered as unsigned bytes. The length comes from the stored key, so the caller's key
  // must be at least that long.
  const int order = std::memcmp(key.data(), node.key.data(), node.key.size());
  if (order != 0) return order;
  // Equal keys are ordered by node number, node 7 before node 9, which gives every entry one exact
  // place and lets Remove find the right duplicate. Without a node, equal keys compare as 0.
  if (!has_node || key_node == node_number) return 0;
  return key_node < node_number ? -1 : 1;
}

int32_t IndexSet::Replace(Index& index, uint32_t parent, uint32_t old_child, uint32_t new_child) {
  // The root hangs on the head's left link, so under the head there is no side to choose.
  if (parent == index.def.head) return SetLeft(index, parent, new_child);
  Node p;
  if (const int32_t r = ReadNode(index, parent, &p); r != 0) return r;
  return p.left == old_child ? SetLeft(index, parent, new_child)
                             : SetRight(index, parent, new_child);
}

// Lifts x's right child y into x's place and makes x its left child; y's former left subtree
// becomes x's right. Key order and colours stay as they were. The caller passes the parent, and y
// must be a real node, or the shared nil node would be relinked.
int32_t IndexSet::RotateLeft(Index& index, uint32_t x, uint32_t parent) {
  Node xn;
  if (const int32_t r = ReadNode(index, x, &xn); r != 0) return r;
  const uint32_t y = xn.right;
  Node yn;
  if (const int32_t r = ReadNode(index, y, &yn); r != 0) return r;
  const uint32_t y_left = yn.left;
  if (const int32_t r = SetRight(index, x, y_left); r != 0) return r;
  if (const int32_t r = SetLeft(index, y, x); r != 0) return r;
  return Replace(index, parent, x, y);
}

int32_t IndexSet::RotateRight(Index& index, uint32_t x, uint32_t parent) {
  Node xn;
  if (const int32_t r = ReadNode(index, x, &xn); r != 0) return r;
  const uint32_t y = xn.left;
  Node yn;
  if (const int32_t r = ReadNode(index, y, &yn); r != 0) return r;
  const uint32_t y_right = yn.right;
  if (const int32_t r = SetLeft(index, x, y_right); r != 0) return r;
  if (const int32_t r = SetRight(index, y, x); r != 0) return r;
  return Replace(index, parent, x, y);
}

// Call this once for each index with the number from PeekFreeNode, and with a key of at least
// key_length bytes. The node is written complete before it is linked in, so the tree never reaches
// a half-filled one.
int32_t IndexSet::Insert(size_t i, uint32_t node, std::span<const uint8_t> key,
                         uint32_t first_row) {
  Index& index = indexes_[i];
  uint32_t taken = 0;
  if (const int32_t r = TakeFree(index, first_row, &taken); r != 0) return r;
  // A different number means this index's free list has fallen out of step with the others.
  if (taken != node) return Corrupt(index) ? 0 : kKrWrongState;
  std::vector<uint8_t> bytes(NodeSize(index), 0);
  StoreLe32(bytes, kLeftWord, index.def.nil);
  StoreLe32(bytes, kRightWord, index.def.nil);
  bytes[kColourByte] = kRed;
  std::copy(key.begin(), key.begin() + index.def.key_length, bytes.begin() + kNodeHeader);
  index.cache.erase(node);
  if (const int32_t r = file_->WriteAt(NodeOffset(index, node), bytes); r != 0) return r;

  std::vector<uint32_t> path{index.def.head};
  Node head;
  if (const int32_t r = ReadNode(index, index.def.head, &head); r != 0) return r;
  uint32_t x = head.left;
  bool go_left = true;
  while (x != index.def.nil) {
    // Damaged links can form a loop, and the depth limit is what ends such a walk.
    if (path.size() > kMaxDepth) return Corrupt(index) ? 0 : kKrWrongState;
    Node xn;
    if (const int32_t r = ReadNode(index, x, &xn); r != 0) return r;
    path.push_back(x);
    go_left = Compare(key, node, true, xn, x) < 0;
    x = go_left ? xn.left : xn.right;
  }
  // The path now runs from the head through the root to the new node's parent. In an empty tree it
  // holds just the head, and the node becomes the root.
  const uint32_t parent = path.back();
  const int32_t hung = parent == index.def.head || go_left ? SetLeft(index, parent, node)
                                                           : SetRight(index, parent, node);
  if (hung != 0) return hung;
  return InsertFixup(index, node, path);
}

int32_t IndexSet::InsertFixup(Index& index, uint32_t z, std::vector<uint32_t>& path) {
  const uint32_t head = index.def.head;
  // Three entries mean the head, a grandparent and a parent. With fewer, the parent is the root or
  // the head, and blackening the root at the end is enough.
  while (path.size() >= 3) {
    const uint32_t p = path.back();
    const uint32_t g = path[path.size() - 2];
    Node pn;
    if (const int32_t r = ReadNode(index, p, &pn); r != 0) return r;
    if (!pn.red) break;
    Node gn;
    if (const int32_t r = ReadNode(index, g, &gn); r != 0) return r;
    const bool p_is_left = gn.left == p;
    const uint32_t u = p_is_left ? gn.right : gn.left;
    Node un;
    if (const int32_t r = ReadNode(index, u, &un); r != 0) return r;
    // With 10 above red 5 and red 15, inserting 3 turns 5 and 15 black and 10 red. The path
    // shrinks to the head, the loop ends, and 10 is made black again as the root.
    if (u != index.def.nil && un.red) {
      if (int32_t r = SetRed(index, p, false); r != 0) return r;
      if (int32_t r = SetRed(index, u, false); r != 0) return r;
      if (int32_t r = SetRed(index, g, true); r != 0) return r;
      z = g;
      path.resize(path.size() - 2);
      continue;
    }
    uint32_t top = p;
    const uint32_t gg = path[path.size() - 3];
    const Node& zn_parent = pn;
    const bool z_is_left = zn_parent.left == z;
    // An inner grandchild is first turned outward. With 10, 5 and 7, rotating at 5 puts 7 above
    // it, so 7 is the node that goes black and ends up over 5 and 10.
    if (p_is_left && !z_is_left) {
      if (int32_t r = RotateLeft(index, p, g); r != 0) return r;
      top = z;
    } else if (!p_is_left && z_is_left) {
      if (int32_t r = RotateRight(index, p, g); r != 0) return r;
      top = z;
    }
    if (int32_t r = SetRed(index, top, false); r != 0) return r;
    if (int32_t r = SetRed(index, g, true); r != 0) return r;
    const int32_t rotated = p_is_left ? RotateRight(index, g, gg) : RotateLeft(index, g, gg);
    if (rotated != 0) return rotated;
    break;
  }
  Node hn;
  if (const int32_t r = ReadNode(index, head, &hn); r != 0) return r;
  return SetRed(index, hn.left, false);
}

// Needs the key exactly as it was inserted, since the search goes by key and node number. It also
// puts the node on this index's free list, so Release must not follow for the same node.
int32_t IndexSet::Remove(size_t i, uint32_t node, std::span<const uint8_t> key) {
  Index& index = indexes_[i];
  const uint32_t nil = index.def.nil;
  std::vector<uint32_t> path{index.def.head};
  Node hn;
  if (const int32_t r = ReadNode(index, index.def.head, &hn); r != 0) return r;
  uint32_t z = hn.left;
  while (z != nil) {
    if (path.size() > kMaxDepth) return Corrupt(index) ? 0 : kKrWrongState;
    Node zn;
    if (const int32_t r = ReadNode(index, z, &zn); r != 0) return r;
    const int order = Compare(key, node, true, zn, z);
    if (order == 0) break;
    path.push_back(z);
    z = order < 0 ? zn.left : zn.right;
  }
  if (z == nil) return Corrupt(index) ? 0 : kKrWrongState;

  Node zn;
  if (const int32_t r = ReadNode(index, z, &zn); r != 0) return r;
  const uint32_t z_left = zn.left;
  const uint32_t z_right = zn.right;
  const bool z_red = zn.red;
  const size_t z_slot = path.size();  // where z sits once pushed
  uint32_t y = z;
  // A node with two children cannot be cut out directly. Its successor y, the leftmost node of the
  // right subtree, has no left child and can. The path is extended down to y's parent for the
  // fixup.
  if (z_left != nil && z_right != nil) {
    path.push_back(z);
    y = z_right;
    for (;;) {
      Node yn;
      if (const int32_t r = ReadNode(index, y, &yn); r != 0) return r;
      if (yn.left == nil) break;
      if (path.size() > kMaxDepth) return Corrupt(index) ? 0 : kKrWrongState;
      path.push_back(y);
      y = yn.left;
    }
  }
  Node yn;
  if (const int32_t r = ReadNode(index, y, &yn); r != 0) return r;
  const uint32_t x = yn.left != nil ? yn.left : yn.right;
  const bool y_red = yn.red;
  const uint32_t py = path.back();
  bool x_is_left = true;
  if (py != index.def.head) {
    Node pyn;
    if (const int32_t r = ReadNode(index, py, &pyn); r != 0) return r;
    // The side must be noted before y is unlinked: x may be nil, and afterwards both children of
    // the parent could be nil.
    x_is_left = pyn.left == y;
  }
  if (const int32_t r = Replace(index, py, y, x); r != 0) return r;
  if (y != z) {
    // The successor takes over the removed node's place, links and colour.
    Node zn_now;
    // Read again because unlinking y may have changed z. If z is 10 and y is its direct right
    // child 15 with a child 20, z's right link is now 20; the old copy would make 15 its own
    // child.
    if (const int32_t r = ReadNode(index, z, &zn_now); r != 0) return r;
    const uint32_t new_left = zn_now.left;
    const uint32_t new_right = zn_now.right;
    // Links move rather than keys, because a node number stands for the same row in every index
    // and its key must stay with it.
    if (const int32_t r = WriteLinks(index, y, new_left, new_right, z_red); r != 0) return r;
    if (const int32_t r = Replace(index, path[z_slot - 1], z, y); r != 0) return r;
    // The path must name the node that now stands in this place, or the fixup would work on the
    // removed one.
    path[z_slot] = y;
  }
  // Taking out a black node leaves the paths through x one black node short. A red one changes no
  // count.
  if (!y_red) {
    if (const int32_t r = RemoveFixup(index, x, x_is_left, path); r != 0) return r;
  }
  return ReleaseOne(index, node);
}

// Restores the black count from x upwards. Since x can be the shared nil node, its place is known
// only from the path's last entry and x_is_left, and both must be kept right through each
// rotation.
int32_t IndexSet::RemoveFixup(Index& index, uint32_t x, bool x_is_left,
                              std::vector<uint32_t>& path) {
  const uint32_t nil = index.def.nil;
  for (;;) {
    if (path.size() < 2) break;  // x is the root
    Node xn;
    if (const int32_t r = ReadNode(index, x, &xn); r != 0) return r;
    if (x != nil && xn.red) break;
    const uint32_t p = path.back();
    uint32_t pp = path[path.size() - 2];
    Node pn;
    if (const int32_t r = ReadNode(index, p, &pn); r != 0) return r;
    uint32_t w = x_is_left ? pn.right : pn.left;
    Node wn;
    if (const int32_t r = ReadNode(index, w, &wn); r != 0) return r;
    // A red sibling is rotated above p, which gives x a black sibling. With p 10 and w 20 holding
    // 15 and 25, 20 moves up, 15 becomes the new sibling, and the path ends in 20, 10.
    if (w != nil && wn.red) {
      if (int32_t r = SetRed(index, w, false); r != 0) return r;
      if (int32_t r = SetRed(index, p, true); r != 0) return r;
      const int32_t rotated = x_is_left ? RotateLeft(index, p, pp) : RotateRight(index, p, pp);
      if (rotated != 0) return rotated;
      path.back() = w;
      path.push_back(p);
      pp = w;
      if (int32_t r = ReadNode(index, p, &pn); r != 0) return r;
      w = x_is_left ? pn.right : pn.left;
      if (int32_t r = ReadNode(index, w, &wn); r != 0) return r;
    }
    const uint32_t near = x_is_left ? wn.left : wn.right;
    const uint32_t far = x_is_left ? wn.right : wn.left;
    Node near_n;
    Node far_n;
    if (int32_t r = ReadNode(index, near, &near_n); r != 0) return r;
    const bool near_red = near != nil && near_n.red;
    if (int32_t r = ReadNode(index, far, &far_n); r != 0) return r;
    const bool far_red = far != nil && far_n.red;
    // Making the sibling red evens out the two sides, but everything under p is now one short, so
    // the work goes on with p as x.
    if (!near_red && !far_red) {
      if (int32_t r = SetRed(index, w, true); r != 0) return r;
      x = p;
      path.pop_back();
      if (path.size() >= 2) {
        Node up;
        if (int32_t r = ReadNode(index, path.back(), &up); r != 0) return r;
        x_is_left = up.left == x;
      }
      continue;
    }
    // Only the near child is red, so it is rotated to the outside. With x on the left, w 20 and
    // near 15, 15 becomes the sibling and the now red 20 its far child.
    if (!far_red) {
      if (int32_t r = SetRed(index, near, false); r != 0) return r;
      if (int32_t r = SetRed(index, w, true); r != 0) return r;
      const int32_t rotated = x_is_left ? RotateRight(index, w, p) : RotateLeft(index, w, p);
      if (rotated != 0) return rotated;
      if (int32_t r = ReadNode(index, p, &pn); r != 0) return r;
      w = x_is_left ? pn.right : pn.left;
    }
    if (int32_t r = ReadNode(index, p, &pn); r != 0) return r;
    const bool p_red = pn.red;
    // The sibling will take p's place and so takes its colour, while p and the far child go black.
    // The rotation then gives x's side its missing black node.
    if (int32_t r = SetRed(index, w, p_red); r != 0) return r;
    if (int32_t r = SetRed(index, p, false); r != 0) return r;
    if (int32_t r = ReadNode(index, w, &wn); r != 0) return r;
    const uint32_t w_far = x_is_left ? wn.right : wn.left;
    if (int32_t r = SetRed(index, w_far, false); r != 0) return r;
    const int32_t rotated = x_is_left ? RotateLeft(index, p, pp) : RotateRight(index, p, pp);
    if (rotated != 0) return rotated;
    Node hn;
    if (int32_t r = ReadNode(index, index.def.head, &hn); r != 0) return r;
    // The rotation may have put another node at the top, so the root is fetched through the head
    // for the final colouring.
    x = hn.left;
    break;
  }
  // A red x supplies the missing black node simply by turning black. For nil this does nothing.
  return SetRed(index, x, false);
}

// Uses up one number in every index without adding a key, which keeps the free lists in step. Such
// a node is in no tree and goes back through Release.
int32_t IndexSet::TakeWithoutKey(uint32_t first_row, uint32_t* node) {
  for (Index& index : indexes_) {
    if (const int32_t r = TakeFree(index, first_row, node); r != 0) return r;
  }
  return 0;
}

int32_t IndexSet::ReleaseOne(Index& index, uint32_t node) {
  // The node gets its next link before the list head points at it. Releasing 3 onto the list 7, 8
  // gives 3, 7, 8, so 3 is handed out next.
  if (const int32_t r = WriteLinks(index, node, index.def.free_head, 0, false); r != 0) return r;
  index.def.free_head = node;
  return WriteWords(index);
}

int32_t IndexSet::Release(uint32_t node) {
  for (Index& index : indexes_) {
    if (const int32_t r = ReleaseOne(index, node); r != 0) return r;
  }
  return 0;
}

// The key is copied out, so After and Before can go on from a position even when its node has
// since been removed.
int32_t IndexSet::Position(Index& index, uint32_t node, IndexPosition* out) {
  Node n;
  if (const int32_t r = ReadNode(index, node, &n); r != 0) return r;
  out->key = n.key;
  out->node = node;
  return 0;
}

int32_t IndexSet::First(size_t i, IndexPosition* out) { return Outermost(i, &Node::left, out); }

int32_t IndexSet::Last(size_t i, IndexPosition* out) { return Outermost(i, &Node::right, out); }

// First and Last differ just in the link they follow. An empty tree gives kKrNoRecord.
int32_t IndexSet::Outermost(size_t i, uint32_t Node::*side, IndexPosition* out) {
  Index& index = indexes_[i];
  Node n;
  if (const int32_t r = ReadNode(index, index.def.head, &n); r != 0) return r;
  // The head's left link holds the root.
  uint32_t x = n.left;
  if (x == index.def.nil) return kKrNoRecord;
  for (size_t depth = 0;; ++depth) {
    if (depth > kMaxDepth) return Corrupt(index) ? 0 : kKrWrongState;
    if (const int32_t r = ReadNode(index, x, &n); r != 0) return r;
    if (n.*side == index.def.nil) break;
    x = n.*side;
  }
  return Position(index, x, out);
}

template <typename Decide>
int32_t IndexSet::Descend(Index& index, Decide decide, IndexPosition* out) {
  Node n;
  if (const int32_t r = ReadNode(index, index.def.head, &n); r != 0) return r;
  uint32_t x = n.left;
  uint32_t best = index.def.nil;
  for (size_t depth = 0; x != index.def.nil; ++depth) {
    if (depth > kMaxDepth) return Corrupt(index) ? 0 : kKrWrongState;
    if (const int32_t r = ReadNode(index, x, &n); r != 0) return r;
    const Step step = decide(n, x);
    if (step == Step::kLeftTake || step == Step::kRightTake) best = x;
    x = (step == Step::kLeftTake || step == Step::kLeft) ? n.left : n.right;
  }
  if (best == index.def.nil) return kKrNoRecord;
  return Position(index, best, out);
}

int32_t IndexSet::After(size_t i, const IndexPosition& from, IndexPosition* out) {
  return Descend(
      indexes_[i],
      [&](const Node& n, uint32_t x) {
        // Only entries strictly after the position are taken, so the position itself is never
        // returned; a duplicate key with a higher node number is.
        return Compare(from.key, from.node, true, n, x) < 0 ? Step::kLeftTake : Step::kRight;
      },
      out);
}

int32_t IndexSet::Before(size_t i, const IndexPosition& from, IndexPosition* out) {
  return Descend(
      indexes_[i],
      [&](const Node& n, uint32_t x) {
        return Compare(from.key, from.node, true, n, x) > 0 ? Step::kRightTake : Step::kLeft;
      },
      out);
}

int32_t IndexSet::LowerBound(size_t i, std::span<const uint8_t> key, IndexPosition* out) {
  return Descend(
      indexes_[i],
      [&](const Node& n, uint32_t x) {
        // An equal key is taken and the walk still goes left, so among duplicates the one with the
        // lowest node number is found. If all keys are smaller, the result is kKrNoRecord.
        return Compare(key, 0, false, n, x) <= 0 ? Step::kLeftTake : Step::kRight;
      },
      out);
}

}  // namespace vo
