#include "bindings/python/py_variant.h"

#include <datetime.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "bindings/python/py_handle.h"
#include "bindings/text_rules.h"
#include "tarnbeck/date.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck::python {
namespace {

constexpr double kMicrosecondsPerDay = 86400e6;

// Kept for the life of the process: Python may still hold wrapped objects when it shuts down.
py::object* object_wrapper = nullptr;

void EnsureDateTimeApi() {
  if (PyDateTimeAPI == nullptr) {
    PyDateTime_IMPORT;
    if (PyDateTimeAPI == nullptr) {
      throw py::error_already_set();
    }
  }
}

std::u16string Hex(uint32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", code);
  return FromUtf8(text);
}

std::u16string TypeNameOf(py::handle value) { return FromUtf8(Py_TYPE(value.ptr())->tp_name); }

Variant IntVariant(py::handle value, std::u16string_view what) {
  int overflow = 0;
  long long number = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
  if (overflow == 0 && number == -1 && PyErr_Occurred()) {
    throw py::error_already_set();
  }
  if (overflow == 0 && number >= std::numeric_limits<int32_t>::min() && number <= std::numeric_limits<int32_t>::max()) {
    return Variant(static_cast<int32_t>(number));
  }
  double wide = PyLong_AsDouble(value.ptr());
  if (wide == -1.0 && PyErr_Occurred()) {
    PyErr_Clear();
    Raise(err::kOverflow, std::u16string(what) + u" is beyond the range of a number");
  }
  return Variant(wide);
}

// A Date of the calendar date and time; the fraction counts forward in time also before the zero date.
Variant DateVariant(int year, int month, int day, int64_t microseconds_of_day, std::u16string_view what) {
  if (!IsValidCalendarDate(year, month, day)) {
    Raise(err::kInvalidArgument, std::u16string(what) + u" is a date outside the years 100 to 9999");
  }
  const double serial = MakeDate(year, month, day).serial;
  const double time = static_cast<double>(microseconds_of_day) / kMicrosecondsPerDay;
  return Variant(Date{serial >= 0 ? serial + time : serial - time});
}

Variant DateTimeVariant(py::handle value, std::u16string_view what) {
  PyObject* v = value.ptr();
  int64_t microseconds = 0;
  if (PyDateTime_Check(v)) {
    if (((PyDateTime_DateTime*)v)->hastzinfo && ((PyDateTime_DateTime*)v)->tzinfo != Py_None) {
      Raise(err::kTypeMismatch, std::u16string(what) + u" is a datetime with a time zone; dates are local times");
    }
    microseconds = ((static_cast<int64_t>(PyDateTime_DATE_GET_HOUR(v)) * 60 + PyDateTime_DATE_GET_MINUTE(v)) * 60 +
                    PyDateTime_DATE_GET_SECOND(v)) *
                       1000000 +
                   PyDateTime_DATE_GET_MICROSECOND(v);
  }
  return DateVariant(PyDateTime_GET_YEAR(v), PyDateTime_GET_MONTH(v), PyDateTime_GET_DAY(v), microseconds, what);
}

py::object DateToPython(const Variant& value) {
  const double serial = value.date().serial;
  if (!std::isfinite(serial) || serial < kMinDateSerial || serial > kMaxDateSerial) {
    return py::cast(TypedValue{value});  // no calendar date: the value itself, unchanged
  }
  const double whole = std::trunc(serial);
  int64_t microseconds = std::llround(std::fabs(serial - whole) * kMicrosecondsPerDay);
  if (microseconds >= static_cast<int64_t>(kMicrosecondsPerDay)) {
    microseconds = static_cast<int64_t>(kMicrosecondsPerDay) - 1;
  }
  const DateParts day = SplitDate(Date{whole});
  EnsureDateTimeApi();
  const int64_t seconds = microseconds / 1000000;
  PyObject* result = PyDateTime_FromDateAndTime(day.year, day.month, day.day, static_cast<int>(seconds / 3600),
                                                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60),
                                                static_cast<int>(microseconds % 1000000));
  if (result == nullptr) {
    throw py::error_already_set();
  }
  return py::reinterpret_steal<py::object>(result);
}

