// Events through connection points.
//
// A source object offers, for each of its event interfaces, a connection
// point to which sinks connect: a sink is any dispatch object, and an event
// is an Invoke on it with the event's dispatch identifier. Several sinks
// may connect; each gets every event, in the order they connected. A
// sink's failure is ignored, as a connection point ignores a sink's result:
// the next sink still gets the event. A sink may connect or disconnect
// (itself or another) inside its handler; an event already under way still
// reaches the sinks that were connected when it started and are still
// connected when their turn comes.
#pragma once

#include "requires_cxx20.h"

#include <cstdint>
#include <span>
#include <vector>

#include "dispatch.h"
#include "export.h"

namespace trevanqo::automation {

// One sink connected to a connection point, with the cookie that names it.
struct Connection {
    std::uint32_t cookie;
    Ref<Dispatch> sink;
};

class TREVANQO_API ConnectionPoint : public Unknown {
public:
    static constexpr Guid iid{0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

    virtual HRESULT GetConnectionInterface(Guid* iid) = 0;
    // Connects `sink`; `cookie` identifies the connection for Unadvise.
    virtual HRESULT Advise(Dispatch* sink, std::uint32_t* cookie) = 0;
    virtual HRESULT Unadvise(std::uint32_t cookie) = 0;
    // The connected sinks, in the order they connected.
    virtual HRESULT EnumConnections(std::vector<Connection>* connections) = 0;

protected:
    ~ConnectionPoint() = default;
};

class TREVANQO_API ConnectionPointContainer : public Unknown {
public:
    static constexpr Guid iid{0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

    // The connection point of the event interface `iid`, with a reference
    // the caller owns.
    virtual HRESULT FindConnectionPoint(const Guid& iid, ConnectionPoint** point) = 0;

protected:
    ~ConnectionPointContainer() = default;
};

// The list of sinks of one event interface, kept by the source object.
class TREVANQO_API SinkList {
public:
    std::uint32_t advise(Dispatch* sink);
    bool unadvise(std::uint32_t cookie);
    void clear();
    bool empty() const;
    std::size_t size() const;

    // Invokes `event` on every connected sink; failures are ignored.
    void fire(DISPID event, std::span<Variant> args = {});

    const std::vector<Connection>& connections() const { return connections_; }

private:
    std::vector<Connection> connections_;
    std::uint32_t next_cookie_ = 1;
};

// A connection point over a SinkList owned by `owner`. It holds a reference
// to its owner, as a connection point keeps its container alive.
class TREVANQO_API SinkListConnectionPoint final : public RefCounted<ConnectionPoint> {
public:
    SinkListConnectionPoint(Unknown& owner, SinkList& sinks, const Guid& iid);
    ~SinkListConnectionPoint() override;

    HRESULT GetConnectionInterface(Guid* iid) override;
    HRESULT Advise(Dispatch* sink, std::uint32_t* cookie) override;
    HRESULT Unadvise(std::uint32_t cookie) override;
    HRESULT EnumConnections(std::vector<Connection>* connections) override;

private:
    Unknown& owner_;
    SinkList& sinks_;
    Guid iid_;
};

}  // namespace trevanqo::automation
