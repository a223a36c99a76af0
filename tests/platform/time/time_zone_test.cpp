#include "platform/time/time_zone.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <fstream>

#include <gtest/gtest.h>

#include "tests/support/temp_home.h"

namespace platform {
namespace {

void AppendBig32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// A header with one local time type and four bytes of names, then that type: UTC-5, "EST".
void AppendSection(std::vector<uint8_t>& out, char version) {
  const uint8_t magic[] = {'T', 'Z', 'i', 'f'};
  out.insert(out.end(), magic, magic + 4);
  out.push_back(static_cast<uint8_t>(version));
  out.insert(out.end(), 15, 0);
  const uint32_t counts[] = {0, 0, 0, 0, 1, 4};  // isut, isstd, leap, time, type, chars
  for (uint32_t count : counts) AppendBig32(out, count);
  const uint8_t type[] = {0xFF, 0xFF, 0xB9, 0xB0, 0, 0};  // -18000 s, not daylight, name 0
  out.insert(out.end(), type, type + 6);
  const uint8_t names[] = {'E', 'S', 'T', 0};
  out.insert(out.end(), names, names + 4);
}

std::vector<uint8_t> VersionTwoFile(const std::string& footer) {
  std::vector<uint8_t> file;
  AppendSection(file, '2');
  AppendSection(file, '2');
  file.insert(file.end(), footer.begin(), footer.end());
  return file;
}

TEST(ZoneFileTest, ReadsTheClosingRule) {
  EXPECT_EQ(ZoneFileRule(VersionTwoFile("\nEST5EDT,M3.2.0,M11.1.0\n")),
            std::optional<std::string>("EST5EDT,M3.2.0,M11.1.0"));
}

TEST(ZoneFileTest, FileWithoutRuleKeepsItsLastLocalTimeType) {
  std::vector<uint8_t> version_one;
  AppendSection(version_one, '\0');
  EXPECT_EQ(ZoneFileRule(version_one), std::optional<std::string>("<EST>5"));
  EXPECT_EQ(ZoneFileRule(VersionTwoFile("\n\n")), std::optional<std::string>("<EST>5"));
}

TEST(ZoneFileTest, EveryTruncationIsRejectedOrReadWithinBounds) {
  const std::vector<uint8_t> file = VersionTwoFile("\nEST5EDT,M3.2.0,M11.1.0\n");
  for (size_t size = 0; size + 1 < file.size(); ++size) {
    const std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<ptrdiff_t>(size));
    const auto rule = ZoneFileRule(cut);
    // Only a cut inside the second section leaves the first one readable on its own.
    if (rule) {
      EXPECT_EQ(*rule, "<EST>5") << "size " << size;
    }
  }
}

TEST(ZoneFileTest, RejectsBadMagicAndCountsBeyondTheFile) {
  std::vector<uint8_t> file = VersionTwoFile("\nUTC0\n");
  file[0] = 'X';
  EXPECT_FALSE(ZoneFileRule(file).has_value());

  file = VersionTwoFile("\nUTC0\n");
  file[36] = 0xFF;  // a type count of 0xFF000001 in the first header
  EXPECT_FALSE(ZoneFileRule(file).has_value());
}

// Sets $TZ for one test; the zone functions read it afresh on every call.
class ScopedTz {
 public:
  explicit ScopedTz(const char* value) {
    if (const char* old = std::getenv("TZ")) previous_ = old;
    if (value != nullptr) {
      setenv("TZ", value, 1);
    } else {
      unsetenv("TZ");
    }
  }
  ~ScopedTz() {
    if (previous_) {
      setenv("TZ", previous_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
  }

 private:
  std::optional<std::string> previous_;
};

TEST(CurrentLocalZoneTest, FollowsTzGivenAsARule) {
  {
    ScopedTz tz("CST6CDT,M4.1.0,M10.5.0");
    const LocalZone zone = CurrentLocalZone();
    EXPECT_EQ(zone.bias, 360);
    EXPECT_EQ(zone.daylight_bias, -60);
    EXPECT_EQ(zone.standard_start.month, 10);
    EXPECT_EQ(zone.daylight_start.month, 4);
  }
  {
    ScopedTz tz("");
    const LocalZone zone = CurrentLocalZone();
    EXPECT_EQ(zone.bias, 0);
    EXPECT_EQ(zone.standard_start.month, 0);
  }
  {
    ScopedTz tz("not a zone");
    EXPECT_EQ(CurrentLocalZone().bias, 0);
  }
}

TEST(CurrentLocalZoneTest, ReadsInstalledZoneFiles) {
  // packages.txt brings the zone files (tzdata).
  ASSERT_TRUE(std::filesystem::exists("/usr/share/zoneinfo/Europe/Dublin"))
      << "no zone files installed";
  {
    ScopedTz tz("Europe/Dublin");
    const LocalZone zone = CurrentLocalZone();
    EXPECT_EQ(zone.bias, 0);
    EXPECT_EQ(zone.daylight_bias, -60);
    EXPECT_EQ(zone.standard_start.month, 10);
    EXPECT_EQ(zone.daylight_start.month, 3);
    EXPECT_EQ(zone.daylight_start.hour, 1);
  }
  {
    ScopedTz tz(":/usr/share/zoneinfo/Australia/Sydney");
    const LocalZone zone = CurrentLocalZone();
    EXPECT_EQ(zone.bias, -600);
    EXPECT_EQ(zone.standard_start.month, 4);
    EXPECT_EQ(zone.daylight_start.month, 10);
  }
  {
    // A name that climbs out of the zone folder is never opened as a file.
    ScopedTz tz("../zoneinfo/Europe/Dublin");
    EXPECT_EQ(CurrentLocalZone().standard_start.month, 0);
  }
}

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

TEST(CurrentLocalZoneTest, NoticesAChangedZoneFile) {
  qv_test::TempHome home;
  const std::filesystem::path zone_file = home.File("localtime");
  WriteFile(zone_file, VersionTwoFile("\nEST5EDT,M3.2.0,M11.1.0\n"));
  const std::string tz = ":" + zone_file.string();
  ScopedTz set(tz.c_str());
  EXPECT_EQ(CurrentLocalZone().bias, 300);

  // Replaced the way packages replace zone files: a new file renamed over the old one.
  const std::filesystem::path next = home.File("localtime.new");
  WriteFile(next, VersionTwoFile("\nAEST-10AEDT,M10.1.0,M4.1.0/3\n"));
  std::filesystem::rename(next, zone_file);
  const LocalZone zone = CurrentLocalZone();
  EXPECT_EQ(zone.bias, -600);
  EXPECT_EQ(zone.daylight_start.month, 10);
}

}  // namespace
}  // namespace platform
