/*
 * zmprov: the embedded SQL database and its synchronization client.
 *
 * A program creates, opens, queries, changes, inspects and validates a database through the
 * ZMNative functions below, and synchronizes it with a synchronization server. The families:
 *
 *   ZMNativeConnString...   build and read connection strings ("DBF=a.zdb;UID=TXT;PWD=kqz")
 *   ZMNativeDBMgr...        create, drop and validate a database without a connection
 *   ZMNativeConn...         open a connection and work on it: transactions, tables, schema,
 *                           users, options, notifications, synchronization, error details
 *   ZMNativePrepStmt...     prepared statements and their parameters
 *   ZMNativeResultSet...    result sets and tables: navigation, typed getters and setters
 *   ZMNativeTable...        tables opened by name: insert, truncate, look up and find by index
 *   ZMNative...Schema...    the catalog: tables, publications, columns, indexes, query columns
 *   ZMNativeCallback...     the hand-shake through which a listener thread follows, and may
 *                           stop, a synchronization or a file transfer on another thread
 *   ZMNativeSSW...          a message window that waits for named messages of other programs
 *   ZMNativeFileTransfer    upload or download one file through the synchronization server
 *
 * Results. Unless a function says otherwise it returns 1 when the status (SQLCODE) of the
 * owning connection is 0 after the call and 0 otherwise, a warning included: a Next past the
 * last row returns 0 with ZM_SQLE_ROW_NOT_FOUND (100). Out-arguments are written before that
 * status is read, also after a failure (then with 0, false, NULL or an empty text). The
 * details of a failure are read with ZMNativeConnGetErrorCode, ZMNativeConnGetErrorParameter
 * and their siblings; they describe the most recent call on that connection or on any object
 * that belongs to it. A failed call leaves the connection usable.
 *
 * Handles are opaque pointers. Pass only live handles of the right family that this interface
 * gave and that were not yet released; they are not checked. A table handle is also a result
 * set handle, and a table schema handle is also a result-set schema handle (the same types).
 *
 * Numbering. Column and parameter ordinals are 0-based. Positions of tables, publications,
 * indexes and key columns within an index are 1-based. An ordinal that is out of range gives
 * ZM_SQLE_COLUMN_NOT_FOUND (-143) or ZM_SQLE_PARAMETER_NOT_FOUND (-689).
 *
 * Text is UTF-16 (char16_t), zero-terminated. Connection strings and file names are converted
 * to the ANSI code page (UTF-8 unless the process sets another), SQL, names and values to the
 * database's character set. A text result is copied into the caller's buffer of `capacity`
 * characters: cut to capacity - 1 characters and terminated; a capacity of 0 writes nothing.
 * No function keeps a text pointer it was given beyond the call.
 *
 * Threading. Any thread may call any function. One engine lock serialises the work on all
 * databases; a function waits for it and never holds it while it waits for something else
 * (the network, a notification, a listener). A connection and the objects it made belong to
 * one thread at a time: two threads may work at once on different connections, never on one.
 * The callback objects are the one place where two threads meet on purpose (see below).
 *
 * Loading the library readies the engine and unloading it releases the engine again; close
 * every connection before unloading. A program may load it with dlopen and unload it with
 * dlclose, more than once.
 */
#ifndef QUORVANE_ZMPROV_H_
#define QUORVANE_ZMPROV_H_

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#if defined(__GNUC__)
#define ZMPROV_API __attribute__((visibility("default")))
#else
#define ZMPROV_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Handles --------------------------------------------------------------------------------- */

typedef struct ZMConnString ZMConnString;           /* a parsed connection string */
typedef struct ZMConnection ZMConnection;           /* an open connection */
typedef struct ZMPrepStmt ZMPrepStmt;               /* a prepared statement */
typedef struct ZMResultSet ZMResultSet;             /* a result set, or a table opened by name */
typedef struct ZMResultSetSchema ZMResultSetSchema; /* the columns of a query or of a table */
typedef struct ZMDatabaseSchema ZMDatabaseSchema;   /* the catalog of a database */
typedef struct ZMIndexSchema ZMIndexSchema;         /* one index, primary key or foreign key */
typedef struct ZMCallback ZMCallback;               /* an observer hand-shake */
typedef struct ZMWindow ZMWindow;                   /* a message window */

/* A table is a result set; a table schema is a result-set schema that also answers the
   TableSchema functions. */
typedef ZMResultSet ZMTable;
typedef ZMResultSetSchema ZMTableSchema;

/* ---- Sizes ----------------------------------------------------------------------------------- */

enum {
  /* The error-parameter text of ZMNativeConnOpen, ZMNativeConnClose and the DBMgr functions:
     the caller's buffer holds this many characters with the terminator. */
  ZM_ERROR_TEXT_CHARS = 128,
  /* The stream error parameters of ZMNativeConnGetSyncResult, with the terminator. */
  ZM_SYNC_ERROR_PARAMS_CHARS = 81,
  /* A table name of a synchronization status, with the terminator. */
  ZM_SYNC_TABLE_NAME_CHARS = 129,
  /* A uniqueidentifier value. */
  ZM_GUID_BYTES = 16,
  /* The longest value ZMNativePrepStmtSetParameterBytes and ZMNativeResultSetSetBytes take;
     longer ones go through the chunk functions. */
  ZM_MAX_BYTES_LENGTH = 65535,
  /* A key column count of 0 or less in the Table functions means all columns of the index. */
  ZM_ALL_KEY_COLUMNS = 32767,
  /* The column id ZMNativeResultSetSchemaGetColumnID gives for an unknown name (-1). */
  ZM_UNKNOWN_COLUMN_ID = -1
};

/* A source offset of ZMNativeResultSetGetChars and ZMNativeResultSetGetBytes that reads on
   from where the previous read of that column stopped. */
#define ZM_OFFSET_CONTINUE ((int64_t)-1)

/* ---- Status codes (SQLCODE) ------------------------------------------------------------------ */

