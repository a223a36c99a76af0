#include <cstddef>

#include "quorvane/zmprov.h"

// The records that the managed caller lays out byte for byte the same way.
namespace {

static_assert(sizeof(NativeTimestamp) == 14);
static_assert(offsetof(NativeTimestamp, millisecond) == 12);

static_assert(sizeof(NativeSyncStatus) == 64);
static_assert(offsetof(NativeSyncStatus, table_number) == 6);
static_assert(offsetof(NativeSyncStatus, bytes_sent) == 8);
static_assert(offsetof(NativeSyncStatus, truncated_rows) == 48);
static_assert(offsetof(NativeSyncStatus, waiting) == 52);
static_assert(offsetof(NativeSyncStatus, rows_applied) == 56);
static_assert(offsetof(NativeSyncStatus, rows_total) == 60);

static_assert(sizeof(NativeFileTransferStatus) == 28);
static_assert(offsetof(NativeFileTransferStatus, waiting) == 24);

static_assert(sizeof(NativeFileTransferResult) == 24);
static_assert(offsetof(NativeFileTransferResult, authentication_value) == 8);
static_assert(offsetof(NativeFileTransferResult, file_transferred) == 16);
static_assert(offsetof(NativeFileTransferResult, stream_error_code) == 18);
static_assert(offsetof(NativeFileTransferResult, system_error_code) == 20);

}  // namespace
