// The extension module tarnbeck._tarnbeck: the late-bound layer for the Python package beside it
// (tarnbeck/__init__.py), which builds the user-facing types from what this module offers.
//
//   Handle             a library object held on its thread (tarnbeck.Object derives from it)
//   create(id)         a new object by identifier (the catalogue and "host.Dictionary")
//   invoke(h, name, kind, args)
//                      calls a member by name; a Ref argument receives what the member wrote back
//   members(h)         the member table of the object's class, or None for an object without one
//   default_member(h)  the name of the member an empty name reaches (Item of a collection), or None
//   is_enumerator(h), next(h)
//                      what a collection's NewEnum returns, and its next item (StopIteration when done)
//   count(h)           the number of items a walk of the collection's NewEnum gives
//   form_masks()       the builders' bit masks, named (bindings/form_masks.h)
//   Ref, Value         a by-reference argument; a value of a stated kind
//   kind_of(v)         the kind a Python value becomes
//   time_calls(...)    the same call made from C++ in a loop, the reference of the benchmarks
//
// Errors of the library reach Python as what the package's error factory (set by set_error_class) makes
// of (number, source, description): a tarnbeck.Error, or one of its subclasses chosen by the number.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bindings/enumeration.h"
#include "bindings/form_masks.h"
#include "bindings/host_objects.h"
#include "bindings/python/py_handle.h"
#include "bindings/python/py_variant.h"
#include "frame/binder.h"
#include "tarnbeck/bound_object.h"
#include "tarnbeck/convert.h"
#include "tarnbeck/error.h"
#include "tarnbeck/text.h"

namespace tarnbeck::python {
namespace {

// Kept for the life of the process, as the object wrapper is.
py::object* error_class = nullptr;

void SetPythonError(const Error& error) {
  if (error_class == nullptr) {
    PyErr_SetString(PyExc_RuntimeError, error.what());
    return;
  }
  py::object instance = (*error_class)(error.number(), StrFromText(error.source()), StrFromText(error.description()));
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(instance.ptr())), instance.ptr());
}

// "argument 1", ...: made once per position (under the interpreter lock), as most calls raise nothing.
const std::u16string& Position(size_t index) {
  // A deque keeps references to its elements valid when it grows at the end, so a text returned
  // earlier survives later calls. Index 2 on the first call makes three texts and returns
  // "argument 3".
  static std::deque<std::u16string> texts;
  while (texts.size() <= index) {
    texts.push_back(u"argument " + FromUtf8(std::to_string(texts.size() + 1)));
  }
  return texts[index];
}

// Maps the numbers Python passes to call kinds; anything outside 0 to 2 raises instead of being
// cast to an enum value that does not exist.
CallKind KindOf(int kind) {
  switch (kind) {
    case 0:
      return CallKind::kMethod;
    case 1:
      return CallKind::kPropertyGet;
    case 2:
      return CallKind::kPropertyPut;
  }
  Raise(err::kInvalidArgument, u"the call kind " + FromUtf8(std::to_string(kind)) + u" is none of method, get and put");
}

// The member name of a call as text. A method's name is the same str at every call: the last one
// converted on the thread is kept (compared by its characters, never by the object's address, which
// a later str may reuse).
const std::u16string& MemberName(py::handle name) {
  thread_local std::u16string last_text;
  thread_local std::string last_codes;  // the Latin-1 codes it came from
  PyObject* s = name.ptr();
  if (PyUnicode_Check(s) && PyUnicode_KIND(s) == PyUnicode_1BYTE_KIND) {
    const auto* codes = static_cast<const char*>(PyUnicode_DATA(s));
    const size_t length = static_cast<size_t>(PyUnicode_GET_LENGTH(s));
    if (std::string_view(codes, length) == last_codes && !last_codes.empty()) {
      return last_text;
    }
    std::u16string text = TextFromStr(name, u"the member name");
    last_codes.assign(codes, length);
    last_text = std::move(text);
    return last_text;
  }
  thread_local std::u16string other;
  other = TextFromStr(name, u"the member name");
  return other;
}

