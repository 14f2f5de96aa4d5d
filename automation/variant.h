// Variant: the value type of late-bound calls.
//
// It holds one of the types the system exchanges with hosts: empty, null,
// Integer (16-bit), Long (32-bit), Single, Double, Date (a day count since
// 1899-12-30), Boolean (-1 or 0), String (UTF-8 text), an object reference,
// or a reference to another variant (a by-reference argument, through which
// a callee writes back). The numbering of the types follows the automation
// runtime's, so a port to the real runtime maps them one to one.
#pragma once

#include "requires_cxx20.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "ref.h"
#include "export.h"

namespace trevanqo::automation {

class Dispatch;

using Date = double;  // days since 1899-12-30 00:00, time of day as fraction

// The runtime's dates run from 100-01-01 (-657434) to 9999-12-31 (2958465,
// up to its last second); anything else, NaN included, is no date.
constexpr bool in_date_range(Date days) { return days > -657435.0 && days < 2958466.0; }

// GCC 12's -Wshadow takes the scoped enumerator Date for a second Date,
// though it is only ever named VarType::Date.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
enum class VarType : std::uint16_t {
    Empty = 0,
    Null = 1,
    I2 = 2,      // Integer
    I4 = 3,      // Long
    R4 = 4,      // Single
    R8 = 5,      // Double
    Date = 7,
    String = 8,
    Object = 9,  // an object reference, possibly Nothing
    Bool = 11,
};
#pragma GCC diagnostic pop

TREVANQO_API std::string_view type_name(VarType type);

// Copying, moving and destroying a variant of a plain type (numbers, dates,
// Booleans, empty, null, a by-reference argument) are inline and touch no
// other memory: only texts and objects go out of line, to copy or release
// what they hold.
class TREVANQO_API Variant {
public:
    Variant() noexcept {}
    Variant(std::int16_t v) noexcept : type_(VarType::I2) { i2_ = v; }
    Variant(std::int32_t v) noexcept : type_(VarType::I4) { i4_ = v; }
    Variant(float v) noexcept : type_(VarType::R4) { r4_ = v; }
    Variant(double v) noexcept : type_(VarType::R8) { r8_ = v; }
    Variant(bool v) noexcept : type_(VarType::Bool) { i2_ = v ? -1 : 0; }
    Variant(std::string v) : type_(VarType::String) { std::construct_at(&string_, std::move(v)); }
    Variant(std::string_view v) : type_(VarType::String) { std::construct_at(&string_, v); }
    Variant(const char* v) : type_(VarType::String) { std::construct_at(&string_, v); }
    Variant(const Ref<Dispatch>& object);
    Variant(Ref<Dispatch>&& object) noexcept : type_(VarType::Object) { object_ = object.detach(); }
    template <class T>
        requires std::is_base_of_v<Dispatch, T>
    Variant(const Ref<T>& object) : Variant(Ref<Dispatch>(object.get())) {}

    static Variant null() noexcept {
        Variant v;
        v.type_ = VarType::Null;
        return v;
    }
    static Variant date(Date value) noexcept {
        Variant v;
        v.type_ = VarType::Date;
        v.r8_ = value;
        return v;
    }
    // An object variant that holds Nothing.
    static Variant nothing() noexcept {
        Variant v;
        v.type_ = VarType::Object;
        v.object_ = nullptr;
        return v;
    }
    // A by-reference argument: reads and writes go to `target`, which must
    // outlive this variant.
    static Variant by_ref(Variant& target) noexcept {
        Variant v;
        v.ref_ = &target.target();
        return v;
    }

    Variant(const Variant& other) : type_(other.type_), ref_(other.ref_) {
        if (other.holds_resource()) copy_resource(other);
        else raw_ = other.raw_;
    }
    Variant(Variant&& other) noexcept : type_(other.type_), ref_(other.ref_) { take(other); }
    Variant& operator=(const Variant& other) {
        if (this != &other) *this = Variant(other);
        return *this;
    }
    Variant& operator=(Variant&& other) noexcept {
        if (this != &other) {
            clear();
            type_ = other.type_;
            ref_ = other.ref_;
            take(other);
        }
        return *this;
    }
    ~Variant() {
        if (holds_resource()) release();
    }

    bool is_by_ref() const noexcept { return ref_ != nullptr; }
    // The variant a by-reference argument points at; itself otherwise.
    Variant& target() noexcept { return ref_ ? *ref_ : *this; }
    const Variant& target() const noexcept { return ref_ ? *ref_ : *this; }

    // The type of the value (through a by-reference argument).
    VarType type() const noexcept { return target().type_; }
    bool is_empty() const noexcept { return type() == VarType::Empty; }
    bool is_null() const noexcept { return type() == VarType::Null; }
    bool is_object() const noexcept { return type() == VarType::Object; }
    bool is_numeric() const noexcept;  // I2, I4, R4, R8, Date or Bool

    // Raw reads: the caller has checked type(). string() of a variant that
    // holds no text is "".
    std::int16_t i2() const noexcept { return target().i2_; }
    std::int32_t i4() const noexcept { return target().i4_; }
    float r4() const noexcept { return target().r4_; }
    double r8() const noexcept { return target().r8_; }
    Date date_value() const noexcept { return target().r8_; }
    bool boolean() const noexcept { return target().i2_ != 0; }
    const std::string& string() const noexcept {
        const Variant& t = target();
        return t.type_ == VarType::String ? t.string_ : no_text();
    }
    Dispatch* object() const noexcept {
        const Variant& t = target();
        return t.type_ == VarType::Object ? t.object_ : nullptr;
    }

    // Conversions with the runtime's rules: numbers round half to even into
    // integers; out-of-range values fail with Overflow (6); values that do
    // not convert fail with Type mismatch (13); null fails with Type
    // mismatch too. Strings convert by the user locale's number rules.
    std::int16_t to_i2() const;
    std::int32_t to_i4() const;
    float to_r4() const;
    double to_r8() const;
    Date to_date() const;
    bool to_bool() const;
    std::string to_string() const;   // the text form under the user locale
    Ref<Dispatch> to_object() const; // Object required (424) unless an object

    // Writes through a by-reference argument, or replaces the value.
    void assign(Variant value);

private:
    // A text or an object (Nothing too): what copying must duplicate and
    // destruction release.
    bool holds_resource() const noexcept { return type_ == VarType::String || type_ == VarType::Object; }
    // Moves the value of `other` (whose type and reference this variant has
    // just taken) and leaves `other` empty.
    void take(Variant& other) noexcept {
        if (type_ == VarType::String) take_string(other);
        else raw_ = other.raw_;
        other.type_ = VarType::Empty;
        other.ref_ = nullptr;
    }
    void clear() noexcept {
        if (holds_resource()) release();
        type_ = VarType::Empty;
        ref_ = nullptr;
    }
    void copy_resource(const Variant& other);
    void take_string(Variant& other) noexcept;
    void release() noexcept;
    static const std::string& no_text() noexcept;

    VarType type_ = VarType::Empty;
    Variant* ref_ = nullptr;
    union {
        std::uint64_t raw_ = 0;  // the bytes of whichever scalar is held, for copying
        std::int16_t i2_;
        std::int32_t i4_;
        float r4_;
        double r8_;
        Dispatch* object_;
        std::string string_;     // alive while type_ is String
    };
};

}  // namespace trevanqo::automation
