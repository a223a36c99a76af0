#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zmprov/engine/datetime/timestamp.h"

namespace zm {

// One publication: the tables it synchronizes, each with an optional row condition (the text of
// a WHERE clause). The default publication "zm_default_pub" is always at index 0 of the
// database's array; bit n of a publication mask stands for index n (none from index 64).
inline constexpr const char* kDefaultPublicationName = "zm_default_pub";
inline constexpr size_t kPublicationMaskBits = 64;
inline constexpr uint64_t kDefaultPublicationMask = 1;
inline constexpr uint64_t kAllPublicationsMask = ~kDefaultPublicationMask;
// 1900-01-01 00:00, the last download time of a publication that never downloaded.
inline constexpr uint32_t kNeverDownloadedMinutes = 999218880;

struct Article {
  uint16_t table_number = 0;  // 0: removed, not written
  bool has_condition = false;
  std::string condition;
};

struct Publication {
  uint16_t number = 0;
  std::string name;
  uint64_t sync_value = 0;
  StoredTimestamp last_download{kNeverDownloadedMinutes, 0, 0, 0};
  std::vector<Article> articles;
};

}  // namespace zm
