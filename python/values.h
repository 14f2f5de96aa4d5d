// Values between Python and the object layer's variants.
//
//   Boolean              <-> bool
//   Integer, Long        <-> int (an int beyond 32 bits goes in as a Double)
//   Single, Double       <-> float
//   Date                  -> float, the day count since 1899-12-30
//   float, int, datetime  -> Date where the member declares a Date;
//                            a datetime.datetime or datetime.date always
//   String               <-> str
//   null, empty           -> None;  None -> null
//   object               <-> trevanqo.Object (a proxy); Nothing -> None
//   any other Python object -> an object whose members are its attributes
//                              (python_object.h), and back as itself
#pragma once

#include <pybind11/pybind11.h>

#include "automation/type_info.h"
#include "automation/variant.h"

namespace trevanqo::python {

namespace py = pybind11;

py::object to_python(const automation::Variant& value);

// `declared` is the member's parameter type where the object's type
// information gives one.
automation::Variant from_python(py::handle value, automation::TypeRef declared = {automation::TypeKind::Variant});

// A datetime.datetime or datetime.date as a Date. Naive values are taken
// as they are; aware ones are first converted to UTC. Days before
// 1899-12-30 count down with the time of day still added, as Dates do:
// 1899-12-29 06:00 is -1.25.
automation::Date date_from_datetime(py::handle value);

// Loads the datetime C API; once, at import.
void init_values();

}  // namespace trevanqo::python
