// Objects the object layer's tests hand around.
//
// CountedObject is the smallest dispatch object there is, with its
// reference count in the open, so a test can watch variants take and drop
// references. Probe is a DispatchObject with one member of each shape a
// class of the system declares: a property with get and let, a read-only
// property, a method with an optional argument, a method with by-reference
// outputs and a method that fails with an error of its own.
#pragma once

#include <cstdint>
#include <span>

#include "automation/dispatch_object.h"
#include "automation/ref.h"

namespace trevanqo::automation::testing {

class CountedObject final : public Dispatch {
public:
    // `destroyed` is set when the last reference goes.
    explicit CountedObject(bool* destroyed) : destroyed_(destroyed) {}

    std::uint32_t references() const { return references_; }

    std::uint32_t AddRef() override { return ++references_; }
    std::uint32_t Release() override {
        std::uint32_t left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT QueryInterface(const Guid&, void** out) override {
        if (out) *out = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT GetIDsOfNames(const char*, std::size_t, DISPID* id) override {
        if (id) *id = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID, std::uint16_t, Variant*, std::size_t, Variant*) override {
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    ~CountedObject() { *destroyed_ = true; }
    bool* destroyed_;
    std::uint32_t references_ = 0;
};

class ProbeInterface : public Dispatch {
public:
    static constexpr Guid iid{0x5E1B0C21, 0x7A9D, 0x4C3E, {0x9F, 0x10, 0x22, 0x6B, 0x3C, 0x4D, 0x5E, 0x6F}};

protected:
    ~ProbeInterface() = default;
};

// Members, by identifier:
//   1 Value (get/let, Single)
//   2 Scale(factor As Single, Optional offset As Long = 10) As Double:
//     Value * factor + offset
//   3 Split(number As Double, whole As Long (by ref), fraction As Double
//     (by ref)): the integer part and the rest of `number`
//   4 Fail(number As Long, description As String): raises that error with
//     source "Probe"
//   5 Name (get only, String): "probe"
//   6 Drop_Self(): releases the reference the probe holds to itself
class Probe final : public DispatchObject<Probe, RefCounted<ProbeInterface>> {
public:
    static Ref<Probe> create(bool* destroyed = nullptr);

    float value = 0;
    int scale_calls = 0;        // runs of Scale that got past the dispatch layer
    Ref<Probe> self;            // for Drop_Self
    // Whether the probe still existed just after Drop_Self released `self`
    // (kept outside the object, which may be gone by then).
    static inline bool alive_after_drop = false;

    HRESULT QueryInterface(const Guid& iid, void** out) override;
    static const InterfaceInfo& type_info();
    static std::span<const MemberBinding<Probe>> bindings();

private:
    explicit Probe(bool* destroyed) : destroyed_(destroyed) {}
    ~Probe() override {
        if (destroyed_) *destroyed_ = true;
    }
    friend class RefCounted<ProbeInterface>;

    bool* destroyed_;
};

}  // namespace trevanqo::automation::testing
