#pragma once

#include <cstdint>

namespace vo {

// The error codes that the client object, its queues and the connection conditions record
// (texts in the catalogue).
enum QueueErrorCode : int32_t {
  kErrFlightMode = 2961,
  kErrNoCoverage = 2962,
  kErrRoamingNotAllowed = 2963,
  kErrLowStorage = 2964,
  kErrObjectNotRegistered = 5616,
  kErrStoredResultsMissing = 5618,
  kErrQueueAlreadyStarted = 5621,
  kErrQueueNotStarted = 5622,
  kErrSecondClient = 5625,
  kErrResponseObjectNotRegistered = 5627,
  kErrStoredResultsUnreadable = 5628,
  kErrExceptionCaught = 5636,
  kErrWorkerCountTooLate = 5645,
  kErrRequestNoObject = 5651,
  kErrRequestNoMethod = 5652,
  kErrRequestNoId = 5653,
};

// Connection statuses that the client object passes to OnConnectionStatus.
enum ConnectionStatus : int32_t {
  kStatusConnected = 1,
  kStatusNotConnected = 2,
  kStatusFlightMode = 3,
  kStatusNoCoverage = 4,
  kStatusWaitingToReconnect = 5,
  kStatusRoamingNotAllowed = 6,
  kStatusLowStorage = 7,
};

}  // namespace vo
