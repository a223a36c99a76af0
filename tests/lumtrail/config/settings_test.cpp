#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <tuple>
#include <vector>

#include "common/crypto/crypto_status.h"
#include "lumtrail/config/config.h"
#include "lumtrail/config/keys/key_store.h"
#include "lumtrail/config/settings/prop_cipher.h"
#include "lumtrail/config/tables/sql_helpers.h"
#include "lumtrail/db/value/exceptions.h"
#include "lumtrail/db/value/text_functions.h"
#include "platform/text/utf.h"
#include "tests/lumtrail/config/store_fixture.h"

namespace lt_config_test {
namespace {

using cfg::CArgumentException;
using cfg::CConfig;
using cfg::CDataException;
using cfg::CProp;
using cfg::CTemplateSettings;

// Seeded properties the tests use.
constexpr int32_t kServerName = 1;       // string, length 0..100
constexpr int32_t kServerPort = 2;       // int 1..65535, default 5001
constexpr int32_t kCompanyId = 3;        // string
constexpr int32_t kDomain = 7;           // string, length up to 255
constexpr int32_t kUseHttps = 20;        // bool, default false
constexpr int32_t kImapPassword = 1705;  // encrypted string
// Both scheme-3 parts, generated when missing: how an installation makes its pair.
constexpr uint32_t kKeyStoreSetUpFlags = 0x1C;

std::u16string Message(const cfg::CException& error) { return error.GetMessage(); }

class SettingsTest : public StoreTest {
 protected:
  CTemplateSettings NewTemplate(const std::u16string& name) {
    return CConfig::GetInstance()->CreateTemplate(name, u"d");
  }
  std::u16string StoredText(int32_t config_id, int32_t prop_id) {
    const auto rows = connection_->ExecuteQueryGetAllRows(
        u"SELECT PROP_VALUE FROM CFG_PROP_VALUES WHERE CONFIG_ID = " +
        connection_->FormatValue(config_id) + u" AND PROP_ID = " +
        connection_->FormatValue(prop_id));
    EXPECT_EQ(rows.size(), 1u);
    return rows.empty() ? u"" : rows.front().GetValue(0).GetBinaryAsUtf8String();
  }
  int32_t Rows(int32_t config_id, int32_t prop_id) {
    return Count(u"SELECT COUNT(*) FROM CFG_PROP_VALUES WHERE CONFIG_ID = " +
                 connection_->FormatValue(config_id) + u" AND PROP_ID = " +
                 connection_->FormatValue(prop_id));
  }
};

TEST_P(SettingsTest, DefinitionsRenameTheCompanyIdOnlyWhereTheyShould) {
  Run(u"UPDATE CFG_PROP_DEFS SET PROP_DESC = ' the Company ID or company ID ' WHERE PROP_ID = 3");
  const auto update = connection_->CreatePreparedStatement(
      u"UPDATE CFG_PROP_DEFS SET DEFAULT_VALUE = ? WHERE PROP_ID = 902");
  cfg::BindBytes(*update, u"v", dbl::StringToUtf8ByteArray(u" %COMPANY_ID%, Company ID "));
  connection_->ExecuteCommand(*update);
  CConfig* config = CConfig::GetInstance();
  EXPECT_EQ(config->GetPropDef(kCompanyId).name, u"Farm ID");
  EXPECT_EQ(config->GetPropDef(kCompanyId).description, u"the Farm ID or Farm ID");
  EXPECT_EQ(config->GetPropDef(902).initialValue, u" %FARM_ID%, Farm ID ");
  EXPECT_EQ(config->GetPropDef(kDomain).name, u"Domain");
  EXPECT_TRUE(config->GetPropDef(kImapPassword).encrypted);
  EXPECT_EQ(config->GetPropDef(kServerPort).rule->maxValue, 65535);
  EXPECT_EQ(config->GetPropDef(kUseHttps).rule, nullptr);
  try {
    config->GetPropDef(4242);
    FAIL();
  } catch (const CArgumentException& error) {
    EXPECT_EQ(Message(error), u"Property doesn't exist.");
  }
}

TEST_P(SettingsTest, ValidationRulesBoundStringsAndInts) {
  CTemplateSettings settings = NewTemplate(u"t");
  settings.SetString(kDomain, std::u16string(255, u'x'));
  struct Case {
    int32_t prop;
    std::u16string text;
    const char16_t* message;
  };
  const Case cases[] = {
      {kDomain, std::u16string(256, u'x'), u"Value is too long."},
      {kServerPort, u"0", u"Value is out of range."},
      {kServerPort, u"65536", u"Value is out of range."},
  };
  for (const Case& c : cases) {
    try {
      settings.GetProp(c.prop)->SetValueText(c.text);
      ADD_FAILURE() << c.prop;
    } catch (const CArgumentException& error) {
      EXPECT_EQ(Message(error), c.message);
    }
  }
  EXPECT_EQ(settings.GetString(kDomain), std::u16string(255, u'x'));
  EXPECT_EQ(settings.GetInt(kServerPort), 5001);
  settings.SetInt(kServerPort, 65535);
  EXPECT_EQ(StoredText(settings.GetConfigId(), kServerPort), u"65535");
  try {
    settings.GetBool(kServerPort);
    FAIL();
  } catch (const CArgumentException& error) {
    EXPECT_EQ(Message(error), u"Invalid property type.");
  }
}

TEST_P(SettingsTest, ANullMaximumLengthAcceptsOnlyTheEmptyText) {
  Run(u"UPDATE CFG_PROP_VALIDATION SET MAX_LENGTH = NULL WHERE VALIDATION_ID = 7");
  CTemplateSettings settings = NewTemplate(u"t");
  EXPECT_THROW(settings.SetString(kDomain, u"a"), CArgumentException);
  settings.SetString(kDomain, u"");
}

TEST_P(SettingsTest, AMissingValueIsReadAsItsDefaultAndStored) {
  const int32_t id = CConfig::GetInstance()->Tables().Templates().CreateTemplate(u"bare", u"");
  const int32_t config_id = CConfig::GetInstance()->Tables().ConfigIds().CreateTemplateConfigId(id);
  EXPECT_EQ(CConfig::GetInstance()->Tables().ConfigIds().CreateTemplateConfigId(id), config_id);
  CTemplateSettings settings(id);
  EXPECT_EQ(Rows(config_id, kServerPort), 0);
  EXPECT_EQ(settings.GetInt(kServerPort), 5001);
  EXPECT_EQ(StoredText(config_id, kServerPort), u"5001");
  // Only the text "0" is false.
  for (const auto& [text, expected] : {std::pair{u"0", false}, {u"false", true}, {u"", true}}) {
    settings.GetProp(kUseHttps)->SetValueText(text);
    EXPECT_EQ(settings.GetBool(kUseHttps), expected);
    EXPECT_EQ(StoredText(config_id, kUseHttps), expected ? u"1" : u"0");
  }
}

TEST_P(SettingsTest, AnUnchangedValueIsNotWrittenAgain) {
  CTemplateSettings settings = NewTemplate(u"t");
  settings.SetInt(kServerPort, 80);
  const dbl::DateTime stamped = settings.GetProp(kServerPort)->GetLastUpdate();
  Run(u"UPDATE CFG_PROP_VALUES SET LAST_UPD_DT = " + connection_->FormatValue(dbl::DateTime(2.0)) +
      u" WHERE PROP_ID = 2");
  settings.SetInt(kServerPort, 80);
  EXPECT_NE(settings.GetProp(kServerPort)->GetLastUpdate(), stamped);
  EXPECT_EQ(settings.GetProp(kServerPort)->GetLastUpdate(), dbl::DateTime(2.0));
}

TEST_P(SettingsTest, AnUncachedPropertyReadsBeforeItWrites) {
  CTemplateSettings first = NewTemplate(u"t");
  CTemplateSettings second(first.GetTemplateId());
  EXPECT_EQ(second.GetInt(kServerPort), 5001);
  first.SetInt(kServerPort, 80);
  // The second object last saw 5001; setting 5001 again must still restore it.
  second.SetInt(kServerPort, 5001);
  EXPECT_EQ(StoredText(first.GetConfigId(), kServerPort), u"5001");
  second.GetProp(kServerPort)->SetDisplayMode(3);
  EXPECT_EQ(first.GetProp(kServerPort)->GetDisplayMode(), 3);
  EXPECT_EQ(StoredText(first.GetConfigId(), kServerPort), u"5001");
}

TEST_P(SettingsTest, EncryptedValuesAreStoredAsLettersAndAFailedWriteIsRepeated) {
  TestCipher cipher;
  cfg::SetPropCipher(&cipher);
  CTemplateSettings settings = NewTemplate(u"t");
  EXPECT_EQ(StoredText(settings.GetConfigId(), kImapPassword), u"");
  settings.SetString(kImapPassword, u"abc");
  // "abc" and its zero as UTF-16LE, reversed and inverted: FF FF FF 9C FF 9D FF 9E.
  EXPECT_EQ(StoredText(settings.GetConfigId(), kImapPassword), u"PPPPPPJMPPJNPPJO");
  CTemplateSettings reader(settings.GetTemplateId());
  EXPECT_EQ(reader.GetString(kImapPassword), u"abc");
  reader.Reload();
  EXPECT_EQ(reader.GetProp(kImapPassword)->GetString(), u"abc");

  cipher.fail = true;
  EXPECT_THROW(settings.SetString(kImapPassword, u"xyz"), std::runtime_error);
  cipher.fail = false;
  settings.SetString(kImapPassword, u"xyz");
  EXPECT_EQ(CTemplateSettings(settings.GetTemplateId()).GetString(kImapPassword), u"xyz");
  // A cached object that failed to write reads again before it decides.
  reader.Reload();
  CProp* cached = reader.GetProp(kImapPassword);
  cipher.fail = true;
  EXPECT_THROW(cached->SetString(u"abc"), std::runtime_error);
  cipher.fail = false;
  cached->SetString(u"abc");
  EXPECT_EQ(settings.GetString(kImapPassword), u"abc");
}

TEST_P(SettingsTest, WithoutAKeyStoreEncryptedWritesFail) {
  CTemplateSettings settings = NewTemplate(u"t");
  EXPECT_THROW(settings.SetString(kImapPassword, u"abc"), std::runtime_error);
  EXPECT_EQ(StoredText(settings.GetConfigId(), kImapPassword), u"");
}

TEST_P(SettingsTest, EncryptedValuesUseTheMachineKeyStore) {
  KeySet keys;
  ASSERT_EQ(LoadKeys(nullptr, &keys, kKeyStoreSetUpFlags), kCryptoOk);
  CTemplateSettings settings = NewTemplate(u"t");
  settings.SetString(kImapPassword, u"abc");
  const std::u16string stored = StoredText(settings.GetConfigId(), kImapPassword);
  // A blob of 131 bytes for 8 bytes of text, two letters a byte.
  EXPECT_EQ(stored.size(), 262u);
  EXPECT_EQ(stored.substr(0, 6), u"IAAAIA");
  EXPECT_EQ(stored.find_first_not_of(u"ABCDEFGHIJKLMNOP"), std::u16string::npos);
  EXPECT_EQ(CTemplateSettings(settings.GetTemplateId()).GetString(kImapPassword), u"abc");
}

TEST_P(SettingsTest, TheEmailPresetSwitchesFoldersOff) {
  SetGroupwareType(u"email");
  CTemplateSettings settings = NewTemplate(u"t");
  const int32_t config_id = settings.GetConfigId();
  EXPECT_EQ(StoredText(config_id, 2000), u"Email");
  EXPECT_EQ(StoredText(config_id, 2200), u"0");
  for (const int32_t folder : {100, 200, 400, 500, 700, 800}) {
    EXPECT_EQ(StoredText(config_id, folder), u"0");
    EXPECT_EQ(Count(u"SELECT DISPLAY_MODE FROM CFG_PROP_VALUES WHERE PROP_ID = " +
                    connection_->FormatValue(folder)),
              1);
  }
  EXPECT_EQ(Count(u"SELECT DISPLAY_MODE FROM CFG_PROP_VALUES WHERE PROP_ID = 300"), 0);
  // One row per definition, no more.
  EXPECT_EQ(Count(u"SELECT COUNT(*) FROM CFG_PROP_VALUES"),
            CConfig::GetInstance()->GetPropDefs().GetCount());
}

TEST_P(SettingsTest, TheNonePresetAlsoSwitchesInboxOutboxAndTheFurtherFolderOff) {
  SetGroupwareType(u"NONE");
  CTemplateSettings settings = NewTemplate(u"t");
  EXPECT_EQ(StoredText(settings.GetConfigId(), 2000), u"None");
  for (const int32_t folder : {100, 200, 300, 400, 500, 600, 700, 800, 1500}) {
    EXPECT_EQ(StoredText(settings.GetConfigId(), folder), u"0");
    EXPECT_EQ(settings.GetProp(folder)->GetDisplayMode(), 1);
  }
  EXPECT_EQ(settings.GetProp(2200)->GetDisplayMode(), 0);
}

TEST_P(SettingsTest, OtherGroupwareTypesKeepTheirTextAndChangeNothingElse) {
  SetGroupwareType(u"Domino");
  CTemplateSettings settings = NewTemplate(u"t");
  EXPECT_EQ(StoredText(settings.GetConfigId(), 2000), u"Domino");
  EXPECT_EQ(Count(u"SELECT DISPLAY_MODE FROM CFG_PROP_VALUES WHERE PROP_ID = 100"), 0);
  EXPECT_TRUE(CConfig::GetInstance()->IsGroupwareDomino());
}

TEST_P(SettingsTest, TemplatesAreCopiedAndGuarded) {
  CConfig* config = CConfig::GetInstance();
  CTemplateSettings base = NewTemplate(u"base");
  base.SetInt(kServerPort, 81);
  base.SetString(kServerName, u"host");
  CTemplateSettings copy = config->CreateTemplate(u"copy", u"c", u"base");
  EXPECT_EQ(copy.GetName(), u"copy");
  CTemplateSettings reread(u"copy");
  EXPECT_EQ(reread.GetInt(kServerPort), 81);
  EXPECT_EQ(reread.GetString(kServerName), u"host");

  const int32_t rows = Count(u"SELECT COUNT(*) FROM CFG_PROP_VALUES");
  for (const auto& [name, base_name, message] :
       {std::tuple{u"copy", u"nothing", u"Base template does not exist."},
        {u"copy", u"base", u"Template already defined."}}) {
    try {
      config->CreateTemplate(name, u"", base_name);
      ADD_FAILURE();
    } catch (const CArgumentException& error) {
      EXPECT_EQ(Message(error), message);
    }
  }
  EXPECT_EQ(Count(u"SELECT COUNT(*) FROM CFG_PROP_VALUES"), rows);
  EXPECT_EQ(Count(u"SELECT COUNT(*) FROM CFG_TEMPLATES"), 2);
  EXPECT_EQ(config->GetTemplates().GetCount(), 2);

  Run(u"UPDATE CFG_IDS SET PARENT_TEMPLATE_ID = " + connection_->FormatValue(base.GetTemplateId()) +
      u" WHERE CONFIG_ID = " + connection_->FormatValue(copy.GetConfigId()));
  try {
    config->DeleteTemplate(u"base");
    FAIL();
  } catch (const CDataException& error) {
    EXPECT_EQ(Message(error), u"Templates which are parents to active devices cannot be deleted");
  }
  config->DeleteTemplate(u"absent");
  config->DeleteTemplate(u"copy");
  EXPECT_EQ(Count(u"SELECT COUNT(*) FROM CFG_TEMPLATES"), 1);
  EXPECT_THROW(CTemplateSettings(u"copy"), CArgumentException);
}

TEST_P(SettingsTest, NamesWithQuotesMarkersAndBackslashesReadBackUnchanged) {
  const std::u16string name = u"a'\\?\u00e9\U0001F600";
  CConfig* config = CConfig::GetInstance();
  NewTemplate(name).SetInt(kServerPort, 83);
  EXPECT_EQ(CTemplateSettings(name).GetName(), name);
  EXPECT_EQ(config->CreateTemplate(u"x' OR '1'='1", u"d'", name).GetInt(kServerPort), 83);
  EXPECT_EQ(Count(u"SELECT COUNT(*) FROM CFG_TEMPLATES"), 2);
  cfg::CDeviceSettings device = config->CreateDevice(name);
  device.SetName(name);
  EXPECT_EQ(cfg::CDeviceSettings(name).GetDeviceId(), device.GetDeviceId());
}

TEST_P(SettingsTest, DevicesTakeTheirTemplatesValues) {
  CConfig* config = CConfig::GetInstance();
  NewTemplate(u"t").SetInt(kServerPort, 82);
  try {
    config->CreateDevice(u"none");
    FAIL();
  } catch (const CArgumentException& error) {
    EXPECT_EQ(Message(error), u"Template does not exist.");
  }
  cfg::CDeviceSettings device = config->CreateDevice(u"t");
  cfg::CDeviceSettings second = config->CreateDevice(u"t");
  EXPECT_NE(device.GetDeviceId(), second.GetDeviceId());
  EXPECT_EQ(device.GetInt(kServerPort), 82);
  EXPECT_EQ(device.GetName(), u"");
  device.SetName(u"pad");
  dbl::DateTime when;
  when.SetDateTime(2024, 5, 6, 7, 8, 9);
  device.SetLastSettingsUpdate(when);
  cfg::CDeviceSettings by_name(u"pad");
  EXPECT_EQ(by_name.GetDeviceId(), device.GetDeviceId());
  EXPECT_EQ(by_name.GetLastSettingsUpdate(), when);
  by_name.SetName(u"pad2");
  EXPECT_EQ(by_name.GetLastSettingsUpdate(), when);

  config->DeleteDevice(u"pad2");
  EXPECT_EQ(Count(u"SELECT COUNT(*) FROM DEVICES"), 1);
  EXPECT_EQ(Count(u"SELECT COUNT(*) FROM CFG_IDS WHERE DEVICE_ID = " +
                  connection_->FormatValue(device.GetDeviceId())),
            1);
}

TEST_P(SettingsTest, GetPropsCompletesAConfigurationWithEveryDefault) {
  CConfig* config = CConfig::GetInstance();
  const int32_t id = config->Tables().Templates().CreateTemplate(u"bare", u"");
  config->Tables().ConfigIds().CreateTemplateConfigId(id);
  CTemplateSettings settings(id);
  const auto props = settings.GetProps();
  EXPECT_EQ(props.GetCount(), config->GetPropDefs().GetCount());
  EXPECT_EQ(Count(u"SELECT COUNT(*) FROM CFG_PROP_VALUES"), props.GetCount());
  int32_t previous = 0;
  for (CProp* const& prop : props) {
    EXPECT_GT(prop->GetId(), previous);
    previous = prop->GetId();
  }
}

TEST_P(SettingsTest, AnEmptyValueIsStoredAsNullAndADuplicateRowGetsNoThird) {
  CTemplateSettings settings = NewTemplate(u"t");
  const int32_t config_id = settings.GetConfigId();
  EXPECT_EQ(Count(u"SELECT COUNT(*) FROM CFG_PROP_VALUES WHERE PROP_ID = 1 AND PROP_VALUE IS "
                  u"NULL"),
            1);
  Run(u"INSERT INTO CFG_PROP_VALUES (PROP_ID, CONFIG_ID, DISPLAY_MODE, LAST_UPD_DT) VALUES (1, " +
      connection_->FormatValue(config_id) + u", 0, " + connection_->CurrentTimestampSQL() + u")");
  dbl::DateTime time;
  CConfig::GetInstance()->Tables().Values().WriteValue(kServerName, config_id, u"x", time, 0);
  EXPECT_EQ(Rows(config_id, kServerName), 2);
  EXPECT_EQ(Count(u"SELECT COUNT(*) FROM CFG_PROP_VALUES WHERE PROP_ID = 1 AND PROP_VALUE IS "
                  u"NULL"),
            0);
}

TEST_P(SettingsTest, AFailedFirstConstructionIsTriedAgain) {
  auto& where = settings_.strings[{dbl::kServerKey, dbl::kTrelmConnectionStringValue}];
  const std::u16string good = where;
  // A folder that is a plain file cannot be made, not even by root.
  const std::filesystem::path blocker = home_.File("plain");
  std::ofstream(blocker).put('x');
  where = u"Provider=SQLite;Data Source=" + platform::Utf8ToUtf16((blocker / "c.db").string());
  dbl::ResetDbSettingsCache();
  EXPECT_THROW(CConfig::GetInstance(), dbl::DBException);
  where = good;
  dbl::ResetDbSettingsCache();
  EXPECT_EQ(CConfig::GetInstance()->GetPropDef(kServerPort).initialValue, u"5001");
}

TEST_P(SettingsTest, ConcurrentFirstCallsShareOneInstance) {
  constexpr int kThreads = 4;
  std::vector<CConfig*> seen(kThreads);
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&seen, i] { seen[static_cast<size_t>(i)] = CConfig::GetInstance(); });
  }
  for (std::thread& thread : threads) thread.join();
  for (CConfig* config : seen) EXPECT_EQ(config, seen.front());
}

TEST(ConfigContainers, IdMapKeepsKeysInOrder) {
  cfg::CIdMap<int> map;
  EXPECT_EQ(map.GetFirst(), nullptr);
  EXPECT_EQ(map.Lookup(1), nullptr);
  map.SetAt(5, 50);
  map.SetAt(1, 10);
  map.SetAt(3, 30);
  map.SetAt(3, 31);
  EXPECT_EQ(map.GetCount(), 3);
  std::vector<int> walked;
  for (int* value = map.GetFirst(); value != nullptr; value = map.GetNext())
    walked.push_back(*value);
  EXPECT_EQ(walked, (std::vector<int>{10, 31, 50}));
  EXPECT_EQ(map.GetNext(), nullptr);
  EXPECT_EQ(*map.GetAt(1), 31);
  EXPECT_EQ(map.Lookup(2), nullptr);
}

LT_CONFIG_INSTANTIATE(SettingsTest);

}  // namespace
}  // namespace lt_config_test