/* 0 is success, a positive code a warning, a negative one an error. The numbers never change. */
enum {
  ZM_SQLE_OK = 0,
  ZM_SQLE_ROW_NOT_FOUND = 100,
  ZM_SQLE_VALUE_TRUNCATED = 101,
  ZM_SQLE_STATEMENT_NOT_EXECUTABLE = 111,
  ZM_SQLE_ROWS_DELETED_BY_SCHEMA_CHANGE = 130,
  ZM_SQLE_ROW_CHANGED_BY_DOWNLOAD = 137,
  ZM_SQLE_NO_CONDITION_EVALUATOR = 138,
  ZM_SQLE_OPTION_SUPERSEDED = 139,
  ZM_SQLE_PAGE_READ_FROM_MIRROR = 143,
  ZM_SQLE_MIRROR_NEEDS_CHECKSUMS = 144,
  ZM_SQLE_DUPLICATE_DOWNLOAD_ROW = 145,
  ZM_SQLE_NOTIFICATION_QUEUE_FULL = 146,
  ZM_SQLE_NOTIFICATION_QUEUE_HELD_NOTES = 147,
  ZM_SQLE_NOTIFICATION_QUEUE_NOT_FOUND = 148,
  ZM_SQLE_ALL_TABLES_NO_SYNC = 150,
  ZM_SQLE_RECOVERED_AFTER_CRASH = 151,
  ZM_SQLE_NOT_STARTED = -75,
  ZM_SQLE_OUT_OF_MEMORY = -78,
  ZM_SQLE_FILE_OPEN_FAILED = -82,
  ZM_SQLE_NO_DATABASE_NAMED = -87,
  ZM_SQLE_BAD_PARAMETER_LIST = -95,
  ZM_SQLE_DATABASE_ALREADY_RUNNING = -96,
  ZM_SQLE_CONNECTION_NOT_FOUND = -100,
  ZM_SQLE_TOO_MANY_CONNECTIONS = -102,
  ZM_SQLE_INVALID_USER_OR_PASSWORD = -103,
  ZM_SQLE_EMPTY_CONNECTION_STRING = -105,
  ZM_SQLE_NOT_CONNECTED = -108,
  ZM_SQLE_DUPLICATE_COLUMN_NAME = -110,
  ZM_SQLE_DUPLICATE_INDEX_NAME = -111,
  ZM_SQLE_PRIMARY_KEY_IN_COLUMN_LIST = -112,
  ZM_SQLE_NO_MATCHING_UNIQUE_KEY = -113,
  ZM_SQLE_NO_PRIMARY_KEY = -118,
  ZM_SQLE_SYSTEM_TABLE_NOT_CHANGEABLE = -121,
  ZM_SQLE_SECOND_PRIMARY_KEY = -126,
  ZM_SQLE_KEY_COLUMN_NOT_CHANGEABLE = -127,
  ZM_SQLE_UNKNOWN_STATEMENT_HANDLE = -130,
  ZM_SQLE_SYNTAX_ERROR = -131,
  ZM_SQLE_LONG_TYPE_NOT_ALLOWED = -134,
  ZM_SQLE_UNKNOWN_USER = -140,
  ZM_SQLE_TABLE_NOT_FOUND = -141,
  ZM_SQLE_COLUMN_NOT_FOUND = -143,
  ZM_SQLE_AMBIGUOUS_COLUMN = -144,
  ZM_SQLE_INDEX_NOT_FOUND_FOR_TABLE = -145,
  ZM_SQLE_UNKNOWN_FUNCTION = -148,
  ZM_SQLE_COLUMN_NOT_GROUPED = -149,
  ZM_SQLE_AGGREGATE_NOT_ALLOWED = -150,
  ZM_SQLE_SUBQUERY_COLUMNS = -151,
  ZM_SQLE_ORDER_BY_NOT_POSITION = -152,
  ZM_SQLE_UNION_COLUMN_COUNT = -153,
  ZM_SQLE_TOO_MANY_ARGUMENTS = -154,
  ZM_SQLE_PARAMETER_NAME_NOT_FOUND = -155,
  ZM_SQLE_TYPE_NOT_ALLOWED = -156,
  ZM_SQLE_CONVERSION_ERROR = -157,
  ZM_SQLE_VALUE_OUT_OF_RANGE = -158,
  ZM_SQLE_BINARY_LITERAL = -162,
  ZM_SQLE_DERIVED_TABLE_FEWER_NAMES = -163,
  ZM_SQLE_UNKNOWN_CURSOR_NAME = -170,
  ZM_SQLE_CURSOR_ALREADY_OPEN = -172,
  ZM_SQLE_CURSOR_NOT_OPEN = -180,
  ZM_SQLE_NO_INDICATOR = -181,
  ZM_SQLE_INDEX_NOT_FOUND = -183,
  ZM_SQLE_SUBQUERY_ROWS = -186,
  ZM_SQLE_NOT_UPDATABLE = -187,
  ZM_SQLE_INSERT_ITEM_NOT_COLUMN = -190,
  ZM_SQLE_PRIMARY_KEY_NOT_UNIQUE = -193,
  ZM_SQLE_FOREIGN_KEY_VIOLATION = -194,
  ZM_SQLE_COLUMN_NOT_NULLABLE = -195,
  ZM_SQLE_INDEX_NOT_UNIQUE = -196,
  ZM_SQLE_NO_CURRENT_ROW = -197,
  ZM_SQLE_REFERENCING_ROWS_EXIST = -198,
  ZM_SQLE_SEVERAL_TABLES = -199,
  ZM_SQLE_UNKNOWN_OPTION = -200,
  ZM_SQLE_BAD_OPTION_VALUE = -201,
  ZM_SQLE_COLUMN_COUNT_MISMATCH = -207,
  ZM_SQLE_ROW_CHANGED_SINCE_READ = -208,
  ZM_SQLE_ROW_LOCKED = -210,
  ZM_SQLE_SCHEMA_CHANGE_WITH_CURSORS = -214,
  ZM_SQLE_USER_ID_TOO_LONG = -250,
  ZM_SQLE_FOREIGN_KEY_NAME_USED = -251,
  ZM_SQLE_PUBLICATION_NOT_FOUND = -280,
  ZM_SQLE_TABLE_IN_PUBLICATION = -281,
  ZM_SQLE_INTERRUPTED = -299,
  ZM_SQLE_INTERNAL_ERROR = -301,
  ZM_SQLE_STORAGE_FAILURE = -305,
  ZM_SQLE_DATABASE_FAILING = -309,
  ZM_SQLE_FILE_CANNOT_OPEN = -602,
  ZM_SQLE_FILE_TOO_LARGE = -604,
  ZM_SQLE_BAD_SPATIAL_SRID = -1409,
  ZM_SQLE_LIBRARY_NOT_LOADED = -620,
  ZM_SQLE_LIBRARY_ENTRY_MISSING = -621,
  ZM_SQLE_INTEGER_KIND_INVALID = -624,
  ZM_SQLE_DIVISION_BY_ZERO = -628,
  ZM_SQLE_PAGE_SIZE_INVALID = -644,
  ZM_SQLE_CANNOT_CREATE_FILE = -645,
  ZM_SQLE_INDEX_ON_LONG_COLUMN = -650,
  ZM_SQLE_DROP_RUNNING_DATABASE = -651,
  ZM_SQLE_AMBIGUOUS_INDEX_NAME = -678,
  ZM_SQLE_CURSOR_NAME_IN_USE = -683,
  ZM_SQLE_RESOURCE_LIMIT = -685,
  ZM_SQLE_PARAMETER_NOT_FOUND = -689,
  ZM_SQLE_BAD_ARGUMENT = -735,
  ZM_SQLE_NOT_INITIALISED = -739,
  ZM_SQLE_ROWS_AWAITING_UPLOAD = -749,
  ZM_SQLE_INVALID_PARAMETER = -760,
  ZM_SQLE_EVENT_NOT_DECLARED = -771,
  ZM_SQLE_BAD_RECORD_TYPE34 = -794,
  ZM_SQLE_DERIVED_TABLE_MORE_NAMES = -812,
  ZM_SQLE_QUERY_NOT_UPDATABLE = -813,
  ZM_SQLE_SHARING_VIOLATION = -816,
  ZM_SQLE_NO_TEMPORARY_TABLE_SLOT = -817,
  ZM_SQLE_ARTICLE_TABLE_REPEATED = -822,
  ZM_SQLE_DUPLICATE_ALIAS = -830,
  ZM_SQLE_ALIAS_USED_BEFORE_DEFINITION = -831,
  ZM_SQLE_DUPLICATE_FOREIGN_KEY_VALUES = -839,
  ZM_SQLE_ENCRYPTION_KEY_INVALID = -840,
  ZM_SQLE_DECRYPTION_FAILED = -851,
  ZM_SQLE_STATEMENT_INVALID = -853,
  ZM_SQLE_SERVER_ERROR = -857,
  ZM_SQLE_AGGREGATE_MIXES_LEVELS = -861,
  ZM_SQLE_SECOND_DISTINCT_AGGREGATE = -863,
  ZM_SQLE_ENCRYPTION_FAILED = -895,
  ZM_SQLE_STATEMENT_DROPPED = -908,
  ZM_SQLE_CONSTRAINT_NOT_FOUND = -929,
  ZM_SQLE_DATABASE_HEADER_INVALID = -934,
  ZM_SQLE_REPEATED_SYNCHRONIZE = -937,
  ZM_SQLE_SYNC_PENDING = -952,
  ZM_SQLE_SCHEMA_BRACKET_BUSY = -953,
  ZM_SQLE_DATABASE_NOT_FOUND = -954,
  ZM_SQLE_CONNECTION_NAME_IN_USE = -955,
  ZM_SQLE_SYNC_INFO_INVALID = -956,
  ZM_SQLE_COMPRESSION_FAILED = -959,
  ZM_SQLE_DECOMPRESSION_FAILED = -960,
  ZM_SQLE_ROW_CONDITION_TOO_LONG = -973,
  ZM_SQLE_DEVICE_FILE_NOT_REOPENED = -974,
  ZM_SQLE_DEVICE_FILE_CHANGED = -975,
  ZM_SQLE_KEY_DERIVATION_FAILED = -984,
  ZM_SQLE_UNKNOWN_PARAMETER = -1002,
  ZM_SQLE_NOT_A_DATABASE = -1004,
  ZM_SQLE_DATABASE_FORMAT = -1005,
  ZM_SQLE_DATABASE_DAMAGED = -1006,
  ZM_SQLE_PARAMETER_VALUE_INVALID = -1053,
  ZM_SQLE_USER_TABLE_MISSING = -1092, /* synchronization used while it is not enabled */
  ZM_SQLE_NOT_PIECEWISE_COLUMN = -1100,
  ZM_SQLE_NO_INDEX_ON_COLUMN = -1101,
  ZM_SQLE_BAD_RECORD_TYPE6 = -1102,
  ZM_SQLE_DOWNLOAD_NOT_RESUMABLE = -1103,
  ZM_SQLE_USER_TABLE_FULL = -1104,
  ZM_SQLE_TOO_MANY_PUBLICATIONS = -1106,
  ZM_SQLE_TOO_MANY_LONG_VALUE_REFS = -1107,
  ZM_SQLE_OBFUSCATED_KEY_CHANGE = -1109,
  ZM_SQLE_INTERNAL_CONNECTION_BUSY = -1110,
  ZM_SQLE_SYNC_INFO_MISSING = -1111,
  ZM_SQLE_RECORD_TOO_LARGE = -1117,
  ZM_SQLE_REMOTE_ID_CHANGE_WHILE_SYNC_PENDING = -1118,
  ZM_SQLE_ROW_TOO_LARGE = -1132,
  ZM_SQLE_MIRROR_MISMATCH = -1138,
  ZM_SQLE_VALIDATION_INDEX = -1185,
  ZM_SQLE_VALIDATION_ROW = -1186,
  ZM_SQLE_USER_EXISTS = -1198,
  ZM_SQLE_SYNC_PROFILE_NOT_FOUND = -1217,
  ZM_SQLE_SYNC_PROFILE_EXISTS = -1223,
  ZM_SQLE_SYNC_PROFILE_INVALID = -1224,
  ZM_SQLE_TOO_MANY_CURSORS = -1230,
  ZM_SQLE_NOTIFICATION_QUEUE_MISSING = -1263,
  ZM_SQLE_BAD_EVENT_OR_QUEUE_NAME = -1264,
  ZM_SQLE_EVENT_OR_QUEUE_EXISTS = -1265,
  ZM_SQLE_NOTIFICATION_TIMEOUT = -1266,
  ZM_SQLE_NOTIFICATION_PARAMETER = -1267,
  ZM_SQLE_DISCONNECT_WHILE_SYNCHRONIZING = -1272,
  ZM_SQLE_COMMUNICATIONS_ERROR = -1305,
  ZM_SQLE_TOKEN_TOO_LONG = -1313,
  ZM_SQLE_SCRIPT_UNTERMINATED = -1315,
  ZM_SQLE_ARTICLE_IN_OTHER_PUBLICATION = -1328,
  ZM_SQLE_INVALID_SPATIAL_POINT = -1382,
  ZM_SQLE_SPATIAL_SIZE_MISMATCH = -1444,
  ZM_SQLE_UNIQUE_SPATIAL_KEY = -1453,
  ZM_SQLE_LOAD_FIELD_INVALID = -1496,
  ZM_SQLE_AUTHENTICATION_REFUSED = -1497,
  ZM_SQLE_UNKNOWN_PROPERTY = -1498,
  ZM_SQLE_UNKNOWN_COLLATION = -1506,
  ZM_SQLE_EXTERNAL_KEY_FILE_INVALID = -1625,
  ZM_SQLE_ENCRYPTION_LIBRARY_VERSION = -1740
};

/* The parameter of ZM_SQLE_STORAGE_FAILURE (-305) is this plus the reason (for example 200006,
   a checksum that does not match); that of ZM_SQLE_INTERNAL_ERROR (-301) the other base plus a
   number. */
enum { ZM_STORAGE_FAILURE_BASE = 200000, ZM_INTERNAL_ERROR_BASE = 100000 };

/* ---- Type numbers ---------------------------------------------------------------------------- */

