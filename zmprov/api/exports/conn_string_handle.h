#pragma once

#include <string>

#include "quorvane/zmprov.h"
#include "zmprov/engine/error/sql_code.h"
#include "zmprov/engine/options/option_list.h"

// A connection-string handle: the parsed list the caller builds and reads.
struct ZMConnString {
  zm::OptionList list;
};

namespace zm::api {

// The text a connection opens with, in the ANSI code page: every entry but the "user id"
// aliases that were entered as UID (the start-parameter reader refuses keys it does not know).
// kEmptyConnectionString for a list without entries. The caller wipes the text.
SqlCode ConnectionTextForOpen(const ZMConnString& handle, std::string& text);

}  // namespace zm::api
