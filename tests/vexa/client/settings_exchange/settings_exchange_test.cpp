#include "vexa/client/settings_exchange/settings_exchange.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_home.h"
#include "vexa/client/application/client_app.h"
#include "vexa/client/call/initialize.h"
#include "vexa/core/error/error_codes.h"
#include "vexa/core/folders/data_folders.h"
#include "vexa/core/param/params.h"
#include "vexa/core/settings/app_identity.h"
#include "vexa/core/settings/property_table.h"

namespace {

using vo::CvoDateTime;
using vo::CvoParams;
using vo::CvoRecordset;

std::vector<std::pair<uint32_t, std::u16string>> heard;

void Hear(uint32_t id, vo::PropertyType /*type*/, const char16_t* text) {
  heard.emplace_back(id, text);
}

struct Row {
  int32_t id;
  std::u16string subfolder;
  std::u16string value;
  int32_t display_mode;
};

class SettingsExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vo::SetApplicationId(u"App");
    vo::VOInitialize();
    // The library builds its folders once per process, in the first test's home.
    vo::BuildDataFolders();
    app_ = vo::CClientApp::GetInstance();
    settings().SetChangeCallback(&Hear);
    heard.clear();
    connection_ = std::make_unique<vo::CvoConnection>();
    sender_ = std::make_unique<vo::CVoSettingsExchange>(connection_.get(), app_);
    agent_ = std::make_unique<vo::CVexaSettingsExchange>(sender_.get(), app_);
  }

  vo::CClientSettings& settings() { return app_->settings(); }

  // A "PropChange" call's parameters: the server's time and its change set.
  void PropChange(const CvoDateTime& time, const std::vector<Row>& rows) {
    CvoParams params;
    vo::CvoParam* mod_time = params.AddParam();
    mod_time->set_name(u"ModTime");
    mod_time->SetDateTime(time);
    CvoRecordset change_set;
    change_set.CreateField(u"PropId", vo::kRsInt32, 0);
    change_set.CreateField(u"Subfolder", vo::kRsText, 0);
    change_set.CreateField(u"NewValue", vo::kRsText, 0);
    change_set.CreateField(u"DisplayMode", vo::kRsInt32, 0);
    change_set.CreateTemporaryTable();
    change_set.Open();
    for (const Row& row : rows) {
      change_set.AddNew();
      change_set.SetInt(u"PropId", row.id);
      change_set.SetString(u"Subfolder", row.subfolder);
      change_set.SetString(u"NewValue", row.value);
      change_set.SetInt(u"DisplayMode", row.display_mode);
      change_set.Update();
    }
    ASSERT_EQ(vo::LastErrorCode(), 0);
    vo::CvoParam* set = params.AddParam();
    set->set_name(u"ChangeSet");
    set->SetRecordset(&change_set);
    vo::ClearLastError();
    agent_->Invoke(u"PropChange", &params);
  }

  static CvoDateTime Time(int32_t day) {
    CvoDateTime time;
    time.Set(2024, 5, day, 10, 30, 0);
    return time;
  }

  qv_test::TempHome home_;
  vo::CClientApp* app_ = nullptr;
  std::unique_ptr<vo::CvoConnection> connection_;
  std::unique_ptr<vo::CVoSettingsExchange> sender_;
  std::unique_ptr<vo::CVexaSettingsExchange> agent_;
};

TEST_F(SettingsExchangeTest, LocalChangesWaitForTheServersFirstSettings) {
  ASSERT_EQ(settings().SetValue(101, u"5"), 0u);
  EXPECT_FALSE(sender_->SetServerPropGroup());
  std::vector<vo::ChangeRecord> pending;
  EXPECT_TRUE(settings().CollectChangeSet(&pending) || !pending.empty());
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].id, 101u);
  // Before any settings arrived the server is told the first day of 2001.
  int32_t year = 0, month = 0, day = 0, hour = -1, minute = -1, second = -1;
  sender_->StoredTimestamp().Get(&year, &month, &day, &hour, &minute, &second);
  EXPECT_EQ(std::vector<int32_t>({year, month, day, hour, minute, second}),
            std::vector<int32_t>({2001, 1, 1, 0, 0, 0}));
}

TEST_F(SettingsExchangeTest, AChangeSetIsAppliedOnceAndNotified) {
  ASSERT_EQ(settings().WriteValue(vo::kPropUrlPrefix, u"/keep/"), 0u);
  ASSERT_EQ(settings().SetValue(302, u"9"), 0u);
  heard.clear();
  PropChange(
      Time(1),
      {{1305, u"", u"", 0}, {101, u"a", u"7", 2}, {11200, u"", u"code", 1}, {1302, u"", u"2", 0}});
  EXPECT_EQ(vo::LastErrorCode(), 0);
  // An empty prefix from the server never replaces the working one.
  EXPECT_EQ(settings().GetText(vo::kPropUrlPrefix), u"/keep/");
  std::u16string value;
  ASSERT_EQ(settings().ReadText(101, &value, u"a"), 0u);
  EXPECT_EQ(value, u"7");
  EXPECT_EQ(settings().GetDisplayMode(vo::kPropRegistrationCode), 1);
  EXPECT_NE(settings().ReadText(vo::kPropRegistrationCode, &value), 0u);
  EXPECT_EQ(settings().ReadTimestamp(), u"20240501T103000");
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.back(), std::make_pair(uint32_t{20000}, std::u16string(u"1")));

  // The device's own change could not be queued (no client): it stays for the next round.
  std::vector<vo::ChangeRecord> pending;
  settings().CollectChangeSet(&pending);
  bool still_pending = false;
  for (const vo::ChangeRecord& record : pending) still_pending |= record.id == 302;
  EXPECT_TRUE(still_pending);

  // The same server time again: nothing is applied, nothing notified.
  heard.clear();
  PropChange(Time(1), {{101, u"a", u"8", 0}});
  ASSERT_EQ(settings().ReadText(101, &value, u"a"), 0u);
  EXPECT_EQ(value, u"7");
  EXPECT_TRUE(heard.empty());
}

TEST_F(SettingsExchangeTest, TheServersOtherCallsAndMissingParameters) {
  CvoParams empty;
  agent_->Invoke(u"settingscomplete", &empty);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].first, 20001u);
  vo::ClearLastError();
  agent_->Invoke(u"PropChange", &empty);
  EXPECT_EQ(vo::LastErrorCode(), vo::kErrParamNotFound);
  EXPECT_EQ(heard.size(), 1u);
}

}  // namespace