/* The SQL type of a column, as ZMNativeResultSetSchemaGetColumnType gives it. */
enum {
  ZM_SQLTYPE_UNKNOWN = 0,
  ZM_SQLTYPE_INTEGER = 1,
  ZM_SQLTYPE_UNSIGNED_INT = 2,
  ZM_SQLTYPE_SMALLINT = 3,
  ZM_SQLTYPE_UNSIGNED_SMALLINT = 4,
  ZM_SQLTYPE_BIGINT = 5,
  ZM_SQLTYPE_UNSIGNED_BIGINT = 6,
  ZM_SQLTYPE_TINYINT = 7,
  ZM_SQLTYPE_BIT = 8,
  ZM_SQLTYPE_TIMESTAMP = 9,
  ZM_SQLTYPE_DATE = 10,
  ZM_SQLTYPE_TIME = 11,
  ZM_SQLTYPE_DOUBLE = 12,
  ZM_SQLTYPE_FLOAT = 13,
  ZM_SQLTYPE_NUMERIC = 14,
  ZM_SQLTYPE_BINARY = 15,
  ZM_SQLTYPE_VARCHAR = 16,
  ZM_SQLTYPE_LONG_VARCHAR = 17,
  ZM_SQLTYPE_LONG_BINARY = 18,
  ZM_SQLTYPE_UNIQUEIDENTIFIER = 19,
  ZM_SQLTYPE_ST_GEOMETRY = 20,
  ZM_SQLTYPE_TIMESTAMP_WITH_TIME_ZONE = 21
};

/* The form in which a value of a column or parameter is exchanged: which typed getter and
   setter fit it. */
enum {
  ZM_EXCHANGE_NONE = 0,
  ZM_EXCHANGE_INT32 = 1,
  ZM_EXCHANGE_UINT32 = 2,
  ZM_EXCHANGE_INT16 = 3,
  ZM_EXCHANGE_UINT16 = 4,
  ZM_EXCHANGE_INT64 = 5,
  ZM_EXCHANGE_UINT64 = 6,
  ZM_EXCHANGE_BYTE = 7,
  ZM_EXCHANGE_BOOL = 8,
  ZM_EXCHANGE_DOUBLE = 9,
  ZM_EXCHANGE_FLOAT = 10,
  ZM_EXCHANGE_BYTES = 11,
  ZM_EXCHANGE_DATETIME = 12,
  ZM_EXCHANGE_TEXT = 13
};

/* The name kinds of ZMNativeResultSetSchemaGetColumnName. For a table every kind but
   ZM_NAME_TABLE gives the column name. */
enum {
  ZM_NAME_AS_QUERIED = 0, /* as the query names it, with its qualifier when it has one */
  ZM_NAME_LABEL = 1,      /* the alias, else the base column name */
  ZM_NAME_TABLE = 2,      /* the base table; empty (and 100) for an expression */
  ZM_NAME_COLUMN = 3,     /* the base column */
  ZM_NAME_QUALIFIED = 5   /* table, a full stop, column */
};

/* The states of a synchronization, in NativeSyncStatus.state. */
enum {
  ZM_SYNC_STARTING = 0,
  ZM_SYNC_CONNECTING = 1,
  ZM_SYNC_UPLOAD_BEGINS = 2,
  ZM_SYNC_UPLOAD_TABLE = 3,
  ZM_SYNC_UPLOAD_ROW = 4,
  ZM_SYNC_UPLOAD_ENDED = 5,
  ZM_SYNC_DOWNLOAD_BEGINS = 6,
  ZM_SYNC_DOWNLOAD_TABLE = 7,
  ZM_SYNC_DOWNLOAD_ROW = 8,
  ZM_SYNC_COMMITTING = 9,
  ZM_SYNC_ROLLING_BACK = 10,
  ZM_SYNC_ACKNOWLEDGING = 11,
  ZM_SYNC_DISCONNECTING = 12,
  ZM_SYNC_DONE = 13,
  ZM_SYNC_FAILED = 14
};

/* The stream kinds of ZMNativeFileTransfer; any other number is ZM_STREAM_TCPIP. */
enum { ZM_STREAM_TCPIP = 0, ZM_STREAM_HTTP = 1, ZM_STREAM_HTTPS = 2, ZM_STREAM_TLS = 3 };

/* Stream error codes of a file transfer (NativeFileTransferResult.stream_error_code) and of a
   synchronization (ZMNativeConnGetSyncResult); the stream layers add codes of their own. */
enum {
  ZM_STREAM_ERROR_NONE = 0,
  ZM_STREAM_ERROR_NO_MEMORY = 6,
  ZM_STREAM_ERROR_BAD_PARAMETERS = 7, /* parameter: the text from where parsing stopped */
  ZM_STREAM_ERROR_CANCELLED = 218,    /* the listener asked to stop */
  ZM_STREAM_ERROR_PROTOCOL = 220,     /* parameter: 1000 record, 1001 write, 1002 text,
                                         1004 read */
  ZM_STREAM_ERROR_NO_STREAM_TYPE = 226,
  ZM_STREAM_ERROR_SERVER = 228,        /* parameter: the server's code; 0 download refused */
  ZM_STREAM_ERROR_MISSING_FIELD = 229, /* parameter: the name of what is missing */
  ZM_STREAM_ERROR_LOCAL_FILE = 230,    /* parameter: the path */
  ZM_STREAM_ERROR_SERVER_FEATURES = 231,
  ZM_STREAM_ERROR_TIMEOUT_RANGE = 233,
  ZM_STREAM_ERROR_NO_FOLDER = 243, /* parameter: the folder */
  ZM_STREAM_ERROR_AUTHENTICATION = 249,
  ZM_STREAM_ERROR_UNREADABLE_FILE = 264 /* parameter: the path */
};

/* Message numbers of the message window. */
enum {
  ZM_SSW_DONE_MESSAGE = 0x8001,     /* posted by ZMNativeSSWPostDone */
  ZM_SSW_FIRST_REGISTERED = 0xC000, /* ZMNativeSSWAdd gives numbers from here ... */
  ZM_SSW_LAST_REGISTERED = 0xFFFF,  /* ... to here */
  ZM_SSW_WAIT_ENDED = -1            /* ZMNativeSSWCheckForMsg: done, or the window failed */
};

/* ---- Records --------------------------------------------------------------------------------- */

/* A date and time. month 1-12, day 1-31, hour 0-23, minute and second 0-59, millisecond 0-999.
   A field out of range is refused with ZM_SQLE_CONVERSION_ERROR (-157). 14 bytes. */
typedef struct NativeTimestamp {
  uint16_t year;
  uint16_t month;
  uint16_t day;
  uint16_t hour;
  uint16_t minute;
  uint16_t second;
  uint16_t millisecond;
} NativeTimestamp;

/* The progress of a synchronization, as ZMNativeSyncCallback gives it. 64 bytes. */
typedef struct NativeSyncStatus {
  uint16_t state;        /* ZM_SYNC_... */
  uint16_t table_count;  /* tables that take part */
  uint16_t table_index;  /* the current table among them, from 1 */
  uint16_t table_number; /* the current table's id plus one; 0 for none */
  uint32_t bytes_sent;
  uint32_t inserts_sent;
  uint32_t updates_sent;
  uint32_t deletes_sent;
  uint32_t bytes_received;
  uint32_t inserts_received;
  uint32_t updates_received;
  uint32_t unchanged_received; /* received rows equal to the stored row */
  uint32_t deletes_received;
  uint32_t missing_deletes_received; /* received deletes of rows that were not there */
  uint32_t truncated_rows;           /* rows removed by received table truncations */
  uint16_t waiting;                  /* 1 when the call comes while the network is awaited */
  uint16_t reserved;
  uint32_t rows_applied; /* downloaded rows applied so far */
  uint32_t rows_total;   /* rows the server announced for the download */
} NativeSyncStatus;

/* The progress of a file transfer, as ZMNativeFileTransferCallback gives it: each 64-bit count
   in two halves, low half first. 28 bytes. */
typedef struct NativeFileTransferStatus {
  uint32_t total_bytes_low;
  uint32_t total_bytes_high;
  uint32_t bytes_done_low; /* counted from the start of the file */
  uint32_t bytes_done_high;
  uint32_t start_offset_low; /* where this transfer began */
  uint32_t start_offset_high;
  uint32_t waiting; /* 1 when the call comes while the network is awaited */
} NativeFileTransferStatus;

/* The outcome of ZMNativeFileTransfer. 24 bytes. */
typedef struct NativeFileTransferResult {
  uint16_t server_value;
  uint16_t authentication_status;
  uint32_t reserved;
  uint64_t authentication_value;
  uint16_t file_transferred;  /* 1 when a file arrived in place or an upload's data arrived */
  uint16_t stream_error_code; /* ZM_STREAM_ERROR_... */
  uint32_t system_error_code;
} NativeFileTransferResult;

/* ---- Callback objects: the observer hand-shake ------------------------------------------------
 */

/*
 * A synchronization or a file transfer runs on the caller's thread (the working thread) and
 * reports its progress there. To follow it from another thread (the listener), make a
 * callback object, pass it to ZMNativeConnSynchronize or ZMNativeFileTransfer, and loop on the
 * listener thread:
 *
 *   while (ZMNativeSyncCallback(cb, &status, name, ZM_SYNC_TABLE_NAME_CHARS))
 *     ZMNativeSyncCallbackDone(cb, want_to_stop);
 *
 * The working thread waits at each progress point until the listener answers; a stop request
 * ends a synchronization with ZM_SQLE_INTERRUPTED (-299) and a file transfer with
 * ZM_STREAM_ERROR_CANCELLED. When the operation ends, the object is terminated and the
 * listener's next (or pending) call returns 0. An object serves one operation: once terminated
 * it stays so, and later operations that get it run without waiting for a listener. Neither
 * side waits with a time-out; terminating is always safe and releases both sides. An answer
 * that comes after the operation ended is harmless.
 */

/* A new callback object, or NULL when it cannot be made. Release it with
   ZMNativeCallbackDestroy. */
