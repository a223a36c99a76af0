/*
 * Vexa: the messaging client library.
 *
 * An application registers itself under an application id, keeps its connection and behaviour
 * settings as numbered properties, and calls methods of objects on the messaging server: at
 * once (call type 101), or through a durable queue that survives restarts and lost connections
 * (call type 135), whose results reach a response object that the application registered. The
 * server in turn calls objects that the application (or the library) registered on the device.
 *
 * Order of use:
 *   DLL_initInstance (or DLL_initInstance2/3)      first, once per process
 *   DLL_setVxlCallbacks or DLL_setCallbacks        optional
 *   DLL_setConnectionProperties2 or provisioning   until DLL_isConfigured gives non-zero
 *   DLL_initClient                                 optional: DLL_startClient does it too
 *   DLL_registerVexaObject, ...ResponseObject      the device objects and result receivers
 *   DLL_startClient                                the two queue threads run
 *   ... calls ...
 *   DLL_shutdownClient                             may be followed by a new DLL_initClient
 *
 * Results. Every function returns a 32-bit code, 0 for success, unless its comment says
 * otherwise. The object, parameter, binary and server-version functions clear the calling
 * thread's error record first and return its code, so DLL_getLastErr describes exactly the last
 * such call; the recordset functions return the record's code after the operation. Lifetime and
 * property functions record their own codes without clearing the record first. Each thread has
 * its own error record. No function lets an exception escape: an unexpected failure inside is
 * VXERR_Memory or VXERR_UnknownException.
 *
 * Texts are zero-terminated UTF-16 (char16_t). A text or block that the library returns (an
 * argument of type char16_t** or uint8_t**) is allocated with malloc: the pointer must be NULL or
 * hold a block that the library returned earlier, which the library frees with free() before it
 * stores the new one; the application frees the last one with free(). When memory runs out the
 * pointer becomes NULL and the result is unchanged. A NULL text argument counts as empty unless
 * the comment says otherwise.
 *
 * Handles (VXHandle) are the library's objects as pointer-sized integers: server-object proxies,
 * parameter holders passed to callbacks, binaries and recordsets. They are not validated: pass
 * back exactly what the library gave, and never after deleting it. The delete functions accept
 * 0. One handle is used by one thread at a time.
 *
 * Threads. The lifetime, callback and register functions are called from one application
 * thread, before or after (not during) the library's activity. The callbacks run on the
 * library's threads: the status callback on the queue threads, the property callback on the
 * thread that stored the property (the server-queue thread for the server's changes), the
 * refresh callback and registered objects on the server-queue thread, response receivers on the
 * client-queue thread, and the certificate, basic-authentication, HTTP-error and client-
 * certificate callbacks on the thread that sends the request.
 *
 * The library's handle, when loaded with dlopen, also gives the C interface of the SQLite
 * library it links (dlsym finds the sqlite3_ functions).
 */
#ifndef QUORVANE_VEXA_H_
#define QUORVANE_VEXA_H_

#include <stdint.h>
#ifdef __cplusplus
#include <cstddef>
#else
#include <stddef.h>
#include <uchar.h>
#endif

#if defined(VEXA_BUILD)
#define VEXA_API __attribute__((visibility("default")))
#else
#define VEXA_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Codes -------------------------------------------------------------------------------- */

/* The interface's own codes. Those marked "recorded" are in the thread's error record, with the
 * message shown, for DLL_getLastErr. */
enum {
  VX_OK = 0,
  VXERR_NotConfigured = 14802,        /* recorded: "Connection not configured." */
  VXERR_ClientInit = 14803,           /* recorded: "App ID empty.", "App ID cannot be modified.",
                                         "Client initialization failed." */
  VXERR_SetProperty = 14804,          /* recorded: the refusal; native code: the store's code */
  VXERR_StartClient = 14806,          /* recorded: "VexaLibrary: startClient failed"; native code:
                                         the start's code */
  VXERR_Shutdown = 14807,             /* recorded: "VexaLibrary: client Uninitialize failed" */
  VXERR_AlreadyProvisioned = 14810,   /* recorded: provisioning asked for, already configured */
  VXERR_NoMemoryForObject = 14811,    /* a register function could not make its object */
  VXERR_NullArgument = 14812,         /* DLL_addTraceFileForUpload got a NULL argument */
  VXERR_ImportFailed = 14815,         /* recorded: provisioning failed, or a property, the device
                                         id or the log path could not be read */
  VXERR_ProvisionFileMissing = 14817, /* recorded: the named provisioning file does not exist */
  VXERR_ReprovisionRefused = 14818,   /* recorded: already configured, flag 0 */
  VX_ServerSettingsChanged = 14898    /* a success: new server settings, the stored server keys
                                         were discarded (not recorded) */
};

