#pragma once

// The C interface between the library and a plug-in: a TLS plug-in or an external encryption
// provider. The plug-in fills the interface records through its getters; the library calls the
// entries named below. A TLS plug-in gets callbacks through which the encrypted bytes travel on
// the layer below; an encryption provider seals database pages with its block encrypter and
// may hash user passwords and lend its streams to the TLS layer. This header is shared by the
// library and the plug-ins; the records keep a C layout.

#include <cstddef>
#include <cstdint>

extern "C" {

// The interface version a plug-in answers from "HDCIGetVersion": major in the low 16 bits.
inline constexpr uint32_t kHdciVersionMajor = 1;
inline constexpr uint32_t kHdciVersionMinor = 10;
inline constexpr uint32_t kHdciVersion = kHdciVersionMajor | (kHdciVersionMinor << 16);

// Results of the connection entries.
inline constexpr int kHdciOk = 0;
inline constexpr int kHdciFailed = 1;
inline constexpr int kHdciTryAgain = 2;
inline constexpr int kHdciEndOfData = 3;

// Codes the plug-ins shipped with the library report.
inline constexpr uint16_t kHdciIoFailure = 313;
inline constexpr uint16_t kHdciHandshakeFailure = 314;
inline constexpr uint16_t kHdciCertificateRejected = 315;
inline constexpr uint16_t kHdciConfigurationFailure = 316;
inline constexpr uint16_t kHdciNoMemory = 6;

// Memory for the plug-in, and the caller's cancel poll (answers 0 in the default record).
struct HdciAllocator {
  void* (*allocate)(void* context, size_t size);
  void* (*reallocate)(void* context, void* memory, size_t size);
  void (*release)(void* context, void* memory);
  int (*poll)(void* context);
  void* context;
};

// An error as a plug-in reports it; text points to the address of a NUL-terminated text, or
// is null.
struct HdciErrorRecord {
  uint16_t code;
  uint32_t system_code;
  const char* const* text;
};

// Where the environment's creation may report a failure.
struct HdciEnvError {
  uint16_t code;
  uint8_t flag;
  char text[256];
};

// One parameter of a chain; the plug-in sets used for each it took.
struct HdciParm {
  const char* key;
  const char* value;
  int used;
  HdciParm* next;
};

// The bytes below TLS. read answers kHdciOk with a count (0 at the end), kHdciEndOfData at the
// end, kHdciFailed on failure; write answers kHdciFailed unless every byte went.
struct HdciIoCallbacks {
  int (*open)(void* context);
  int (*read)(void* context, uint8_t* buffer, size_t size, size_t* count);
  int (*write)(void* context, const uint8_t* data, size_t size);
  int (*close)(void* context);
};

struct HdciEnvIface {
  void* (*create)(const HdciAllocator* allocator, uint32_t flags, const HdciParm* parms,
                  const char* name, HdciEnvError* error);
  void (*destroy)(void* environment);
  void* reserved[8];
};

struct HdciStreamIface {
  void* (*create)(void* environment, const HdciIoCallbacks* io, void* io_context, uint32_t flags,
                  HdciErrorRecord* error);
  void* reserved2;
  int (*configure)(void* stream, uint32_t flags, const HdciParm* parms);
  void* reserved4;
  void (*end)(void* stream);
  const HdciErrorRecord* (*error_info)(void* stream);
  void (*destroy)(void* stream);
  void* reserved8;
};

struct HdciStreamConnIface {
  void* (*create)(void* stream, const HdciIoCallbacks* io, void* io_context, uint32_t flags,
                  HdciErrorRecord* error);
  int (*read)(void* connection, uint8_t* buffer, size_t size, size_t* count);
  int (*write)(void* connection, const uint8_t* data, size_t size);
  int (*flush)(void* connection);
  const HdciErrorRecord* (*error_info)(void* connection);
  void (*close)(void* connection);
};

struct HdciErrorIface {
  void (*release)(void* environment, HdciErrorRecord* error);
};

// Directions of a block-encrypter session.
inline constexpr int kHdciDecrypt = 0;
inline constexpr int kHdciEncrypt = 1;

// Keys of a block encrypter. create_key derives a key from the password bytes (a database key
// text without its NUL, possibly empty) and the parameters "IterationCount" (decimal) and
// "DatabaseUUID" (the database's UUID as text); null on failure, with error filled.
struct HdciBlockEncrypterIface {
  void* (*create_key)(void* environment, uint32_t flags, const uint8_t* password, size_t length,
                      const HdciParm* parms, HdciErrorRecord* error);
  void* reserved[8];
  void (*destroy_key)(void* key);
};

// Sessions over one key: CBC over whole 16-byte blocks in place. set_iv starts a new chain;
// consecutive process calls continue it. Both answer 0 on success; error_info then tells why.
struct HdciBlockEncrypterSessionIface {
  void* (*create)(void* key, HdciErrorRecord* error);
  int (*set_iv)(void* session, int direction, const uint8_t* iv, size_t length);
  int (*process)(void* session, uint8_t* data, size_t length);
  const HdciErrorRecord* (*error_info)(void* session);
  void (*destroy)(void* session);
};

// A digest of at most capacity bytes; hash answers 0 on success.
struct HdciPasswordHasherIface {
  void* (*create)(void* environment);
  void* reserved1[3];
  int (*hash)(void* hasher, const uint8_t* data, size_t length, uint8_t* digest, size_t capacity);
  void* reserved5;
  void (*destroy)(void* hasher);
};

using HdciGetVersion = uint32_t (*)();
using HdciGetEnvIface = void (*)(HdciEnvIface* iface);
using HdciGetStreamIface = void (*)(HdciStreamIface* iface);
using HdciGetStreamConnIface = void (*)(HdciStreamConnIface* iface);
using HdciGetErrorIface = void (*)(HdciErrorIface* iface);
using HdciGetBlockEncrypterIface = void (*)(HdciBlockEncrypterIface* iface);
using HdciGetBlockEncrypterSessionIface = void (*)(HdciBlockEncrypterSessionIface* iface);
using HdciGetPasswordHasherIface = void (*)(HdciPasswordHasherIface* iface);

}  // extern "C"