ZMPROV_API ZMCallback* ZMNativeCallbackCreate(void);

/* Releases a callback object. Call it once both threads have left the object's functions and
   the operation that used it has returned. NULL does nothing. */
ZMPROV_API void ZMNativeCallbackDestroy(ZMCallback* callback);

/* Listener side of a synchronization: waits for the next progress report, copies it into
   `status` and the current table's name into `table_name` (`capacity` characters; 0 leaves it
   untouched). Returns 1 with a report, 0 when the object was terminated (the loop ends). */
ZMPROV_API int32_t ZMNativeSyncCallback(ZMCallback* callback, NativeSyncStatus* status,
                                        char16_t* table_name, int32_t capacity);

/* Listener side: answers the report that ZMNativeSyncCallback returned 1 for, and releases
   the working thread. A non-zero `stop` asks the synchronization to stop. */
ZMPROV_API void ZMNativeSyncCallbackDone(ZMCallback* callback, int32_t stop);

/* As ZMNativeSyncCallback, for a file transfer. */
ZMPROV_API int32_t ZMNativeFileTransferCallback(ZMCallback* callback,
                                                NativeFileTransferStatus* status);

/* As ZMNativeSyncCallbackDone, for a file transfer. */
ZMPROV_API void ZMNativeFileTransferCallbackDone(ZMCallback* callback, int32_t stop);

/* ---- Connection strings ------------------------------------------------------------------------
 */

/*
 * A connection string is a list of key=value entries separated by ";", for example
 * "DBF=field.zdb;DBKEY=secret;UID=TXT;PWD=kqz;CON=main". A value may be quoted with ' or ",
 * and may hold ";" inside brackets ( ) or { }. Keys ignore case. The keys of a connection:
 * DBF (file_name, file) the database file; DBN its name among running databases; DBKEY (key)
 * its encryption key; UID and PWD the user (a new database knows the user from the
 * ZMPROV_DEFAULT_UID and ZMPROV_DEFAULT_PWD settings, "TXT" and "kqz" when unset); CON the
 * connection's name; and the start and creation parameters in docs/connection-strings.md.
 * "user id" is accepted for UID. An unknown key fails the open with ZM_SQLE_UNKNOWN_PARAMETER.
 * A list belongs to one thread at a time.
 */

/* Parses `text`. `status` receives 0 on success, 1 when memory runs out, 4 for an entry
   without "=" (ZM_OPTION_SYNTAX) and 5 for a quote or bracket that is not closed
   (ZM_OPTION_UNTERMINATED). Returns the list, or NULL when parsing failed. A "user id" entry
   is also entered as UID. Release the list with ZMNativeConnStringDestroy. */
ZMPROV_API ZMConnString* ZMNativeConnStringCreate(const char16_t* text, int32_t* status);

/* Releases a list; its texts, which may hold passwords, are wiped. NULL does nothing. */
ZMPROV_API void ZMNativeConnStringDestroy(ZMConnString* list);

/* The list as text, each entry followed by ";". With a NULL buffer returns the size the text
   needs (terminator included). With a buffer of `capacity` characters writes the text (cut and
   terminated) and returns the characters the conversion produced, or 0 when it failed. */
ZMPROV_API int32_t ZMNativeConnStringGetFullString(ZMConnString* list, char16_t* buffer,
                                                   int32_t capacity);

/* Copies the value of the last entry of `key` into `buffer` (`capacity` characters). Returns 1
   when the key has a value that fitted, else 0 (an absent key leaves the buffer as it was). */
ZMPROV_API int32_t ZMNativeConnStringGetItem(ZMConnString* list, const char16_t* key,
                                             char16_t* buffer, int32_t capacity);

/* Appends the entry key=value; an earlier entry of the key stays, but the appended one is the
   one that counts. A value that would not read back as this one entry is written quoted.
   Returns 1, or 0 when the key holds "=", "#" or ";", when no quote can enclose the value, or
   when a text cannot be converted. */
ZMPROV_API int32_t ZMNativeConnStringAppendItem(ZMConnString* list, const char16_t* key,
                                                const char16_t* value);

/* The `status` values of ZMNativeConnStringCreate. */
enum {
  ZM_OPTION_OK = 0,
  ZM_OPTION_NO_MEMORY = 1,
  ZM_OPTION_SYNTAX = 4,
  ZM_OPTION_UNTERMINATED = 5
};

/* ---- Database manager
 * ----------------------------------------------------------------------------- */

/*
 * These functions need no connection. Each writes its status into `sqlcode` and the status's
 * parameters, joined by ",", into `error_text` (ZM_ERROR_TEXT_CHARS characters; a text that
 * does not fit ends with the last parameter that did). ZM_SQLE_NOT_INITIALISED (-739) means
 * the library did not start.
 */

/* Creates the database that `connection_string` names (DBF), with the creation parameters of
   `creation_string` (may be NULL: they are then read from the connection string; with
   deploy_file the file is first unpacked from that deploy file with DBKEY). No connection stays
   open. Returns 1 on success. ZM_SQLE_DATABASE_ALREADY_RUNNING (-96) while it runs. */
ZMPROV_API int32_t ZMNativeDBMgrCreateDatabase(const char16_t* connection_string,
                                               const char16_t* creation_string, int32_t* sqlcode,
                                               char16_t* error_text);

/* Deletes the database's files. ZM_SQLE_DROP_RUNNING_DATABASE (-651) while it runs. Returns 1
   on success (a warning is still reported in `sqlcode`). */
ZMPROV_API int32_t ZMNativeDBMgrDropDatabase(const char16_t* connection_string, int32_t* sqlcode,
                                             char16_t* error_text);

/* Validates the whole database: its tables with their indexes and rows, and with `full_check`
   non-zero also every page of its file. Returns 1 when it is sound; otherwise 0 with
   ZM_SQLE_STORAGE_FAILURE (-305, parameter ZM_STORAGE_FAILURE_BASE plus the reason),
   ZM_SQLE_VALIDATION_INDEX (-1185) or ZM_SQLE_VALIDATION_ROW (-1186). A running database is checked
   in place. */
ZMPROV_API int32_t ZMNativeDBMgrValidateDatabase(const char16_t* connection_string,
                                                 int32_t full_check, int32_t* sqlcode,
                                                 char16_t* error_text);

/* Does nothing; kept for callers that signal the end of a synchronization. */
ZMPROV_API void ZMNativeDBMgrSignalSyncIsComplete(void);

/* ---- Connections
 * ------------------------------------------------------------------------------------ */

/* Opens a connection with the connection string `list` (which the caller still owns). Starts the
   database when it is not running. Returns the connection, or NULL with the status in `sqlcode`
   and its parameters in `error_text` (ZM_ERROR_TEXT_CHARS): ZM_SQLE_EMPTY_CONNECTION_STRING
   (-105) for an empty list, ZM_SQLE_INVALID_USER_OR_PASSWORD (-103),
   ZM_SQLE_TOO_MANY_CONNECTIONS (-102: 14 per database, 64 in all),
   ZM_SQLE_UNKNOWN_PARAMETER (-1002, parameter: the key). A warning leaves the connection open
   (ZM_SQLE_OPTION_SUPERSEDED, 139, for a key given twice). */
ZMPROV_API ZMConnection* ZMNativeConnOpen(ZMConnString* list, int32_t* sqlcode,
                                          char16_t* error_text);

/* Closes the connection: rolls back its open transaction and closes every object it made. The
   handle and those of its objects are then dead. A connection that is synchronizing is not
   closed: `sqlcode` receives ZM_SQLE_DISCONNECT_WHILE_SYNCHRONIZING (-1272) and the handle stays
   valid. The database stops with its last connection. */
ZMPROV_API void ZMNativeConnClose(ZMConnection* connection, int32_t* sqlcode, char16_t* error_text);

/* The status of the connection's most recent call. */
ZMPROV_API int32_t ZMNativeConnGetErrorCode(ZMConnection* connection);

/* The number of parameters of that status (0 to 69). */
ZMPROV_API int32_t ZMNativeConnGetErrorParameterCount(ZMConnection* connection);

/* Copies parameter `index` (0-based) of that status into `buffer` (`capacity` characters) and
   returns its length plus one; 0, buffer untouched, when there is no such parameter. */
ZMPROV_API int32_t ZMNativeConnGetErrorParameter(ZMConnection* connection, int32_t index,
                                                 char16_t* buffer, int32_t capacity);

/* The row count of that status (rows affected, or -1). */
ZMPROV_API int32_t ZMNativeConnGetSQLCount(ZMConnection* connection);

/* Opens the table `table_name` for reading and changing, in the order of `index_name` (NULL:
   the primary key; "": the order rows are stored in). `table` receives the handle (NULL on
   failure); release it with ZMNativeResultSetClose. ZM_SQLE_TABLE_NOT_FOUND (-141),
   ZM_SQLE_INDEX_NOT_FOUND (-183). */
ZMPROV_API int32_t ZMNativeConnOpenTable(ZMConnection* connection, const char16_t* table_name,
                                         const char16_t* index_name, ZMTable** table);

/* `schema` receives the database's catalog; release it with ZMNativeDatabaseSchemaClose. */
ZMPROV_API int32_t ZMNativeConnGetSchema(ZMConnection* connection, ZMDatabaseSchema** schema);

/* Commits or rolls back the connection's transaction. A transaction begins with the first
   change after the previous commit or rollback. */
ZMPROV_API int32_t ZMNativeConnCommit(ZMConnection* connection);
ZMPROV_API int32_t ZMNativeConnRollback(ZMConnection* connection);

/* `usage` receives the percentage of the global autoincrement range already used. */
ZMPROV_API int32_t ZMNativeConnGlobalAutoIncrementUsage(ZMConnection* connection, uint16_t* usage);

/* `identity` receives the last autoincrement value the connection inserted. */
ZMPROV_API int32_t ZMNativeConnGetLastIdentity(ZMConnection* connection, uint64_t* identity);

/* Re-encrypts the database with `new_key` (given later as DBKEY, converted as a connect does). */
ZMPROV_API int32_t ZMNativeConnChangeEncryptionKey(ZMConnection* connection,
                                                   const char16_t* new_key);

