#include "zmprov/engine/options/option_list.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/text/ascii.h"

namespace zm {
namespace {

constexpr std::string_view kKeySeparators = " ;\n\r\t";
constexpr std::string_view kWhiteSpace = " \n\r\t";
constexpr std::string_view kKeyTerminators = "=#;";
constexpr char kValueTerminator = ';';
constexpr uint64_t kMaxUnsigned = std::numeric_limits<uint32_t>::max();
constexpr unsigned kKilo = 10, kMega = 20, kGiga = 30;
constexpr char kExcludeMark = '!';

bool In(std::string_view set, char c) { return set.find(c) != std::string_view::npos; }

std::string_view TrimEnd(std::string_view s) {
  while (!s.empty() && In(kWhiteSpace, s.back())) s.remove_suffix(1);
  return s;
}

// Reads one unsigned number at s[at] (saturating above 32 bits); false when there is no digit.
bool ReadNumber(std::string_view s, size_t& at, uint64_t& value) {
  unsigned base = 10;
  if (at < s.size() && s[at] == '0') {
    base = 8;
    if (at + 1 < s.size() && platform::AsciiLower(s[at + 1]) == 'x') {
      base = 16;
      at += 2;
    }
  }
  const size_t start = at;
  value = 0;
  for (; at < s.size(); ++at) {
    const char c = platform::AsciiLower(s[at]);
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else {
      break;
    }
    if (digit >= base) break;
    value = std::min<uint64_t>(value * base + digit, kMaxUnsigned + 1);
  }
  return at > start;
}

// Scans an unquoted value: to ';' outside brackets. False when a bracket stays open.
bool ScanUnquoted(std::string_view text, size_t& at) {
  int parens = 0;
  int braces = 0;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c == kValueTerminator && parens == 0 && braces == 0) return true;
    if (c == '(') ++parens;
    if (c == ')' && parens > 0) --parens;
    if (c == '{') ++braces;
    if (c == '}' && braces > 0) --braces;
  }
  return parens == 0 && braces == 0;
}

}  // namespace

OptionNode::OptionNode(std::string key, std::string value, char quote)
    : key_(std::move(key)),
      value_(std::move(value)),
      flags_(static_cast<uint16_t>((key_.empty() || key_[0] != '_' ? kUnread : 0) |
                                   (quote != 0 ? kQuoted : 0))),
      quote_(quote) {}

OptionNode::~OptionNode() {
  for (std::string* s : {&key_, &value_, &before_bracket_, &bracket_contents_}) {
    std::fill(s->begin(), s->end(), '\0');
  }
}

bool OptionNode::KeyEquals(std::string_view key) const {
  return platform::AsciiEqualsIgnoringCase(Key(), key);
}

bool OptionNode::KeyHasPrefix(std::string_view prefix) {
  if (key_.size() <= prefix.size()) return false;
  if (!platform::AsciiEqualsIgnoringCase(std::string_view(key_).substr(0, prefix.size()), prefix))
    return false;
  const char next = key_[prefix.size()];
  if (next != '_' && next != ':') return false;
  key_offset_ = static_cast<uint32_t>(prefix.size() + 1);
  return true;
}

OptionResult OptionNode::ReadValue(uint32_t& low, uint32_t& high) const {
  low = high = 0;
  const std::string_view v = value_;
  if (v.empty()) return OptionResult::kOk;
  size_t at = 0;
  uint64_t a = 0;
  if (!ReadNumber(v, at, a)) return OptionResult::kWrongType;
  low = static_cast<uint32_t>(std::min(a, kMaxUnsigned));
  if (at < v.size() && v[at] == '-') {
    ++at;
    uint64_t b = 0;
    if (!ReadNumber(v, at, b)) return OptionResult::kWrongType;
    high = static_cast<uint32_t>(std::min(b, kMaxUnsigned));
  }
  return at == v.size() ? OptionResult::kOk : OptionResult::kWrongType;
}

