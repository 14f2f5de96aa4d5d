/*
 * Copies and releases the texts and objects a variant can hold, and converts its value between
 * types. Most conversions return early when the held type already fits and otherwise go through
 * numeric_value() as a double, which is then narrowed with a range check. Reads follow a
 * by-reference argument to its target, while the copy and release helpers act on the variant's own
 * storage and depend on the header's inline code to keep type_ in step.
 */
#include "automation/variant.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "automation/dispatch.h"
#include "automation/error.h"
#include "automation/numeric.h"
#include "automation/value_text.h"

namespace trevanqo::automation {

std::string_view type_name(VarType type) {
    switch (type) {
        case VarType::Empty: return "Empty";
        case VarType::Null: return "Null";
        case VarType::I2: return "Integer";
        case VarType::I4: return "Long";
        case VarType::R4: return "Single";
        case VarType::R8: return "Double";
        case VarType::Date: return "Date";
        case VarType::String: return "String";
        case VarType::Object: return "Object";
        case VarType::Bool: return "Boolean";
    }
    return "Unknown";
}

Variant::Variant(const Ref<Dispatch>& object) : type_(VarType::Object) {
    object_ = object.get();
    if (object_) object_->AddRef();
}

// Needs type_ already copied and other to hold a text or an object. The text is constructed in
// place because no string is alive in the union yet; an object is shared by adding a reference.
void Variant::copy_resource(const Variant& other) {
    if (other.type_ == VarType::String) {
        std::construct_at(&string_, other.string_);
    } else {
        object_ = other.object_;
        if (object_) object_->AddRef();
    }
}

void Variant::take_string(Variant& other) noexcept {
    std::construct_at(&string_, std::move(other.string_));
    // The caller marks other Empty next, after which its destructor would no longer destroy this
    // string.
    std::destroy_at(&other.string_);
    other.raw_ = 0;
}

// Leaves type_ as it was, so the caller must reset it or be ending the variant's life; a second
// call would destroy a text twice.
void Variant::release() noexcept {
    if (type_ == VarType::String) {
        std::destroy_at(&string_);
    } else if (Dispatch* object = object_) {
        // The object's last release may run code that reads this variant:
        // it already holds nothing.
        object_ = nullptr;
        object->Release();
    }
    raw_ = 0;
}

const std::string& Variant::no_text() noexcept {
    // string() returns a reference, so the empty text needs storage that outlasts the call.
    static const std::string empty;
    return empty;
}

bool Variant::is_numeric() const noexcept {
    switch (type()) {
        case VarType::I2:
        case VarType::I4:
        case VarType::R4:
        case VarType::R8:
        case VarType::Date:
        case VarType::Bool: return true;
        default: return false;
    }
}

namespace {

// The numeric value of a variant as a double, for conversion; strings go
// through the locale's number rules.
double numeric_value(const Variant& v) {
    switch (v.type()) {
        case VarType::Empty: return 0.0;
        case VarType::I2: return v.i2();
        case VarType::Bool: return v.boolean() ? -1.0 : 0.0;
        case VarType::I4: return v.i4();
        case VarType::R4: return v.r4();
        case VarType::R8: return v.r8();
        case VarType::Date: return v.date_value();
        case VarType::String: {
            auto parsed = parse_locale_number(v.string());
            if (!parsed) throw Error::type_mismatch();
            return *parsed;
        }
        case VarType::Null:
        case VarType::Object: break;
    }
    throw Error::type_mismatch();
}

// Rounds half to even and checks the range of an integer type.
template <class Int>
Int to_integer(double x) {
    // NaN compares false with both bounds below and would slip through to the cast.
    if (std::isnan(x)) throw Error::overflow();
    double rounded = std::nearbyint(x);  // the default rounding mode is half to even
    // The check follows the rounding: for a 16-bit result 32767.4 becomes 32767 and passes, while
    // 32767.5 becomes 32768 and overflows.
    if (rounded < static_cast<double>(std::numeric_limits<Int>::min()) ||
        rounded > static_cast<double>(std::numeric_limits<Int>::max()))
        throw Error::overflow();
    return static_cast<Int>(rounded);
}

}  // namespace

std::int16_t Variant::to_i2() const {
    if (type() == VarType::I2) return i2();
    if (type() == VarType::Bool) return boolean() ? -1 : 0;
    return to_integer<std::int16_t>(numeric_value(*this));
}

std::int32_t Variant::to_i4() const {
    if (type() == VarType::I4) return i4();
    if (type() == VarType::I2) return i2();
    if (type() == VarType::Bool) return boolean() ? -1 : 0;
    return to_integer<std::int32_t>(numeric_value(*this));
}

float Variant::to_r4() const {
    if (type() == VarType::R4) return r4();
    return to_single(numeric_value(*this));
}

double Variant::to_r8() const { return numeric_value(*this); }

Date Variant::to_date() const {
    // Refused here because numeric_value() would accept a text such as "2" as a day count.
    if (type() == VarType::String) throw Error::type_mismatch();
    const double days = numeric_value(*this);
    if (!in_date_range(days)) throw Error::overflow();
    return days;
}

bool Variant::to_bool() const {
    if (type() == VarType::Bool) return boolean();
    if (type() == VarType::String) {
        const std::string& s = string();
        if (s == "True" || s == "true" || s == "TRUE") return true;
        if (s == "False" || s == "false" || s == "FALSE") return false;
    }
    // Any other text must read as a number: "0" is false, "2" is true, and "tRUE" fails with Type
    // mismatch.
    return numeric_value(*this) != 0.0;
}

std::string Variant::to_string() const {
    if (type() == VarType::String) return string();
    return text_of(*this);
}

Ref<Dispatch> Variant::to_object() const {
    // Nothing also has type Object, so it passes this check.
    if (type() != VarType::Object) throw Error::object_required();
    return Ref<Dispatch>(object());
}

void Variant::assign(Variant value) {
    // A by-reference value is replaced by a copy of what it points at, so the target never stores
    // a reference, and the copy is complete before the target is overwritten.
    Variant plain = value.is_by_ref() ? Variant(value.target()) : std::move(value);
    target() = std::move(plain);
}

}  // namespace trevanqo::automation