/* `count` receives the number of rows of the publications `publications` (a comma-separated
   list of names) that wait for upload, counting at most up to `threshold`
   (0: no limit). ZM_SQLE_PUBLICATION_NOT_FOUND (-280). */
ZMPROV_API int32_t ZMNativeConnCountUploadRows(ZMConnection* connection,
                                               const char16_t* publications, int32_t threshold,
                                               int32_t* count);

/* `time` receives the time of the last download of one publication (an empty list names the
   default one); 1900-01-01 00:00 for a publication never synchronized. A list of more than one is
   ZM_SQLE_TOO_MANY_PUBLICATIONS (-1106); on any failure `time` is left as it was. */
ZMPROV_API int32_t ZMNativeConnGetLastDownloadTime(ZMConnection* connection,
                                                   const char16_t* publications,
                                                   NativeTimestamp* time);

/* Forgets the last download time of the publications, so that the next synchronization
   downloads them whole. */
ZMPROV_API int32_t ZMNativeConnResetLastDownloadTime(ZMConnection* connection,
                                                     const char16_t* publications);

/* `uuid` (ZM_GUID_BYTES) receives a new unique identifier. */
ZMPROV_API int32_t ZMNativeConnGetNewUUID(ZMConnection* connection, uint8_t* uuid);

/* Adds a user or changes its password (at most 4 users; user ids at most 31 bytes). Commits the
   open transaction. ZM_SQLE_USER_TABLE_FULL (-1104). */
ZMPROV_API int32_t ZMNativeConnGrantConnectTo(ZMConnection* connection, const char16_t* user_id,
                                              const char16_t* password);

/* Removes a user. Commits the open transaction. The last user cannot be removed
   (ZM_SQLE_SYSTEM_TABLE_NOT_CHANGEABLE, -121); an unknown one is ZM_SQLE_UNKNOWN_USER. */
ZMPROV_API int32_t ZMNativeConnRevokeConnectFrom(ZMConnection* connection, const char16_t* user_id);

/* Discards a download that was interrupted and kept for resuming. */
ZMPROV_API int32_t ZMNativeConnRollbackPartialDownload(ZMConnection* connection);

/* Between Stop and Start the connection's deletes are not uploaded; Stop returns 1 also when
   they were stopped already. */
ZMPROV_API int32_t ZMNativeConnStartSynchronizationDelete(ZMConnection* connection);
ZMPROV_API int32_t ZMNativeConnStopSynchronizationDelete(ZMConnection* connection);

/* Validates the database of the connection, or one table when `table_name` is not NULL: the
   tables with their indexes and rows, and with `full_check` non-zero also the pages. As
   ZMNativeDBMgrValidateDatabase. */
ZMPROV_API int32_t ZMNativeConnValidateDatabase(ZMConnection* connection, int16_t full_check,
                                                const char16_t* table_name);

/* Copies the database property `name` (for example "File", "PageSize", "CharSet") into `buffer`
   (`capacity` characters); `is_null` receives 1 when the property has no value (the buffer is
   then empty), else 0. */
ZMPROV_API int32_t ZMNativeConnGetDatabaseProperty(ZMConnection* connection, const char16_t* name,
                                                   char16_t* buffer, int32_t capacity,
                                                   uint8_t* is_null);

/* Sets the database option `name` to `value` (the text is stored as given). */
ZMPROV_API int32_t ZMNativeConnSetDatabaseOption(ZMConnection* connection, const char16_t* name,
                                                 const char16_t* value);

/* Synchronizes the database with the server that `parameters` name (docs/sync-parameters.md).
   With a callback object the progress goes to its listener (see Callback objects), which may
   stop it; the object is terminated when the call returns. NULL runs without reports (a
   listener set with ZMNativeConnSetSyncListener then gets them). Blocks until done. */
ZMPROV_API int32_t ZMNativeConnSynchronize(ZMConnection* connection, const char16_t* parameters,
                                           ZMCallback* callback);

/* The outcome of the last synchronization, as stored in the database. Returns 0 and writes
   nothing when there is none; otherwise writes every out-argument and returns the status.
   `stream_error_params` holds ZM_SYNC_ERROR_PARAMS_CHARS characters. */
ZMPROV_API int32_t ZMNativeConnGetSyncResult(
    ZMConnection* connection, uint16_t* authentication_status, int64_t* authentication_value,
    uint8_t* ignored_rows, uint8_t* partial_download_kept, uint16_t* stream_error_code,
    char16_t* stream_error_params, int32_t* stream_system_error, NativeTimestamp* sync_time,
    uint8_t* upload_ok);

/* Undoes the rows of a partial download kept by a synchronization with KeepPartialDownload
   that was interrupted; fails with ZM_SQLE_DOWNLOAD_NOT_RESUMABLE when none is kept. */
ZMPROV_API int32_t ZMNativeConnRollbackPartialDownload(ZMConnection* connection);

/* Makes `callback` the listener of the synchronizations that the connection's database runs
   without a callback object of their own; with `remove` non-zero, takes it away. End the
   listener's loop with ZMNativeConnTerminateSyncListener. */
ZMPROV_API int32_t ZMNativeConnSetSyncListener(ZMConnection* connection, ZMCallback* callback,
                                               int32_t remove);

/* Terminates `callback` (its listener's loop ends). Touches neither the connection nor its
   status. Returns 1. */
ZMPROV_API int32_t ZMNativeConnTerminateSyncListener(ZMConnection* connection,
                                                     ZMCallback* callback);

/* Notifications pass between connections of one database through named queues. A queue
   belongs to the connection that created it. `parameters` are option text: "name=value;...". */
ZMPROV_API int32_t ZMNativeConnCreateNotificationQueue(ZMConnection* connection,
                                                       const char16_t* queue_name,
                                                       const char16_t* parameters);
ZMPROV_API int32_t ZMNativeConnDestroyNotificationQueue(ZMConnection* connection,
                                                        const char16_t* queue_name);

/* Declares an event that connections may register for. The system events ("Commit",
   "TableModified", "SyncComplete", ...) need no declaration. */
ZMPROV_API int32_t ZMNativeConnDeclareEvent(ZMConnection* connection, const char16_t* event_name);

/* Registers the queue `queue_name` for `event_name` (optionally only for the object
   `object_name`, a table for "TableModified"); with `register_flag` 0, unregisters it. */
ZMPROV_API int32_t ZMNativeConnRegisterForEvent(ZMConnection* connection,
                                                const char16_t* event_name,
                                                const char16_t* object_name,
                                                const char16_t* queue_name, int32_t register_flag);

/* Sends the event `event_name` to the queues that `queue_name` matches; `count` receives the
   number of queues reached. */
ZMPROV_API int32_t ZMNativeConnSendNotification(ZMConnection* connection,
                                                const char16_t* queue_name,
                                                const char16_t* event_name,
                                                const char16_t* parameters, int32_t* count);

/* Sends the event to every queue registered for it; `count` receives the number reached. */
ZMPROV_API int32_t ZMNativeConnTriggerEvent(ZMConnection* connection, const char16_t* event_name,
                                            const char16_t* parameters, int32_t* count);

/* Waits at most `wait_ms` milliseconds for a notification on the queue and copies its event
   name into `buffer` (empty when none came: ZM_SQLE_NOTIFICATION_TIMEOUT, -1266, also when
   another connection cancels the wait). The engine lock is free while it waits. */
ZMPROV_API int32_t ZMNativeConnGetNotification(ZMConnection* connection, const char16_t* queue_name,
                                               int32_t wait_ms, char16_t* buffer, int32_t capacity);

/* Copies the parameter `parameter_name` of the notification that GetNotification returned last
   on the queue into `buffer` (empty when it has none). */
ZMPROV_API int32_t ZMNativeConnGetNotificationParameter(ZMConnection* connection,
                                                        const char16_t* queue_name,
                                                        const char16_t* parameter_name,
                                                        char16_t* buffer, int32_t capacity);

/* Ends the waits on the queues that `queue_name` matches; `count` receives how many. */
ZMPROV_API int32_t ZMNativeConnCancelGetNotification(ZMConnection* connection,
                                                     const char16_t* queue_name, int32_t* count);

/* ---- Prepared statements ------------------------------------------------------------------------
 */

/* Prepares `sql` (parameters are "?", numbered from 0). `statement` receives the handle, NULL on
   failure (ZM_SQLE_SYNTAX_ERROR, -131, and its parameter). Release it with ZMNativePrepStmtClose;
   result sets it made live on. While a statement is prepared, DDL on the database fails with
   ZM_SQLE_SCHEMA_BRACKET_BUSY (-953). */
ZMPROV_API int32_t ZMNativePrepStmtPrepare(ZMConnection* connection, const char16_t* sql,
                                           ZMPrepStmt** statement);

/* Releases the statement. */
ZMPROV_API void ZMNativePrepStmtClose(ZMPrepStmt* statement);

/* `schema` receives the description of the statement's result columns (none for a statement
   that returns no rows). It belongs to the statement. */
ZMPROV_API int32_t ZMNativePrepStmtGetSchema(ZMPrepStmt* statement, ZMResultSetSchema** schema);

/* Runs a statement without a result set (ZM_SQLE_STATEMENT_NOT_EXECUTABLE, 111, for a query). */
ZMPROV_API int32_t ZMNativePrepStmtExecuteStatement(ZMPrepStmt* statement);

/* Runs a query; `result_set` receives its rows, before the first one (NULL on failure). A
   second result set of the same statement while the first is open is ZM_SQLE_CURSOR_ALREADY_OPEN
   (-172). Release it with ZMNativeResultSetClose. */
ZMPROV_API int32_t ZMNativePrepStmtExecuteQuery(ZMPrepStmt* statement, ZMResultSet** result_set);

/* `has_result_set` receives 1 when the statement is a query. */
ZMPROV_API int32_t ZMNativePrepStmtHasResultSet(ZMPrepStmt* statement, uint8_t* has_result_set);

/* `count` receives the rows affected by the connection's last statement. */
ZMPROV_API int32_t ZMNativePrepStmtGetRowsAffectedCount(ZMPrepStmt* statement, int32_t* count);

