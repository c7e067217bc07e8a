/*
 * Converts between Python values and Variants in both directions, with str and UTF-16 text as the
 * shared lower step. FromPython tests the Python type case by case, and ToPython switches on the
 * Variant's kind. The module's types and the object wrapper are process-wide pointers, so SetTypes
 * has to run before a handle, Ref or typed value can be recognised. A value with no Python
 * counterpart, such as Missing or a date out of range, travels out inside a TypedValue and comes
 * back unchanged. Python failures leave as error_already_set, and rejected values as the library's
 * own errors.
 */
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

// The module's own types, looked up once (a pybind11 isinstance searches its type registry each time).
PyTypeObject* handle_type = nullptr;
// Null until SetTypes runs; until then Is() answers false and a Ref ends in the type mismatch
// error.
PyTypeObject* ref_type = nullptr;
PyTypeObject* value_type = nullptr;

// Subclasses of the type match too, not just the exact type.
bool Is(py::handle value, PyTypeObject* type) { return type != nullptr && PyObject_TypeCheck(value.ptr(), type); }

// The datetime macros read through PyDateTimeAPI, a pointer that stays null until the import, so
// this has to run before PyDate_Check or PyDateTime_FromDateAndTime. A failed import leaves it
// null with a Python exception set, which is thrown on.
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

