#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vexa/client/call/connection.h"
#include "vexa/core/param/binary.h"
#include "vexa/core/stream/kr_stream.h"

namespace vo {

// A binary that the server keeps, identified by its server cookie, as a stream that a CvoBinary
// carries: its bytes come from the server in chunks of 1 MiB, either straight from the answer
// as they are read or into a temporary file ("vobinary_cookie_" and the client cookie in the
// user's temporary folder) that survives an interruption and resumes at its end. Used by one
// thread at a time, over a connection that nobody else uses meanwhile.
class CvoServerBinary : public KrStream {
 public:
  // The client cookie is "<server cookie>^<size>"; a non-zero size replaces the parsed one.
  // With `copy` the binary gets its own connection filled from the given one.
  CvoServerBinary(std::u16string_view client_cookie, uint32_t size, uint32_t position,
                  CvoConnection* connection, bool copy);
  // With its own connection made from a profile.
  CvoServerBinary(std::u16string_view client_cookie, uint32_t size, uint32_t position,
                  const char16_t* server, uint16_t port, const char16_t* company_id,
                  const char16_t* activation_code, const char16_t* user_name,
                  const char16_t* password);
  ~CvoServerBinary() override;

  // The server-held part of a binary, when it has one.
  static CvoServerBinary* Of(const CvoBinary& binary);

  bool IsMaterialized() const { return materialised_; }
  // Fetches the rest of the value into the temporary file. 0 or the error recorded: 6401 when
  // the file cannot be opened or written, 6400 unless it ends at exactly the size.
  int32_t Materialize();
  // Releases the server's copy and the temporary file; the value is no longer backed.
  void ReleaseCookie();
  std::u16string GetClientCookie() const;
  const std::u16string& server_cookie() const { return server_cookie_; }
  uint32_t position() const { return position_; }
  const std::u16string& file_name() const { return file_name_; }
  // The whole value from the start; on failure the cookie and file stay and the error is
  // returned (1600 when memory runs out).
  int32_t GetData(std::vector<uint8_t>* out);

  int32_t Read(void* buffer, int32_t n) override;
  int32_t Write(const void*, int32_t) override { return -1; }
  int32_t GetSize() override { return static_cast<int32_t>(size_); }
  int64_t GetPosition() override { return position_; }
  // Only a rewind to the start, and only before any byte came from the network.
  int32_t Seek(int64_t offset) override;

  // The file of a client cookie: characters other than ASCII letters, digits and "_^.-" are
  // percent-encoded, so that a server's cookie cannot steer the path.
  static std::u16string TempFileFor(std::u16string_view client_cookie);
  // Deletes temporary files last written more than five days ago.
  static void CleanOldFiles();

 private:
  void ParseClientCookie(std::u16string_view cookie);
  int32_t ReadNetworkStream(uint8_t* buffer, int32_t n);
  int32_t StartNetworkStream();
  const char16_t* InternalObject() const;
  bool EnsureConnected();

  std::unique_ptr<KrStream> local_;  // the materialised file
  uint32_t position_ = 0;
  uint32_t size_ = 0;
  bool materialised_ = false;
  std::u16string file_name_;
  std::u16string server_cookie_;
  CvoConnection* connection_ = nullptr;
  std::unique_ptr<CvoConnection> own_connection_;
  uint32_t chunk_end_ = 0;
  bool network_stream_ = false;
};

}  // namespace vo
