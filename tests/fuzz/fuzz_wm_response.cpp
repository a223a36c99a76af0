// Feeds arbitrary bytes to the response side of the packet codec: header, private header and
// body, with and without the test cipher, to the end of the body.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "wayline/packet/response_parser.h"

namespace {

struct Input {
  const uint8_t* data;
  size_t size;
  size_t position = 0;
};

int32_t ReadInput(void* state, void* buffer, int32_t size) {
  auto* input = static_cast<Input*>(state);
  if (buffer == nullptr) return 0;
  const size_t n = std::min(static_cast<size_t>(size), input->size - input->position);
  std::memcpy(buffer, input->data + input->position, n);
  input->position += n;
  return static_cast<int32_t>(n);
}

// A cipher that XORs with a constant, so that encrypted answers reach the same checks.
int32_t Create(int32_t, const uint8_t*, int32_t, void** cipher, int32_t) {
  *cipher = reinterpret_cast<void*>(1);
  return 0;
}
int32_t Free(void*) { return 0; }
int32_t Crypt(void*, const uint8_t* in, int32_t n, uint8_t* out, int32_t) {
  for (int32_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(in[i] ^ 0x5A);
  return 0;
}

CryptoProviderTable MakeProvider() {
  CryptoProviderTable table{};
  table.cipher_create = &Create;
  table.cipher_free = &Free;
  table.encrypt = &Crypt;
  table.decrypt = &Crypt;
  return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const CryptoProviderTable provider = MakeProvider();
  Input input{data, size};
  wayline::WMPacket packet;
  packet.provider = &provider;
  packet.key_material = {1, 2, 3};
  std::unique_ptr<wayline::WMParseContext> context;
  int32_t code = 0;
  if (wayline::ReadWMVersionAndLength(0, wayline::BodyReader(&ReadInput, &input), &packet, &context,
                                      &code) != 0) {
    return 0;
  }
  if (wayline::ParseWMPublicHeader(context.get(), &packet, &code) != 0) return 0;
  wayline::BodyReader body;
  if (wayline::ParseWMPacket(&context, &packet, &body, &code) != 0) return 0;
  uint8_t buffer[512];
  while (body.Read(buffer, sizeof(buffer)) > 0) {
  }
  return 0;
}
