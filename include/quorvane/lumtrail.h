/*
 * Lumtrail: the trace engine and node list of the messaging server's modules.
 *
 * A server module traces through the functions below. Each record belongs to a module (a name;
 * NULL or "" is the module "Default") and has a level: LT_LEVEL_ERROR (1) to LT_LEVEL_DEBUG (4).
 * The module's settings, read from the server database table CFG_TRACE and reloaded when the
 * number in CFG_TRACE_VERSION changes, decide whether a record is written (its level is at most
 * the module's Level, and the thread's user and device match the module's UserName and
 * DeviceId when those are set) and where it goes: the module's log files, the debugger output,
 * standard error. docs/trace-line.md gives the settings and the line of a log file.
 *
 * The first call of any function creates the process's one trace manager: it reads the
 * configuration (waiting for the database) and starts two threads that run until the process
 * ends, one polling the configuration version and one deleting old log files.
 *
 * Threading: any thread may call any function at any time. The user and device binding, the
 * session id and the passport belong to the calling thread; they are released when it ends.
 *
 * Text is UTF-16 (char16_t), zero-terminated. No function keeps a pointer it was given. No
 * function reports an error beyond its result; failures of the engine itself go to the
 * debugger output (set $QUORVANE_DEBUG to "stderr" or a file path to see them).
 */
#ifndef QUORVANE_LUMTRAIL_H_
#define QUORVANE_LUMTRAIL_H_

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#if defined(__GNUC__)
#define LUMTRAIL_API __attribute__((visibility("default")))
#else
#define LUMTRAIL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Levels of a record, and of a module's Level setting (LT_LEVEL_DISABLE traces nothing). */
enum {
  LT_LEVEL_DISABLE = 0,
  LT_LEVEL_ERROR = 1,
  LT_LEVEL_WARN = 2,
  LT_LEVEL_INFO = 3,
  LT_LEVEL_DEBUG = 4
};

/* The size, in characters with the terminator, of the buffers of GetModuleTraceDir and
   GetModuleAttachmentDir. */
enum { LT_PATH_CHARS = 260 };

/* The longest message a record carries, in characters; a longer one is cut. */
enum { LT_MESSAGE_MAX_CHARS = 65534 };

/* ---- Records ----------------------------------------------------------------------------- */

/*
 * Writes one record of `module` at `level`. `source_file` (may be NULL) and `line` appear in
 * the line when the module's CodeLocation is set. `format` is printf-like over wide text: %s is
 * UTF-16 text, %S and %hs narrow (UTF-8) text, %d %ld %u %lu 32-bit numbers, %lld and %I64d
 * 64-bit ones; %n is not supported. '|', LF and CR in any text of the line become '_'.
 * Returns 1 when the record was written, 0 when it was filtered out or the log file could not
 * be opened or written. A record that is filtered out costs no lock and no formatting.
 */
LUMTRAIL_API int32_t Trace(const char16_t* module, int32_t level, const char16_t* source_file,
                           int32_t line, const char16_t* format, ...);

/* As Trace; `attachment_path` (the path of a file that belongs to the record, may be NULL) is
   written as the last field, and the file's size counts towards the log file's rotation. */
LUMTRAIL_API int32_t TraceWithAttachment(const char16_t* module, int32_t level,
                                         const char16_t* source_file, int32_t line,
                                         const char16_t* attachment_path, const char16_t* format,
                                         ...);

/* The module's Level (LT_LEVEL_DISABLE to LT_LEVEL_DEBUG); a module without settings has that
   of "Default". `source_file` and `line` are ignored. */
LUMTRAIL_API int32_t GetTraceLevel(const char16_t* module, const char16_t* source_file,
                                   int32_t line);

/* 1 when the module's Level is at least `level`, else 0. */
LUMTRAIL_API int32_t IsTraceEnabled(const char16_t* module, int32_t level,
                                    const char16_t* source_file, int32_t line);

/* 1 when a record of `level` from the calling thread would pass the module's filter: the
   Level, and the module's UserName and DeviceId against the thread's binding (ignoring case). */
LUMTRAIL_API int32_t IsTraceEnabledForCurrentUserDevice(const char16_t* module, int32_t level,
                                                        const char16_t* source_file, int32_t line);

/* ---- Folders ----------------------------------------------------------------------------- */

/* Copies the trace folder (the folder that holds one sub-folder per module), as a path of this
   system, into `buffer`, which holds LT_PATH_CHARS characters; a longer path is cut and
   terminated. Returns `buffer` (NULL for a NULL buffer). */
LUMTRAIL_API char16_t* GetModuleTraceDir(char16_t* buffer);

/* Copies into `buffer` (LT_PATH_CHARS characters) the attachment folder of the calling
   thread's current log file of `module` (taken as given: "" is a module of that name): the
   file's path without ".txt". Creates the folder when missing. Returns non-zero when the folder
   exists afterwards; 0 for a NULL module or buffer (the buffer is then not written). */
LUMTRAIL_API int32_t GetModuleAttachmentDir(const char16_t* module, char16_t* buffer);

/* ---- Per-thread state -------------------------------------------------------------------- */

/*
 * Binds the calling thread to a user and device for `module` (NULL or "" is "Default"), or
 * unbinds it when both are NULL or empty. A bound thread's lines carry user and device; with
 * `own_file` non-zero the pair gets log files of its own instead. When the module's Level is
 * LT_LEVEL_DISABLE an existing binding is dropped and no new one made. `source_file` and
 * `line` are ignored. Returns 1.
 */
LUMTRAIL_API int32_t SetTraceUserDevice(const char16_t* module, const char16_t* source_file,
                                        int32_t line, const char16_t* user, const char16_t* device,
                                        int32_t own_file);

/* Sets the calling thread's session id (NULL is ""); a non-empty one is written ahead of each
   message. Returns 1. */
LUMTRAIL_API int32_t SetZarnSessionId(const char16_t* session_id);

/* Copies the calling thread's session id into `buffer` of `length` characters, cut to
   length - 1 and terminated; nothing is written for a length of 0 or less. Returns 1 when
   something was written, else 0. */
LUMTRAIL_API int32_t GetZarnSessionId(char16_t* buffer, int32_t length);

/*
 * Gives the calling thread a passport for end-to-end tracing, or takes it away. A thread with
 * a passport has every record written whatever the filters say, and each record whose level is
 * at most the passport's level ("DEBUG", "INFO", "WARN", "ERROR", any case; other texts trace
 * nothing) is forwarded to the domain log. The passport is kept only when `level`,
 * `root_context_id` and `transaction_id` are all given. Returns 0 when `device_name` is NULL
 * or empty (the passport is then removed), else 1.
 */
LUMTRAIL_API int32_t SetUserDravikPassport(const char16_t* device_name, const char16_t* level,
                                           const char16_t* root_context_id,
                                           const char16_t* transaction_id);

/* ---- Load-balancing nodes ---------------------------------------------------------------- */

/* Copies the computer names of the online nodes (status 1 or 16), joined with ", ", into
   `buffer` of `length` characters, cut and terminated. A table with a single node gives "".
   Returns 1, or 0 (buffer untouched) on a database failure or a length of 0 or less. */
LUMTRAIL_API int32_t GetOnlineNodes(char16_t* buffer, int32_t length);

/* Deletes the node row of `computer_name` (compared in upper case); NULL or "" is this
   computer. Returns 1 when a row was deleted, else 0. */
LUMTRAIL_API int32_t DeleteNodeEx(const char16_t* computer_name);

#ifdef __cplusplus
}
#endif

#endif /* QUORVANE_LUMTRAIL_H_ */
