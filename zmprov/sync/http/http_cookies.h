#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zm::sync {

// The cookies a server (or a relay server) set: names and values only, attributes dropped.
class CookieList {
 public:
  enum class AddResult : uint8_t { kOk = 0, kNoMemory = 1, kNothingUsable = 2 };

  // A Set-Cookie value: cookies separated by ",", each name=value then attributes after ";".
  // A name without value removes that cookie.
  AddResult Add(std::string_view text);
  void Set(std::string_view name, std::string_view value);
  void Remove(std::string_view name);
  void Clear() { cookies_.clear(); }
  bool Empty() const { return cookies_.empty(); }

  // For a request header: pairs joined by "; ", values quoted when they need it.
  std::string HeaderText() const;
  // Pairs joined by "," without quotes.
  std::string PlainText() const;

 private:
  struct Cookie {
    std::string name;
    std::string value;
  };
  std::vector<Cookie> cookies_;
};

}  // namespace zm::sync
