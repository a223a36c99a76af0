#include "lumtrail/config/tables/sql_helpers.h"

#include <limits>

#include "lumtrail/db/value/exceptions.h"
#include "platform/text/wide_chars.h"

namespace com_Telmora_Corrowin {
namespace {

constexpr int32_t kDecimalBase = 10;

dbl::BaseOLEDBConnection& AsBase(dbl::DBConnection& connection) {
  auto* base = dynamic_cast<dbl::BaseOLEDBConnection*>(&connection);
  if (base == nullptr) throw dbl::DBException(u"Connection cannot insert with identity");
  return *base;
}

int32_t IdentityOf(const dbl::SQLValue& value) {
  if (value.IsNull()) throw dbl::DBException(u"Insert returned no identity");
  return value.GetInt();
}

}  // namespace

int32_t ScalarInt(dbl::DBConnection& connection, const std::u16string& sql) {
  const dbl::SQLValue value = connection.ExecuteScalar(sql);
  return value.IsNull() ? 0 : value.GetInt();
}

int32_t ScalarInt(dbl::DBConnection& connection, dbl::PreparedStatement& statement) {
  const dbl::SQLValue value = connection.ExecuteScalar(statement);
  return value.IsNull() ? 0 : value.GetInt();
}

int32_t InsertWithIdentity(dbl::DBConnection& connection, dbl::InsertBuilder& builder) {
  return IdentityOf(AsBase(connection).ExecuteInsert(builder));
}

int32_t InsertWithIdentity(dbl::DBConnection& connection, dbl::InsertBuilder& builder,
                           const TextParameters& texts) {
  const auto statement = PrepareInsert(connection, builder);
  texts.BindTo(*statement);
  return RunPreparedInsert(connection, builder, *statement);
}

std::unique_ptr<dbl::PreparedStatement> PrepareInsert(dbl::DBConnection& connection,
                                                      dbl::InsertBuilder& builder) {
  return connection.CreatePreparedStatement(builder.GetSQLWithIdentity());
}

int32_t RunPreparedInsert(dbl::DBConnection& connection, dbl::InsertBuilder& builder,
                          dbl::PreparedStatement& statement) {
  return IdentityOf(AsBase(connection).ExecuteInsert(builder, statement));
}

void BindBytes(dbl::PreparedStatement& statement, const std::u16string& name,
               const dbl::CByteArray& bytes) {
  statement.AddParameter(name, dbl::SQLValue::kBinary, bytes.GetSize(), dbl::PARAM_DIRECTION_IN);
  statement.SetParameterValue(name, dbl::SQLValue(bytes));
}

void BindString(dbl::PreparedStatement& statement, const std::u16string& name,
                const std::u16string& text) {
  statement.AddParameter(name, dbl::SQLValue::kString, static_cast<int32_t>(text.size()),
                         dbl::PARAM_DIRECTION_IN);
  statement.SetParameterValue(name, dbl::SQLValue(text));
}

std::unique_ptr<dbl::PreparedStatement> TextParameters::Prepare(dbl::DBConnection& connection,
                                                                const std::u16string& sql) const {
  auto statement = connection.CreatePreparedStatement(sql);
  BindTo(*statement);
  return statement;
}

void TextParameters::BindTo(dbl::PreparedStatement& statement) const {
  for (size_t i = 0; i < texts_.size(); ++i) {
    const std::string name = "text" + std::to_string(i);
    BindString(statement, std::u16string(name.begin(), name.end()), texts_[i]);
  }
}

std::u16string ToUpperEnglish(const std::u16string& text) {
  std::u16string out(text);
  for (char16_t& c : out) c = platform::ToUpperWide(c);
  return out;
}

std::u16string TrimWhitespace(const std::u16string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && platform::IsWideSpace(text[begin])) ++begin;
  while (end > begin && platform::IsWideSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

int32_t ParseLeadingInt(const std::u16string& text) {
  size_t i = 0;
  while (i < text.size() && platform::IsWideSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  int64_t value = 0;
  constexpr int64_t kLimit = static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * kDecimalBase + (text[i] - u'0');
    if (value > kLimit) value = kLimit;
  }
  if (negative) return static_cast<int32_t>(-value);
  return value >= kLimit ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(value);
}

}  // namespace com_Telmora_Corrowin
