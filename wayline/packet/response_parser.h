#pragma once

#include <cstdint>
#include <memory>

#include "wayline/packet/wm_packet.h"
#include "wayline/support/body_reader.h"

namespace wayline {

// Parses a response packet as it arrives: version and total length, the public header, the
// private header (decrypted with the packet's key material), and then hands out a reader of
// the body. Every length from the peer is checked against its limit before it is used, and no
// length decides an allocation beyond those limits.
struct WMParseContext {
  int32_t provider_handle = 0;
  BodyReader source;
};

// Each returns 0, or -9 with the parse code in `code`.
int32_t ReadWMVersionAndLength(int32_t provider_handle, BodyReader source, WMPacket* packet,
                               std::unique_ptr<WMParseContext>* context, int32_t* code);
int32_t ParseWMPublicHeader(WMParseContext* context, WMPacket* packet, int32_t* code);
// On success the context is consumed and `body` reads the (inflated, decrypted) body.
int32_t ParseWMPacket(std::unique_ptr<WMParseContext>* context, WMPacket* packet, BodyReader* body,
                      int32_t* code);
// Releases the context and its source after a failure.
int32_t AbandonWMParseContext(std::unique_ptr<WMParseContext>* context);

}  // namespace wayline
