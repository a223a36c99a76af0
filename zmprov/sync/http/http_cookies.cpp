#include "zmprov/sync/http/http_cookies.h"

#include "zmprov/sync/stream/same_word.h"

namespace zm::sync {
namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

void CookieList::Set(std::string_view name, std::string_view value) {
  for (Cookie& cookie : cookies_) {
    if (SameWord(cookie.name, name)) {
      cookie.value = value;
      return;
    }
  }
  cookies_.push_back({std::string(name), std::string(value)});
}

void CookieList::Remove(std::string_view name) {
  for (auto it = cookies_.begin(); it != cookies_.end(); ++it) {
    if (SameWord(it->name, name)) {
      cookies_.erase(it);
      return;
    }
  }
}

CookieList::AddResult CookieList::Add(std::string_view text) {
  bool found = false;
  size_t at = 0;
  while (at < text.size()) {
    // The first pair of this cookie.
    size_t end = at;
    while (end < text.size() && text[end] != ';' && text[end] != ',') ++end;
    const std::string_view pair = Trim(text.substr(at, end - at));
    at = end;
    if (!pair.empty()) {
      const size_t equals = pair.find('=');
      if (equals == std::string_view::npos) {
        Remove(pair);
        found = true;
      } else if (equals > 0) {
        std::string_view value = Trim(pair.substr(equals + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
          value = value.substr(1, value.size() - 2);
        }
        Set(Trim(pair.substr(0, equals)), value);
        found = true;
      }
    }
    // Attributes up to the next cookie; the date of "expires" holds a ",".
    while (at < text.size() && text[at] == ';') {
      ++at;
      const std::string_view rest = Trim(text.substr(at));
      const bool expires = StartsWithWord(rest, "expires=");
      bool comma_swallowed = false;
      while (at < text.size() && text[at] != ';') {
        if (text[at] == ',') {
          if (!expires || comma_swallowed) break;
          comma_swallowed = true;
        }
        ++at;
      }
    }
    if (at < text.size() && text[at] == ',') ++at;
  }
  return found ? AddResult::kOk : AddResult::kNothingUsable;
}

std::string CookieList::HeaderText() const {
  std::string text;
  for (const Cookie& cookie : cookies_) {
    if (!text.empty()) text += "; ";
    text += cookie.name;
    text += '=';
    if (cookie.value.find_first_of(" ;,'=") != std::string::npos) {
      text += '"' + cookie.value + '"';
    } else {
      text += cookie.value;
    }
  }
  return text;
}

std::string CookieList::PlainText() const {
  std::string text;
  for (const Cookie& cookie : cookies_) {
    if (!text.empty()) text += ',';
    text += cookie.name + "=" + cookie.value;
  }
  return text;
}

}  // namespace zm::sync
