#include <algorithm>
#include <charconv>

#include "zmprov/engine/catalog/catalog_entry.h"
#include "zmprov/engine/catalog/catalog_numbers.h"
#include "zmprov/engine/catalog/catalog_table.h"
#include "zmprov/engine/catalog/table_stream.h"
#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/error_state.h"

namespace zm {
namespace {

constexpr const char* kPublicationsParameter = "publications";
constexpr char kAllPublications = '*';

bool IsSeparator(char c) { return c == ' ' || c == ',' || c == '\t'; }

void RebuildPublicationMasks(DatabaseObject& db) {
  for (auto& table : db.tables) {
    uint64_t mask = kDefaultPublicationMask;
    for (size_t p = 1; p < db.publications.size() && p < kPublicationMaskBits; ++p) {
      for (const Article& a : db.publications[p].articles) {
        if (a.table_number == table->number) mask |= uint64_t{1} << p;
      }
    }
    table->publication_mask = mask;
  }
}

}  // namespace

bool DatabaseObject::LoadPublications() {
  std::vector<Publication> loaded;
  bool damaged = false;
  const bool walked = ForEachCatalogRow(*this, [&](const CatalogRow& row) {
    if (row.type != kTypePublication) return true;
    Publication p;
    uint16_t number = 0;
    const auto r = std::from_chars(row.name.data(), row.name.data() + row.name.size(), number);
    if (r.ec != std::errc() || !row.long_setting.has_value() ||
        !ReadPublicationStream(*row.long_setting, p)) {
      damaged = true;
      return false;
    }
    p.number = number;
    loaded.push_back(std::move(p));
    return true;
  });
  if (!walked || damaged) {
    if (!ErrorPending()) InternalError(kDamagedCatalogError);
    return false;
  }
  for (size_t i = 0; i < loaded.size(); ++i) {
    if (loaded[i].name == kDefaultPublicationName) {
      std::swap(loaded[0], loaded[i]);
      break;
    }
  }
  publications = std::move(loaded);
  RebuildPublicationMasks(*this);
  return true;
}

int DatabaseObject::FindPublication(std::string_view publication_name) const {
  for (size_t i = 0; i < publications.size(); ++i) {
    if (CatalogNamesEqual(publications[i].name, publication_name)) return static_cast<int>(i);
  }
  return -1;
}

uint16_t DatabaseObject::PublicationIdByName(std::string_view publication_name) const {
  const int n = FindPublication(publication_name);
  return n < 0 ? 0 : publications[static_cast<size_t>(n)].number;
}

uint64_t DatabaseObject::PublicationMaskByName(std::string_view publication_name) const {
  if (publication_name.size() == 1 && publication_name[0] == kAllPublications) {
    return kAllPublicationsMask;
  }
  const int n = FindPublication(publication_name);
  if (n < 0 || static_cast<size_t>(n) >= kPublicationMaskBits) return 0;
  return uint64_t{1} << n;
}

uint64_t DatabaseObject::ParsePublicationList(const char* text, bool raise) {
  if (text == nullptr) return kDefaultPublicationMask;
  std::vector<std::string> names;
  const std::string_view list(text);
  size_t i = 0;
  bool syntax = false;
  while (i < list.size() && !syntax) {
    while (i < list.size() && IsSeparator(list[i])) ++i;
    if (i >= list.size()) break;
    if (list[i] == '"' || list[i] == '\'') {
      const char quote = list[i];
      const size_t end = list.find(quote, i + 1);
      if (end == std::string_view::npos) {
        syntax = true;
        break;
      }
      names.emplace_back(list.substr(i + 1, end - i - 1));
      i = end + 1;
      if (i < list.size() && !IsSeparator(list[i])) syntax = true;
    } else {
      const size_t start = i;
      while (i < list.size() && !IsSeparator(list[i])) ++i;
      names.emplace_back(list.substr(start, i - start));
    }
  }
  if (names.empty() && !syntax) return kDefaultPublicationMask;
  const bool star =
      std::any_of(names.begin(), names.end(), [](const std::string& n) { return n == "*"; });
  if (star && names.size() > 1) syntax = true;
  if (syntax) {
    if (raise) SetErrorStr(SqlCode::kBadParameterList, kPublicationsParameter);
    return 0;
  }
  if (star) return kAllPublicationsMask;
  uint64_t mask = 0;
  for (const std::string& n : names) {
    const int index = FindPublication(n);
    if (index < 0 || static_cast<size_t>(index) >= kPublicationMaskBits) {
      if (raise) SetErrorStr(SqlCode::kPublicationNotFound, n.c_str());
      return 0;
    }
    mask |= uint64_t{1} << index;
  }
  return mask;
}

bool DatabaseObject::ValidatePublicationList(const char* text) {
  // The caller raises its own error: this one is not kept.
  SaveAndClearError();
  ParsePublicationList(text, true);
  const bool ok = !ErrorPending();
  RestoreSavedError();
  return ok;
}

bool DatabaseObject::SetLastDownloadTime(uint64_t mask, const StoredTimestamp& time) {
  for (size_t i = 0; i < publications.size() && i < kPublicationMaskBits; ++i) {
    if ((mask & (uint64_t{1} << i)) == 0) continue;
    publications[i].last_download = time;
    if (!StorePublicationRecord(*this, publications[i])) return false;
  }
  return !ErrorPending();
}

}  // namespace zm

namespace zm {

bool DatabaseObject::SetLastDownloadTimeAndCommit(uint64_t mask, const StoredTimestamp& time) {
  if (!SetLastDownloadTime(mask, time) || !EndStatement()) return false;
  return CommitTransaction(TransactionHooks::Flush::kByMode);
}

}  // namespace zm
