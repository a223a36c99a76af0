/*
 * Wayline: the transport of the messaging client.
 *
 * A caller works through one WLContext per connection to the messaging server. It opens a
 * connection with the "Network" connect method (the CMA functions), creates a context with
 * WLStartup and a crypto provider table, gives the context the connection and its settings
 * (WLSetSetting), starts a session (which may first fetch the server's two public keys), and
 * then sends requests and reads responses. Each request is one WM packet, optionally deflated
 * and encrypted, posted as one chunked HTTP/1.1 request; each response is one WM packet.
 *
 * Threading: a context, and the connection it uses, belong to one thread at a time, except
 * WLStopOutstandingRequest, which another thread may call to wake a blocked request. The
 * transport starts no thread: a request is sent and answered inside WLSendRequest2, and
 * WLSelect reports the outcome that is already there. The process-wide stores (cookies,
 * headers, basic authentication, client certificate) lock themselves; the process-wide
 * switches and callbacks are plain values that a caller sets before it sends.
 *
 * Memory: strings that the transport returns (WLGetSetting) and the crypto provider table
 * handed to WLStartup are released with WLFree, which is free(); the result of
 * WLGetCookieByDomainPath is released with WLFreeCookieText. CMAFree is free() as well.
 *
 * Text is UTF-16 (char16_t), zero-terminated.
 */
#ifndef QUORVANE_WAYLINE_H_
#define QUORVANE_WAYLINE_H_

#include <stdint.h>
#ifdef __cplusplus
#include <cstddef>
#else
#include <stddef.h>
#include <uchar.h>
#endif

#if defined(WAYLINE_BUILD)
#define WAYLINE_API __attribute__((visibility("default")))
#else
#define WAYLINE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Results ------------------------------------------------------------------------------ */

/* Results of the WL functions. Results of the connect-method layer pass through unchanged. */
enum {
  WL_OK = 0,
  WLERR_BadArgument = -1, /* bad argument, or a setting that a request needs is missing */
  WLERR_NoMemory = -2,
  WLERR_EndOfData = -3,     /* the response body has ended */
  WLERR_BadSetting = -4,    /* unknown setting, or one that cannot be read or written */
  WLERR_NotYet = -5,        /* unset setting, or the key exchange is still pending */
  WLERR_Fail = -9,          /* transport or protocol failure */
  WLERR_Timeout = -11,      /* time-out while the response header was read */
  WLERR_NoCredential = -12, /* neither credential nor validation code */
  WLERR_BufferTooSmall = -399,
  WL_NoServer = 15 /* the server name could not be resolved */
};

/* Results of the connect-method layer. */
enum {
  CMERR_NoOperation = -103,  /* the connection lacks the operation, or the method's type */
  CMERR_NoConnection = -104, /* no connection, or no transport handle in it */
  CMERR_RequestSetup = -200, /* the HTTP request could not be set up */
  CMERR_NotConnected = -201, /* send without an open HTTP connection */
  CMERR_HttpFailed = -203,   /* the exchange failed, or the server answered an error status */
  CMERR_ReadFailed = -204,   /* reading the response failed */
  CMERR_OpenFailed = -206,   /* opening the HTTP session or connection failed */
  CMERR_Timeout = -207,      /* time-out at the end of the request */
  CMERR_NoServer = -210,     /* the server name could not be resolved */
  CMERR_SelectTimeout = -2,  /* select time-out as the key exchange sees it */
  CMERR_ReadTimeout = -107,  /* counted as a time-out while waiting */
  CMERR_Cancelled = -108     /* the wait was cancelled */
};

/* WL status codes: the last outcome of a context (WLGetStatus, WLGetSessionStatus). */
enum {
  WLSTATUS_OK = 0,
  WLSTATUS_SessionExpired = 5, /* the server answered type 5; the session is dropped */
  WLSTATUS_KeyWaitFailed = 6,  /* waiting for the key-exchange answer failed */
  eWLStatus_NoServer = 15,
  WLSTATUS_ServerError = 18, /* an error packet with a code not listed below */
  WLSTATUS_KeysMissing = 22, /* the key-exchange answer lacked one of the two keys */
  WLSTATUS_Timeout = 28,
  WLSTATUS_FirstServerCode = 32, /* 32-41 and 43: the error code of an error packet */
  WLSTATUS_LastServerCode = 43,
  WLSTATUS_SessionInvalid = 36, /* this server code also drops the session */
  WLSTATUS_Cancelled = 42       /* the connection reported a cancelled wait */
};

