/*
 * Implements the list value as a vector of variants whose alternative index gives the value type.
 * Getters return the zero value for an index that is out of range or holds another kind. Setters
 * go through Slot, which grows the list with nulls. Copy duplicates the vector into a new list, so
 * later changes to one list leave the other unchanged.
 */
#include "platform/cef/cef_values.h"

#include <utility>

CefRefPtr<CefListValue> CefListValue::Create() { return new CefListValue(); }

CefRefPtr<CefListValue> CefListValue::Copy() const {
  CefRefPtr<CefListValue> copy = new CefListValue();
  copy->values_ = values_;
  return copy;
}

bool CefListValue::SetSize(std::size_t size) {
  // New slots are value-initialized to std::monostate, the null value.
  values_.resize(size);
  return true;
}

bool CefListValue::Clear() {
  values_.clear();
  return true;
}

bool CefListValue::Remove(std::size_t index) {
  if (index >= values_.size()) return false;
  // Later elements shift down: removing index 1 from [a,b,c] leaves [a,c].
  values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

cef_value_type_t CefListValue::GetType(std::size_t index) const {
  if (index >= values_.size()) return VTYPE_INVALID;
  // The indices follow the order of Value's alternatives, 0 monostate to 4 CefString, so the
  // default case is the string.
  switch (values_[index].index()) {
    case 0:
      return VTYPE_NULL;
    case 1:
      return VTYPE_BOOL;
    case 2:
      return VTYPE_INT;
    case 3:
      return VTYPE_DOUBLE;
    default:
      return VTYPE_STRING;
  }
}

namespace {
template <class T>
T Get(const std::vector<
          std::variant<std::monostate, bool, int, double, CefString>>& values,
      std::size_t index) {
  if (index >= values.size()) return T();
  // get_if gives null for any other alternative, so GetInt on a slot holding true returns 0, not
  // 1.
  const T* value = std::get_if<T>(&values[index]);
  return value ? *value : T();
}
}  // namespace

bool CefListValue::GetBool(std::size_t index) const {
  return Get<bool>(values_, index);
}
int CefListValue::GetInt(std::size_t index) const {
  return Get<int>(values_, index);
}
double CefListValue::GetDouble(std::size_t index) const {
  return Get<double>(values_, index);
}
CefString CefListValue::GetString(std::size_t index) const {
  return Get<CefString>(values_, index);
}

CefListValue::Value& CefListValue::Slot(std::size_t index) {
  // Setting past the end pads with nulls: SetInt(3,7) on an empty list gives [null,null,null,7].
  if (index >= values_.size()) values_.resize(index + 1);
  return values_[index];
}

bool CefListValue::SetNull(std::size_t index) {
  Slot(index) = std::monostate();
  return true;
}
bool CefListValue::SetBool(std::size_t index, bool value) {
  Slot(index) = value;
  return true;
}
bool CefListValue::SetInt(std::size_t index, int value) {
  Slot(index) = value;
  return true;
}
bool CefListValue::SetDouble(std::size_t index, double value) {
  Slot(index) = value;
  return true;
}
bool CefListValue::SetString(std::size_t index, const CefString& value) {
  Slot(index) = value;
  return true;
}

CefRefPtr<CefDictionaryValue> CefDictionaryValue::Create() {
  return new CefDictionaryValue();
}