/* Copies the text of the statement's plan into `buffer` (`capacity` characters). */
ZMPROV_API int32_t ZMNativePrepStmtGetPlan(ZMPrepStmt* statement, char16_t* buffer,
                                           int32_t capacity);

/* `size` receives the characters the plan needs, terminator included. */
ZMPROV_API int32_t ZMNativePrepStmtGetPlanSize(ZMPrepStmt* statement, int32_t* size);

/* Bind parameter `index` (0-based). A value is converted to the parameter's type; one that does
   not fit is ZM_SQLE_CONVERSION_ERROR (-157) or ZM_SQLE_VALUE_OUT_OF_RANGE (-158). A bound value
   stays until it is bound again. Binding allocates nothing. */
ZMPROV_API int32_t ZMNativePrepStmtSetParameterNull(ZMPrepStmt* statement, int32_t index);
/* Binds `value` as a 32-bit integer, as given (2 stays 2). */
ZMPROV_API int32_t ZMNativePrepStmtSetParameterBool(ZMPrepStmt* statement, int32_t index,
                                                    int32_t value);
ZMPROV_API int32_t ZMNativePrepStmtSetParameterByte(ZMPrepStmt* statement, int32_t index,
                                                    uint8_t value);
ZMPROV_API int32_t ZMNativePrepStmtSetParameterInt16(ZMPrepStmt* statement, int32_t index,
                                                     int16_t value);
ZMPROV_API int32_t ZMNativePrepStmtSetParameterUInt16(ZMPrepStmt* statement, int32_t index,
                                                      uint16_t value);
ZMPROV_API int32_t ZMNativePrepStmtSetParameterInt32(ZMPrepStmt* statement, int32_t index,
                                                     int32_t value);
ZMPROV_API int32_t ZMNativePrepStmtSetParameterUInt32(ZMPrepStmt* statement, int32_t index,
                                                      uint32_t value);
ZMPROV_API int32_t ZMNativePrepStmtSetParameterInt64(ZMPrepStmt* statement, int32_t index,
                                                     int64_t value);
ZMPROV_API int32_t ZMNativePrepStmtSetParameterUInt64(ZMPrepStmt* statement, int32_t index,
                                                      uint64_t value);
ZMPROV_API int32_t ZMNativePrepStmtSetParameterFloat(ZMPrepStmt* statement, int32_t index,
                                                     float value);
ZMPROV_API int32_t ZMNativePrepStmtSetParameterDouble(ZMPrepStmt* statement, int32_t index,
                                                      double value);
ZMPROV_API int32_t ZMNativePrepStmtSetParameterDateTime(ZMPrepStmt* statement, int32_t index,
                                                        const NativeTimestamp* value);
/* `value` is ZM_GUID_BYTES bytes; the first three fields are taken in reversed byte order, so
   33 22 11 00 55 44 77 66 88 99 ... reads as "00112233-4455-6677-8899-...". */
ZMPROV_API int32_t ZMNativePrepStmtSetParameterGuid(ZMPrepStmt* statement, int32_t index,
                                                    const uint8_t* value);
ZMPROV_API int32_t ZMNativePrepStmtSetParameterString(ZMPrepStmt* statement, int32_t index,
                                                      const char16_t* value);
/* `length` bytes, 0 to ZM_MAX_BYTES_LENGTH (ZM_SQLE_BAD_ARGUMENT, -735, otherwise). */
ZMPROV_API int32_t ZMNativePrepStmtSetParameterBytes(ZMPrepStmt* statement, int32_t index,
                                                     const uint8_t* data, int32_t length);
/* Append a piece to a long parameter; the pieces form its value when the statement runs. */
ZMPROV_API int32_t ZMNativePrepStmtAppendParameterStringChunk(ZMPrepStmt* statement, int32_t index,
                                                              const char16_t* text);
ZMPROV_API int32_t ZMNativePrepStmtAppendParameterByteChunk(ZMPrepStmt* statement, int32_t index,
                                                            const uint8_t* data, int32_t length);

/* ---- Result sets and tables
 * ------------------------------------------------------------------------ */

/* Releases a result set or a table. */
ZMPROV_API void ZMNativeResultSetClose(ZMResultSet* result_set);

/* `schema` receives the description of its columns; it belongs to the result set. */
ZMPROV_API int32_t ZMNativeResultSetGetSchema(ZMResultSet* result_set, ZMResultSetSchema** schema);

/* Change the current row: UpdateBegin, the setters, then Update (or a move, which drops the
   change). Delete removes the current row (ZM_SQLE_NO_CURRENT_ROW, -197, when there is none). A
   query that cannot be changed gives ZM_SQLE_NOT_UPDATABLE (-187). */
ZMPROV_API int32_t ZMNativeResultSetUpdateBegin(ZMResultSet* result_set);
ZMPROV_API int32_t ZMNativeResultSetUpdate(ZMResultSet* result_set);
ZMPROV_API int32_t ZMNativeResultSetDelete(ZMResultSet* result_set);

/* Moves before the first or after the last row. */
ZMPROV_API int32_t ZMNativeResultSetBeforeFirst(ZMResultSet* result_set);
ZMPROV_API int32_t ZMNativeResultSetAfterLast(ZMResultSet* result_set);

/* Move; `found` receives 1 when a row was reached. Moving past the end gives 0 with
   ZM_SQLE_ROW_NOT_FOUND (100). Relative moves `offset` rows from the current one. */
ZMPROV_API int32_t ZMNativeResultSetFirst(ZMResultSet* result_set, uint8_t* found);
ZMPROV_API int32_t ZMNativeResultSetLast(ZMResultSet* result_set, uint8_t* found);
ZMPROV_API int32_t ZMNativeResultSetNext(ZMResultSet* result_set, uint8_t* found);
ZMPROV_API int32_t ZMNativeResultSetPrevious(ZMResultSet* result_set, uint8_t* found);
ZMPROV_API int32_t ZMNativeResultSetRelative(ZMResultSet* result_set, int32_t offset,
                                             uint8_t* found);

/* Ask about the position without moving: whether the set has rows, whether it stands before
   the first or after the last row. An empty set is both. A failure reading ahead is reported,
   not taken for an empty set. */
ZMPROV_API int32_t ZMNativeResultSetHasRows(ZMResultSet* result_set, uint8_t* has_rows);
ZMPROV_API int32_t ZMNativeResultSetIsBeforeFirst(ZMResultSet* result_set, uint8_t* answer);
ZMPROV_API int32_t ZMNativeResultSetIsAfterLast(ZMResultSet* result_set, uint8_t* answer);

/* `count` receives the number of rows, counting at most up to `threshold` (0: all).
   Returns 1 also with ZM_SQLE_ROW_NOT_FOUND. */
ZMPROV_API int32_t ZMNativeResultSetGetRowCount(ZMResultSet* result_set, int32_t threshold,
                                                int32_t* count);

/* Read column `index` (0-based) of the current row, converted to the getter's type. Getters
   allocate nothing. */
ZMPROV_API int32_t ZMNativeResultSetIsNull(ZMResultSet* result_set, int32_t index,
                                           uint8_t* is_null);
ZMPROV_API int32_t ZMNativeResultSetGetBool(ZMResultSet* result_set, int32_t index, uint8_t* value);
ZMPROV_API int32_t ZMNativeResultSetGetByte(ZMResultSet* result_set, int32_t index, uint8_t* value);
ZMPROV_API int32_t ZMNativeResultSetGetInt16(ZMResultSet* result_set, int32_t index,
                                             int16_t* value);
ZMPROV_API int32_t ZMNativeResultSetGetUInt16(ZMResultSet* result_set, int32_t index,
                                              uint16_t* value);
ZMPROV_API int32_t ZMNativeResultSetGetInt32(ZMResultSet* result_set, int32_t index,
                                             int32_t* value);
ZMPROV_API int32_t ZMNativeResultSetGetUInt32(ZMResultSet* result_set, int32_t index,
                                              uint32_t* value);
ZMPROV_API int32_t ZMNativeResultSetGetInt64(ZMResultSet* result_set, int32_t index,
                                             int64_t* value);
ZMPROV_API int32_t ZMNativeResultSetGetUInt64(ZMResultSet* result_set, int32_t index,
                                              uint64_t* value);
ZMPROV_API int32_t ZMNativeResultSetGetFloat(ZMResultSet* result_set, int32_t index, float* value);
ZMPROV_API int32_t ZMNativeResultSetGetDouble(ZMResultSet* result_set, int32_t index,
                                              double* value);
/* `value` is left as it was when the column cannot be read as a date-time. */
ZMPROV_API int32_t ZMNativeResultSetGetDateTime(ZMResultSet* result_set, int32_t index,
                                                NativeTimestamp* value);
/* `value` receives ZM_GUID_BYTES bytes (see ZMNativePrepStmtSetParameterGuid); zeros for NULL. */
ZMPROV_API int32_t ZMNativeResultSetGetGuid(ZMResultSet* result_set, int32_t index, uint8_t* value);
/* Copies the value as text into `buffer` (`capacity` characters, below 32,768). */
ZMPROV_API int32_t ZMNativeResultSetGetString(ZMResultSet* result_set, int32_t index,
                                              char16_t* buffer, int32_t capacity);
/* `length` receives the value's length as text in bytes of the database character set. */
ZMPROV_API int32_t ZMNativeResultSetGetStringLength(ZMResultSet* result_set, int32_t index,
                                                    uint64_t* length);
/* `length` receives the value's length in bytes. */
ZMPROV_API int32_t ZMNativeResultSetGetBinaryLength(ZMResultSet* result_set, int32_t index,
                                                    uint64_t* length);
/* Reads a piece of a text value from character `offset` (ZM_OFFSET_CONTINUE: on from the last
   piece): at most count - 1 characters into buffer + buffer_offset, terminated. `read`
   receives the characters read; with a NULL buffer, the characters that remain from the
   offset. Offsets count UTF-16 units; a piece never ends inside a character. */
