#include "platform/database/postgres_driver.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "platform/database/com_error.h"
#include "platform/text/utf.h"

namespace platform::database {
namespace {

// Type numbers of the server's catalogue that results arrive with.
enum class TypeOid : Oid {
  kBool = 16,
  kBytea = 17,
  kName = 19,
  kInt8 = 20,
  kInt2 = 21,
  kInt4 = 23,
  kText = 25,
  kOid = 26,
  kFloat4 = 700,
  kFloat8 = 701,
  kBpchar = 1042,
  kVarchar = 1043,
  kDate = 1082,
  kTimestamp = 1114,
  kTimestampTz = 1184,
  kNumeric = 1700,
};

constexpr int kTextFormat = 0;
constexpr int kBinaryFormat = 1;
constexpr int kMillisecondsPerSecond = 1000;
constexpr size_t kDateTimeLength = 19;
constexpr int kSecondsPerMinute = 60;
constexpr int kMinutesPerHour = 60;

struct ConnCloser {
  void operator()(PGconn* conn) const { PQfinish(conn); }
};
struct ResultCloser {
  void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultCloser>;

// The zone the host's clock shows, as the server names zones, or an offset when none is named.
std::string HostTimeZone() {
  if (const char* tz = std::getenv("TZ"); tz != nullptr && *tz != '\0') {
    return *tz == ':' ? tz + 1 : tz;
  }
  std::ifstream named("/etc/timezone");
  std::string zone;
  if (named && std::getline(named, zone) && !zone.empty()) return zone;
  char link[512];
  const ssize_t length = ::readlink("/etc/localtime", link, sizeof link - 1);
  if (length > 0) {
    const std::string target(link, static_cast<size_t>(length));
    const size_t at = target.find("zoneinfo/");
    if (at != std::string::npos) return target.substr(at + 9);
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const long minutes = local.tm_gmtoff / kSecondsPerMinute;
  char offset[96];
  // POSIX zone texts count west as positive.
  std::snprintf(offset, sizeof offset, "<%+03ld%02ld>%+ld:%02ld", minutes / kMinutesPerHour,
                std::labs(minutes % kMinutesPerHour), -minutes / kMinutesPerHour,
                std::labs(minutes % kMinutesPerHour));
  return offset;
}

std::string EscapeLiteral(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::vector<uint8_t> DecodeBytea(std::string_view text) {
  std::vector<uint8_t> bytes;
  if (text.size() >= 2 && text[0] == '\\' && text[1] == 'x') {
    for (size_t i = 2; i + 1 < text.size(); i += 2) {
      const int high = HexValue(text[i]);
      const int low = HexValue(text[i + 1]);
      if (high < 0 || low < 0) break;
      bytes.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    return bytes;
  }
  for (const char c : text) bytes.push_back(static_cast<uint8_t>(c));
  return bytes;
}

std::u16string UpperName(const char* name) {
  std::string text(name == nullptr ? "" : name);
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return platform::Utf8ToUtf16(text);
}

Variant ReadValue(const PGresult* result, int row, int column) {
  if (PQgetisnull(result, row, column) != 0) return Variant::Null();
  const std::string_view text(PQgetvalue(result, row, column),
                              static_cast<size_t>(PQgetlength(result, row, column)));
  const std::string owned(text);
  switch (static_cast<TypeOid>(PQftype(result, column))) {
    case TypeOid::kBool:
      return Variant::Bool(text == "t");
    case TypeOid::kInt2:
      return Variant::Bool(std::strtol(owned.c_str(), nullptr, 10) != 0);
    case TypeOid::kInt4:
    case TypeOid::kInt8:
    case TypeOid::kOid:
      return Variant::Integer(std::strtoll(owned.c_str(), nullptr, 10));
    case TypeOid::kFloat4:
    case TypeOid::kFloat8:
      return Variant::Double(std::strtod(owned.c_str(), nullptr));
    case TypeOid::kNumeric:
      if (const auto decimal = DecimalFromText(text)) return Variant::Dec(*decimal);
      return Variant::Double(std::strtod(owned.c_str(), nullptr));
    case TypeOid::kDate:
    case TypeOid::kTimestamp:
    case TypeOid::kTimestampTz: {
      std::string_view stamp = text;
      if (stamp.size() > kDateTimeLength) {
        // Drop a zone suffix: the value is already in the session's zone.
        size_t end = kDateTimeLength;
        if (stamp[end] == '.') {
          ++end;
          while (end < stamp.size() && stamp[end] >= '0' && stamp[end] <= '9') ++end;
        }
        stamp = stamp.substr(0, end);
      }
      if (const auto civil = ParseCivil(stamp)) {
        if (const auto date = OleDateFromCivil(*civil)) return Variant::Date(*date);
      }
      return Variant::Text(platform::Utf8ToUtf16(text));
    }
    case TypeOid::kBytea:
      return Variant::Bytes(DecodeBytea(text));
    default:
      return Variant::Text(platform::Utf8ToUtf16(text));
  }
}

class PostgresDriver : public Driver {
 public:
  explicit PostgresDriver(const ConnectionSettings& settings) {
    const std::string host = platform::Utf16ToUtf8(settings.Get(u"data source"));
    const std::string port = platform::Utf16ToUtf8(settings.Get(u"port"));
    const std::string database = platform::Utf16ToUtf8(settings.Get(u"initial catalog"));
    const std::string user = platform::Utf16ToUtf8(settings.Get(u"user id"));
    const std::string password = platform::Utf16ToUtf8(settings.Get(u"password"));
    std::vector<const char*> keys;
    std::vector<const char*> values;
    const auto add = [&](const char* key, const std::string& value) {
      if (value.empty()) return;
      keys.push_back(key);
      values.push_back(value.c_str());
    };
    add("host", host);
    add("port", port);
    add("dbname", database);
    add("user", user);
    add("password", password);
    const std::string encoding = "UTF8";
    add("client_encoding", encoding);
    keys.push_back(nullptr);
    values.push_back(nullptr);
    conn_.reset(PQconnectdbParams(keys.data(), values.data(), 0));
    if (conn_ == nullptr || PQstatus(conn_.get()) != CONNECTION_OK) {
      // libpq's text names the host and user but never the password.
      const std::string reason = conn_ ? PQerrorMessage(conn_.get()) : "out of memory";
      throw ComError(ResultCode::kUnspecifiedError,
                     {0, platform::Utf8ToUtf16("SQLSTATE 08001: " + reason)});
    }
    RunSimple("SET standard_conforming_strings = on");
    RunSimple("SET TIME ZONE " + EscapeLiteral(HostTimeZone()));
  }

  Engine GetEngine() const override { return Engine::kPostgres; }

  ResultSet Execute(const std::string& sql, std::span<const Variant> parameters,
                    const StatementHints& hints) override {
    if (hints.timeout_seconds != timeout_seconds_) {
      RunSimple(
          "SET statement_timeout = " +
          std::to_string(static_cast<int64_t>(hints.timeout_seconds) * kMillisecondsPerSecond));
      timeout_seconds_ = hints.timeout_seconds;
    }
    std::vector<std::string> texts(parameters.size());
    std::vector<const char*> values(parameters.size(), nullptr);
    std::vector<int> lengths(parameters.size(), 0);
    std::vector<int> formats(parameters.size(), kTextFormat);
    std::vector<Oid> types(parameters.size(), 0);
    for (size_t i = 0; i < parameters.size(); ++i) {
      if (!ParameterText(parameters[i], &texts[i], &types[i], &formats[i])) continue;
      values[i] = texts[i].data();
      lengths[i] = static_cast<int>(texts[i].size());
    }
    Result result(PQexecParams(conn_.get(), sql.c_str(), static_cast<int>(parameters.size()),
                               types.data(), values.data(), lengths.data(), formats.data(),
                               kTextFormat));
    CheckResult(result.get());
    ResultSet set;
    const int columns = PQnfields(result.get());
    for (int c = 0; c < columns; ++c) set.columns.push_back({UpperName(PQfname(result.get(), c))});
    const int rows = PQntuples(result.get());
    set.rows.reserve(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) {
      std::vector<Variant> row;
      row.reserve(static_cast<size_t>(columns));
      for (int c = 0; c < columns; ++c) row.push_back(ReadValue(result.get(), r, c));
      set.rows.push_back(std::move(row));
    }
    // A SELECT reports the rows it read; only changes count as affected.
    const std::string command = PQcmdStatus(result.get());
    const char* affected = PQcmdTuples(result.get());
    if (command.rfind("SELECT", 0) != 0 && affected != nullptr && *affected != '\0') {
      set.rows_affected = std::strtoll(affected, nullptr, 10);
    }
    return set;
  }

  int64_t NextIdentity(const std::string& table) override {
    const Variant name = Variant::Text(platform::Utf8ToUtf16(table));
    const ResultSet next = Execute(
        "SELECT nextval(pg_get_serial_sequence(a.attrelid::regclass::text, a.attname)) "
        "FROM pg_attribute a WHERE a.attrelid = to_regclass($1::text) "
        "AND a.attidentity <> '' AND NOT a.attisdropped",
        {&name, 1}, StatementHints{{}, timeout_seconds_});
    if (next.rows.empty()) {
      throw ComError(ResultCode::kUnspecifiedError,
                     {0, u"SQLSTATE 42P01: no identity column for the table"});
    }
    return next.rows[0][0].AsInteger();
  }

  void Begin() override { RunSimple("BEGIN"); }
  void Commit() override { RunSimple("COMMIT"); }
  void Rollback() override { RunSimple("ROLLBACK"); }
  bool IsAlive() const override { return PQstatus(conn_.get()) == CONNECTION_OK; }

 private:
  static bool ParameterText(const Variant& value, std::string* text, Oid* type, int* format) {
    switch (value.Type()) {
      case VariantType::kEmpty:
      case VariantType::kNull:
        return false;
      case VariantType::kInt16:
      case VariantType::kInt32:
      case VariantType::kInt64:
      case VariantType::kInt:
      case VariantType::kBool:
        *text = std::to_string(value.AsInteger());
        return true;
      case VariantType::kFloat:
      case VariantType::kDouble: {
        char number[40];
        std::snprintf(number, sizeof number, "%.17g", value.AsDouble());
        *text = number;
        return true;
      }
      case VariantType::kDate: {
        const auto civil = CivilFromOleDate(value.AsDouble());
        if (!civil) {
          throw ComError(ResultCode::kInvalidArgument, {0, u"SQLSTATE 22008: date out of range"});
        }
        *text = FormatCivil(*civil);
        return true;
      }
      case VariantType::kText:
        *text = platform::Utf16ToUtf8(value.AsText());
        if (text->find('\0') != std::string::npos) {
          throw ComError(ResultCode::kInvalidArgument,
                         {0, u"SQLSTATE 22021: zero character in a text parameter"});
        }
        return true;
      case VariantType::kDecimal:
        *text = DecimalToText(value.AsDecimal());
        return true;
      case VariantType::kByteArray:
        text->assign(value.AsBytes().begin(), value.AsBytes().end());
        *type = static_cast<Oid>(TypeOid::kBytea);
        *format = kBinaryFormat;
        return true;
    }
    return false;
  }

  void RunSimple(const std::string& sql) {
    Result result(PQexec(conn_.get(), sql.c_str()));
    CheckResult(result.get());
  }

  void CheckResult(const PGresult* result) const {
    const ExecStatusType status = result == nullptr ? PGRES_FATAL_ERROR : PQresultStatus(result);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
    if (PQstatus(conn_.get()) != CONNECTION_OK) {
      throw ComError(ResultCode::kUnspecifiedError,
                     {kLostConnectionNativeError,
                      u"SQLSTATE 08006: " + platform::Utf8ToUtf16(PQerrorMessage(conn_.get()))});
    }
    const char* state = result == nullptr ? nullptr : PQresultErrorField(result, PG_DIAG_SQLSTATE);
    const char* message =
        result == nullptr ? PQerrorMessage(conn_.get()) : PQresultErrorMessage(result);
    throw ComError(ResultCode::kUnspecifiedError,
                   {0, platform::Utf8ToUtf16(std::string("SQLSTATE ") + (state ? state : "XX000") +
                                             ": " + (message ? message : ""))});
  }

  std::unique_ptr<PGconn, ConnCloser> conn_;
  int timeout_seconds_ = 0;
};

}  // namespace

std::unique_ptr<Driver> OpenPostgresDriver(const ConnectionSettings& settings, const OpenOptions&) {
  return std::make_unique<PostgresDriver>(settings);
}

}  // namespace platform::database
