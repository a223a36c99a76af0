#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "lumtrail/config/config.h"
#include "lumtrail/config/settings/prop_cipher.h"
#include "lumtrail/db/connection/connection_factory.h"
#include "lumtrail/db/connection/db_settings.h"
#include "platform/registry/registry.h"
#include "platform/text/utf.h"
#include "tests/lumtrail/db/test_database.h"
#include "tests/lumtrail/db/test_settings.h"
#include "tests/support/postgres_cluster.h"
#include "tests/support/temp_home.h"

namespace lt_config_test {

namespace cfg = com_Telmora_Corrowin;
namespace dbl = com_Telmora_Corrowin_dblayer;

using lt_db_test::Engine;
using lt_db_test::Product;
using lt_db_test::Setup;

// A fresh, seeded configuration database on the engine and for the product asked, named by
// the machine settings so that the store and every node function open it; a new store for
// each test.
class StoreTest : public ::testing::TestWithParam<Setup> {
 protected:
  void SetUp() override {
    const std::u16string where = lt_db_test::FreshDatabase(GetParam(), home_);
    settings_.strings[{dbl::kServerKey, dbl::kTrelmConnectionStringValue}] = where;
    cfg::CConfig::DestroyInstanceForTests();
    connection_ = dbl::OpenDBConnection();
  }
  void TearDown() override {
    cfg::CConfig::DestroyInstanceForTests();
    cfg::SetPropCipher(nullptr);
  }

  // Takes effect for the next store built.
  void SetGroupwareType(const std::u16string& type) {
    const platform::Registry registry(platform::RegistryHive::kLocalMachine);
    registry.CreateKey(cfg::kGroupwareTypeKey);
    registry.SetString(cfg::kGroupwareTypeKey, cfg::kGroupwareTypeValue, type);
  }

  int32_t Count(const std::u16string& sql) {
    const dbl::SQLValue value = connection_->ExecuteScalar(sql);
    return value.IsNull() ? 0 : value.GetInt();
  }
  void Run(const std::u16string& sql) { connection_->ExecuteCommand(sql); }
  bool IsVescor() const { return GetParam().product == Product::kVescor; }

  qv_test::TempHome home_;
  lt_db_test::TestSettings settings_;
  std::unique_ptr<dbl::DBConnection> connection_;
};

#define LT_CONFIG_INSTANTIATE(suite) \
  INSTANTIATE_TEST_SUITE_P(Engines, suite, lt_db_test::AllSetups(), lt_db_test::SetupName)

// Reverses the bytes and flips their bits: enough to show that the store hands the value
// through the cipher both ways. It can be told to fail.
class TestCipher : public cfg::PropCipher {
 public:
  dbl::CByteArray Encrypt(const dbl::CByteArray& plain) override {
    if (fail) throw std::runtime_error("EncryptByteArray: LoadKeys failed");
    return Flip(plain);
  }
  dbl::CByteArray Decrypt(const dbl::CByteArray& cipher) override { return Flip(cipher); }
  bool fail = false;

 private:
  static dbl::CByteArray Flip(const dbl::CByteArray& in) {
    dbl::CByteArray out(in.GetSize());
    for (int32_t i = 0; i < in.GetSize(); ++i) {
      out.GetData()[in.GetSize() - 1 - i] = static_cast<uint8_t>(~in.GetData()[i]);
    }
    return out;
  }
};

}  // namespace lt_config_test