ZMPROV_API int32_t ZMNativeResultSetGetChars(ZMResultSet* result_set, int32_t index, int64_t offset,
                                             char16_t* buffer, int32_t buffer_offset, int32_t count,
                                             uint64_t* read);
/* Reads at most `count` bytes of a value from byte `offset` into buffer + buffer_offset;
   `read` receives the bytes read, or with a NULL buffer the value's whole length. */
ZMPROV_API int32_t ZMNativeResultSetGetBytes(ZMResultSet* result_set, int32_t index, int64_t offset,
                                             uint8_t* buffer, int32_t buffer_offset, int32_t count,
                                             uint64_t* read);

/* Set column `index` of the row being inserted (ZMNativeTableInsertBegin) or changed
   (ZMNativeResultSetUpdateBegin). Conversions as for the parameter setters. */
ZMPROV_API int32_t ZMNativeResultSetSetNull(ZMResultSet* result_set, int32_t index);
/* Sets the column's default value. */
ZMPROV_API int32_t ZMNativeResultSetSetDefault(ZMResultSet* result_set, int32_t index);
ZMPROV_API int32_t ZMNativeResultSetSetBool(ZMResultSet* result_set, int32_t index, int32_t value);
ZMPROV_API int32_t ZMNativeResultSetSetByte(ZMResultSet* result_set, int32_t index, uint8_t value);
ZMPROV_API int32_t ZMNativeResultSetSetInt16(ZMResultSet* result_set, int32_t index, int16_t value);
ZMPROV_API int32_t ZMNativeResultSetSetUInt16(ZMResultSet* result_set, int32_t index,
                                              uint16_t value);
ZMPROV_API int32_t ZMNativeResultSetSetInt32(ZMResultSet* result_set, int32_t index, int32_t value);
ZMPROV_API int32_t ZMNativeResultSetSetUInt32(ZMResultSet* result_set, int32_t index,
                                              uint32_t value);
ZMPROV_API int32_t ZMNativeResultSetSetInt64(ZMResultSet* result_set, int32_t index, int64_t value);
ZMPROV_API int32_t ZMNativeResultSetSetUInt64(ZMResultSet* result_set, int32_t index,
                                              uint64_t value);
ZMPROV_API int32_t ZMNativeResultSetSetFloat(ZMResultSet* result_set, int32_t index, float value);
ZMPROV_API int32_t ZMNativeResultSetSetDouble(ZMResultSet* result_set, int32_t index, double value);
ZMPROV_API int32_t ZMNativeResultSetSetDateTime(ZMResultSet* result_set, int32_t index,
                                                const NativeTimestamp* value);
ZMPROV_API int32_t ZMNativeResultSetSetGuid(ZMResultSet* result_set, int32_t index,
                                            const uint8_t* value);
ZMPROV_API int32_t ZMNativeResultSetSetString(ZMResultSet* result_set, int32_t index,
                                              const char16_t* value);
/* `length` bytes, 0 to ZM_MAX_BYTES_LENGTH (ZM_SQLE_BAD_ARGUMENT, -735, otherwise). */
ZMPROV_API int32_t ZMNativeResultSetSetBytes(ZMResultSet* result_set, int32_t index,
                                             const uint8_t* data, int32_t length);
/* Append `count` characters (or bytes) from text + start to a long column of the row being
   inserted or changed; a column that takes no pieces is ZM_SQLE_NOT_PIECEWISE_COLUMN (-1100). */
ZMPROV_API int32_t ZMNativeResultSetAppendChars(ZMResultSet* result_set, int32_t index,
                                                const char16_t* text, int32_t start, int32_t count);
ZMPROV_API int32_t ZMNativeResultSetAppendBytes(ZMResultSet* result_set, int32_t index,
                                                const uint8_t* data, int32_t start, int32_t count);

/* ---- Tables
 * ------------------------------------------------------------------------------------------ */

/* `schema` receives the table's description (also a result-set schema); release it with
   ZMNativeTableSchemaClose. */
ZMPROV_API int32_t ZMNativeTableGetTableSchema(ZMTable* table, ZMTableSchema** schema);

/* Insert a row: InsertBegin, the setters, Insert. Columns not set take their defaults. */
ZMPROV_API int32_t ZMNativeTableInsertBegin(ZMTable* table);
ZMPROV_API int32_t ZMNativeTableInsert(ZMTable* table);

/* Delete every row (DeleteAllRows: each is uploaded as deleted; TruncateTable: none is). */
ZMPROV_API int32_t ZMNativeTableDeleteAllRows(ZMTable* table);
ZMPROV_API int32_t ZMNativeTableTruncateTable(ZMTable* table);

/* Position by the table's index: Begin, then set the key columns with the setters (0 = first
   key column), then look up or find. `key_columns` is the number of key columns to compare,
   0 or less for all. LookupForward stands on the first row at or after the key, LookupBackward
   on the last at or before it; Find... stand on rows equal to it (FindNext and FindPrevious
   move among them). `found` receives 1 when a row was reached. A table opened without an
   index gives ZM_SQLE_NOT_UPDATABLE (-187). */
ZMPROV_API int32_t ZMNativeTableLookupBegin(ZMTable* table);
ZMPROV_API int32_t ZMNativeTableLookupForward(ZMTable* table, int16_t key_columns, uint8_t* found);
ZMPROV_API int32_t ZMNativeTableLookupBackward(ZMTable* table, int16_t key_columns, uint8_t* found);
ZMPROV_API int32_t ZMNativeTableFindBegin(ZMTable* table);
ZMPROV_API int32_t ZMNativeTableFindFirst(ZMTable* table, int16_t key_columns, uint8_t* found);
ZMPROV_API int32_t ZMNativeTableFindLast(ZMTable* table, int16_t key_columns, uint8_t* found);
ZMPROV_API int32_t ZMNativeTableFindNext(ZMTable* table, int16_t key_columns, uint8_t* found);
ZMPROV_API int32_t ZMNativeTableFindPrevious(ZMTable* table, int16_t key_columns, uint8_t* found);

/* ---- Database schema
 * ---------------------------------------------------------------------------------- */

/* Releases a database schema. */
ZMPROV_API void ZMNativeDatabaseSchemaClose(ZMDatabaseSchema* schema);

/* `count` receives the number of user tables. */
ZMPROV_API int32_t ZMNativeDatabaseSchemaGetTableCount(ZMDatabaseSchema* schema, uint32_t* count);

/* Copies the name of the table at `position` (1 = first by object id) into `buffer`; an empty
   text and ZM_SQLE_ROW_NOT_FOUND when there is none. */
ZMPROV_API int32_t ZMNativeDatabaseSchemaGetTableName(ZMDatabaseSchema* schema, uint32_t position,
                                                      char16_t* buffer, int32_t capacity);

/* `table_schema` receives the description of the table `table_name` (NULL when there is no such
   table); release it with ZMNativeTableSchemaClose. */
ZMPROV_API int32_t ZMNativeDatabaseSchemaGetTableSchema(ZMDatabaseSchema* schema,
                                                        const char16_t* table_name,
                                                        ZMTableSchema** table_schema);

/* `count` receives the number of publications (modulo 256). */
ZMPROV_API int32_t ZMNativeDatabaseSchemaGetPublicationCount(ZMDatabaseSchema* schema,
                                                             uint32_t* count);

/* Copies the name of the publication at `position` (1 = first) into `buffer`; an empty text and
   ZM_SQLE_ROW_NOT_FOUND when there is none. */
ZMPROV_API int32_t ZMNativeDatabaseSchemaGetPublicationName(ZMDatabaseSchema* schema,
                                                            uint32_t position, char16_t* buffer,
                                                            int32_t capacity);

/* ---- Table schema
 * --------------------------------------------------------------------------------------- */

/* A table schema also answers every ZMNativeResultSetSchema function for the table's columns.
   Column `index` is 0-based. */

/* Releases a table schema. */
ZMPROV_API void ZMNativeTableSchemaClose(ZMTableSchema* schema);

/* Copies the column's default as written in its definition (empty for none). */
ZMPROV_API int32_t ZMNativeTableSchemaGetColumnDefault(ZMTableSchema* schema, int32_t index,
                                                       char16_t* buffer, int32_t capacity);

/* `size` receives the partition size of a global autoincrement column (left alone for another
   column, which is not an error). */
ZMPROV_API int32_t ZMNativeTableSchemaGetColumnPartitionSize(ZMTableSchema* schema, int32_t index,
                                                             uint64_t* size);

/* `index_schema` receives the index `index_name` (NULL when there is none); release it with
   ZMNativeIndexSchemaClose. */
ZMPROV_API int32_t ZMNativeTableSchemaGetIndexSchema(ZMTableSchema* schema,
                                                     const char16_t* index_name,
                                                     ZMIndexSchema** index_schema);

/* `count` receives the number of indexes (primary key and foreign keys included). */
ZMPROV_API int32_t ZMNativeTableSchemaGetIndexCount(ZMTableSchema* schema, uint16_t* count);

/* Copies the name of the index at `position` (1 = first); an empty text and
   ZM_SQLE_ROW_NOT_FOUND when there is none. */
ZMPROV_API int32_t ZMNativeTableSchemaGetIndexName(ZMTableSchema* schema, uint16_t position,
                                                   char16_t* buffer, int32_t capacity);

/* Copies the name of the best index that begins with the column
   (ZM_SQLE_NO_INDEX_ON_COLUMN, -1101, when none does). */
ZMPROV_API int32_t ZMNativeTableSchemaGetOptimalIndex(ZMTableSchema* schema, int32_t index,
                                                      char16_t* buffer, int32_t capacity);

/* `index_schema` receives the primary key; release it with ZMNativeIndexSchemaClose. */
ZMPROV_API int32_t ZMNativeTableSchemaGetPrimaryKey(ZMTableSchema* schema,
                                                    ZMIndexSchema** index_schema);

/* Copies the table's row condition in the publication (empty when it has none);
   ZM_SQLE_PUBLICATION_NOT_FOUND (-280) for an unknown publication. */
ZMPROV_API int32_t ZMNativeTableSchemaGetPublicationPredicate(ZMTableSchema* schema,
                                                              const char16_t* publication,
                                                              char16_t* buffer, int32_t capacity);

