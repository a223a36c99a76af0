#pragma once

#include "common/text/byte_array.h"
#include "common/time/date_time.h"
#include "platform/database/variant.h"

namespace com_Telmora_Corrowin_dblayer {

// The common library's values that SQLValue holds.
using ::CByteArray;
using ::DateTime;

// The OLE Automation DECIMAL.
using DECIMAL = platform::database::Decimal;

}  // namespace com_Telmora_Corrowin_dblayer