/* Codes of the lower layers that callers commonly meet; each comes with its catalogue text
 * through DLL_getLastErr. Codes 500-584 are connection failures (the transport's status mapped
 * to the client's codes), 1300-1734 parameter and call failures, 2904-2908 a bad profile,
 * 3502-3959 recordset failures, 5600-5665 queue failures, 6400-6600 stream failures and a
 * cancelled call. */
enum {
  VXERR_SendFailed = 516,
  VXERR_HttpError = 552,
  VXERR_ClientTimedOut = 571,
  VXERR_KeyVerification = 584,    /* the server's key differs from the pinned one */
  VXERR_ParamWrongType = 1302,    /* a getter's type check (not recorded); DLL_setPlatform */
  VXERR_ParamNotFound = 1304,     /* no parameter of that name */
  VXERR_BinaryHoldsStream = 1309, /* DLL_getRecordsetBinary on a streamed value (not recorded) */
  VXERR_Memory = 1600,
  VXERR_UnknownException = 1603,
  VXERR_UnknownResponse = 1710,
  VXERR_TooManyParams = 1724,
  VXERR_NoServer = 2907,
  VXERR_NoPort = 2908,
  VXERR_FieldType = 3502, /* DLL_createRecordsetField type (not recorded) */
  VXERR_FieldIndex = 3504,
  VXERR_NoCurrentRecord = 3919, /* end of a recordset, or an empty one */
  VXERR_ObjectNotRegistered = 5616,
  VXERR_NoClient = 5637, /* a queued call without a client */
  VXERR_StreamRead = 6400,
  VXERR_StreamWrite = 6401,
  VXERR_Cancelled = 6600
};

/* Native codes of VXERR_SetProperty: the property store's own results. */
enum {
  VXPROP_UnknownId = 2,
  VXPROP_RegistryFailed = 3,
  VXPROP_InvalidData = 13,
  VXPROP_DisplayOnly = 19,
  VXPROP_CannotFormat = 122,
  VXPROP_BelowMinimum = (int32_t)0x80100000,
  VXPROP_AboveMaximum = (int32_t)0x80100001,
  VXPROP_NotBoolean = (int32_t)0x80100002,
  VXPROP_NotRecorded = (int32_t)0x80100003,
  VXPROP_ValueRequired = (int32_t)0x80100004
};

/* Call types of DLL_execute. */
enum { VXCALL_Synchronous = 101, VXCALL_SendOnly = 120, VXCALL_Queued = 135 };

/* The mode of a parameter setter: change the existing parameter of the name, or append an
 * input (0) or output (any other value but 6) parameter. */
enum { VXMODE_Input = 0, VXMODE_Output = 1, VXMODE_Change = 6 };

/* Types of properties (DLL_getProperty) and the kind passed to the property callback. */
enum { VXTYPE_Boolean = 0, VXTYPE_Integer = 1, VXTYPE_String = 2 };

/* Field types of DLL_createRecordsetField. */
enum { VXFIELD_Text = 2, VXFIELD_Bytes = 3, VXFIELD_Int32 = 4, VXFIELD_Boolean = 11 };

/* Connection statuses of the status callback. The error code beside one names the reason (the
 * VXERR_ condition codes below, or a connection failure). */
enum {
  VXSTATUS_Connected = 1,
  VXSTATUS_NotConnected = 2,
  VXSTATUS_FlightMode = 3,
  VXSTATUS_NoCoverage = 4,
  VXSTATUS_WaitingToReconnect = 5,
  VXSTATUS_RoamingNotAllowed = 6,
  VXSTATUS_LowStorage = 7
};

