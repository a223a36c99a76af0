#include "wayline/connect/http_client.h"

#include <atomic>

namespace wayline {

std::unique_ptr<HttpClient> MakeNetworkHttpClient();

namespace {

std::atomic<HttpClientMaker> maker{&MakeNetworkHttpClient};

}  // namespace

std::unique_ptr<HttpClient> MakeHttpClient() { return maker.load()(); }

HttpClientMaker SetHttpClientMaker(HttpClientMaker replacement) {
  return maker.exchange(replacement != nullptr ? replacement : &MakeNetworkHttpClient);
}

}  // namespace wayline
