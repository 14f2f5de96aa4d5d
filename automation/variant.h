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
#include <string>
#include <string_view>
#include <type_traits>

#include "ref.h"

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

std::string_view type_name(VarType type);

class Variant {
public:
    Variant() noexcept {}
    Variant(std::int16_t v) noexcept : type_(VarType::I2) { i2_ = v; }
    Variant(std::int32_t v) noexcept : type_(VarType::I4) { i4_ = v; }
    Variant(float v) noexcept : type_(VarType::R4) { r4_ = v; }
    Variant(double v) noexcept : type_(VarType::R8) { r8_ = v; }
    Variant(bool v) noexcept : type_(VarType::Bool) { i2_ = v ? -1 : 0; }
    Variant(std::string v) : type_(VarType::String), string_(std::move(v)) {}
    Variant(std::string_view v) : type_(VarType::String), string_(v) {}
    Variant(const char* v) : type_(VarType::String), string_(v) {}
    Variant(const Ref<Dispatch>& object);
    Variant(Ref<Dispatch>&& object) noexcept;
    template <class T>
        requires std::is_base_of_v<Dispatch, T>
    Variant(const Ref<T>& object) : Variant(Ref<Dispatch>(object.get())) {}

    static Variant null() noexcept;
    static Variant date(Date v) noexcept;
    // An object variant that holds Nothing.
    static Variant nothing() noexcept;
    // A by-reference argument: reads and writes go to `target`, which must
    // outlive this variant.
    static Variant by_ref(Variant& target) noexcept;

    Variant(const Variant& other);
    Variant(Variant&& other) noexcept;
    Variant& operator=(const Variant& other);
    Variant& operator=(Variant&& other) noexcept;
    ~Variant();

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

    // Raw reads: the caller has checked type().
    std::int16_t i2() const noexcept { return target().i2_; }
    std::int32_t i4() const noexcept { return target().i4_; }
    float r4() const noexcept { return target().r4_; }
    double r8() const noexcept { return target().r8_; }
    Date date_value() const noexcept { return target().r8_; }
    bool boolean() const noexcept { return target().i2_ != 0; }
    const std::string& string() const noexcept { return target().string_; }
    Dispatch* object() const noexcept { return target().object_; }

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
    void clear() noexcept;
    void copy_scalar(const Variant& other) noexcept;
    void copy_from(const Variant& other);
    void move_from(Variant&& other) noexcept;

    VarType type_ = VarType::Empty;
    union {
        std::int16_t i2_;
        std::int32_t i4_ = 0;
        float r4_;
        double r8_;
        Dispatch* object_;
    };
    Variant* ref_ = nullptr;
    std::string string_;
};

}  // namespace trevanqo::automation
