#pragma once

#include <cstdint>

namespace vo {

// The error codes that the core itself raises or tests for. The full vocabulary, with the
// message of every code, is the catalogue in error_catalogue.cpp.
enum ErrorCode : int32_t {
  kErrNone = 0,
  kErrParamTooLarge = 1300,
  kErrParamAllocation = 1301,
  kErrParamWrongType = 1302,
  kErrParamNotFound = 1304,
  kErrParamNullTarget = 1305,
  kErrUnknownDataType = 1306,
  kErrQueuedItemOpen = 1309,
  kErrListAllocation = 1400,
  kErrMemory = 1600,
  kErrInvalidCommandLine = 1609,
  kErrInvalidParamList = 1724,
  kErrBinaryStreamParam = 1727,
  kErrDbInvalidFieldType = 3502,
  kErrDbInvalidFieldPosition = 3504,
  kErrDbFieldNotFound = 3505,
  kErrDbInvalidIndexPosition = 3507,
  kErrDbNoCurrentRecord = 3919,
  kErrDbFieldNameInvalid = 3949,
  kErrDbWrongState = 3950,
  kErrDbNoFields = 3951,
  kErrDbStore = 3952,
  kErrDbOpenTable = 3953,
  kErrDbSchemaCorrupt = 3954,
  kErrDbIndexNameInvalid = 3955,
  kErrDbIndexExpressionInvalid = 3956,
  kErrDbTableExists = 3959,
  kErrDbMemory = 3905,
  kErrYearRange = 5200,
  kErrMonthRange = 5201,
  kErrDayRange = 5202,
  kErrHourRange = 5203,
  kErrMinuteRange = 5204,
  kErrSecondRange = 5205,
  kErrLogOpen = 5632,
  kErrStreamRead = 6400,
  kErrStreamWrite = 6401,
  kErrStreamRecordMarker = 6402,
  kErrConnectionCancelled = 6600,
};

// The out-of-memory result of the string and record helpers.
inline constexpr int32_t kResultOutOfMemory = -500;

}  // namespace vo