py::object Invoke(const PyHandle& self, py::handle name, int kind, py::tuple args) {
  std::shared_ptr<Object> object = self.Use();
  const std::u16string member = MemberName(name);
  const CallKind call_kind = KindOf(kind);
  const size_t count = args.size();
  std::vector<Variant> slots;
  slots.reserve(count);
  std::vector<std::pair<size_t, Variant>> refs;  // each Ref argument and its value before the call
  for (size_t i = 0; i < count; ++i) {
    py::handle arg = args[i];
    slots.push_back(FromPython(arg, Position(i)));
    if (IsRef(arg)) {
      refs.emplace_back(i, slots.back());
    }
  }
  Variant value;
  {
    // The call touches no Python object; other Python threads run meanwhile.
    py::gil_scoped_release release;
    try {
      value = object->Invoke(member, call_kind, slots);
    } catch (const Error&) {
      throw;
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& exception) {
      throw Error(err::kInternal, FromUtf8(exception.what()));
    }
  }
  for (const auto& [index, before] : refs) {
    if (!slots[index].SameAs(before)) {
      args[index].cast<Ref&>().value = ToPython(slots[index]);
    }
  }
  return ToPython(value);
}

// The Python error of the exception being handled, as pybind11's own functions set it: the module's
// translator (library errors), then pybind11's defaults.
void SetErrorOfException() {
  if (py::detail::apply_exception_translators(py::detail::get_local_internals().registered_exception_translators)) {
    return;
  }
  if (py::detail::apply_exception_translators(py::detail::get_internals().registered_exception_translators)) {
    return;
  }
  PyErr_SetString(PyExc_SystemError, "an exception escaped the module's error translators");
}

// invoke(handle, name, kind, args) as a plain fast-call function: pybind11's dispatcher (argument
// loaders, overload walk, keyword handling) cost about as much as the member call itself.
PyObject* FastInvoke(PyObject*, PyObject* const* argv, Py_ssize_t argc) {
  try {
    if (argc != 4) {
      throw py::type_error("invoke() takes 4 arguments (handle, name, kind, args), " + std::to_string(argc) + " given");
    }
    if (!PyTuple_Check(argv[3])) {
      throw py::type_error("invoke(): args must be a tuple");
    }
    const PyHandle* self = nullptr;
    try {
      self = &py::handle(argv[0]).cast<const PyHandle&>();
    } catch (const py::cast_error&) {
      throw py::type_error("invoke(): handle must be a tarnbeck.Object");
    }
    const long kind = PyLong_AsLong(argv[2]);
    if (kind == -1 && PyErr_Occurred()) {
      throw py::error_already_set();
    }
    return Invoke(*self, py::handle(argv[1]), static_cast<int>(kind), py::reinterpret_borrow<py::tuple>(argv[3]))
        .release()
        .ptr();
  } catch (...) {
    SetErrorOfException();
    return nullptr;
  }
}

PyMethodDef fast_functions[] = {
    {"invoke", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(FastInvoke)), METH_FASTCALL,
     "invoke(handle, name, kind, args)\n--\n\nCalls the member `name` of `handle` as `kind` (0 method, 1 property "
     "get, 2 property put)."},
    {nullptr, nullptr, 0, nullptr}};

py::object Members(const PyHandle& self) {
  // The cast gives null for an object that is no BoundObject; that is the case answered with None.
  auto bound = std::dynamic_pointer_cast<BoundObject>(self.Use());
  if (!bound) {
    return py::none();
  }
  py::list members;
  for (const frame::Member& member : bound->Members().members()) {
    py::list params;
    for (const frame::Param& param : member.params) {
      // A missing default goes out as None, and so may a real default such as Null. The flag
      // before it in the tuple tells the two apart.
      py::object default_value = param.default_value.IsMissing() ? py::none() : ToPython(param.default_value);
      params.append(py::make_tuple(StrFromText(param.name), param.optional, param.by_value,
                                   !param.default_value.IsMissing(), default_value));
    }
    members.append(py::make_tuple(StrFromText(member.name), static_cast<int>(member.kind), params));
  }
  return members;
}

