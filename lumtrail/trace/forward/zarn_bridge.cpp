#include "lumtrail/trace/forward/zarn_bridge.h"

#include <memory>
#include <mutex>
#include <vector>

#include "lumtrail/db/value/exceptions.h"
#include "platform/library.h"

namespace lumtrail {
namespace {

constexpr int32_t kErrorChars = 1024;
constexpr int32_t kValueChars = 4096;
constexpr int32_t kBridgeOk = 0;
constexpr char16_t kNoBridge[] = u"The domain log bridge ZarnBridge is not available";
constexpr char16_t kCallFailed[] = u"CallToDomainLog failed";

class LibrarySink : public DomainLogSink {
 public:
  int32_t TraceToDomainLog(const DomainLogRecord& r) override {
    Load();
    if (trace_ == nullptr) throw com_Telmora_Corrowin::CException(kNoBridge);
    std::vector<char16_t> error(kErrorChars, u'\0');
    int32_t result = 0;
    const int32_t status = trace_(
        r.node_id.c_str(), r.create_time, r.thread_id, r.application_id.c_str(),
        r.device_id.c_str(), r.user_name.c_str(), r.domain.c_str(), r.package.c_str(),
        r.security_conf.c_str(), r.has_error ? 1 : 0, r.type.c_str(), r.log_level.c_str(),
        r.bucket_name.c_str(), r.category.c_str(), r.transaction_id.c_str(),
        r.root_context_id.c_str(), r.log_message.c_str(), &result, error.data(), kErrorChars);
    if (status != kBridgeOk) Fail(error);
    return result;
  }

  std::u16string GetDatasourceProperty(const std::u16string& data_source,
                                       const std::u16string& properties_file,
                                       const std::u16string& name) override {
    Load();
    if (property_ == nullptr) throw com_Telmora_Corrowin::CException(kNoBridge);
    std::vector<char16_t> error(kErrorChars, u'\0');
    std::vector<char16_t> value(kValueChars, u'\0');
    const int32_t status = property_(data_source.c_str(), properties_file.c_str(), name.c_str(),
                                     value.data(), kValueChars, error.data(), kErrorChars);
    if (status != kBridgeOk) Fail(error);
    value.back() = u'\0';
    return std::u16string(value.data());
  }

 private:
  [[noreturn]] static void Fail(std::vector<char16_t>& error) {
    error.back() = u'\0';
    const std::u16string text(error.data());
    throw com_Telmora_Corrowin::CException(text.empty() ? kCallFailed : text);
  }

  void Load() {
    std::call_once(loaded_, [this] {
      platform::SystemError error{};
      library_ = platform::Library::Load(kZarnBridgeLibrary, &error);
      if (library_ == nullptr) return;
      trace_ = library_->SymbolAs<ZarnTraceToDomainLogFunction>(kZarnTraceToDomainLog);
      property_ = library_->SymbolAs<ZarnGetDatasourcePropertyFunction>(kZarnGetDatasourceProperty);
    });
  }

  std::once_flag loaded_;
  std::unique_ptr<platform::Library> library_;
  ZarnTraceToDomainLogFunction trace_ = nullptr;
  ZarnGetDatasourcePropertyFunction property_ = nullptr;
};

}  // namespace

DomainLogSink& ZarnBridgeSink() {
  // Never destroyed: a forward may run on a thread while the process ends.
  static LibrarySink* sink = new LibrarySink();
  return *sink;
}

}  // namespace lumtrail
