// The bridge first: the Windows headers' macros would rewrite the object
// layer's names.
#include "automation/win32/com_bridge.h"
#include "automation/win32/com_enumerators.h"
#include "automation/win32/com_single_interface.h"

#include <atomic>
#include <utility>

namespace trevanqo::com {

namespace {

// What an enumerator of items of one kind needs: its interface's
// identifier, and how an item handed out gains and loses its reference.
struct PointItems {
    using Interface = IEnumConnectionPoints;
    using Item = IConnectionPoint*;
    static const IID& iid() { return IID_IEnumConnectionPoints; }
    static void add_ref(Item item) { item->AddRef(); }
    static void release(Item item) { item->Release(); }
};

struct ConnectionItems {
    using Interface = IEnumConnections;
    using Item = CONNECTDATA;
    static const IID& iid() { return IID_IEnumConnections; }
    static void add_ref(const Item& item) { item.pUnk->AddRef(); }
    static void release(const Item& item) { item.pUnk->Release(); }
};

// Next hands out each item with a reference of the caller's own; a clone
// holds references of its own and starts where its original stands.
template <typename Items>
class Enumerator final : public SingleInterfaceObject<typename Items::Interface> {
public:
    using Item = typename Items::Item;

    Enumerator(std::vector<Item> items, std::size_t position)
        : SingleInterfaceObject<typename Items::Interface>(Items::iid()), items_(std::move(items)), position_(position) {}


    // The count fetched may be left out only when one item is asked for.
    ::HRESULT STDMETHODCALLTYPE Next(ULONG count, Item* out, ULONG* fetched) override {
        if (fetched) *fetched = 0;
        if (!out) return E_POINTER;
        if (!fetched && count != 1) return E_INVALIDARG;
        ULONG given = 0;
        for (; given < count && position_ < items_.size(); ++given, ++position_) {
            out[given] = items_[position_];
            Items::add_ref(out[given]);
        }
        if (fetched) *fetched = given;
        return given == count ? S_OK : S_FALSE;
    }
    ::HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
        const std::size_t left = items_.size() - position_;
        if (count > left) {
            position_ = items_.size();
            return S_FALSE;
        }
        position_ += count;
        return S_OK;
    }
    ::HRESULT STDMETHODCALLTYPE Reset() override {
        position_ = 0;
        return S_OK;
    }
    ::HRESULT STDMETHODCALLTYPE Clone(typename Items::Interface** out) override {
        if (!out) return E_POINTER;
        for (const Item& item : items_) Items::add_ref(item);
        *out = new Enumerator(items_, position_);
        return S_OK;
    }

private:
    ~Enumerator() override {
        for (const Item& item : items_) Items::release(item);
    }

    std::vector<Item> items_;
    std::size_t position_;
};

}  // namespace

IEnumConnectionPoints* enumerate_connection_points(std::vector<IConnectionPoint*> items) {
    return new Enumerator<PointItems>(std::move(items), 0);
}

IEnumConnections* enumerate_connections(std::vector<CONNECTDATA> items) {
    return new Enumerator<ConnectionItems>(std::move(items), 0);
}

}  // namespace trevanqo::com
