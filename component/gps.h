// GPS: the receiver component a host creates as Trevanqo.GPS.
//
// A thin facade over one receiver (receiver/frm_gps.h): every member is
// forwarded, and the receiver's events NewReading, Unlocked and NoData are
// relayed synchronously to the sinks connected through the connection
// point of __GPS. Reading Latitude, Longitude, GMT, Direction, Speed,
// Last_NMEA_Sentence, Locked, Mode, Accept_Any_Talker, Last_Port_Error or
// Accept_Null_Fields, and Current_Reading, do not load the receiver; the port and window
// members do (mode normal, port 1, "4800,N,8,1", heartbeat running).
//
// Release: when the last reference to a GPS goes, its receiver ends with
// it: the port is closed, the window destroyed and the heartbeat stopped,
// and no event reaches a host that has let go. Released inside one of its
// own events, the GPS ends when that event's relay returns, and its
// receiver when the notification that raised the event has returned.
#pragma once

#include "../automation/requires_cxx20.h"

#include <cstdint>
#include <memory>
#include <string>

#include "../automation/connection_point.h"
#include "../automation/dispatch_object.h"
#include "enums.h"
#include "receiver_diagnostics.h"
#include "../reading/gps_reading.h"
#include "../automation/export.h"

namespace trevanqo {

namespace receiver {
class frmGPS;
class PlatformServices;
}  // namespace receiver

// The component's interface, its virtual functions in the order of its
// slots, for C++ hosts that bind by slot and link the core library.
class TREVANQO_API _GPS : public automation::Dispatch {
public:
    static constexpr automation::Guid iid{
        0x60728B19, 0x0595, 0x4DC7, {0xB2, 0x64, 0xE5, 0x15, 0xA9, 0x6C, 0xA0, 0x6D}};

    virtual float Latitude() = 0;
    virtual float Longitude() = 0;
    virtual Date GMT() = 0;
    virtual float Direction() = 0;
    virtual std::string Last_NMEA_Sentence() = 0;
    virtual float Speed() = 0;
    virtual bool Locked() = 0;
    virtual GPS_MODE Mode() = 0;
    // Overflow (6) outside -32768..32767, before the receiver is touched.
    virtual void Mode(GPS_MODE newMode) = 0;
    // A new reading holding a copy of the live one (Id -1).
    virtual Ref<GPS_Reading> Current_Reading() = 0;
    virtual void Enable() = 0;
    virtual void Disable() = 0;
    virtual void Show_GUI() = 0;
    virtual void Hide_GUI() = 0;
    virtual void Settings(const std::string& newSettings) = 0;
    virtual std::string Settings() = 0;
    virtual void CommPort(std::int16_t newPort) = 0;
    virtual std::int16_t CommPort() = 0;
    // Decode RMC from any talker ($GNRMC, $GLRMC, ...), not only $GPRMC.
    virtual bool Accept_Any_Talker() = 0;
    virtual void Accept_Any_Talker(bool newAccept_Any_Talker) = 0;
    // The system's reason for the last failed open of the port; empty
    // after a successful one.
    virtual std::string Last_Port_Error() = 0;
    // Take NMEA's empty ("not available") fields in two cases: a locked
    // RMC with an empty speed or course leaves that property as it was,
    // and an unlocked RMC with empty time and date leaves GMT, and still
    // raises Unlocked. Off by default, so that a NewReading means every
    // property is fresh.
    virtual bool Accept_Null_Fields() = 0;
    virtual void Accept_Null_Fields(bool newAccept_Null_Fields) = 0;

protected:
    ~_GPS() = default;
};

class TREVANQO_API GPS final : public automation::DispatchObject<GPS, automation::RefCounted<_GPS>>,
                  public automation::ConnectionPointContainer,
                  public ReceiverDiagnostics {
public:
    static constexpr automation::Guid clsid{
        0xFD2DF9A5, 0x4ADA, 0x4173, {0xA8, 0xD2, 0xA1, 0x24, 0x6D, 0x84, 0xF0, 0xA6}};
    // The event interface __GPS.
    static constexpr automation::Guid events_iid{
        0x7D2015B7, 0x600D, 0x4615, {0xB6, 0x96, 0x3C, 0x20, 0x75, 0x3F, 0x9D, 0x77}};
    enum EventId : automation::DISPID { NewReading_Event = 1, Unlocked_Event = 2, NoData_Event = 3 };

    // A new component with its own receiver, on the process's Linux
    // platform (termios ports, the GLib main loop, the GTK window).
    static Ref<GPS> create();
    // The same on another platform (tests run it on fakes).
    static Ref<GPS> create(std::shared_ptr<receiver::PlatformServices> platform);

    float Latitude() override;
    float Longitude() override;
    Date GMT() override;
    float Direction() override;
    std::string Last_NMEA_Sentence() override;
    float Speed() override;
    bool Locked() override;
    GPS_MODE Mode() override;
    void Mode(GPS_MODE newMode) override;
    Ref<GPS_Reading> Current_Reading() override;
    void Enable() override;
    void Disable() override;
    void Show_GUI() override;
    void Hide_GUI() override;
    void Settings(const std::string& newSettings) override;
    std::string Settings() override;
    void CommPort(std::int16_t newPort) override;
    std::int16_t CommPort() override;
    bool Accept_Any_Talker() override;
    void Accept_Any_Talker(bool newAccept_Any_Talker) override;
    std::string Last_Port_Error() override;
    bool Accept_Null_Fields() override;
    void Accept_Null_Fields(bool newAccept_Null_Fields) override;

    // Connects a sink of __GPS (any dispatch object: events are Invokes of
    // identifiers 1, 2 and 3); the cookie disconnects it.
    std::uint32_t Advise(automation::Dispatch& sink);
    void Unadvise(std::uint32_t cookie);

    // The receiver behind the facade, for tests and tools.
    receiver::frmGPS& receiver() { return *mForm; }

    // ReceiverDiagnostics
    const receiver::DecodeStatistics& statistics() override;
    void set_sentence_observer(receiver::SentenceObserver observer) override;

    // Unknown and Dispatch
    std::uint32_t AddRef() override { return RefCounted::AddRef(); }
    std::uint32_t Release() override { return RefCounted::Release(); }
    automation::HRESULT QueryInterface(const automation::Guid& iid, void** out) override;
    automation::HRESULT FindConnectionPoint(const automation::Guid& iid,
                                            automation::ConnectionPoint** point) override;
    static const automation::InterfaceInfo& type_info();
    static std::span<const automation::MemberBinding<GPS>> bindings();

private:
    class Relay;
    explicit GPS(std::shared_ptr<receiver::PlatformServices> platform);
    ~GPS() override;

    void relay_NewReading(Ref<GPS_Reading>& Position);
    void relay(EventId event);

    Ref<receiver::frmGPS> mForm;
    std::unique_ptr<Relay> relay_;
    automation::SinkList sinks_;
};

}  // namespace trevanqo
