/*
 * Checks how a stream word and its parameters become a stack of layers, and how a refusal is
 * reported. Most stacks come from Built, which registers the layers, loads the RSA plug-in, parses
 * the text and builds, in that order, then releases the stack through the same context. Other
 * tests put their own factories or entry points into a StreamContext to force failures. The last
 * one sends real data through the zlib plug-in to a loopback peer.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "tests/peers/loopback/loopback_server.h"
#include "tests/zmprov/sync/stream/plugin_paths.h"
#include "zmprov/sync/stream/stream_context.h"
#include "zmprov/sync/stream/tcpip_stream.h"

namespace zm::sync {
namespace {

struct Built {
  Built(const std::string& word, const std::string& text, bool http = true) {
    context.RegisterBuiltIns(http);
    context.EnsureTlsPlugin(TlsType::kRsa, nullptr, testing::PluginPath("libtwcrsa16.so").c_str(),
                            nullptr, error);
    EXPECT_EQ(parameters.Parse(text), OptionResult::kOk);
    stack = BuildStreamStack(context, word, error, parameters, callbacks);
  }
  // Runs for refused stacks too, so a null stack is passed here. The context is still alive, as
  // members are destroyed after this body.
  ~Built() { ReleaseStreamStack(context, std::move(stack)); }
  // Gives "-" for a missing key, which sets it apart from a key with an empty value. The text is
  // copied out of the list.
  std::string Value(std::string_view key) {
    std::string_view value;
    return parameters.FindString(key, value, 0) == OptionResult::kOk ? std::string(value) : "-";
  }

  StreamContext context;
  AllocatorCallbacks callbacks;
  StreamErrorInfo error;
  OptionList parameters;
  std::unique_ptr<StreamStack> stack;
};

TEST(StreamStackTest, WordsAndParametersChooseTheLayers) {
  using L = LayerType;
  struct Case {
    const char* word;
    const char* text;
    std::vector<LayerType> layers;
    const char* default_port;
    const char* proxy_port;
  };
  // Layers are listed from the bottom up. Words match in either case, a proxy parameter matters to
  // http and https but not to tcpip, and a _default_port given by the caller is kept over the
  // built-in one.
  const Case cases[] = {
      {"Tcpip", "", {L::kTcpip}, "2439", "-"},
      {"HTTP", "proxy_port=1", {L::kTcpip, L::kHttp}, "80", "8080"},
      {"https", "proxy_host=p", {L::kTcpip, L::kHdci, L::kHttp}, "443", "8081"},
      {"tcpip", "proxy_host=p", {L::kTcpip}, "2439", "-"},
      {"tls", "_default_port=7", {L::kTcpip, L::kHdci}, "7", "-"},
      {"tcpip", "compression=none", {L::kTcpip}, "2439", "-"},
  };
  for (const Case& c : cases) {
    // Building adds entries such as _default_port to the parameters, so each case starts with a
    // fresh list.
    Built built(c.word, c.text);
    ASSERT_NE(built.stack, nullptr) << c.word << " " << built.error.Code();
    EXPECT_EQ(built.stack->layers, c.layers) << c.word;
    EXPECT_EQ(built.Value("_default_port"), c.default_port) << c.word;
    EXPECT_EQ(built.Value("_default_proxy_port"), c.proxy_port) << c.word;
  }
  Built https("https", "");
  EXPECT_EQ(https.Value("_using_https"), "true");
  EXPECT_EQ(https.stack->tls_type, TlsType::kRsa);
}

TEST(StreamStackTest, RefusedStacksSayWhy) {
  struct Case {
    const char* word;
    const char* text;
    bool http;
    uint16_t code;
    const char* parameter;
  };
  // The parameter names what was refused: an unknown word or type, a value that does not parse, or
  // the plug-in file that did not load. The plain http case fails because its layer was not
  // registered.
  const Case cases[] = {
      {"ftp", "", true, 226, "ftp"},
      {"tls", "tls_type=dsa", true, 226, "dsa"},
      {"tcpip", "compression=gzip", true, 232, "gzip"},
      {"tcpip", "_read_buffer_size=4k", true, 227, "buffer"},
      {"http", "", false, 227, "http"},
      {"tcpip", "e2ee_public_key=k;fips=yes", true, 224, "twcrsafips16.dll"},
      {"tcpip", "e2ee_public_key=k;e2ee_type=dh", true, 226, "dh"},
      {"tls", "fips=yes", true, 224, "twcrsafips16.dll"},
  };
  for (const Case& c : cases) {
    Built built(c.word, c.text, c.http);
    EXPECT_EQ(built.stack, nullptr) << c.text;
    EXPECT_EQ(built.error.Code(), c.code) << c.text;
    EXPECT_EQ(built.error.Joined(), c.parameter) << c.text;
  }
}

// Goes up in CountedFactory and down in the layer's destructor, so 0 at the end means that what
// was built was also destroyed.
int live_layers = 0;

class CountedLayer final : public ClientSyncStreamBase {
 public:
  using ClientSyncStreamBase::ClientSyncStreamBase;
  ~CountedLayer() override { --live_layers; }
  bool Init(OptionList&) override { return true; }
  bool Fini() override { return true; }
  bool Connect() override { return true; }
  bool Disconnect() override { return true; }
  int32_t Write(const uint8_t*, int32_t) override { return -1; }
  int32_t Read(uint8_t*, int32_t) override { return -1; }
  bool Flush(bool) override { return true; }
  bool SetOption(uint32_t, uint32_t, uintptr_t, uintptr_t) override { return false; }
  uintptr_t GetOption(uint32_t, uint32_t) override { return 0; }
  bool EndExchangeStep() override { return false; }
};

ClientSyncStream* CountedFactory(ClientSyncStream* lower, StreamErrorInfo& error,
                                 const AllocatorCallbacks& callbacks, uintptr_t) {
  ++live_layers;
  // The caller receives a bare pointer and with it the duty to free the layer.
  return new CountedLayer(lower, error, callbacks);
}

ClientSyncStream* FailingFactory(ClientSyncStream*, StreamErrorInfo&, const AllocatorCallbacks&,
                                 uintptr_t) {
  // Sets no error, so the code 6 expected below has to come from BuildStreamStack.
  return nullptr;
}

TEST(StreamStackTest, FailingFactoryReleasesTheLayersBuilt) {
  StreamContext context;
  context.SetFactory(LayerType::kTcpip, CountedFactory);
  context.SetFactory(LayerType::kHdci, CountedFactory);
  context.SetFactory(LayerType::kHttp, FailingFactory);
  context.SetTlsInterfaces(TlsType::kStub, nullptr, nullptr, nullptr, nullptr);
  StreamErrorInfo error;
  // The https word needs a TLS plug-in; without one the build could stop before it reached the
  // failing HTTP factory.
  ASSERT_TRUE(context.EnsureTlsPlugin(
      TlsType::kRsa, nullptr, testing::PluginPath("libtwcrsa16.so").c_str(), nullptr, error));
  OptionList parameters;
  AllocatorCallbacks callbacks;
  // The TCP and TLS layers stand when the HTTP factory returns null, and both must be taken down
  // again.
  EXPECT_EQ(BuildStreamStack(context, "https", error, parameters, callbacks), nullptr);
  EXPECT_EQ(error.Code(), 6);
  EXPECT_EQ(live_layers, 0);
}

// The low half is the major number and the high half the minor: 1 and 9 give 589825.
uint32_t OldVersion() { return 1u | (9u << 16); }

TEST(StreamStackTest, PluginOfAnotherInterfaceVersionIsRefused) {
  StreamContext context;
  StreamErrorInfo error;
  TlsEntryPoints entries;
  entries.version = OldVersion;
  EXPECT_FALSE(context.EnsureTlsPlugin(TlsType::kEcc, &entries, nullptr, nullptr, error));
  EXPECT_EQ(error.Code(), 248);
  // The wanted version 1.10 comes first, then the 1.9 that was found.
  EXPECT_EQ(error.Joined(), "1,10,1,9");
  // Without this the first error would stay and hide the load failure.
  error.Clear();
  EXPECT_FALSE(context.EnsureTlsPlugin(TlsType::kEcc, nullptr, "libnothere.so", nullptr, error));
  EXPECT_EQ(error.Code(), 224);
  EXPECT_EQ(error.Joined(), "libnothere.so");
}

TEST(StreamStackTest, TlsIdentityOptionsOfTheCallerAreRemoved) {
  OptionList parameters;
  ASSERT_EQ(parameters.Parse("host=h;_identity_ptr=1;_trusted_certs_ptr=2;_identity_size=3;"
                             "_trusted_certs_size=4;_internal_identity_password=x"),
            OptionResult::kOk);
  RemoveTlsIdentityOptions(parameters);
  std::vector<char> text(256);
  parameters.ToText(text, ';');
  // The internal password stays, as only the four pointer and size options are removed. ToText
  // puts the separator after the last option too.
  EXPECT_STREQ(text.data(), "host=h;_internal_identity_password=x;");
}

// A peer that inflates what arrives and answers "echo " and the text, deflated.
void ZlibEcho(qv_peers::PeerConnection& peer) {
  z_stream in{};
  z_stream out{};
  inflateInit(&in);
  deflateInit(&out, Z_DEFAULT_COMPRESSION);
  std::string plain;
  std::string raw;
  // The full stop marks the end of the request, because the deflate stream itself is not ended.
  while (plain.find('.') == std::string::npos && peer.ReadSome(raw)) {
    std::vector<uint8_t> piece(4096);
    in.next_in = reinterpret_cast<Bytef*>(raw.data());
    in.avail_in = static_cast<uInt>(raw.size());
    in.next_out = piece.data();
    in.avail_out = static_cast<uInt>(piece.size());
    inflate(&in, Z_SYNC_FLUSH);
    plain.append(reinterpret_cast<char*>(piece.data()), piece.size() - in.avail_out);
    // Drops just the bytes inflate consumed; avail_in counts those left over, which the next read
    // adds to.
    raw.erase(0, raw.size() - in.avail_in);
  }
  std::string answer = "echo " + plain;
  std::vector<uint8_t> packed(4096);
  out.next_in = reinterpret_cast<Bytef*>(answer.data());
  out.avail_in = static_cast<uInt>(answer.size());
  out.next_out = packed.data();
  out.avail_out = static_cast<uInt>(packed.size());
  // The sync flush pushes out the whole answer and ends on a byte boundary, so the client can
  // inflate it at once.
  deflate(&out, Z_SYNC_FLUSH);
  peer.WriteAll(std::string(reinterpret_cast<char*>(packed.data()), packed.size() - out.avail_out));
  // The low three bits of 0xff announce a block of the reserved type 3, which inflate rejects.
  peer.WriteAll("\xff\xff\xff\xff");  // corrupt from here on
  inflateEnd(&in);
  deflateEnd(&out);
}

TEST(StreamStackThreadTest, ZlibLayerCompressesBothWaysAndRefusesCorruptInput) {
  qv_peers::LoopbackServer server(ZlibEcho);
  StreamContext context;
  context.RegisterBuiltIns(false);
  platform::SystemError system = platform::SystemError::kSuccess;
  // The factory and the layer's code live in this library, so it has to stay loaded until the
  // stack has been released.
  auto library = platform::Library::Load(testing::PluginPath("libtwczlib16.so"), &system);
  ASSERT_NE(library, nullptr);
  context.SetFactory(LayerType::kZlib,
                     library->SymbolAs<LayerFactory>(LayerFactoryEntryName(LayerType::kZlib)));
  StreamErrorInfo error;
  AllocatorCallbacks callbacks;
  OptionList parameters;
  ASSERT_EQ(
      parameters.Parse("host=127.0.0.1;compression=zlib;port=" + std::to_string(server.Port())),
      OptionResult::kOk);
  auto stack = BuildStreamStack(context, "tcpip", error, parameters, callbacks);
  ASSERT_NE(stack, nullptr) << error.Code();
  EXPECT_EQ(stack->layers, (std::vector<LayerType>{LayerType::kTcpip, LayerType::kZlib}));
  ClientSyncStream& top = *stack->top;
  ASSERT_TRUE(top.Connect());
  // The count returned is of plain bytes, not compressed ones. No Flush follows, so the data must
  // go out with this call or with the read.
  ASSERT_EQ(top.Write(reinterpret_cast<const uint8_t*>("zip."), 4), 4);
  uint8_t answer[9] = {};
  EXPECT_EQ(top.ReadAll(answer, 9), 9);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(answer), 9), "echo zip.");
  // The nine good bytes were delivered first; the failure appears only when the corrupt ones are
  // needed.
  EXPECT_EQ(top.Read(answer, 1), -1);
  EXPECT_EQ(error.Code(), 231);
  top.Disconnect();
  ReleaseStreamStack(context, std::move(stack));
}

}  // namespace
}  // namespace zm::sync
