#include "vexa/core/recordset/record_fields.h"

#include "vexa/core/error/error_codes.h"
#include "vexa/core/error/thread_error.h"

namespace vo {
namespace {

constexpr std::u16string_view kSource = u"voFields";

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

int32_t CvoFields::GetCount() {
  CvoAutoLock hold(&lock_);
  return static_cast<int32_t>(fields_.size());
}

CvoFieldDef* CvoFields::AddField(const std::u16string& name) {
  CvoAutoLock hold(&lock_);
  auto field = std::make_unique<CvoFieldDef>();
  field->name = name;
  if (auto found = positions_.find(name);
      found != positions_.end() && found->second < fields_.size()) {
    fields_[found->second] = std::move(field);
    return fields_[found->second].get();
  }
  fields_.push_back(std::move(field));
  positions_[name] = fields_.size() - 1;
  return fields_.back().get();
}

void CvoFields::RemoveAll() {
  CvoAutoLock hold(&lock_);
  fields_.clear();
  positions_.clear();
}

CvoFieldDef* CvoFields::GetAt(int32_t position) {
  CvoAutoLock hold(&lock_);
  if (position < 0 || static_cast<size_t>(position) >= fields_.size()) {
    ReportError(kErrDbInvalidFieldPosition, kSource, __LINE__);
    return nullptr;
  }
  return fields_[static_cast<size_t>(position)].get();
}

CvoFieldDef* CvoFields::Find(const std::u16string& name) {
  CvoAutoLock hold(&lock_);
  if (auto found = positions_.find(name);
      found != positions_.end() && found->second < fields_.size()) {
    return fields_[found->second].get();
  }
  if (!name.empty() && IsDigit(name[0])) {
    int64_t position = 0;
    for (size_t i = 0; i < name.size() && IsDigit(name[i]) && position <= INT32_MAX; ++i) {
      position = position * 10 + (name[i] - u'0');
    }
    return GetAt(position > INT32_MAX ? -1 : static_cast<int32_t>(position));
  }
  ReportError(kErrDbFieldNotFound, kSource, __LINE__);
  return nullptr;
}

std::pair<std::u16string, std::u16string>* CvoIndexList::Add() {
  pairs_.push_back(std::make_unique<std::pair<std::u16string, std::u16string>>());
  return pairs_.back().get();
}

std::pair<std::u16string, std::u16string>* CvoIndexList::GetAt(int32_t position) {
  if (position < 0 || position >= GetCount()) {
    ReportError(kErrDbInvalidIndexPosition, u"voIndexList", __LINE__);
    return nullptr;
  }
  return pairs_[static_cast<size_t>(position)].get();
}

}  // namespace vo