// An int within 32 bits becomes a Long, and a larger one a Double: 2147483647 stays a Long,
// 2147483648 becomes 2147483648.0. Beyond 2^53 the Double may be rounded, so 9007199254740993
// arrives as 9007199254740992.
Variant IntVariant(py::handle value, std::u16string_view what) {
  int overflow = 0;
  long long number = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
  // -1 is both a valid result and the failure mark; only a pending exception tells them apart.
  if (overflow == 0 && number == -1 && PyErr_Occurred()) {
    throw py::error_already_set();
  }
  if (overflow == 0 && number >= std::numeric_limits<int32_t>::min() && number <= std::numeric_limits<int32_t>::max()) {
    return Variant(static_cast<int32_t>(number));
  }
  double wide = PyLong_AsDouble(value.ptr());
  if (wide == -1.0 && PyErr_Occurred()) {
    // Python's own OverflowError is dropped first, since the library's error replaces it and no
    // exception may stay pending.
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
  // The day is the signed whole part and the time is the size of the fraction. For 06:00 the time
  // is 0.25, so day 2 gives 2.25 and day -1 gives -1.25, not -0.75.
  return Variant(Date{serial >= 0 ? serial + time : serial - time});
}

Variant DateTimeVariant(py::handle value, std::u16string_view what) {
  PyObject* v = value.ptr();
  // Stays 0 for a plain datetime.date, which therefore means midnight.
  int64_t microseconds = 0;
  if (PyDateTime_Check(v)) {
    // hastzinfo is tested first because a datetime without a zone may be allocated without the
    // tzinfo field.
    if (((PyDateTime_DateTime*)v)->hastzinfo && ((PyDateTime_DateTime*)v)->tzinfo != Py_None) {
      Raise(err::kTypeMismatch, std::u16string(what) + u" is a datetime with a time zone; dates are local times");
    }
    // Widened to 64 bits before multiplying, as a day's microseconds overflow 32 bits.
    // 01:02:03.000004 gives 3723 seconds, hence 3723000004.
    microseconds = ((static_cast<int64_t>(PyDateTime_DATE_GET_HOUR(v)) * 60 + PyDateTime_DATE_GET_MINUTE(v)) * 60 +
                    PyDateTime_DATE_GET_SECOND(v)) *
                       1000000 +
                   PyDateTime_DATE_GET_MICROSECOND(v);
  }
  return DateVariant(PyDateTime_GET_YEAR(v), PyDateTime_GET_MONTH(v), PyDateTime_GET_DAY(v), microseconds, what);
}

py::object DateToPython(const Variant& value) {
  const double serial = value.date().serial;
  // NaN fails both range comparisons, so without the isfinite test it would pass as a date.
  if (!std::isfinite(serial) || serial < kMinDateSerial || serial > kMaxDateSerial) {
    return py::cast(TypedValue{value});  // no calendar date: the value itself, unchanged
  }
  const double whole = std::trunc(serial);
  // Undoes DateVariant: -1.25 splits into day -1 and 0.25, or 21600000000 microseconds, which is
  // 06:00. Rounding absorbs the error of the binary fraction.
  int64_t microseconds = std::llround(std::fabs(serial - whole) * kMicrosecondsPerDay);
  // A fraction just below 1 can round up to a full day, which would give hour 24; it is held at
  // 23:59:59.999999 of the same day.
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
  // Must come before the int test: bool is a subclass of int, so True would otherwise become the
  // Long 1.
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
  if (Is(value, handle_type)) {
    // Use() throws when this thread is not the handle's owner, so the object never reaches a
    // Variant from another thread.
    return Variant(value.cast<const PyHandle&>().Use());
  }
  if (Is(value, value_type)) {
    return value.cast<const TypedValue&>().variant;
  }
  if (Is(value, ref_type)) {
    // in_ref is set only by the call below, which limits the recursion to one level, even for a
    // Ref that holds itself.
    if (in_ref) {
      Raise(err::kInvalidArgument, std::u16string(what) + u" is a Ref that holds a Ref");
    }
    return FromPythonValue(value.cast<const Ref&>().value, what, true);
  }
  EnsureDateTimeApi();
  // Covers datetime.datetime as well, a subclass of date.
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

void SetTypes(py::handle handle, py::handle ref, py::handle value) {
  // The pointers are borrowed, with no reference taken, so the caller must keep the three types
  // alive.
  handle_type = reinterpret_cast<PyTypeObject*>(handle.ptr());
  ref_type = reinterpret_cast<PyTypeObject*>(ref.ptr());
  value_type = reinterpret_cast<PyTypeObject*>(value.ptr());
}

bool IsRef(py::handle value) { return Is(value, ref_type); }

void SetObjectWrapper(py::object wrap) {
  if (object_wrapper == nullptr) {
    object_wrapper = new py::object(std::move(wrap));
  } else {
    *object_wrapper = std::move(wrap);
  }
}

std::u16string TextFromStr(py::handle text, std::u16string_view what) {
  PyObject* s = text.ptr();
  if (!PyUnicode_Check(s)) {
    Raise(err::kTypeMismatch, std::u16string(what) + u" is a Python " + TypeNameOf(text) + u", not a str");
  }
  const size_t length = static_cast<size_t>(PyUnicode_GET_LENGTH(s));
  const void* data = PyUnicode_DATA(s);
  std::u16string out;
  // One loop per storage kind of the str: Latin-1 and UCS-2 widen code by code, UCS-4 forms pairs.
  switch (PyUnicode_KIND(s)) {
    // One-byte codes end at U+00FF, so no surrogate check is needed.
    case PyUnicode_1BYTE_KIND: {
      const Py_UCS1* codes = static_cast<const Py_UCS1*>(data);
      out.assign(codes, codes + length);
      break;
    }
    case PyUnicode_2BYTE_KIND: {
      const Py_UCS2* codes = static_cast<const Py_UCS2*>(data);
      out.assign(codes, codes + length);
      // Python stores a character above U+FFFF as one four-byte code, so a surrogate found here is
      // an error even when a high one is followed by a low one.
      for (size_t i = 0; i < length; ++i) {
        if (codes[i] >= 0xD800 && codes[i] <= 0xDFFF) {
          Raise(err::kInvalidArgument, std::u16string(what) + u" holds a lone surrogate (" + Hex(codes[i]) + u")");
        }
      }
      break;
    }
    default: {
      const Py_UCS4* codes = static_cast<const Py_UCS4*>(data);
      // Worst case: two UTF-16 units for each code.
      out.reserve(length * 2);
      for (size_t i = 0; i < length; ++i) {
        const uint32_t code = codes[i];
        if (code >= 0xD800 && code <= 0xDFFF) {
          Raise(err::kInvalidArgument, std::u16string(what) + u" holds a lone surrogate (" + Hex(code) + u")");
        }
        if (code < 0x10000) {
          out += static_cast<char16_t>(code);
        } else {
          // U+1F600 less 0x10000 is 0xF600; its upper bits 0x3D give 0xD83D and its lower ten bits
          // 0x200 give 0xDE00.
          out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
          out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        }
      }
      break;
    }
  }
  bindings::RequireNoNulText(out, what);
  return out;
}

py::str StrFromText(std::u16string_view text) {
  // A text of Latin-1 codes alone (the common case) is copied into a one-byte str directly.
  char16_t widest = 0;
  // The OR of the codes is below 0x100, or 0x80, exactly when every code is. Empty text gives 0
  // and takes the one-byte path.
  for (char16_t c : text) widest |= c;
  if (widest < 0x100) {
    // The limit selects the str's storage form, and pure ASCII has its own, so 0x7F and 0xFF are
    // not interchangeable.
    PyObject* str = PyUnicode_New(static_cast<Py_ssize_t>(text.size()), widest < 0x80 ? 0x7F : 0xFF);
    if (str == nullptr) {
      throw py::error_already_set();
    }
    Py_UCS1* codes = PyUnicode_1BYTE_DATA(str);
    for (size_t i = 0; i < text.size(); ++i) codes[i] = static_cast<Py_UCS1>(text[i]);
    return py::reinterpret_steal<py::str>(str);
  }
  // Else decoded straight from UTF-16 (native order); "replace" turns a lone surrogate into U+FFFD.
  int byte_order = -1;
  // An order of -1 means little-endian and keeps a leading U+FEFF as text; with 0 the decoder
  // would take it as a byte order mark and drop it.
  PyObject* str =
      PyUnicode_DecodeUTF16(reinterpret_cast<const char*>(text.data()),
                            static_cast<Py_ssize_t>(text.size() * sizeof(char16_t)), "replace", &byte_order);
  if (str == nullptr) {
    throw py::error_already_set();
  }
  return py::reinterpret_steal<py::str>(str);
}

Variant FromPython(py::handle value, std::u16string_view what) { return FromPythonValue(value, what, false); }

// Kinds merge on the way out, so a round trip can change them: a Byte 7 becomes the int 7 and
// returns as a Long, and Empty returns as Null.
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
      // The new handle records the current thread as owner, so this must run on the thread the
      // object belongs to.
      py::object handle = py::cast(PyHandle{value.object()});
      // Until SetObjectWrapper has run, the bare handle is returned; FromPython accepts it as
      // well.
      return object_wrapper != nullptr ? (*object_wrapper)(handle) : handle;
    }
  }
  return py::none();
}

}  // namespace tarnbeck::python