/* Session states (WLStartSession, WLGetSessionStatus). */
enum {
  WLSESSION_Ready = 0,
  WLSESSION_Failed = 1,
  WLSESSION_NotStarted = 2,
  WLSESSION_KeyExchange = 3
};

/* Setting ids of WLSetSetting and WLGetSetting. An integer setting passes as a pointer to an
 * int32_t, a string setting as a zero-terminated UTF-16 text, setting 5 as the connection. */
enum {
  WLSETTING_Encrypt = 0,     /* integer; forced to 0 without a provider table */
  WLSETTING_PublicKey = 1,   /* string: server public key in letter text */
  WLSETTING_AuthKey = 2,     /* string: server authentication key in letter text */
  WLSETTING_Fingerprint = 3, /* read only: digest text of the public key */
  WLSETTING_Compression = 4, /* integer: 3, 6 or 9; anything else is no compression */
  WLSETTING_Connection = 5,  /* the ConnectMethodOps of CMAOpen */
  WLSETTING_User = 6,
  WLSETTING_DeviceId = 7,
  WLSETTING_DeviceType = 8, /* integer, codes 0-10 */
  WLSETTING_Credential = 9, /* write only */
  WLSETTING_EncryptedCredential = 10,
  WLSETTING_ResponseUrlA = 11, /* read only, from the last response */
  WLSETTING_ResponseUrlB = 12, /* read only, from the last response */
  WLSETTING_ServerFlag = 13,   /* read only, from the last response */
  WLSETTING_Company = 14,
  WLSETTING_HttpTimeout = 15, /* integer, seconds; needs a connection */
  WLSETTING_ConnectionId = 16,
  WLSETTING_ValidationCode = 17, /* write only */
  WLSETTING_ValidationMode = 18, /* integer: 1 sends the validation code, not a credential */
  WLSETTING_UrlPrefix = 19,
  WLSETTING_ArchivedDeviceId = 20,
  WLSETTING_NoAuth = 21,      /* integer */
  WLSETTING_ExtraHeaders = 22 /* write only: raw header lines; needs a connection */
};

/* Log levels of the lines the transport writes through its log function. */
enum { WLLOG_Detail = 0, WLLOG_Normal = 3 };

/* ---- Types -------------------------------------------------------------------------------- */

typedef struct WLContext WLContext;               /* one connection's session state */
typedef struct ConnectMethodOps ConnectMethodOps; /* one open connection */

/* A body reader. (state, buffer, size) gives the bytes written to the buffer, 0 at the end, or
 * a negative value on failure; (state, NULL, -1) releases the state and is made exactly once. */
typedef int32_t (*WLReadFunction)(void* state, void* buffer, int32_t size);

/* The log sink that WLUseVexaLog installs: a level and a line of at most 511 characters. */
typedef void (*WLLogFunction)(int32_t level, const char16_t* text);

/* The crypto provider: twelve functions that the caller supplies to WLStartup. Every function
 * that returns a result returns 0 for success. "handle" is always 0. Memory that slot 9 returns
 * comes from malloc and is released by the transport with free. */
typedef struct CryptoProviderTable {
  int32_t (*random_bytes)(int32_t handle, uint8_t* buffer, int32_t length);
  int32_t (*cipher_create)(int32_t handle, const uint8_t* key, int32_t key_length, void** cipher,
                           int32_t kind);
  int32_t (*cipher_free)(void* cipher);
  int32_t (*cipher_set_key)(int32_t handle, const uint8_t* key, int32_t key_length, void* cipher);
  int32_t (*encrypt)(void* cipher, const uint8_t* input, int32_t length, uint8_t* output,
                     int32_t output_length);
  int32_t (*decrypt)(void* cipher, const uint8_t* input, int32_t length, uint8_t* output,
                     int32_t output_length);
  int32_t (*public_key_create)(int32_t handle, void** key_object, int32_t kind);
  int32_t (*public_key_free)(void* key_object);
  int32_t (*public_key_encrypt)(int32_t handle, void* key_object, const uint8_t* public_key,
                                uint16_t public_key_length, const uint8_t* data,
                                int32_t data_length, uint8_t** output, int32_t* output_length);
  int32_t (*convert)(int32_t handle, uint8_t** bytes, uint16_t* length, char16_t** text,
                     int32_t direction);
  int32_t (*fingerprint)(int32_t handle, const char16_t* text, char16_t** out_text,
                         int32_t minimum_length);
  int32_t (*free_bytes)(uint8_t* bytes);
} CryptoProviderTable;