OptionResult OptionNode::GetBool(bool& out) const {
  for (const char* word : {"1", "y", "yes", "t", "true", "on"}) {
    if (platform::AsciiEqualsIgnoringCase(value_, word)) return out = true, OptionResult::kOk;
  }
  for (const char* word : {"0", "n", "no", "f", "false", "off"}) {
    if (platform::AsciiEqualsIgnoringCase(value_, word)) return out = false, OptionResult::kOk;
  }
  return OptionResult::kWrongType;
}

OptionResult OptionNode::GetUnsigned(uint32_t& out, bool suffix_allowed) const {
  const std::string_view v = value_;
  size_t at = 0;
  uint64_t value = 0;
  if (v.empty() || !ReadNumber(v, at, value)) return OptionResult::kWrongType;
  if (suffix_allowed && at < v.size()) {
    unsigned shift = 0;
    switch (platform::AsciiLower(v[at])) {
      case 'k':
        shift = kKilo;
        break;
      case 'm':
        shift = kMega;
        break;
      case 'g':
        shift = kGiga;
        break;
      default:
        return OptionResult::kWrongType;
    }
    ++at;
    value = value > (kMaxUnsigned >> shift) ? kMaxUnsigned + 1 : value << shift;
  }
  if (at != v.size()) return OptionResult::kWrongType;
  out = static_cast<uint32_t>(std::min(value, kMaxUnsigned));
  return OptionResult::kOk;
}

OptionResult OptionNode::ReadBracketedValue(std::string_view& before, std::string_view& inside) {
  if (!bracket_split_) {
    const size_t open = value_.find_first_of("({");
    if (open == std::string::npos) return OptionResult::kNotFound;
    const char open_char = value_[open];
    const char close_char = open_char == '(' ? ')' : '}';
    int depth = 0;
    size_t close = std::string::npos;
    for (size_t i = open; i < value_.size(); ++i) {
      if (value_[i] == open_char) ++depth;
      if (value_[i] == close_char && --depth == 0) {
        close = i;
        break;
      }
    }
    if (close == std::string::npos) return OptionResult::kSyntax;
    before_bracket_ = value_.substr(0, open);
    bracket_contents_ = value_.substr(open + 1, close - open - 1);
    bracket_split_ = true;
  }
  before = before_bracket_;
  inside = bracket_contents_;
  return OptionResult::kOk;
}

OptionResult OptionList::Parse(std::string_view text) {
  error_position_ = 0;
  size_t at = 0;
  while (at < text.size()) {
    const size_t entry = at;
    while (at < text.size() && In(kKeySeparators, text[at])) ++at;
    if (at == text.size()) break;  // Trailing separators.
    const size_t key_start = at;
    while (at < text.size() && !In(kKeyTerminators, text[at])) ++at;
    const std::string_view key = TrimEnd(text.substr(key_start, at - key_start));
    if (at == text.size() || text[at] == kValueTerminator || key.empty()) {
      error_position_ = entry;
      return OptionResult::kSyntax;
    }
    ++at;  // '=' or '#'.
    while (at < text.size() && In(kWhiteSpace, text[at])) ++at;
    std::string_view value;
    char quote = 0;
    if (at < text.size() && (text[at] == '\'' || text[at] == '"')) {
      const size_t close = text.find(text[at], at + 1);
      if (close == std::string_view::npos) {
        error_position_ = entry;
        return OptionResult::kUnterminated;
      }
      size_t after = close + 1;
      while (after < text.size() && In(kWhiteSpace, text[after])) ++after;
      if (after == text.size() || text[after] == kValueTerminator) {
        quote = text[at];
        value = text.substr(at + 1, close - at - 1);
        at = after;
      }
    }
    if (quote == 0) {
      const size_t value_start = at;
      if (!ScanUnquoted(text, at)) {
        error_position_ = entry;
        return OptionResult::kUnterminated;
      }
      value = TrimEnd(text.substr(value_start, at - value_start));
    }
    if (at < text.size()) ++at;  // The ';'.
    nodes_.push_back(std::make_unique<OptionNode>(std::string(key), std::string(value), quote));
  }
  return OptionResult::kOk;
}