Variant FromPythonValue(py::handle value, std::u16string_view what, bool in_ref) {
  PyObject* v = value.ptr();
  if (v == Py_None) {
    return Variant::Null();
  }
  if (PyBool_Check(v)) {
    return Variant(v == Py_True);
  }
  if (PyLong_Check(v)) {
    return IntVariant(value, what);
  }
  if (PyFloat_Check(v)) {
    return Variant(PyFloat_AS_DOUBLE(v));
  }
  if (PyUnicode_Check(v)) {
    return Variant(TextFromStr(value, what));
  }
  if (py::isinstance<PyHandle>(value)) {
    return Variant(value.cast<const PyHandle&>().Use());
  }
  if (py::isinstance<TypedValue>(value)) {
    return value.cast<const TypedValue&>().variant;
  }
  if (py::isinstance<Ref>(value)) {
    if (in_ref) {
      Raise(err::kInvalidArgument, std::u16string(what) + u" is a Ref that holds a Ref");
    }
    return FromPythonValue(value.cast<const Ref&>().value, what, true);
  }
  EnsureDateTimeApi();
  if (PyDate_Check(v)) {
    return DateTimeVariant(value, what);
  }
  std::u16string hint;
  if (PyDict_Check(v)) {
    hint = u" (a host dictionary is tarnbeck.dictionary(entries))";
  }
  Raise(err::kTypeMismatch,
        std::u16string(what) + u" is a Python " + TypeNameOf(value) + u", which has no variant form" + hint);
}

}  // namespace

void SetObjectWrapper(py::object wrap) {
  if (object_wrapper == nullptr) {
    object_wrapper = new py::object(std::move(wrap));
  } else {
    *object_wrapper = std::move(wrap);
  }
}

std::u16string TextFromStr(py::handle text, std::u16string_view what) {
  PyObject* s = text.ptr();
  const Py_ssize_t length = PyUnicode_GET_LENGTH(s);
  const int kind = PyUnicode_KIND(s);
  const void* data = PyUnicode_DATA(s);
  std::u16string out;
  out.reserve(static_cast<size_t>(length));
  for (Py_ssize_t i = 0; i < length; ++i) {
    const uint32_t code = PyUnicode_READ(kind, data, i);
    if (code >= 0xD800 && code <= 0xDFFF) {
      Raise(err::kInvalidArgument, std::u16string(what) + u" holds a lone surrogate (" + Hex(code) + u")");
    }
    if (code < 0x10000) {
      out += static_cast<char16_t>(code);
    } else {
      out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    }
  }
  bindings::RequireNoNulText(out, what);
  return out;
}

py::str StrFromText(std::u16string_view text) {
  const std::string utf8 = ToUtf8(text);
  return py::str(utf8.data(), utf8.size());
}

Variant FromPython(py::handle value, std::u16string_view what) { return FromPythonValue(value, what, false); }

py::object ToPython(const Variant& value) {
  switch (value.type()) {
    case VarType::kEmpty:
    case VarType::kNull:
      return py::none();
    case VarType::kMissing:
      return py::cast(TypedValue{value});
    case VarType::kBoolean:
      return py::bool_(value.boolean());
    case VarType::kByte:
      return py::int_(value.byte());
    case VarType::kInteger:
      return py::int_(value.integer());
    case VarType::kLong:
      return py::int_(value.long_value());
    case VarType::kDouble:
      return py::float_(value.double_value());
    case VarType::kDate:
      return DateToPython(value);
    case VarType::kString:
      return StrFromText(value.string());
    case VarType::kObject: {
      if (!value.object()) {
        return py::none();
      }
      py::object handle = py::cast(PyHandle{value.object()});
      return object_wrapper != nullptr ? (*object_wrapper)(handle) : handle;
    }
  }
  return py::none();
}

}  // namespace tarnbeck::python