py::object DefaultMember(const PyHandle& self) {
  const std::u16string name = bindings::DefaultMemberName(*self.Use());
  // Both branches are wrapped in py::object because the conditional needs one common type.
  return name.empty() ? py::object(py::none()) : py::object(StrFromText(name));
}

int64_t CountItems(const PyHandle& self) {
  std::shared_ptr<Object> collection = self.Use();
  std::vector<Variant> none;
  Variant walk;
  {
    py::gil_scoped_release release;
    walk = collection->Invoke(u"NewEnum", CallKind::kPropertyGet, none);
  }
  if (!walk.IsObject() || walk.object() == nullptr || !bindings::IsEnumerator(*walk.object())) {
    Raise(err::kTypeMismatch,
          u"the NewEnum property of " + std::u16string(collection->ClassName()) + u" gives no enumerator");
  }
  int64_t count = 0;
  Variant item;
  while (bindings::NextItem(*walk.object(), item)) {
    ++count;
  }
  return count;
}

py::object NextItem(const PyHandle& self) {
  Variant item;
  // The end of the walk is a StopIteration, which pybind11 itself hands to Python. An object that
  // is no enumerator raises a library error from the call instead.
  if (!bindings::NextItem(*self.Use(), item)) {
    throw py::stop_iteration();
  }
  return ToPython(item);
}


// The kinds MakeValue accepts, in the order in which its error message lists them.
constexpr VarType kKinds[] = {VarType::kEmpty,   VarType::kNull,   VarType::kBoolean, VarType::kByte,
                              VarType::kInteger, VarType::kLong,   VarType::kDouble,  VarType::kDate,
                              VarType::kString,  VarType::kObject, VarType::kMissing};

// Finds the kind by its exact TypeName, case included, so 'Integer' matches and 'integer' ends in
// the error below the loop. The kind then decides how the value is treated: refused, taken as an
// object, or converted.
TypedValue MakeValue(py::handle kind_name, py::handle value) {
  const std::u16string name = TextFromStr(kind_name, u"the kind");
  for (VarType kind : kKinds) {
    if (TypeName(kind) != name) {
      continue;
    }
    switch (kind) {
      case VarType::kEmpty:
      case VarType::kNull:
      case VarType::kMissing:
        // None is also the default of the value argument, so Value('Empty') passes, while
        // Value('Null', 0) raises instead of losing the 0.
        if (!value.is_none()) {
          Raise(err::kInvalidArgument, u"a value of the kind " + name + u" takes no value");
        }
        return TypedValue{kind == VarType::kEmpty  ? Variant()
                          : kind == VarType::kNull ? Variant::Null()
                                                   : Variant::Missing()};
      case VarType::kObject: {
        // None stands for Nothing here, an object variant without an object. Anything else must
        // come out of the conversion as an object, so a number is refused by the test that
        // follows.
        Variant object = value.is_none() ? Variant::Nothing() : FromPython(value, u"the value");
        if (!object.IsObject()) {
          Raise(err::kTypeMismatch, u"a value of the kind Object takes a tarnbeck.Object or None (Nothing)");
        }
        return TypedValue{std::move(object)};
      }
      default:
        // Two steps: for Value('Integer', 5), FromPython first makes a Long of the 5, and
        // ConvertToKind then turns that into an Integer.
        return TypedValue{ConvertToKind(kind, FromPython(value, u"the value"))};
    }
  }
  std::u16string list;
  for (VarType kind : kKinds) {
    list += (list.empty() ? u"" : u", ") + std::u16string(TypeName(kind));
  }
  Raise(err::kInvalidArgument, u"'" + name + u"' is no kind (the kinds are " + list + u")");
}