void OptionList::FlagPrefixedKeys(std::span<const std::string_view> prefixes,
                                  std::span<const std::string_view> exact) {
  for (auto& node : nodes_) {
    if (std::any_of(exact.begin(), exact.end(),
                    [&](std::string_view k) { return node->KeyEquals(k); })) {
      continue;
    }
    for (std::string_view prefix : prefixes) {
      const bool excluded = !prefix.empty() && prefix[0] == kExcludeMark;
      if (excluded) prefix.remove_prefix(1);
      if (node->KeyHasPrefix(prefix)) {
        node->SetFlags(excluded ? OptionNode::kExcluded : OptionNode::kPrefixed);
        break;
      }
    }
  }
}

namespace {
bool Matches(const OptionNode& node, std::span<const std::string_view> keys) {
  return std::any_of(keys.begin(), keys.end(),
                     [&](std::string_view k) { return node.KeyEquals(k); });
}
}  // namespace

OptionNode* OptionList::LastMatch(std::span<const std::string_view> keys, uint32_t flags) {
  OptionNode* answer = nullptr;
  for (auto& node : nodes_) {
    if (!Matches(*node, keys)) continue;
    if (flags & kMarkRead) node->ClearFlags(OptionNode::kUnread);
    if (node->flags() & OptionNode::kExcluded) continue;
    const uint16_t mine = node->flags() & OptionNode::kPrefixed;
    if (answer == nullptr || mine >= (answer->flags() & OptionNode::kPrefixed)) {
      if (answer != nullptr && (flags & kMarkDuplicates)) answer->SetFlags(OptionNode::kDuplicate);
      answer = node.get();
    } else if (flags & kMarkDuplicates) {
      node->SetFlags(OptionNode::kDuplicate);
    }
  }
  return answer;
}

OptionNode* OptionList::FirstMatch(std::span<const std::string_view> keys, uint32_t flags) {
  return NextMatch(keys, nullptr, flags);
}

OptionNode* OptionList::NextMatch(std::span<const std::string_view> keys, const OptionNode* after,
                                  uint32_t flags) {
  size_t i = after == nullptr ? 0 : IndexOf(after) + 1;
  for (; i < nodes_.size(); ++i) {
    if (!Matches(*nodes_[i], keys)) continue;
    if (flags & kMarkRead) nodes_[i]->ClearFlags(OptionNode::kUnread);
    if (after != nullptr && (flags & kMarkDuplicates)) {
      nodes_[IndexOf(after)]->SetFlags(OptionNode::kDuplicate);
    }
    return nodes_[i].get();
  }
  return nullptr;
}

OptionNode* OptionList::NextFlagged(uint16_t bits, const OptionNode* after) const {
  size_t i = after == nullptr ? 0 : IndexOf(after) + 1;
  for (; i < nodes_.size(); ++i) {
    if (nodes_[i]->flags() & bits) return nodes_[i].get();
  }
  return nullptr;
}

size_t OptionList::IndexOf(const OptionNode* node) const {
  for (size_t i = 0; i < nodes_.size(); ++i) {
    if (nodes_[i].get() == node) return i;
  }
  return nodes_.size();
}

OptionResult OptionList::FindValue(std::string_view key, uint32_t& low, uint32_t& high,
                                   uint32_t flags) {
  const OptionNode* node = LastMatch(key, flags);
  return node == nullptr ? OptionResult::kNotFound : node->ReadValue(low, high);
}

OptionResult OptionList::FindBool(std::string_view key, bool& out, uint32_t flags) {
  const OptionNode* node = LastMatch(key, flags);
  return node == nullptr ? OptionResult::kNotFound : node->GetBool(out);
}

OptionResult OptionList::FindUnsigned(std::string_view key, uint32_t& out, bool suffix,
                                      uint32_t flags) {
  const OptionNode* node = LastMatch(key, flags);
  return node == nullptr ? OptionResult::kNotFound : node->GetUnsigned(out, suffix);
}

OptionResult OptionList::FindString(std::string_view key, std::string_view& out, uint32_t flags) {
  const OptionNode* node = LastMatch(key, flags);
  if (node == nullptr) return OptionResult::kNotFound;
  out = node->Value();
  return OptionResult::kOk;
}