/* Codes of the client's queues and connection conditions. */
enum {
  VXERR_FlightMode = 2961,
  VXERR_NoCoverage = 2962,
  VXERR_RoamingNotAllowed = 2963,
  VXERR_LowStorage = 2964,
  VXERR_QueueAlreadyStarted = 5621,
  VXERR_SecondClient = 5625,
  VXERR_ResponseObjectNotRegistered = 5627,
  VXERR_ExceptionCaught = 5636 /* a device object or receiver threw */
};

/* Notifications through the property callback (kind VXTYPE_Boolean, value "1"). */
enum { VXNOTE_SettingsApplied = 20000, VXNOTE_SettingsComplete = 20001 };

/* Device types of DLL_setPlatform: 0-10. */
enum { VXPLATFORM_Last = 10 };

/* ---- Types -------------------------------------------------------------------------------- */

typedef uintptr_t VXHandle;

/* Connection status changes: (status, 1, error code, error text or NULL). */
typedef void (*VXStatusCallback)(int32_t status, int32_t kind, int32_t error_code,
                                 const char16_t* error_text);
/* A stored property change: (id, VXTYPE_ kind, value text); also the VXNOTE_ notifications. */
typedef void (*VXPropertyCallback)(int32_t property_id, int32_t kind, const char16_t* value);
/* The server asked for a full refresh of the device's data. */
typedef void (*VXRefreshCallback)(void);
/* Slots that are stored and called by nothing. */
typedef void (*VXSpareCallback)(void);
/* Decides a server certificate that failed verification: the text is issuer, tab, subject, tab,
 * the start time's high and low halves, tab-separated, then the expiry time's; *decision starts
 * at 0 and non-zero accepts. A rejected certificate stops the client on a thread of its own
 * (DLL_resumeConnection or DLL_startClient resumes). Checks run one at a time. */
typedef void (*VXCertificateCallback)(const char16_t* certificate, int32_t* decision);
/* The transport's callbacks, handed on: see wayline.h (same signatures). */
typedef struct WLClientCertificate WLClientCertificate;
typedef void (*VXBasicAuthCallback)(const char16_t* host, const char16_t* user,
                                    const char16_t* realm, char* buffer, int32_t* size);
typedef void (*VXHttpErrorCallback)(int32_t status, const char16_t* reason,
                                    const char16_t* headers);
typedef void (*VXClientCertCallback)(WLClientCertificate** certificate);

/* A registered device object: the server called `method`; `params` is the call's parameter
 * holder, valid during the callback only, read and answered with the parameter functions (mode
 * VXMODE_Change changes a parameter, another mode appends one). A non-zero result goes back to
 * the server as the call's error, unless the last parameter function left an error of its own,
 * which goes instead. Runs on the server-queue thread. */
typedef int32_t (*VXObjectFunction)(const char16_t* method, VXHandle params);
/* A response receiver: a queued call was answered (error_code 0, message NULL) or failed for
 * good. `params` holds the answer during the callback. To ask for the call to be sent again,
 * set **retry to non-zero on a failed delivery: the delay grows 5, 10, 20 ... 1800 s. Runs on
 * the client-queue thread. */
typedef int32_t (*VXResponseFunction)(int32_t request_id, const char16_t* method, VXHandle params,
                                      int32_t error_code, int32_t native_code,
                                      const char16_t* message, uint8_t** retry);
/* The source of a streamed binary parameter: fills up to `size` bytes and returns the count; 0
 * or less when the data is exhausted. Called while the call is sent. */
typedef int32_t (*VXStreamReader)(uint8_t* buffer, int32_t size);

/* ---- Lifetime and callbacks --------------------------------------------------------------- */

/* Does nothing. */
VEXA_API void DLL_globalInit(void);
/* Starts the library under the application id: the one-time start (folders, transport log,
 * certificate hook), then the client log. The same id again gives 0; another id, or an empty
 * one, VXERR_ClientInit (recorded). The id cannot change while the library is loaded. */
VEXA_API int32_t DLL_initInstance(const char16_t* app_id);
/* The application id prefix + "__" + instance; the prefix also names the data folder
 * ("CWData_prefix") and the device id. Result of DLL_initInstance. */
