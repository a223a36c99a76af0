#include "vexa/client/queue/result_params.h"

#include <string>

namespace vo {
namespace {

void AddTextParam(CvoParams* params, std::u16string_view name, const std::u16string& text) {
  CvoParam* p = params->AddParam();
  if (p == nullptr) return;
  p->set_name(std::u16string(name));
  p->set_kind(kKindInput);
  p->SetString(text.c_str());
}

}  // namespace

CvoParam* AddIntParam(CvoParams* params, std::u16string_view name, int32_t kind, int32_t value) {
  CvoParam* p = params->AddParam();
  if (p == nullptr) return nullptr;
  p->set_name(std::u16string(name));
  p->set_kind(kind);
  p->SetInt(value);
  return p;
}

void AddErrorParams(CvoParams* params, const ThreadErrorState& error) {
  // Copies first: the error is often the calling thread's record, which the list changes.
  const struct {
    int32_t code;
    int32_t native_code;
    std::u16string extra;
    std::u16string text;
    std::u16string source;
  } saved{error.Code(), error.NativeCode(), error.ExtraMessage(), error.Text(), error.Source()};
  params->Clear();
  AddIntParam(params, kErrorCodeParam, kKindInput, saved.code);
  AddIntParam(params, kNativeCodeParam, kKindInput, saved.native_code);
  AddTextParam(params, kMessageParam, saved.extra);
  AddTextParam(params, kDetailParam, saved.text);
  AddTextParam(params, kSourceParam, saved.source);
}

CvoParam* FindRequestIdParam(CvoParams* params) {
  for (int32_t i = 0; i < params->GetCount(); ++i) {
    CvoParam* p = params->GetAt(i);
    if (p != nullptr && p->kind() == kKindRequestId) return p;
  }
  return nullptr;
}

void SetRequestIdParam(CvoParams* params, int32_t request_id) {
  for (int32_t i = params->GetCount() - 1; i >= 0; --i) {
    CvoParam* p = params->GetAt(i);
    if (p != nullptr && p->kind() == kKindRequestId) params->RemoveAt(i);
  }
  params->SetRequestId(AddIntParam(params, u"", kKindRequestId, request_id));
}

void SetRunningMarker(CvoParams* params, int32_t request_id) {
  params->Clear();
  AddIntParam(params, kRunningParam, kKindInput, kRunningValue);
  SetRequestIdParam(params, request_id);
}

}  // namespace vo
