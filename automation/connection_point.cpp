/*
 * Keeps an event interface's sinks in connection order and delivers events by searching the list
 * afresh before each call. The connection point is a thin layer over that same list, adding
 * pointer checks and result codes, so sinks connected through it are the ones an event reaches.
 */
#include "automation/connection_point.h"

#include "automation/error.h"

namespace trevanqo::automation {

std::uint32_t SinkList::advise(Dispatch* sink) {
    std::uint32_t cookie = next_cookie_++;
    connections_.push_back({cookie, Ref<Dispatch>(sink)});
    return cookie;
}

bool SinkList::unadvise(std::uint32_t cookie) {
    for (auto it = connections_.begin(); it != connections_.end(); ++it) {
        if (it->cookie == cookie) {
            connections_.erase(it);
            return true;
        }
    }
    return false;
}

void SinkList::clear() { connections_.clear(); }
bool SinkList::empty() const { return connections_.empty(); }
std::size_t SinkList::size() const { return connections_.size(); }

void SinkList::fire(DISPID event, std::span<Variant> args) {
    if (connections_.empty()) return;
    // Cookies grow with every connection, so walking by cookie survives
    // sinks that connect or disconnect inside their handlers.
    std::uint32_t last_cookie = connections_.back().cookie;
    // With cookies 1, 2 and 3, suppose sink 1 disconnects 2 and connects 4. The next search covers
    // 2 to 3 and finds 3; the one after starts at 4, past last_cookie, and ends the loop.
    std::uint32_t next = 0;
    for (;;) {
        // This reference keeps the sink alive during its handler, even if the handler disconnects
        // it and erases the list's own reference.
        Ref<Dispatch> sink;
        std::uint32_t cookie = 0;
        for (const Connection& c : connections_) {
            if (c.cookie >= next && c.cookie <= last_cookie) {
                sink = c.sink;
                cookie = c.cookie;
                break;
            }
        }
        if (!sink) return;
        next = cookie + 1;
        sink->Invoke(event, DISPATCH_METHOD, args.data(), args.size(), nullptr);
        // Details left by a failing sink must not pass for an error of the code that raised the
        // event.
        clear_error_info();
    }
}

SinkListConnectionPoint::SinkListConnectionPoint(Unknown& owner, SinkList& sinks, const Guid& iid)
    : owner_(owner), sinks_(sinks), iid_(iid) {
    // The sink list belongs to the owner, so this reference also keeps sinks_ valid until the
    // destructor releases it.
    owner_.AddRef();
}

SinkListConnectionPoint::~SinkListConnectionPoint() { owner_.Release(); }

HRESULT SinkListConnectionPoint::GetConnectionInterface(Guid* iid) {
    if (!iid) return E_POINTER;
    *iid = iid_;
    return S_OK;
}

HRESULT SinkListConnectionPoint::Advise(Dispatch* sink, std::uint32_t* cookie) {
    if (!sink || !cookie) return E_POINTER;
    return catch_to_hresult([&] {
        *cookie = sinks_.advise(sink);
        return S_OK;
    });
}

HRESULT SinkListConnectionPoint::Unadvise(std::uint32_t cookie) {
    return sinks_.unadvise(cookie) ? S_OK : hresult(0x80040200);  // CONNECT_E_NOCONNECTION
}

HRESULT SinkListConnectionPoint::EnumConnections(std::vector<Connection>* connections) {
    if (!connections) return E_POINTER;
    return catch_to_hresult([&] {
        *connections = sinks_.connections();
        return S_OK;
    });
}

}  // namespace trevanqo::automation