// Writes the constructor call that would make the value, such as tarnbeck.Value('Integer', 5).
// Missing comes first because it is shown as the module's constant.
std::string ValueRepr(const TypedValue& value) {
  if (value.variant.IsMissing()) {
    return "tarnbeck.Missing";
  }
  std::string text = "tarnbeck.Value('" + ToUtf8(TypeName(value.variant.type())) + "'";
  const VarType kind = value.variant.type();
  // Empty and Null carry nothing to show, so their text ends after the kind:
  // tarnbeck.Value('Empty').
  if (kind != VarType::kEmpty && kind != VarType::kNull && kind != VarType::kMissing) {
    text += ", " + py::repr(ToPython(value.variant)).cast<std::string>();
  }
  return text + ")";
}

}  // namespace
}  // namespace tarnbeck::python

namespace py = pybind11;
using namespace tarnbeck;
using namespace tarnbeck::python;

PYBIND11_MODULE(_tarnbeck, m) {
  m.doc() = "The late-bound layer of the tarnbeck library; use the package tarnbeck, built on it.";

  py::register_exception_translator([](std::exception_ptr raised) {
    try {
      if (raised) {
        std::rethrow_exception(raised);
      }
    } catch (const Error& error) {
      SetPythonError(error);
    } catch (const std::bad_alloc&) {
      SetPythonError(Error(err::kOutOfMemory));
    }
  });

  py::class_<PyHandle> handle_class(
      m, "Handle", "A library object, usable on the thread that created it. Derived from by tarnbeck.Object.");
  handle_class
      .def(py::init([](const PyHandle& other) { return PyHandle{other.Use()}; }), py::arg("other"),
           "Another hold on the object of `other`, belonging to the same thread.")
      .def_property_readonly(
          "class_name", [](const PyHandle& self) { return StrFromText(self.Use()->ClassName()); },
          "The class name of the object ('address').")
      .def(
          "same_object", [](const PyHandle& self, const PyHandle& other) { return self.object == other.object; },
          py::arg("other"), "Whether `other` holds the same library object.")
      .def("__eq__",
           [](const PyHandle& self, py::object other) {
             return py::isinstance<PyHandle>(other) && self.object == other.cast<const PyHandle&>().object;
           })
      .def("__hash__", [](const PyHandle& self) { return std::hash<std::shared_ptr<Object>>()(self.object); });

  py::class_<Ref> ref_class(
      m, "Ref",
      "A by-reference argument: pass tarnbeck.Ref(value) where a member may write an argument back;\n"
      "after the call, .value holds what the member wrote (unchanged when it wrote nothing).");
  ref_class.def(py::init<py::object>(), py::arg("value") = py::none())
      .def_readwrite("value", &Ref::value, "The argument's value; after the call, what the member wrote back.")
      .def("__repr__",
           [](const Ref& self) { return "tarnbeck.Ref(" + py::repr(self.value).cast<std::string>() + ")"; });

  py::class_<TypedValue> value_class(
      m, "Value",
      "A value of a stated kind, for a member that tells kinds apart:\n"
      "Value('Integer', 5), Value('Date', '2026-12-24T10:00:00'), Value('Empty'), Value('Missing').\n"
      "The value is converted to the kind by the library's conversions. Kinds: Empty, Null,\n"
      "Boolean, Byte, Integer, Long, Double, Date, String, Object, Missing.");
  value_class
      .def(py::init([](py::object kind, py::object value) { return MakeValue(kind, value); }), py::arg("kind"),
           py::arg("value") = py::none())
      .def_property_readonly(
          "kind", [](const TypedValue& self) { return StrFromText(TypeName(self.variant.type())); },
          "The kind name ('Integer').")
      .def_property_readonly(
          "value",
          [](const TypedValue& self) {
            return self.variant.IsMissing() ? py::object(py::none()) : ToPython(self.variant);
          },
          "The value as Python has it (None for Empty, Null and Missing).")
      .def("__eq__",
           [](const TypedValue& self, py::object other) {
             return py::isinstance<TypedValue>(other) && self.variant.SameAs(other.cast<const TypedValue&>().variant);
           })
      .def("__hash__", [](const TypedValue& self) { return static_cast<py::ssize_t>(self.variant.type()); })
      .def("__repr__", &ValueRepr);

  SetTypes(handle_class, ref_class, value_class);

  m.def(
      "create",
      [](py::object identifier) {
        return PyHandle{bindings::CreateHostObject(TextFromStr(identifier, u"the identifier"))};
      },
      py::arg("identifier"), "A new object of the class registered under `identifier`, as a Handle.");
  if (PyModule_AddFunctions(m.ptr(), fast_functions) != 0) {
    throw py::error_already_set();
  }
  m.def(
      "time_calls",
      [](const PyHandle& self, py::handle name, int kind, py::tuple args, int64_t count) {
        std::shared_ptr<Object> object = self.Use();
        const std::u16string member = TextFromStr(name, u"the member name");
        const CallKind call_kind = KindOf(kind);
        std::vector<Variant> slots;
        for (size_t i = 0; i < args.size(); ++i) {
          slots.push_back(FromPython(args[i], Position(i)));
        }
        const auto start = std::chrono::steady_clock::now();
        for (int64_t i = 0; i < count; ++i) {
          Variant value = object->Invoke(member, call_kind, slots);
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      },
      py::arg("handle"), py::arg("name"), py::arg("kind"), py::arg("args"), py::arg("count"),
      "Makes the call `count` times from C++ and returns the seconds taken: the reference against\n"
      "which benchmarks measure the cost of a call from Python.");
  m.def(
      "kind_of", [](py::handle value) { return StrFromText(TypeName(FromPython(value, u"the value").type())); },
      py::arg("value"), "The kind of variant `value` becomes as an argument ('Long' for 5).");
  m.def("members", &Members, py::arg("handle"),
        "The member table of the object's class: (name, kind, [(param, optional, by_value, has_default,\n"
        "default)]) per member, or None for an object without one.");
  m.def("default_member", &DefaultMember, py::arg("handle"),
        "The name of the member that an empty name reaches (Item of a collection), or None.");
  m.def(
      "is_enumerator", [](const PyHandle& self) { return bindings::IsEnumerator(*self.Use()); }, py::arg("handle"),
      "Whether the object is an enumerator, what a collection's NewEnum returns.");
  m.def("count", &CountItems, py::arg("handle"),
        "The number of items a walk of the collection's NewEnum gives (error 13 when it gives no enumerator).");
  m.def(
      "form_masks",
      [] {
        py::list families;
        for (const bindings::MaskFamily& family : bindings::FormMaskFamilies()) {
          py::list flags;
          for (const bindings::MaskFlag& flag : family.flags) {
            flags.append(py::make_tuple(std::string(flag.name), flag.bit, std::string(flag.field)));
          }
          families.append(py::make_tuple(std::string(family.name), std::string(family.builder),
                                         std::string(family.masks), flags));
        }
        return families;
      },
      "The builders' bit masks: (family, builder, mask arguments, [(flag, bit, field)]) per family.");
  m.def("next", &NextItem, py::arg("handle"),
        "The next item of an enumerator; StopIteration once every item has been handed out.");
  m.def(
      "identifiers",
      [] {
        py::list names;
        for (const std::u16string& identifier : bindings::HostObjectIdentifiers()) {
          names.append(StrFromText(identifier));
        }
        return names;
      },
      "Every identifier create() accepts.");
  m.def("set_object_wrapper", &SetObjectWrapper, py::arg("wrap"),
        "The function that turns a Handle into the package's object of its class.");
  m.def(
      "set_error_class",
      [](py::object error) {
        if (error_class == nullptr) {
          error_class = new py::object(std::move(error));
        } else {
          *error_class = std::move(error);
        }
      },
      py::arg("error"),
      "The factory (number, source, description) -> exception instance of the library's errors.");
  m.attr("__version__") = TARNBECK_VERSION;
  m.attr("Missing") = py::cast(TypedValue{Variant::Missing()});
}
