// Reference-counted objects and the smart reference that holds them.
//
// Every object of the object layer counts its references the way automation
// objects do: AddRef and Release are virtual, so a reference may cross a
// library boundary and still be released by the code that allocated it.
// Objects are apartment-bound (used on one thread), so the count is plain.
#pragma once

#include "requires_cxx20.h"

#include <cstdint>
#include <utility>

#include "export.h"

namespace trevanqo::automation {

// The root of every object: the counting half of an automation interface.
class TREVANQO_API Unknown {
public:
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;

protected:
    ~Unknown() = default;
};

// Mixin that implements the counting for a concrete class.
// The object starts with no references; the first Ref takes one.
template <class Base>
class RefCounted : public Base {
public:
    using Base::Base;
    std::uint32_t AddRef() override { return ++references_; }
    std::uint32_t Release() override {
        std::uint32_t left = --references_;
        if (left == 0) delete this;
        return left;
    }

protected:
    virtual ~RefCounted() = default;

private:
    std::uint32_t references_ = 0;
};

// An owning reference: AddRef on copy, Release on destruction.
// Empty (no object) is a valid state: the automation "Nothing".
template <class T>
class Ref {
public:
    Ref() noexcept = default;
    Ref(std::nullptr_t) noexcept {}
    explicit Ref(T* object) noexcept : object_(object) {
        if (object_) object_->AddRef();
    }
    Ref(const Ref& other) noexcept : Ref(other.object_) {}
    Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    template <class U>
    Ref(const Ref<U>& other) noexcept : Ref(other.get()) {}
    ~Ref() { reset(); }

    Ref& operator=(Ref other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }

    void reset() noexcept {
        if (T* old = std::exchange(object_, nullptr)) old->Release();
    }
    // Takes over a reference the caller already owns (no AddRef).
    static Ref adopt(T* object) noexcept {
        Ref r;
        r.object_ = object;
        return r;
    }
    T* detach() noexcept { return std::exchange(object_, nullptr); }

    T* get() const noexcept { return object_; }
    T* operator->() const noexcept { return object_; }
    T& operator*() const noexcept { return *object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }
    friend bool operator==(const Ref& a, const Ref& b) noexcept { return a.object_ == b.object_; }

private:
    T* object_ = nullptr;
};

// Creates a counted object and hands back its first reference.
template <class T, class... Args>
Ref<T> make_ref(Args&&... args) {
    return Ref<T>(new T(std::forward<Args>(args)...));
}

}  // namespace trevanqo::automation
