// The value containers that travel with process messages and browser
// creation. A list holds null, bool, int, double or string values by
// index; reading an index of another kind gives the zero value. A value
// type behind a counted reference: one thread at a time.
#ifndef PLATFORM_CEF_CEF_VALUES_H_
#define PLATFORM_CEF_CEF_VALUES_H_

#include <cstddef>
#include <variant>
#include <vector>

#include "platform/cef/cef_base.h"
#include "platform/cef/cef_string.h"

enum cef_value_type_t {
  VTYPE_INVALID,
  VTYPE_NULL,
  VTYPE_BOOL,
  VTYPE_INT,
  VTYPE_DOUBLE,
  VTYPE_STRING,
};

class CefListValue : public CefBaseRefCounted {
 public:
  static CefRefPtr<CefListValue> Create();

  bool IsValid() const { return true; }
  CefRefPtr<CefListValue> Copy() const;
  // Grows with null values or shrinks to `size`.
  bool SetSize(std::size_t size);
  std::size_t GetSize() const { return values_.size(); }
  bool Clear();
  bool Remove(std::size_t index);
  cef_value_type_t GetType(std::size_t index) const;

  bool GetBool(std::size_t index) const;
  int GetInt(std::size_t index) const;
  double GetDouble(std::size_t index) const;
  CefString GetString(std::size_t index) const;

  // Setting past the end grows the list.
  bool SetNull(std::size_t index);
  bool SetBool(std::size_t index, bool value);
  bool SetInt(std::size_t index, int value);
  bool SetDouble(std::size_t index, double value);
  bool SetString(std::size_t index, const CefString& value);

 private:
  CefListValue() = default;
  using Value = std::variant<std::monostate, bool, int, double, CefString>;
  Value& Slot(std::size_t index);

  std::vector<Value> values_;

  IMPLEMENT_REFCOUNTING(CefListValue);
};

// Extra information given at browser creation; carried, never read here.
class CefDictionaryValue : public CefBaseRefCounted {
 public:
  static CefRefPtr<CefDictionaryValue> Create();

 private:
  CefDictionaryValue() = default;
  IMPLEMENT_REFCOUNTING(CefDictionaryValue);
};

#endif  // PLATFORM_CEF_CEF_VALUES_H_