VEXA_API int32_t DLL_initInstance2(const char16_t* prefix, const char16_t* instance);
/* As DLL_initInstance2, with the data folders below `base_path` when it is not empty (effective
 * when this is the process's first start). */
VEXA_API int32_t DLL_initInstance3(const char16_t* prefix, const char16_t* base_path,
                                   const char16_t* instance);
/* Non-zero when server, port, company, user name and activation code are all stored. */
VEXA_API int32_t DLL_isConfigured(void);
/* Configures the library from a provisioning file (docs/provisioning.md), at `path` or, for NULL
 * or empty, in the standard places. Configured already: VXERR_AlreadyProvisioned (flag non-zero)
 * or VXERR_ReprovisionRefused (flag 0); VXERR_ProvisionFileMissing, VXERR_ImportFailed. */
VEXA_API int32_t DLL_provisionApplicationIfRequired(const char16_t* path, int32_t flag);
/* Makes the client, its connection and the library's device objects. VXERR_NotConfigured,
 * VXERR_ClientInit. Nothing happens when it was made already. */
VEXA_API int32_t DLL_initClient(void);
/* Initialises when needed, starts both queue threads and exchanges settings with the server.
 * VXERR_StartClient, with the start's code as the native code. */
VEXA_API int32_t DLL_startClient(void);
/* Stops the queues, destroys the client and every registered object and response receiver,
 * and clears the application callbacks (DLL_setVxlCallbacks again after a new start). Handles
 * passed to callbacks are invalid afterwards. VXERR_Shutdown keeps the registered objects. */
VEXA_API int32_t DLL_shutdownClient(void);
/* Stops a running client (its queue threads), or resumes a stopped one; 0. */
VEXA_API int32_t DLL_suspendConnection(void);
VEXA_API int32_t DLL_resumeConnection(void);
/* Ends the server queue's back-off so that it connects again at once; 0. */
VEXA_API int32_t DLL_resetBackoff(void);
/* The device type the transport sends: 0-10 give 0; another VXERR_ParamWrongType, unchanged. */
VEXA_API int16_t DLL_setPlatform(int32_t device_type);
/* Does nothing but log; 0. */
VEXA_API int32_t DLL_prepareForSystemTest(void);
/* Always 0 (false). */
VEXA_API uint8_t DLL_isFullZarnInstalled(void);
/* Forgets the basic-authentication state of the transport; 0. */
VEXA_API int32_t DLL_resetBasicAuthState(void);
/* Status, property, refresh and fourth callback (NULL clears); clears the fifth. 0. */
VEXA_API int32_t DLL_setCallbacks(VXStatusCallback status, VXPropertyCallback property,
                                  VXRefreshCallback refresh, VXSpareCallback fourth);
/* All ten callbacks in this order; NULL clears one. A NULL certificate callback rejects every
 * certificate that fails verification. 0. */
VEXA_API int32_t DLL_setVxlCallbacks(VXStatusCallback status, VXPropertyCallback property,
                                     VXRefreshCallback refresh, VXSpareCallback fourth,
                                     VXSpareCallback fifth, VXCertificateCallback certificate,
                                     VXBasicAuthCallback basic_auth, VXHttpErrorCallback http_error,
                                     VXSpareCallback ninth,
                                     VXClientCertCallback client_certificate);

/* ---- Server objects ----------------------------------------------------------------------- */

/* A proxy of a server object over a connection of its own, made from the stored profile (the
 * user name upper-cased). The handle is stored even when the result reports an error (such as
 * VXERR_NoServer); delete it with DLL_deleteVOObject in either case. */
VEXA_API int32_t DLL_createVOObject(VXHandle* proxy);
VEXA_API int32_t DLL_deleteVOObject(VXHandle proxy);
/* Calls `method` of the object at `address` with the proxy's parameters. A synchronous call
 * leaves the answer's parameters in the proxy; a queued call (VXCALL_Queued) is stored and
 * *request_id gets its id (0 for other types), and its answer goes to the response receiver
 * named `response_object`. `timeout` in seconds (0: none). A NULL response object, `zarnid` or
 * trace passport keeps the proxy's previous value. `request_id` may be NULL. */