/* The mode the transport passes to cipher_create and public_key_create. */
enum { WLCRYPTO_Kind = 3 };
/* Directions of the convert slot. */
enum { WLCONVERT_TextToBytes = 0, WLCONVERT_BytesToText = 1, WLCONVERT_DigestText = 2 };

/* A connect method, as CMAQueryConnectMethods lists them. */
enum { CM_NameLength = 80, CM_TypeNetwork = 1, CM_TypeCodeNetwork = 3 };
typedef struct ConnectMethodInfo {
  char16_t name[CM_NameLength]; /* "Network" */
  int32_t type;                 /* CM_TypeNetwork; only that type has operations */
  int32_t type_code;            /* CM_TypeCodeNetwork */
  int32_t* port;                /* optional; NULL for the network method */
} ConnectMethodInfo;

/* A moment as two 32-bit halves of the count of 100 ns intervals since 1601-01-01 UTC. */
typedef struct WLFileTime {
  uint32_t low;
  uint32_t high;
} WLFileTime;

/* What a server-certificate callback learns of a certificate that failed verification. The
 * texts are the certificate's subject and issuer names in one-line form. Valid only during
 * the call. */
typedef struct WLCertificateInfo {
  WLFileTime expiry;
  WLFileTime start;
  const char* subject;
  const char* issuer;
} WLCertificateInfo;

/* A client certificate: a chain with its private key, reference-counted. */
typedef struct WLClientCertificate WLClientCertificate;

/* Decides a server certificate that failed verification: *accept > 0 accepts it for this
 * connection. Runs on the thread that sends the request. */
typedef void (*SslValidateCallbackFn)(const WLCertificateInfo* certificate, int32_t* accept);

/* Called on a 401 answer with the host, the stored user name (or ""), the realm, a 1024-byte
 * buffer and its size: on return *size is the number of UTF-8 bytes written ("user:password"),
 * 0 to cancel, negative when nobody listens. */
typedef void (*BasicAuthCallbackFn)(const char16_t* host, const char16_t* user,
                                    const char16_t* realm, char* buffer, int32_t* size);

/* Called when a TLS server asks for a client certificate: stores one in *certificate (the
 * transport takes its own reference) or leaves NULL. */
typedef void (*ClientCertCallbackFn)(WLClientCertificate** certificate);

/* Called for every HTTP answer other than 200, unless suppressed: the status, the reason and
 * the whole header text. */
typedef void (*HttpErrorCallbackFn)(int32_t status, const char16_t* reason,
                                    const char16_t* headers);

/* ---- Connect methods ---------------------------------------------------------------------- */

WAYLINE_API int32_t CMAInit(void);
WAYLINE_API int32_t CMAShutdown(void);
/* A new array of one method ("Network"), released with CMAFreeConnectMethods. */
WAYLINE_API int32_t CMAQueryConnectMethods(void* reserved, ConnectMethodInfo*** methods,
                                           int32_t* count, void* reserved2);
WAYLINE_API int32_t CMAFreeConnectMethods(ConnectMethodInfo** methods);
/* Opens a connection to server:port; -103 for a method that is not a network one. */
WAYLINE_API int32_t CMAOpen(const ConnectMethodInfo* method, const char16_t* server, int32_t port,
                            ConnectMethodOps** connection);
/* Closes and frees the connection, also when its close fails. */
WAYLINE_API int32_t CMAClose(ConnectMethodOps* connection);
/* Posts the stream (read through the reader, which is released) to the path. */
WAYLINE_API int32_t CMASendRequest(ConnectMethodOps* connection, const char16_t* path,
                                   WLReadFunction reader, void* stream);
