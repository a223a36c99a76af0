#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zm {

// Results of option-list operations.
enum class OptionResult : uint8_t {
  kOk = 0,
  kNoMemory = 1,
  kWrongType = 2,
  kNotFound = 3,
  kSyntax = 4,
  kUnterminated = 5,
};

// One key=value entry. Its texts are wiped when it goes, since values may be passwords.
class OptionNode {
 public:
  static constexpr uint16_t kUnread = 1;
  static constexpr uint16_t kDuplicate = 2;
  static constexpr uint16_t kQuoted = 4;
  static constexpr uint16_t kPrefixed = 8;
  static constexpr uint16_t kExcluded = 16;
  // An alias entry whose value was copied under the key that readers look for; a text written
  // for opening leaves it out, so that the reader does not meet a key it does not know.
  static constexpr uint16_t kAliasCopied = 32;

  OptionNode(std::string key, std::string value, char quote);
  ~OptionNode();
  OptionNode(const OptionNode&) = delete;
  OptionNode& operator=(const OptionNode&) = delete;

  // The key as written, and as compared (after an accepted prefix).
  const std::string& KeyAsWritten() const { return key_; }
  std::string_view Key() const { return std::string_view(key_).substr(key_offset_); }
  const std::string& Value() const { return value_; }
  uint16_t flags() const { return flags_; }
  void SetFlags(uint16_t bits) { flags_ = static_cast<uint16_t>(flags_ | bits); }
  void ClearFlags(uint16_t bits) { flags_ = static_cast<uint16_t>(flags_ & ~bits); }
  char quote() const { return quote_; }

  bool KeyEquals(std::string_view key) const;
  // The key starts with prefix (letters ignoring case) followed by '_' or ':'; on success later
  // comparisons see only the rest of the key.
  bool KeyHasPrefix(std::string_view prefix);

  // An unsigned number (decimal, 0 octal, 0x hexadecimal), optionally "-" and a second one.
  OptionResult ReadValue(uint32_t& low, uint32_t& high) const;
  OptionResult GetBool(bool& out) const;
  // With suffixes, K, M or G multiply by 2^10, 2^20, 2^30, saturating at 4294967295.
  OptionResult GetUnsigned(uint32_t& out, bool suffix_allowed) const;
  // Splits the value at its first bracket: the text before it and the bracket contents.
  OptionResult ReadBracketedValue(std::string_view& before, std::string_view& inside);

 private:
  std::string key_;
  std::string value_;
  uint32_t key_offset_ = 0;
  uint16_t flags_;
  char quote_;
  std::string before_bracket_;
  std::string bracket_contents_;
  bool bracket_split_ = false;
};

// An ordered list of key=value entries parsed from text such as "DBF=a.zdb;UID=x;CON='a;b'".
// Entries are separated by ';'; a value may be quoted with ' or " and may hold brackets ( )
// and { } inside which ';' is ordinary. The list owns its entries.
class OptionList {
 public:
  // Lookup flags.
  static constexpr uint32_t kMarkRead = 1;
  static constexpr uint32_t kMarkDuplicates = 2;

  OptionResult Parse(std::string_view text);
  // The offset of the entry at which the last parse failed.
  size_t ErrorPosition() const { return error_position_; }

  // For every entry whose key is not one of exact: the first accepted prefix flags it
  // kPrefixed, or kExcluded when written with a leading "!".
  void FlagPrefixedKeys(std::span<const std::string_view> prefixes,
                        std::span<const std::string_view> exact);

  // The winning entry for any of keys: an entry with a prefix beats a plain one, and among
  // equals the later wins; excluded entries are never chosen.
  OptionNode* LastMatch(std::span<const std::string_view> keys, uint32_t flags);
  OptionNode* LastMatch(std::string_view key, uint32_t flags) {
    return LastMatch({&key, 1}, flags);
  }
  OptionNode* FirstMatch(std::span<const std::string_view> keys, uint32_t flags);
  OptionNode* NextMatch(std::span<const std::string_view> keys, const OptionNode* after,
                        uint32_t flags);
  OptionNode* FirstFlagged(uint16_t bits) const { return NextFlagged(bits, nullptr); }
  OptionNode* NextFlagged(uint16_t bits, const OptionNode* after) const;

  OptionResult FindValue(std::string_view key, uint32_t& low, uint32_t& high, uint32_t flags);
  OptionResult FindBool(std::string_view key, bool& out, uint32_t flags);
  OptionResult FindUnsigned(std::string_view key, uint32_t& out, bool suffix, uint32_t flags);
  OptionResult FindString(std::string_view key, std::string_view& out, uint32_t flags);

  void SetFlags(std::string_view key, uint16_t bits);
  void ClearFlags(std::string_view key, uint16_t bits);

  OptionResult Append(std::string_view key, std::string_view value, char quote = 0);
  OptionResult InsertBefore(std::string_view key, std::string_view value,
                            const OptionNode* position);
  OptionResult Remove(const OptionNode* node);
  OptionResult RemoveAll(std::string_view key);

  // The list as text, each entry followed by the separator; returns the size needed with the
  // terminating NUL. out may be empty; it is cut and always terminated. Entries that have any
  // of the skip bits are left out.
  size_t ToText(std::span<char> out, char separator, uint16_t skip = 0) const;

  size_t Count() const { return nodes_.size(); }
  const std::vector<std::unique_ptr<OptionNode>>& Nodes() const { return nodes_; }

 private:
  size_t IndexOf(const OptionNode* node) const;
  std::vector<std::unique_ptr<OptionNode>> nodes_;
  size_t error_position_ = 0;
};

// True when text can stand as a parameter value as it is: not empty, not starting with a blank
// or a quote, not ending with a blank, no control character and no ';'.
bool ParameterValueIsPlain(std::string_view text);

// The quote that makes key=value read back as exactly that one entry: 0 when the value can
// stand plain, else ' or " (" when the value holds an apostrophe). Nothing when no quote works
// or the key cannot stand in an option text (it holds "=", "#" or ";").
std::optional<char> QuoteForAppending(std::string_view key, std::string_view value);

}  // namespace zm