VEXA_API int32_t DLL_execute(VXHandle proxy, int32_t call_type, uint16_t timeout,
                             const char16_t* response_object, int32_t no_authentication,
                             const char16_t* zarnid, const char16_t* trace_passport,
                             const char16_t* address, const char16_t* method, int32_t* request_id);
/* Removes every parameter and the readers of streamed binaries. */
VEXA_API int32_t DLL_clearParams(VXHandle proxy);
/* Registers a device object that the server may call under `name`; it lives until
 * DLL_shutdownClient. VXERR_NoMemoryForObject; VXERR_ClientInit when the client could not be
 * made (the object stays registered but cannot be called). */
VEXA_API int32_t DLL_registerVexaObject(const char16_t* name, VXObjectFunction function);
/* Registers the receiver of queued calls whose response object is `name`. As above. */
VEXA_API int32_t DLL_registerVexaResponseObject(const char16_t* name, VXResponseFunction function);

/* ---- Parameters --------------------------------------------------------------------------- */

/* Setters: `mode` is VXMODE_Change (VXERR_ParamNotFound when there is no parameter of the name)
 * or appends. Names compare without regard to case. */
VEXA_API int32_t DLL_setStringParam(VXHandle proxy, const char16_t* name, const char16_t* text,
                                    int32_t mode);
VEXA_API int32_t DLL_setIntParam(VXHandle proxy, const char16_t* name, int32_t value, int32_t mode);
VEXA_API int32_t DLL_setBooleanParam(VXHandle proxy, const char16_t* name, int32_t value,
                                     int32_t mode);
/* The bytes are copied. */
VEXA_API int32_t DLL_setBinaryParam(VXHandle proxy, const char16_t* name, const uint8_t* bytes,
                                    int32_t count, int32_t mode);
/* The parameter refers to the recordset, which must live until the call has been sent. */
VEXA_API int32_t DLL_setRecordsetParam(VXHandle proxy, const char16_t* name, VXHandle recordset,
                                       int32_t mode);
/* Always appends a streamed binary (any size) read from `reader` while the call is sent. */
VEXA_API int32_t DLL_setStreamedBinaryParam(VXHandle proxy, const char16_t* name,
                                            VXStreamReader reader, int32_t mode);
/* Getters: VXERR_ParamNotFound (recorded), or VXERR_ParamWrongType (not recorded) for a
 * parameter of another type. A parameter without value reads as empty, 0 or false. */
VEXA_API int32_t DLL_getStringParam(VXHandle proxy, const char16_t* name, char16_t** text);
VEXA_API int32_t DLL_getIntParam(VXHandle proxy, const char16_t* name, int32_t* value);
VEXA_API int32_t DLL_getBooleanParam(VXHandle proxy, const char16_t* name, int32_t* value);
/* The whole value in a new block; a value the server keeps is fetched first. */
VEXA_API int32_t DLL_getBinaryParam(VXHandle proxy, const char16_t* name, uint8_t** block,
                                    int32_t* count);
/* The value in a file of the library's temporary folder, which the application then owns;
 * VXERR_StreamWrite when it cannot be written. */
VEXA_API int32_t DLL_getStreamParam(VXHandle proxy, const char16_t* name, int32_t* count,
                                    char16_t** path);
/* A new binary handle for the value (fetched on demand when the server keeps it); stored even
 * when filling it failed: delete it with DLL_deleteVOBinary in either case. */
VEXA_API int32_t DLL_getBinaryObjectParam(VXHandle proxy, const char16_t* name, VXHandle* binary);
/* Moves the parameter's records into *recordset, or into a new recordset when it is 0, and
 * goes to the first record. An empty result is VXERR_NoCurrentRecord; a new recordset is then
 * not handed out. */
VEXA_API int32_t DLL_getRecordsetObjectParam(VXHandle proxy, const char16_t* name,
                                             VXHandle* recordset);

/* ---- Recordsets --------------------------------------------------------------------------- */

/* A recordset whose table lives in the data folder. Define fields, then make the table, then
 * add records: each setter with `new_record` non-zero first posts the pending record and starts
 * a new one. Reading: DLL_getRecordsetFieldInfo (or DLL_getRecordsetObjectParam) goes to the
 * first record; each getter with `move` non-zero first moves to the next. */