/* Reads response body bytes: 0 with a count, -3 when no byte came. */
WAYLINE_API int32_t CMAReadResponse(ConnectMethodOps* connection, void* buffer, int32_t size,
                                    int32_t* count);
/* The outcome of the last send: 1 ready, -203 failure or error status, -207 time-out. */
WAYLINE_API int32_t CMASelect(ConnectMethodOps* connection);
WAYLINE_API int32_t CMACancelRequest(ConnectMethodOps* connection);
WAYLINE_API int32_t CMAGetStatus(ConnectMethodOps* connection, int32_t* status);
WAYLINE_API void CMAFree(void* memory);

/* ---- Contexts, settings, sessions and requests -------------------------------------------- */

/* Creates a context. The table may be NULL (no encryption); it is kept, not copied. A session
 * resumes (WLStartSession with resume set) only when both resume values are non-zero. */
WAYLINE_API int32_t WLStartup(CryptoProviderTable* provider, int32_t resume_a, int32_t resume_b,
                              WLContext** context);
WAYLINE_API int32_t WLShutdown(WLContext* context);
WAYLINE_API int32_t WLResetContext(WLContext* context);
WAYLINE_API int32_t WLSetSetting(WLContext* context, int32_t id, void* value);
/* A string comes back as a new copy for WLFree; an integer through the int32_t pointed to. */
WAYLINE_API int32_t WLGetSetting(WLContext* context, int32_t id, void* out);
WAYLINE_API int32_t WLStartSession(WLContext* context, int32_t resume, int32_t* state);
WAYLINE_API int32_t WLGetSessionStatus(WLContext* context, int32_t* state, int32_t* status);
WAYLINE_API int32_t WLEndSession(WLContext* context);
/* Sends a request to the URL prefix followed by the suffix ("wm" or "wm2..."). The body reader
 * is released exactly once, on every path. */
WAYLINE_API int32_t WLSendRequest2(const char16_t* suffix, WLContext* context, int32_t kind,
                                   const char16_t* url_a, const char16_t* url_b,
                                   WLReadFunction reader, void* reader_state, int32_t noauth);
WAYLINE_API int32_t WLSendRequest(WLContext* context, int32_t kind, const char16_t* url_a,
                                  const char16_t* url_b, WLReadFunction reader, void* reader_state,
                                  int32_t noauth);
/* 1 when a response is ready (its header read), 0 not yet, negative on failure. */
WAYLINE_API int32_t WLSelect(WLContext* context);
/* Reads the response body: 0 with a count, -3 at its end, -9 on failure. Size -1 releases it. */
WAYLINE_API int32_t WLReadResponse(WLContext* context, void* buffer, int32_t size, int32_t* count);
WAYLINE_API int32_t WLCancelRequest(WLContext* context);
/* May be called from another thread: wakes a blocked connect, write or read. */
WAYLINE_API int32_t WLStopOutstandingRequest(WLContext* context);
WAYLINE_API int32_t WLGetStatus(WLContext* context, int32_t* status, int32_t* connection_status);
WAYLINE_API void WLFree(void* memory);

/* ---- Process-wide switches, stores and callbacks ------------------------------------------ */

WAYLINE_API WLLogFunction WLUseVexaLog(WLLogFunction function);
WAYLINE_API int32_t WLSetUseHttps(int32_t use_https);
WAYLINE_API int32_t WLGetUseHttps(void);
WAYLINE_API SslValidateCallbackFn WLSetSslValidateCallback(SslValidateCallbackFn callback);
/* The HTTP status of the last answer whose status could be read. */
WAYLINE_API int32_t WLGetLastHttpResponse(void);

WAYLINE_API void WLSetHeaders(const char16_t* headers);
WAYLINE_API void WLSetCookies(const char16_t* cookies);
WAYLINE_API void WLResetHTTPHeadersManager(void);
WAYLINE_API void WLResetCookies(void);
WAYLINE_API void WLResetRsHomingCookie(void);
/* "name:value,name:value" of the cookies stored for the host and path; a new[] block that
 * the caller releases with WLFreeCookieText. */
