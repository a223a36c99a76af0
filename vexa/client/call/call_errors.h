/*
 * Fixes the numbers under which errors of the connection and the object call are recorded; the
 * values have gaps and are set one by one, so a new code needs an unused number and must not shift
 * the others.
 */
#pragma once

#include <cstdint>

namespace vo {

// The error codes that the connection and the object call record (texts in the catalogue).
enum CallErrorCode : int32_t {
  kErrConnectInit = 500,
  // Recorded when the connection cannot be opened, and also when the session start finds no
  // server.
  kErrConnectOpen = 503,
  kErrCryptoInit = 504,
  kErrCryptoTable = 505,
  kErrTransportStart = 506,
  kErrSetConnection = 507,
  kErrSetUser = 508,
  kErrSetPassword = 509,
  kErrSetDeviceId = 510,
  kErrSetDeviceType = 511,
  kErrSetCompression = 512,
  kErrSetEncryption = 513,
  kErrSessionStart = 514,
  kErrKeyExchange = 515,
  kErrSendFailed = 516,
  kErrSetCompany = 519,
  kErrSetValidationCode = 522,
  kErrSetValidationMode = 523,
  kErrSetTimeout = 525,
  kErrStoreUrlPrefix = 526,
  kErrDeviceSwap = 527,
  kErrSetExtraHeaders = 529,
  kErrNoCredential = 540,
  // Reached in two ways: from transport status 5, and from HTTP 401 when the status has no code of
  // its own.
  kErrHttpAuthFailed = 551,
  kErrVersionUnknownA = 563,
  kErrOldServerKey = 565,
  kErrVersionUnknownB = 569,
  kErrClientTimedOut = 571,
  kErrKeyVerification = 584,
  kErrDeviceTypeRange = 1302,
  kErrMethodTooLong = 1708,
  kErrUnknownResponse = 1710,
  kErrUnknownTypeCode = 1713,
  kErrNoConnection = 1714,
  kErrTooManyParams = 1724,
  kErrArchiveWrite = 1732,
  kErrStreamParamMissing = 1733,
  kErrPasswordTooLong = 2904,
  kErrNoServer = 2907,
  kErrNoPort = 2908,
  kErrNoClient = 5637,
  kErrUserCancel = 6600,
};

}  // namespace vo
