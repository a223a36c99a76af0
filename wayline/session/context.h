#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "quorvane/wayline.h"
#include "wayline/packet/wm_packet.h"
#include "wayline/packet/zlib_stream.h"
#include "wayline/support/body_reader.h"

// The session state of one connection to the messaging server: its settings, the keys and
// sequence of the current server session, and the reader of the response being read. Owned by
// the caller through WLStartup / WLShutdown; used by one thread at a time.
struct WLContext {
  using Text = std::optional<std::u16string>;

  // Given to WLStartup; kept across WLResetContext.
  int32_t provider_handle = 0;
  CryptoProviderTable* provider = nullptr;
  int32_t resume_a = 0;
  int32_t resume_b = 0;

  // Settings.
  ConnectMethodOps* connection = nullptr;
  int32_t status = WLSTATUS_OK;
  int32_t encrypt = 0;
  Text url_prefix;
  Text public_key;
  Text auth_key;
  int32_t compression = 0;
  Text user;
  Text company;
  Text device_id;
  Text archived_device_id;
  int32_t noauth = 0;
  int32_t device_type = kDeviceTypeUnset;
  Text credential;
  Text encrypted_credential;
  int32_t validation_mode = 0;
  Text connection_id;
  Text validation_code;
  Text response_url_a;
  Text response_url_b;
  int32_t server_flag = 0;

  // The server session.
  int32_t state = WLSESSION_NotStarted;
  bool session = false;
  bool established_by_response = false;
  bool header_read = false;
  wayline::Bytes response_key;
  wayline::Bytes session_key;
  int32_t sequence = 0;
  wayline::Bytes session_id;
  // zlib states reused by every body of this connection; they outlive the response reader.
  std::unique_ptr<wayline::ZlibCodec> deflater;
  std::unique_ptr<wayline::ZlibCodec> inflater;
  wayline::BodyReader response_reader;

  static constexpr int32_t kDeviceTypeUnset = -1;

  // Keeps what WLStartup is given; encryption is on when there is a provider.
  void Start(CryptoProviderTable* table, int32_t a, int32_t b);
  // Every setting and session field back to its default; the provider and resume values stay.
  void Reset();
  // Forgets the server session: flag, sequence, id, key and the established-by-response mark.
  void DropSession();
};

namespace wayline {

// Validation of the settings a request needs; 0, -1 or -12.
int32_t ValidateWLContext(WLContext* context, bool credential_required);

// Reads the header of the response waiting on the connection into `packet` and hands back its
// body reader; 0, -9 or -11. Updates the status and the session flags as the answer says.
int32_t ReadWMHeader(WLContext* context, WMPacket* packet, BodyReader* body);

// The status a response type leaves: 0 for the success types, else the type.
int32_t GetWLStatusFromWMResp(uint8_t type);

// The encrypted credential, made from the plain one under the auth key when needed.
int32_t EncryptedCredential(WLContext* context, std::u16string* out);

}  // namespace wayline
