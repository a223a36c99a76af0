#include "platform/database/driver.h"

#include <mutex>

#include "platform/database/com_error.h"
#include "platform/database/postgres_driver.h"
#include "platform/database/sqlite_driver.h"
#include "platform/text/utf.h"

namespace platform::database {
namespace {

std::u16string Lower(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return out;
}

std::u16string_view TrimBlanks(std::u16string_view text) {
  while (!text.empty() && (text.front() == u' ' || text.front() == u'\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.remove_suffix(1);
  return text;
}

struct ProviderTable {
  std::mutex lock;
  std::map<std::u16string, DriverFactory> factories;  // by lower-case name
};

ProviderTable& Providers() {
  static ProviderTable* table = [] {
    auto* built_in = new ProviderTable();
    built_in->factories[u"sqlite"] = OpenSqliteDriver;
    built_in->factories[u"vescor.oledb.1"] = OpenSqliteDriver;
    built_in->factories[u"postgresql"] = OpenPostgresDriver;
    return built_in;
  }();
  return *table;
}

}  // namespace

std::u16string ConnectionSettings::Get(const std::u16string& lower_key) const {
  const auto found = values.find(lower_key);
  return found == values.end() ? std::u16string() : found->second;
}

void RegisterProvider(const std::u16string& name, DriverFactory factory) {
  ProviderTable& table = Providers();
  std::lock_guard<std::mutex> guard(table.lock);
  table.factories[Lower(name)] = std::move(factory);
}

void UnregisterProvider(const std::u16string& name) {
  ProviderTable& table = Providers();
  std::lock_guard<std::mutex> guard(table.lock);
  table.factories.erase(Lower(name));
}

std::unique_ptr<Driver> OpenDriver(const ConnectionSettings& settings, const OpenOptions& options) {
  DriverFactory factory;
  {
    ProviderTable& table = Providers();
    std::lock_guard<std::mutex> guard(table.lock);
    const auto found = table.factories.find(Lower(settings.provider));
    if (found != table.factories.end()) factory = found->second;
  }
  if (!factory) {
    throw ComError(ResultCode::kProviderNotFound,
                   {0, u"Provider cannot be found. It may not be properly installed."});
  }
  return factory(settings, options);
}

ConnectionSettings ParseConnectionString(std::u16string_view text) {
  ConnectionSettings settings;
  size_t i = 0;
  while (i < text.size()) {
    size_t equals = text.find(u'=', i);
    size_t semicolon = text.find(u';', i);
    if (equals == std::u16string_view::npos ||
        (semicolon != std::u16string_view::npos && semicolon < equals)) {
      i = semicolon == std::u16string_view::npos ? text.size() : semicolon + 1;
      continue;
    }
    const std::u16string key = Lower(TrimBlanks(text.substr(i, equals - i)));
    size_t at = equals + 1;
    while (at < text.size() && text[at] == u' ') ++at;
    std::u16string value;
    if (at < text.size() && (text[at] == u'"' || text[at] == u'\'')) {
      const char16_t quote = text[at];
      for (++at; at < text.size(); ++at) {
        if (text[at] == quote) {
          if (at + 1 < text.size() && text[at + 1] == quote) {
            value += quote;
            ++at;
            continue;
          }
          ++at;
          break;
        }
        value += text[at];
      }
      const size_t next = text.find(u';', at);
      i = next == std::u16string_view::npos ? text.size() : next + 1;
    } else {
      const size_t end = text.find(u';', at);
      const size_t stop = end == std::u16string_view::npos ? text.size() : end;
      value = std::u16string(TrimBlanks(text.substr(at, stop - at)));
      i = stop == text.size() ? stop : stop + 1;
    }
    if (key.empty()) continue;
    if (key == u"provider") {
      settings.provider = value;
    } else {
      settings.values[key] = value;
    }
  }
  return settings;
}

}  // namespace platform::database