VEXA_API int32_t DLL_createRecordset(VXHandle* recordset);
/* VXERR_FieldType for a type other than the VXFIELD_ ones (not recorded). Size 0: unbounded. */
VEXA_API int32_t DLL_createRecordsetField(VXHandle recordset, const char16_t* name, int32_t type,
                                          int32_t size);
VEXA_API int32_t DLL_createRecordsetTable(VXHandle recordset);
VEXA_API int32_t DLL_setRecordsetString(VXHandle recordset, const char16_t* field,
                                        const char16_t* text, int32_t new_record);
VEXA_API int32_t DLL_setRecordsetInt(VXHandle recordset, const char16_t* field, int32_t value,
                                     int32_t new_record);
VEXA_API int32_t DLL_setRecordsetBoolean(VXHandle recordset, const char16_t* field, int32_t value,
                                         int32_t new_record);
VEXA_API int32_t DLL_setRecordsetBinary(VXHandle recordset, const char16_t* field,
                                        const uint8_t* bytes, int32_t count, int32_t new_record);
/* Posts the pending record. */
VEXA_API int32_t DLL_commitLastRecordsetRecord(VXHandle recordset);
VEXA_API int32_t DLL_getRecordsetFieldCount(VXHandle recordset, int32_t* count);
/* The field at `index` (VXERR_FieldIndex past the end), then the first record: an empty
 * recordset fills the outputs and returns VXERR_NoCurrentRecord. */
VEXA_API int32_t DLL_getRecordsetFieldInfo(VXHandle recordset, char16_t** name, int32_t* type,
                                           int32_t* size, int32_t index);
/* The records added to this recordset; 0. */
VEXA_API int32_t DLL_getRecordsetRecordCount(VXHandle recordset, int32_t* count);
/* Moving past the last record gives VXERR_NoCurrentRecord and leaves the output alone. */
VEXA_API int32_t DLL_getRecordsetString(VXHandle recordset, const char16_t* field, char16_t** text,
                                        int32_t move);
VEXA_API int32_t DLL_getRecordsetInt(VXHandle recordset, const char16_t* field, int32_t* value,
                                     int32_t move);
VEXA_API int32_t DLL_getRecordsetBoolean(VXHandle recordset, const char16_t* field, int32_t* value,
                                         int32_t move);
VEXA_API int32_t DLL_getRecordsetBinary(VXHandle recordset, const char16_t* field, uint8_t** block,
                                        int32_t* count, int32_t move);
VEXA_API int32_t DLL_deleteRecordset(VXHandle recordset);

/* ---- Binaries ----------------------------------------------------------------------------- */

/* A binary that the server keeps, by its client cookie ("server cookie^size"), read from
 * `offset` on, over a connection of its own. VXERR_NotConfigured; nothing is handed out on
 * failure. */
VEXA_API int32_t DLL_createVOBinary(const char16_t* cookie, int32_t offset, VXHandle* binary);
VEXA_API int32_t DLL_deleteVOBinary(VXHandle binary);
/* Non-zero once every byte is local (always for a value that came with the call). */
VEXA_API int32_t DLL_VOBinaryIsMaterialized(VXHandle binary, int32_t* materialized);
/* Fetches the rest of a server-kept value into a temporary file that survives an interruption
 * and resumes; VXERR_StreamWrite, VXERR_StreamRead when it ends short or long. */
VEXA_API int32_t DLL_VOBinaryMaterialize(VXHandle binary);
VEXA_API int32_t DLL_VOBinaryGetSize(VXHandle binary, int32_t* size);
VEXA_API int32_t DLL_VOBinaryGetCurrentOffset(VXHandle binary, int32_t* offset);
/* Tells the server to drop its copy, and removes the temporary file. */
VEXA_API int32_t DLL_VOBinaryReleaseCookie(VXHandle binary);
VEXA_API int32_t DLL_VOBinaryGetCookie(VXHandle binary, char16_t** cookie);
/* The whole value into `buffer`, which holds DLL_VOBinaryGetSize bytes; *size := the size. On
 * failure nothing is copied and the server's copy is kept. */
