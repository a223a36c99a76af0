#pragma once

#include <cstdint>

namespace zm::sync {

// Record types of the conversation (docs/sync-protocol.md).
enum ClientRecord : uint16_t {
  kKeepPartialRecord = 4,
  kPublicationsRecord = 2,
  kNewPasswordRecord = 7,
  kResumeRecord = 11,
  kGroupEndRecord = 12,
  kDownloadTimesRecord = 13,
  kSchemaRecord = 15,
  kUploadBeginRecord = 16,
  kUploadEndRecord = 17,
  kTimestampPrecisionRecord = 18,
  kUploadDataRecord = 19,
  kCommitRecord = 20,
  kDownloadRequestRecord = 21,
  kDownloadAckRecord = 22,
  kDownloadNackRecord = 23,
  kClosingRecord = 24,
  kTimeoutRecord = 25,
  kRequestHeaderRecord = 27,
  kRequestTrailerRecord = 28,
  kCredentialsRecord = 34,
  kAuthParmsRecord = 38,
  kSchemaDigestRecord = 48,
  kEmptyUploadRecord = 49,
  kSequenceIdsRecord = 57,
  kStateQueryRecord = 58,
  kFeatureRefusalRecord = 60,
};

enum ReplyRecord : uint16_t {
  kServerErrorReply = 1,
  kAcceptedReply = 2,
  kResumeKeyReply = 3,
  kAuthReply = 5,
  kVersionReply = 6,
  kUploadAckReply = 9,
  kServerTimeoutReply = 11,
  kSchemaRequestReply = 26,
  kAuthMessageReply = 32,
  kUploadStateReply = 33,
  kBadRecordReply = 34,
  kNoDownloadReply = 35,
  kFeatureReply = 36,
};

// Fixed record ids: the download data and its request, the end of the state query, the commit
// request, and the end of the whole request.
enum RecordId : uint16_t {
  kDownloadId = 1,
  kStateQueryEndId = 2,
  kCommitId = 3,
  kRequestEndId = 4,
};

// Row operations of the upload data.
enum UploadOperation : uint8_t {
  kEndOfRows = 0,
  kInsertOrUpdate = 1,
  kDelete = 2,
  kEarlierImage = 3,
  kDeleteUnsynchronized = 6,
};

}  // namespace zm::sync