/* Whether the column's default is autoincrement, global autoincrement, current timestamp,
   current UTC timestamp, current time, current date or newid(). */
ZMPROV_API int32_t ZMNativeTableSchemaIsColumnAutoIncrement(ZMTableSchema* schema, int32_t index,
                                                            uint8_t* answer);
ZMPROV_API int32_t ZMNativeTableSchemaIsColumnGlobalAutoIncrement(ZMTableSchema* schema,
                                                                  int32_t index, uint8_t* answer);
ZMPROV_API int32_t ZMNativeTableSchemaIsColumnCurrentTimestamp(ZMTableSchema* schema, int32_t index,
                                                               uint8_t* answer);
ZMPROV_API int32_t ZMNativeTableSchemaIsColumnCurrentUTCTimestamp(ZMTableSchema* schema,
                                                                  int32_t index, uint8_t* answer);
ZMPROV_API int32_t ZMNativeTableSchemaIsColumnCurrentTime(ZMTableSchema* schema, int32_t index,
                                                          uint8_t* answer);
ZMPROV_API int32_t ZMNativeTableSchemaIsColumnCurrentDate(ZMTableSchema* schema, int32_t index,
                                                          uint8_t* answer);
ZMPROV_API int32_t ZMNativeTableSchemaIsColumnNewUUID(ZMTableSchema* schema, int32_t index,
                                                      uint8_t* answer);
ZMPROV_API int32_t ZMNativeTableSchemaIsColumnNullable(ZMTableSchema* schema, int32_t index,
                                                       uint8_t* answer);

/* Whether the table belongs to the publication. */
ZMPROV_API int32_t ZMNativeTableSchemaIsInPublication(ZMTableSchema* schema,
                                                      const char16_t* publication, uint8_t* answer);

/* Whether the table is never synchronized (no_sync), or uploads unchanged rows too (all_sync). */
ZMPROV_API int32_t ZMNativeTableSchemaIsNeverSynchronized(ZMTableSchema* schema, uint8_t* answer);
ZMPROV_API int32_t ZMNativeTableSchemaUploadUnchangedRows(ZMTableSchema* schema, uint8_t* answer);

/* ---- Index schema
 * ----------------------------------------------------------------------------------------- */

/* Releases an index schema. */
ZMPROV_API void ZMNativeIndexSchemaClose(ZMIndexSchema* schema);

/* `count` receives the number of key columns. */
ZMPROV_API int32_t ZMNativeIndexSchemaGetColumnCount(ZMIndexSchema* schema, uint16_t* count);

/* Copies the name of key column `position` (1 = first). */
ZMPROV_API int32_t ZMNativeIndexSchemaGetColumnName(ZMIndexSchema* schema, int32_t position,
                                                    char16_t* buffer, int32_t capacity);

/* Copies the index's name. */
ZMPROV_API int32_t ZMNativeIndexSchemaGetName(ZMIndexSchema* schema, char16_t* buffer,
                                              int32_t capacity);

/* For a foreign key: copies the name of the referenced index and of the referenced table. */
ZMPROV_API int32_t ZMNativeIndexSchemaGetReferencedIndexName(ZMIndexSchema* schema,
                                                             char16_t* buffer, int32_t capacity);
ZMPROV_API int32_t ZMNativeIndexSchemaGetReferencedTableName(ZMIndexSchema* schema,
                                                             char16_t* buffer, int32_t capacity);

/* Whether the key column `column_name` is descending (0 for a column not in the key). */
ZMPROV_API int32_t ZMNativeIndexSchemaIsColumnDescending(ZMIndexSchema* schema,
                                                         const char16_t* column_name,
                                                         uint8_t* answer);

/* Whether the index is the primary key, a unique key (also true for a foreign key), a unique
   index, a foreign key, a nullable foreign key, or a foreign key checked on commit. */
ZMPROV_API int32_t ZMNativeIndexSchemaIsPrimaryKey(ZMIndexSchema* schema, uint8_t* answer);
ZMPROV_API int32_t ZMNativeIndexSchemaIsUniqueKey(ZMIndexSchema* schema, uint8_t* answer);
ZMPROV_API int32_t ZMNativeIndexSchemaIsUniqueIndex(ZMIndexSchema* schema, uint8_t* answer);
ZMPROV_API int32_t ZMNativeIndexSchemaIsForeignKey(ZMIndexSchema* schema, uint8_t* answer);
ZMPROV_API int32_t ZMNativeIndexSchemaIsForeignKeyNullable(ZMIndexSchema* schema, uint8_t* answer);
ZMPROV_API int32_t ZMNativeIndexSchemaIsForeignKeyCheckOnCommit(ZMIndexSchema* schema,
                                                                uint8_t* answer);

/* ---- Result-set schema
 * -------------------------------------------------------------------------------------- */

/* The columns of a query, or of a table when given a table schema. Column `index` is 0-based. */

/* `count` receives the number of columns (0 for a statement that is not a query). */
ZMPROV_API int32_t ZMNativeResultSetSchemaGetColumnCount(ZMResultSetSchema* schema, int16_t* count);

/* `id` receives the 0-based ordinal of the column `column_name`, or ZM_UNKNOWN_COLUMN_ID with
   ZM_SQLE_COLUMN_NOT_FOUND (-143). */
ZMPROV_API int32_t ZMNativeResultSetSchemaGetColumnID(ZMResultSetSchema* schema,
                                                      const char16_t* column_name, int16_t* id);

/* Copies a name of the column of kind `kind` (ZM_NAME_...) into `buffer`; another kind leaves
   the buffer as it was. */
ZMPROV_API int32_t ZMNativeResultSetSchemaGetColumnName(ZMResultSetSchema* schema, int32_t index,
                                                        char16_t* buffer, int32_t capacity,
                                                        int16_t kind);

/* `size` receives the column's declared size (characters or bytes); for a type without one,
   ZM_SQLE_INTEGER_KIND_INVALID (-624). */
ZMPROV_API int32_t ZMNativeResultSetSchemaGetColumnSize(ZMResultSetSchema* schema, int32_t index,
                                                        int32_t* size);

/* `scale` and `precision` receive those of a numeric column. */
ZMPROV_API int32_t ZMNativeResultSetSchemaGetColumnScale(ZMResultSetSchema* schema, int32_t index,
                                                         int32_t* scale);
ZMPROV_API int32_t ZMNativeResultSetSchemaGetColumnPrecision(ZMResultSetSchema* schema,
                                                             int32_t index, int32_t* precision);

/* `type` receives the column's SQL type (ZM_SQLTYPE_...). */
ZMPROV_API int32_t ZMNativeResultSetSchemaGetColumnType(ZMResultSetSchema* schema, int32_t index,
                                                        int16_t* type);

/* Whether the query names the column under an alias. */
ZMPROV_API int32_t ZMNativeResultSetSchemaIsAliased(ZMResultSetSchema* schema, int32_t index,
                                                    uint8_t* answer);

/* ---- Message window
 * ------------------------------------------------------------------------------------------ */

/*
 * A message window lets a thread wait for named messages that other programs (or threads)
 * post to it, and lets another thread end that wait. A name has the same number in every
 * process of the user (docs/message-windows.md describes the name table and how another
 * program posts). Create, wait on and destroy a window on one thread; ZMNativeSSWPostDone may
 * come from any thread.
 */

/* The number of the message `name` (ZM_SSW_FIRST_REGISTERED to ZM_SSW_LAST_REGISTERED), the
   same for the same name every time and in every process; 0 for NULL or when the name table
   cannot be used. */
ZMPROV_API uint32_t ZMNativeSSWAdd(const char16_t* name);

/* Registers the window class `class_name` and creates a hidden window of it. NULL for a NULL
   name, when the class is registered already, or when the window cannot be made. */
ZMPROV_API ZMWindow* ZMNativeSSWCreateWindow(const char16_t* class_name);

/* Waits for the next message of the window and returns the number of the first registered
   message that arrives; ZM_SSW_WAIT_ENDED (-1) when the done message arrives first or the
   window fails. Other messages are handled and the wait goes on. */
ZMPROV_API int32_t ZMNativeSSWCheckForMsg(ZMWindow* window);

/* Posts the done message to the window. Returns non-zero on success. */
ZMPROV_API int32_t ZMNativeSSWPostDone(ZMWindow* window);

/* Destroys the window and handles what is still queued for it; with `class_name` also
   unregisters the class (NULL keeps it registered). Returns the number of messages drained. */
ZMPROV_API int32_t ZMNativeSSWDestroyWindow(ZMWindow* window, const char16_t* class_name);

/* ---- File transfer
 * ---------------------------------------------------------------------------------------------- */

/*
 * Uploads (`download` 0) or downloads (non-zero) the file `file_name` through the
 * synchronization server, over `stream_kind` (ZM_STREAM_...) with `stream_parameters` (option
 * text: host, port, ...). The local file is local_folder/local_file_name (the folder may be
 * NULL; the name defaults to `file_name`). `user_name`, `password`, `version` (the script
 * version) and the `auth_parameter_count` texts of `auth_parameters` authenticate;
 * `remote_key` (NULL: the user name) keys the file on the server. With `resume` non-zero an
 * interrupted transfer continues where it stopped (a download keeps its partial data in the
 * local path with "~" appended). `result` receives the outcome; `callback` (may be NULL)
 * follows the progress and may stop the transfer (see Callback objects), and is terminated
 * when the call returns. Takes no engine lock. Returns 1 on success, 0 on failure.
 */
ZMPROV_API int32_t ZMNativeFileTransfer(
    int32_t download, const char16_t* file_name, const char16_t* local_folder,
    const char16_t* local_file_name, uint16_t stream_kind, const char16_t* stream_parameters,
    const char16_t* user_name, const char16_t* remote_key, const char16_t* password,
    const char16_t* version, int32_t resume, const char16_t* const* auth_parameters,
    uint8_t auth_parameter_count, NativeFileTransferResult* result, ZMCallback* callback);

#ifdef __cplusplus
}
#endif

#endif /* QUORVANE_ZMPROV_H_ */