VEXA_API int32_t DLL_VOBinaryGetData(VXHandle binary, uint8_t* buffer, int32_t* size);
/* Up to *count bytes from the current offset; *count := the bytes delivered (0 at the end). */
VEXA_API int32_t DLL_VOBinaryReadStream(VXHandle binary, uint8_t* buffer, int32_t* count);

/* ---- Properties --------------------------------------------------------------------------- */

/* The stored value, else the default, and the VXTYPE_ type. VXERR_ImportFailed (recorded, the
 * store's code as native code) for an unknown id. Property ids: docs/properties.md. */
VEXA_API int32_t DLL_getProperty(int32_t property_id, char16_t** value, int32_t* type);
/* Validates and stores; ids below 10000 are reported to the server with the next exchange, at
 * once when the client runs. VXERR_SetProperty (recorded, native code VXPROP_). */
VEXA_API int32_t DLL_setProperty(int32_t property_id, const char16_t* value);
/* 1 when the server made the property display only, else 0. */
VEXA_API int32_t DLL_propertyIsDisplayOnly(int32_t property_id);
/* DLL_setConnectionProperties2 with the stored HTTPS switch and URL prefix. */
VEXA_API int32_t DLL_setConnectionProperties(const char16_t* server, int32_t port,
                                             const char16_t* company_id, const char16_t* user,
                                             const char16_t* activation_code);
/* Stores the connection properties in this order, stopping at the first that fails
 * (VXERR_SetProperty). When the library was configured and a value differs, the stored server
 * keys, cookies and certificate decisions are discarded and the result is
 * VX_ServerSettingsChanged. */
VEXA_API int32_t DLL_setConnectionProperties2(const char16_t* server, int32_t port,
                                              const char16_t* company_id, const char16_t* user,
                                              const char16_t* activation_code, uint8_t use_https,
                                              const char16_t* url_prefix);
/* Forgets the pinned server key, the server's keys, headers and cookies; the next connection
 * pins the key it meets. 0, VXPROP_DisplayOnly, or a store code (not recorded). */
VEXA_API int32_t DLL_clearVerificationKey(void);

/* ---- Identity and diagnostics ------------------------------------------------------------- */

VEXA_API int32_t DLL_getDeviceId(char16_t** device_id);
VEXA_API int32_t DLL_getAppId(char16_t** app_id);
/* The calling thread's last error: its code, and its extra message or else its text. The
 * record stays. 0. */
VEXA_API int32_t DLL_getLastErr(int32_t* code, char16_t** message);
/* A line in the client log at `level` (1 errors ... 4 trace); false before DLL_initInstance. */
VEXA_API uint8_t DLL_vexaLog(const char16_t* text, int32_t level);
/* The client log's path. */
VEXA_API int32_t DLL_getVexaLogPath(char16_t** path);
/* Offers folder + "/" + file to the server when it asks for trace files. VXERR_NullArgument. */
VEXA_API int32_t DLL_addTraceFileForUpload(const char16_t* folder, const char16_t* file);
/* Free bytes for the caller, total bytes and free bytes of the file system of `folder` (NULL or
 * empty: the current folder); each count pointer may be NULL. True when the query succeeded. */
VEXA_API uint8_t DLL_GetDiskFreeSpaceEx(const char16_t* folder, uint64_t* free_to_caller,
                                        uint64_t* total, uint64_t* free_total);

/* ---- HTTP headers and cookies ------------------------------------------------------------- */

/* Extra header lines and cookie lines for every request (NULL leaves one as it is). 0. */
VEXA_API int32_t DLL_setHTTPHeaders(const char16_t* headers, const char16_t* cookies);
/* "name:value,name:value" of the cookies stored for the host and path (empty for none). 0. */
VEXA_API int32_t DLL_getCookiesByHostPath(const char16_t* host, const char16_t* path,
                                          char16_t** cookies);

/* ---- Server version ----------------------------------------------------------------------- */

