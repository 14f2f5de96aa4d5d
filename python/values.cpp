/*
 * Carries values between Python and the object layer's variants in both directions. to_python
 * switches on the variant's type, while from_python tests the Python type in an order that matters
 * and wraps whatever no test claims. An object wrapped on the way in is unwrapped on the way out,
 * so Python gets its own object back. The date checks and field macros go through the datetime C
 * API, so init_values must run before from_python or date_from_datetime.
 */
#include "values.h"

#include <datetime.h>

#include <cstdint>
#include <limits>

#include "proxy.h"
#include "python_object.h"

namespace trevanqo::python {

using automation::Variant;
using automation::VarType;
using automation::TypeKind;

namespace {

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
constexpr long days_from_civil(long year, unsigned month, unsigned day) {
    // January and February count as months 10 and 11 of the year before, which puts the leap day
    // last in the year. For 1899-12-30, era is 4, year_of_era 299, day_of_year 304 and day_of_era
    // 109511, giving -25569.
    year -= month <= 2;
    // Integer division truncates toward zero, so a negative year is shifted by 399 to round down
    // instead: year -1 falls in era -1, not 0.
    const long era = (year >= 0 ? year : year - 399) / 400;
    const auto year_of_era = static_cast<unsigned>(year - era * 400);
    const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + static_cast<long>(day_of_era) - 719468;
}

constexpr long DATE_EPOCH = days_from_civil(1899, 12, 30);

py::object text(const std::string& s) {
    // Text from a device may not be valid UTF-8; show it rather than fail.
    return py::reinterpret_steal<py::object>(
        PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "replace"));
}

}  // namespace

void init_values() {
    // The macro returns no status; a failed import shows only as a null pointer with the Python
    // error set.
    PyDateTime_IMPORT;
    if (!PyDateTimeAPI) throw py::error_already_set();
}

py::object to_python(const Variant& value) {
    switch (value.type()) {
        case VarType::Empty:
        case VarType::Null: return py::none();
        case VarType::I2: return py::int_(value.i2());
        case VarType::I4: return py::int_(value.i4());
        case VarType::R4: return py::float_(static_cast<double>(value.r4()));
        case VarType::R8: return py::float_(value.r8());
        case VarType::Date: return py::float_(value.date_value());
        case VarType::String: return text(value.string());
        case VarType::Bool: return py::bool_(value.boolean());
        case VarType::Object: {
            automation::Dispatch* object = value.object();
            if (!object) return py::none();
            // Unwrapping comes first, or a Python object would return inside a Proxy instead of as
            // itself.
            if (py::object original = unwrap_python_object(*object)) return original;
            return to_python_object(Proxy(Ref<automation::Dispatch>(object)));
        }
    }
    return py::none();
}

Variant from_python(py::handle value, automation::TypeRef declared) {
    PyObject* p = value.ptr();
    const bool to_date = declared.kind == TypeKind::Date;
    if (value.is_none()) return Variant::null();
    // bool is a subclass of int, so this test must precede PyLong_Check or True would go in as the
    // number 1.
    if (PyBool_Check(p)) return Variant(p == Py_True);
    if (PyLong_Check(p)) {
        int overflow = 0;
        // Beyond 64 bits this sets overflow and returns -1 without raising, so n counts only while
        // overflow is 0.
        long long n = PyLong_AsLongLongAndOverflow(p, &overflow);
        if (!overflow && to_date) return Variant::date(static_cast<double>(n));
        if (!overflow && n >= std::numeric_limits<std::int32_t>::min() &&
            n <= std::numeric_limits<std::int32_t>::max())
            return Variant(static_cast<std::int32_t>(n));
        // Reached by 2147483648, for example. Beyond 2^53 the double may be rounded, and an int
        // too large for a double raises OverflowError.
        double d = PyLong_AsDouble(p);
        if (d == -1.0 && PyErr_Occurred()) throw py::error_already_set();
        return to_date ? Variant::date(d) : Variant(d);
    }
    if (PyFloat_Check(p)) {
        double d = PyFloat_AS_DOUBLE(p);
        return to_date ? Variant::date(d) : Variant(d);
    }
    if (PyUnicode_Check(p)) {
        Py_ssize_t size = 0;
        // The buffer belongs to the str object, so it is copied; the explicit size keeps embedded
        // NULs. A lone surrogate fails here.
        const char* utf8 = PyUnicode_AsUTF8AndSize(p, &size);
        if (!utf8) throw py::error_already_set();
        return Variant(std::string(utf8, static_cast<std::size_t>(size)));
    }
    // datetime is a subclass of date, so this one test accepts both.
    if (PyDate_Check(p)) return Variant::date(date_from_datetime(value));
    if (py::isinstance<Proxy>(value)) return Variant(value.cast<const Proxy&>().ref());
    return Variant(wrap_python_object(value));
}

automation::Date date_from_datetime(py::handle value) {
    py::object moment = py::reinterpret_borrow<py::object>(value);
    long hour = 0, minute = 0, second = 0, microsecond = 0;
    if (PyDateTime_Check(moment.ptr())) {
        // Only aware values are converted, because astimezone would take a naive one as local
        // time. The date fields are read afterwards, since the day can change: 01:00 at +02:00 is
        // 23:00 UTC the day before.
        if (!moment.attr("utcoffset")().is_none()) {
            py::handle utc(PyDateTime_TimeZone_UTC);
            moment = moment.attr("astimezone")(utc).attr("replace")(py::arg("tzinfo") = py::none());
        }
        hour = PyDateTime_DATE_GET_HOUR(moment.ptr());
        minute = PyDateTime_DATE_GET_MINUTE(moment.ptr());
        second = PyDateTime_DATE_GET_SECOND(moment.ptr());
        microsecond = PyDateTime_DATE_GET_MICROSECOND(moment.ptr());
    }
    const long days = days_from_civil(PyDateTime_GET_YEAR(moment.ptr()),
                                      static_cast<unsigned>(PyDateTime_GET_MONTH(moment.ptr())),
                                      static_cast<unsigned>(PyDateTime_GET_DAY(moment.ptr()))) -
                      DATE_EPOCH;
    const double fraction =
        (static_cast<double>(hour * 3600 + minute * 60 + second) + microsecond / 1e6) / 86400.0;
    // The time of day counts away from the epoch's midnight on both sides.
    return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

}  // namespace trevanqo::python