WAYLINE_API char16_t* WLGetCookieByDomainPath(const char16_t* host, const char16_t* path);
WAYLINE_API void WLFreeCookieText(char16_t* text);

WAYLINE_API BasicAuthCallbackFn SetBasicAuthCallback(BasicAuthCallbackFn callback);
WAYLINE_API ClientCertCallbackFn SetClientCertCallback(ClientCertCallbackFn callback);
WAYLINE_API HttpErrorCallbackFn SetHttpErrorCallback(HttpErrorCallbackFn callback);
WAYLINE_API void ResetBasicAuthState(void);
WAYLINE_API void WLSetSuppressHttpErrors(void* ignored, int32_t suppress);
WAYLINE_API void WLResetSSLCertificates(void);

/* Client certificates: a PEM (or PKCS#12 when the key path is NULL) chain with its key. The
 * handle is counted: each create or add-reference is matched by one release. */
WAYLINE_API int32_t WLClientCertificateCreate(const char* certificate_path, const char* key_path,
                                              const char* password,
                                              WLClientCertificate** certificate);
WAYLINE_API WLClientCertificate* WLClientCertificateAddRef(WLClientCertificate* certificate);
WAYLINE_API void WLClientCertificateRelease(WLClientCertificate* certificate);

/* ---- Flat forms with caller buffers ------------------------------------------------------- */

WAYLINE_API int32_t CMAQueryConnectMethodsWrap(void* reserved, ConnectMethodInfo*** methods,
                                               int32_t* count, void* reserved2);
WAYLINE_API int32_t CMAQueryConnectMethodTypesWrap(ConnectMethodInfo** methods, int32_t* types,
                                                   int32_t count);
WAYLINE_API int32_t CMAGetTCPConnectMethodWrap(ConnectMethodInfo** methods, int32_t index,
                                               char16_t* name, int32_t* capacity, int32_t* type,
                                               void* reserved, int32_t* port);
WAYLINE_API int32_t CMAGetUSBSERConnectMethodWrap(ConnectMethodInfo** methods, int32_t index,
                                                  char16_t* name, int32_t* capacity, int32_t* type,
                                                  void* reserved, int32_t* port);
WAYLINE_API int32_t CMAOpenWrap(ConnectMethodInfo** methods, int32_t index, const char16_t* server,
                                int32_t port, ConnectMethodOps** connection);
WAYLINE_API int32_t WLStartupWrap(CryptoProviderTable* provider, WLContext** context);
/* The string and int32 forms take only settings of their kind (the table of WLSETTING_ ids):
 * another id gives WLERR_BadSetting and touches nothing. */
WAYLINE_API int32_t WLGetSettingStringWrap(WLContext* context, int32_t id, char16_t* buffer,
                                           int32_t* capacity);
WAYLINE_API int32_t WLGetSettingInt32Wrap(WLContext* context, int32_t id, int32_t* value);
WAYLINE_API int32_t WLGetSettingPointerWrap(WLContext* context, int32_t id, void** value);
WAYLINE_API int32_t WLSetSettingStringWrap(WLContext* context, int32_t id, const char16_t* text);
WAYLINE_API int32_t WLSetSettingPointerWrap(WLContext* context, int32_t id, void* value);
WAYLINE_API int32_t WLSetSettingInt32Wrap(WLContext* context, int32_t id, int32_t value);
/* The reader is called as reader(reader, buffer, size); NULL gives an empty body. */
WAYLINE_API int32_t WLSendRequestWrap2(WLContext* context, int32_t kind, const char16_t* url_a,
                                       const char16_t* url_b, WLReadFunction reader,
                                       int32_t noauth);
/* WLReadResponse into buffer + offset; a NULL buffer with the size -1 releases the body. */
WAYLINE_API int32_t WLReadResponseWrap(WLContext* context, uint8_t* buffer, int32_t offset,
                                       int32_t size, int32_t* count);
/* Keeps a copy of the suffix that the client registry roots get; returns the copy. */
WAYLINE_API const char16_t* SetRegSuffixForWaylinelib(const char16_t* suffix);

#ifdef __cplusplus
}
#endif

#endif /* QUORVANE_WAYLINE_H_ */