/* What the library knows of the server's version, kept across restarts. */
VEXA_API int32_t DLL_ServerVersionInfo_getServerVersion(char16_t** version);
/* 11 until a server has told otherwise. */
VEXA_API int32_t DLL_ServerVersionInfo_getVoProtocolVersion(int32_t* version);
/* All six are 0 before the first refresh. */
VEXA_API int32_t DLL_ServerVersionInfo_getLastRefreshTime(int32_t* year, int32_t* month,
                                                          int32_t* day, int32_t* hour,
                                                          int32_t* minute, int32_t* second);
/* A negative period is stored as 0. */
VEXA_API int32_t DLL_ServerVersionInfo_setRefreshPeriod(int32_t seconds);
VEXA_API int32_t DLL_ServerVersionInfo_getRefreshPeriod(int32_t* seconds);
/* Fetches the version now. VXERR_NotConfigured, or the connection's code. */
VEXA_API int32_t DLL_ServerVersionInfo_refreshVersionInfo(void);
/* Forgets the version; the defaults come back. 0. */
VEXA_API int32_t DLL_ServerVersionInfo_reset(void);
/* Always 12. */
VEXA_API int32_t DLL_ServerVersionInfo_getClientVoVersion(int32_t* version);
/* "3.0.13.8778". */
VEXA_API int32_t DLL_ServerVersionInfo_getClientVersionString(char16_t** version);
/* *capable := 1 when the server offers the feature ("jvo"), from what is known (no network
 * traffic). `proxy` is not used. VXERR_NotConfigured. */
VEXA_API int32_t DLL_IsServerCapableOf(VXHandle proxy, const char16_t* feature, int32_t* capable);

/* ---- Security ----------------------------------------------------------------------------- */

/* Encrypts `plain` for the server whose public key is `key_text` (letter text). With `buffer`
 * holding *length characters (terminator included) the text is copied and *length becomes its
 * length; otherwise the result is -399 and *length the length needed. */
VEXA_API int32_t DLL_EncryptString(const char16_t* plain, const char16_t* key_text,
                                   char16_t* buffer, int32_t* length);
/* Called from a registered object's function for the server's "PutDBFile" call, with its
 * parameter holder: writes the call's chunk of a database file to `path`, page-encrypted with
 * the key. VXERR_ParamNotFound for a missing chunk parameter ("cid", "FileOffset", "FileSize",
 * "PageSize", "DBType", "FileData"), VXERR_Memory, VXERR_StreamWrite when the chunk could not be
 * written (the message says why); 0 when "cid" is 0 (nothing is written). Each problem is also
 * in the client log. A chunk is written at its offset, so a chunk sent again replaces itself;
 * the offset must lie within what was written before, and with a key the page size must be a
 * power of two from 512 to 65536 that divides the offset, and the chunk whole pages. The
 * finished file opens with the local SQLite after sqlite3_key with the same key. */
VEXA_API int32_t DLL_encryptDBToFile(VXHandle params, const char16_t* path, const uint8_t* key,
                                     int32_t key_length);

/* ---- Without body ------------------------------------------------------------------------- */

/* Each does nothing and returns 0. Older bindings pass arguments; the caller removes them. */
VEXA_API int32_t DLL_clearQuilletDatabase(void);
VEXA_API int32_t DLL_doTestOperation(void);
VEXA_API int32_t DLL_getPropertyMinMax(void);
VEXA_API int32_t DLL_setServerSetting(void);

/* Part of the SQLite interface that the library carries; does nothing and returns 0. */
VEXA_API int32_t Zarn_sqlite3_config_interop(void);

/* Opens an encrypted database: call it on a connection just opened with the SQLite that the
 * library links, before the first statement. The key text may start with "aes128:" (the
 * default), "aes256:" or "rc4:". An empty key leaves the database in the clear. An encrypted
 * database keeps a rollback journal (no write-ahead log) and is not memory-mapped. SQLITE_OK,
 * SQLITE_MISUSE for a null connection, SQLITE_ERROR when the connection's file was not opened
 * through the library's file layer (another file layer was named or made the default). Any
 * thread; not while another thread uses the connection. */
typedef struct sqlite3 sqlite3;
VEXA_API int sqlite3_key(sqlite3* db, const void* key, int key_length);

#ifdef __cplusplus
}
#endif

#endif /* QUORVANE_VEXA_H_ */