void OptionList::SetFlags(std::string_view key, uint16_t bits) {
  for (auto& node : nodes_) {
    if (node->KeyEquals(key)) node->SetFlags(bits);
  }
}

void OptionList::ClearFlags(std::string_view key, uint16_t bits) {
  for (auto& node : nodes_) {
    if (node->KeyEquals(key)) node->ClearFlags(bits);
  }
}

OptionResult OptionList::Append(std::string_view key, std::string_view value, char quote) {
  nodes_.push_back(std::make_unique<OptionNode>(std::string(key), std::string(value), quote));
  return OptionResult::kOk;
}

OptionResult OptionList::InsertBefore(std::string_view key, std::string_view value,
                                      const OptionNode* position) {
  const size_t i = IndexOf(position);
  if (position == nullptr || i == nodes_.size()) return OptionResult::kNotFound;
  nodes_.insert(nodes_.begin() + static_cast<std::ptrdiff_t>(i),
                std::make_unique<OptionNode>(std::string(key), std::string(value), 0));
  return OptionResult::kOk;
}

OptionResult OptionList::Remove(const OptionNode* node) {
  const size_t i = IndexOf(node);
  if (node == nullptr || i == nodes_.size()) return OptionResult::kNotFound;
  nodes_.erase(nodes_.begin() + static_cast<std::ptrdiff_t>(i));
  return OptionResult::kOk;
}

OptionResult OptionList::RemoveAll(std::string_view key) {
  const size_t before = nodes_.size();
  std::erase_if(nodes_, [&](const std::unique_ptr<OptionNode>& n) { return n->KeyEquals(key); });
  return nodes_.size() == before ? OptionResult::kNotFound : OptionResult::kOk;
}

size_t OptionList::ToText(std::span<char> out, char separator, uint16_t skip) const {
  std::string text;
  for (const auto& node : nodes_) {
    if ((node->flags() & skip) != 0) continue;
    text += node->KeyAsWritten();
    text += '=';
    if (node->flags() & OptionNode::kQuoted) text += node->quote();
    text += node->Value();
    if (node->flags() & OptionNode::kQuoted) text += node->quote();
    text += separator;
  }
  if (!out.empty()) {
    const size_t n = std::min(text.size(), out.size() - 1);
    std::memcpy(out.data(), text.data(), n);
    out[n] = '\0';
  }
  std::fill(text.begin(), text.end(), '\0');
  return text.size() + 1;
}

bool ParameterValueIsPlain(std::string_view text) {
  constexpr char kFirstPrintable = 32;
  if (text.empty()) return false;
  if (text.front() == ' ' || text.front() == '"' || text.front() == '\'') return false;
  if (text.back() == ' ') return false;
  return std::none_of(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) < kFirstPrintable) || c == ';';
  });
}

namespace {

constexpr std::string_view kKeyForbidden = "=#;";
constexpr char kApostrophe = '\'';
constexpr char kDoubleQuote = '"';

bool ReadsBackAs(std::string_view key, std::string_view value, char quote) {
  std::string text(key);
  text += '=';
  if (quote != 0) text += quote;
  text += value;
  if (quote != 0) text += quote;
  OptionList parsed;
  const bool same = parsed.Parse(text) == OptionResult::kOk && parsed.Count() == 1 &&
                    parsed.Nodes()[0]->Value() == value && parsed.Nodes()[0]->KeyEquals(key);
  std::fill(text.begin(), text.end(), '\0');
  return same;
}

}  // namespace

std::optional<char> QuoteForAppending(std::string_view key, std::string_view value) {
  if (key.find_first_of(kKeyForbidden) != std::string_view::npos) return std::nullopt;
  for (const char quote : {'\0', kApostrophe, kDoubleQuote}) {
    if (quote != 0 && value.find(quote) != std::string_view::npos) continue;
    if (ReadsBackAs(key, value, quote)) return quote;
  }
  return std::nullopt;
}

}  // namespace zm
