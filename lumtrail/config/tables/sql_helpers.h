#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lumtrail/db/builders/sql_builders.h"
#include "lumtrail/db/connection/base_connection.h"
#include "lumtrail/db/statement/prepared_statement.h"
#include "lumtrail/db/value/text_functions.h"

namespace com_Telmora_Corrowin {

namespace dbl = com_Telmora_Corrowin_dblayer;

// The operator text of the store's conditions: rendered with a blank on each side, so that a
// condition reads "COLUMN  =  literal".
inline constexpr char16_t kEquals[] = u" = ";

// The first value of the query as an int; NULL or no row gives 0.
int32_t ScalarInt(dbl::DBConnection& connection, const std::u16string& sql);
int32_t ScalarInt(dbl::DBConnection& connection, dbl::PreparedStatement& statement);
// Runs the builder's INSERT with the product's identity handling; the new identity value.
int32_t InsertWithIdentity(dbl::DBConnection& connection, dbl::InsertBuilder& builder);
class TextParameters;
// The same with text parameters bound.
int32_t InsertWithIdentity(dbl::DBConnection& connection, dbl::InsertBuilder& builder,
                           const TextParameters& texts);
// The same for a prepared INSERT whose parameters the caller binds before it runs.
std::unique_ptr<dbl::PreparedStatement> PrepareInsert(dbl::DBConnection& connection,
                                                      dbl::InsertBuilder& builder);
int32_t RunPreparedInsert(dbl::DBConnection& connection, dbl::InsertBuilder& builder,
                          dbl::PreparedStatement& statement);
// Adds a binary input parameter and binds the bytes (an empty array binds NULL).
void BindBytes(dbl::PreparedStatement& statement, const std::u16string& name,
               const dbl::CByteArray& bytes);
void BindString(dbl::PreparedStatement& statement, const std::u16string& name,
                const std::u16string& text);

// Texts from outside never enter a statement's text: each goes in as a "?" marker and is
// bound as a string parameter. Markers must be taken in the order they appear in the text.
class TextParameters {
 public:
  const char16_t* Add(const std::u16string& text) {
    texts_.push_back(text);
    return u"?";
  }
  std::unique_ptr<dbl::PreparedStatement> Prepare(dbl::DBConnection& connection,
                                                  const std::u16string& sql) const;
  void BindTo(dbl::PreparedStatement& statement) const;

 private:
  std::vector<std::u16string> texts_;
};

// Upper case by the English rules, as computer and user names are stored.
std::u16string ToUpperEnglish(const std::u16string& text);
using dbl::DecimalText;
// Without white space at either end.
std::u16string TrimWhitespace(const std::u16string& text);
// Optional white space and sign, then decimal digits up to the first other character; 0 when
// there are none. Saturates at the int limits.
int32_t ParseLeadingInt(const std::u16string& text);

}  // namespace com_Telmora_Corrowin
