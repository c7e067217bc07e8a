// Python values and Variants, converted as the page-script host converts JSON values:
//
//   Python               Variant                 back to Python
//   None                 Null                    None (Empty too)
//   bool                 Boolean                 bool
//   int                  Long; Double outside    int (Byte, Integer, Long)
//                        the 32-bit range
//   float                Double                  float
//   str                  String                  str (a lone surrogate as U+FFFD)
//   datetime.datetime,   Date                    datetime.datetime (to the microsecond)
//   datetime.date
//   tarnbeck.Object      Object                  a tarnbeck.Object of the object's class (Nothing: None)
//   tarnbeck.Value       its kind and value      (Missing comes back as tarnbeck.Missing)
//
// Errors: 5 for a str holding a surrogate code point or NUL, for a date outside years 100 to 9999,
// and for a Ref inside a Ref; 6 for an int beyond the range of a Double; 13 for any other Python
// type; the wrong-thread error for an object of another thread.
#ifndef TARNBECK_BINDINGS_PYTHON_PY_VARIANT_H_
#define TARNBECK_BINDINGS_PYTHON_PY_VARIANT_H_

#include <pybind11/pybind11.h>

#include <string>
#include <string_view>

#include "tarnbeck/variant.h"

namespace tarnbeck::python {

namespace py = pybind11;

// tarnbeck.Ref: a by-reference argument whose value the member may replace.
struct Ref {
  py::object value;
};

// tarnbeck.Value: a value of a stated kind, as {"type": KIND, "value": V} in a page script.
struct TypedValue {
  Variant variant;
};

// The Python types of PyHandle, Ref and TypedValue, registered by the module before any conversion.
void SetTypes(py::handle handle, py::handle ref, py::handle value);

// Whether `value` is a tarnbeck.Ref.
bool IsRef(py::handle value);

// The Python function that wraps a PyHandle into a tarnbeck.Object of its class (set by the package).
void SetObjectWrapper(py::object wrap);

// The Variant of `value`; `what` names it in errors ("argument 2"). A Ref gives its value's Variant.
Variant FromPython(py::handle value, std::u16string_view what);

// The Python value of `value`.
py::object ToPython(const Variant& value);

// A Python str of UTF-16 text; lone surrogates become U+FFFD.
py::str StrFromText(std::u16string_view text);

// The UTF-16 text of a Python str. Errors as for a str argument, and 13 when `text` is no str.
std::u16string TextFromStr(py::handle text, std::u16string_view what);

}  // namespace tarnbeck::python

#endif  // TARNBECK_BINDINGS_PYTHON_PY_VARIANT_H_
