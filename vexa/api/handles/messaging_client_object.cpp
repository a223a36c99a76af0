#include "vexa/api/handles/messaging_client_object.h"

#include <string>

#include "vexa/core/error/thread_error.h"

namespace vo {

int32_t VoBinaryStreamReaderWrapper::Read(uint8_t* buffer, int32_t size) {
  if (reader_ == nullptr) return 0;
  const int32_t count = reader_(buffer, size);
  // The application may claim more than it was asked for; never past the buffer.
  return count > size ? size : count;
}

CvoMessagingClientObject::CvoMessagingClientObject(const char16_t* server, uint16_t port,
                                                   const char16_t* company_id,
                                                   const char16_t* activation_code,
                                                   const char16_t* user_name)
    : CvoObject(server, port, company_id, activation_code, user_name) {}

CvoMessagingClientObject::CvoMessagingClientObject(CvoConnection* connection)
    : CvoObject(connection) {}

CvoMessagingClientObject::~CvoMessagingClientObject() {
  // The installed list belongs to its queue; the own list and the readers go with the object.
  installed_ = nullptr;
  params()->Clear();
  readers_.clear();
}

VoBinaryStreamReader* CvoMessagingClientObject::AddStreamReader(ApplicationStreamReader reader) {
  readers_.push_back(std::make_unique<VoBinaryStreamReaderWrapper>(reader));
  return readers_.back().get();
}

CvoParam* AppendParam(CvoParams* list, const char16_t* name, bool input) {
  CvoParam* p = list->AddParam();
  if (p == nullptr || LastErrorCode() != 0) return nullptr;
  p->set_name(name != nullptr ? std::u16string(name) : std::u16string());
  p->set_kind(input ? kKindInput : kKindOutput);
  return p;
}

}  // namespace vo
