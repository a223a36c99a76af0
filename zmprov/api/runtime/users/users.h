#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "zmprov/engine/database/database_object.h"
#include "zmprov/engine/error/sqlca.h"

namespace zm::runtime {

// Who may connect to a database: the user table (user_table.h) kept in a record that state
// word 0 of the database names, the checks at connect, and grant and revoke. A database whose
// state word 0 is 0 has no user table and lets everyone connect. User ids and passwords are
// kept and compared in the database character set; those of a connect and of a create arrive
// in the ANSI code page and are converted first, as a UTF-16 grant is, so that a password set
// by a grant can be given at connect.

// The credentials a connect or a create uses when it gives neither a user id nor a password.
// Read from ZMPROV_DEFAULT_UID and ZMPROV_DEFAULT_PWD when the engine starts ("TXT" and "kqz"
// when unset or empty).
struct DefaultCredentials {
  std::string user_id;
  std::string password;
};
void LoadDefaultCredentials();
DefaultCredentials DefaultUserCredentials();

// -760 for a user id that is empty or would need quoting in an option text, or a non-empty
// password that would; -250 (with the id and its length) for an id of 32 bytes or more. A
// length of -1 means NUL-terminated. True when both may be used.
bool CheckUserIdPassword(const char* user_id, int32_t id_length, const char* password,
                         int32_t password_length);

// Writes the user table of a new database with its first user (ANSI texts; the default
// credentials when both are empty) and names it in state word 0.
bool CreateInitialUser(DatabaseObject& database, std::string_view user_id,
                       std::string_view password);
// At every connect (ANSI texts): true without a user table; -103 for an unknown user or a
// wrong password.
bool AuthenticateUser(DatabaseObject& database, std::string_view user_id,
                      std::string_view password);

// How a grant treats the user: create it or change its password; change the password of an
// existing user only (-140 otherwise); create a new user only (-1198 when it exists).
enum class GrantMode : uint8_t { kGrant = 0, kChangePassword = 1, kCreate = 2 };

// Grant and revoke on the current database, with texts in its character set (lengths of -1:
// NUL-terminated). A new user needs a free entry (-1104 when all 4 are used); the last user
// cannot be revoked (-121 with the id); an unknown one is -140. Without a user table nothing
// changes. Success commits the connection's transaction; a failure changes and commits nothing.
bool GrantConnectTo(const char* user_id, int32_t id_length, const char* password,
                    int32_t password_length, GrantMode mode);
bool RevokeConnectFrom(const char* user_id, int32_t id_length);

// The connection's forms: under the lock, with a current connection, mode kGrant. The narrow
// texts are in the database character set; the UTF-16 twins convert to it.
bool GrantConnectToNarrow(SQLCA& sqlca, const char* user_id, const char* password);
bool RevokeConnectFromNarrow(SQLCA& sqlca, const char* user_id);
bool GrantConnectToWide(SQLCA& sqlca, const char16_t* user_id, const char16_t* password);
bool RevokeConnectFromWide(SQLCA& sqlca, const char16_t* user_id);

// Makes connects check the user table and new databases get their first user; reads the
// default credentials. Called when the engine starts.
void InstallUserHooks();
// Takes them out again when the engine closes.
void RemoveUserHooks();

}  // namespace zm::runtime
