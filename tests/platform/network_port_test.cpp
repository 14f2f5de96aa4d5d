// Network ports through the port map's control and the real GLib loop:
// the address forms, TCP from a server of the test's own, datagrams, a
// GPS daemon's relay, refused and lost connections as hang-ups, and the
// receiver's Last_Port_Error for them.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "automation/error.h"
#include "platform/glib_main_loop.h"
#include "platform/linux_platform.h"
#include "platform/mapped_serial_control.h"
#include "platform/network_address.h"
#include "receiver/frm_gps.h"
#include "network_peer.h"
#include "error_of.h"
#include "serial_pty.h"
#include "serial_recorder.h"

namespace trevanqo::platform {
namespace {

using automation::Error;
using testing::PortMapping;
using testing::SerialRecorder;
using testing::TcpPeer;
using namespace std::chrono_literals;

// The port number that the tests map to a network address.
constexpr int NET_PORT = 7;
// Kept without a line end, so that each test can choose how the sentence ends or where it is
// split.
const std::string RMC = "$GPRMC,225446,A,4916.45,N,12311.12,W,000.5,054.7,191194,020.3,E*68";

using testing::error_of;

// --- the address forms ------------------------------------------------------

struct FormRow {
    int line;
    const char* text;
    // When false, the fields after it are placeholders that the test does not compare.
    bool parses;
    NetworkKind kind;
    const char* host;
    int port;
};

const FormRow FORM_ROWS[] = {
    {__LINE__, "tcp://127.0.0.1:10110", true, NetworkKind::Tcp, "127.0.0.1", 10110},
    {__LINE__, "udp://0.0.0.0:10110", true, NetworkKind::Udp, "0.0.0.0", 10110},
    {__LINE__, "gpsd://[::1]:2947", true, NetworkKind::Gpsd, "::1", 2947},
    {__LINE__, "tcp://receiver.local:5000", true, NetworkKind::Tcp, "receiver.local", 5000},
    {__LINE__, "TCP://127.0.0.1:10110", true, NetworkKind::Tcp, "127.0.0.1", 10110},  // schemes in any case
    {__LINE__, "Udp://127.0.0.1:10110", true, NetworkKind::Udp, "127.0.0.1", 10110},
    {__LINE__, "GPSD://127.0.0.1:2947", true, NetworkKind::Gpsd, "127.0.0.1", 2947},
    {__LINE__, "tcp://127.0.0.1:65535", true, NetworkKind::Tcp, "127.0.0.1", 65535},
    {__LINE__, "tcp://127.0.0.1", false, {}, "", 0},          // no port
    {__LINE__, "tcp://127.0.0.1:0", false, {}, "", 0},        // port 0
    {__LINE__, "tcp://127.0.0.1:65536", false, {}, "", 0},    // beyond 16 bits
    {__LINE__, "tcp://127.0.0.1:+80", false, {}, "", 0},      // a sign
    {__LINE__, "tcp://:80", false, {}, "", 0},                // no host
    {__LINE__, "gpsd://gp\t:2946", false, {}, "", 0},         // a control byte in the host (found by fuzzing)
    {__LINE__, "tcp://::1:80", false, {}, "", 0},             // IPv6 without brackets
    {__LINE__, "tcp://[nohost]:80", false, {}, "", 0},        // brackets around a name
    {__LINE__, "udp://localhost:10110", false, {}, "", 0},    // a bind address must be numeric
    {__LINE__, "tcp://a/b:80", false, {}, "", 0},
};

TEST(NetworkAddress, FormsParseOrAreRefused) {
    for (const FormRow& row : FORM_ROWS) {
        SCOPED_TRACE(row.line);
        // Holds for the malformed rows too: the scheme alone decides that a text is a network
        // address. A bad address is therefore recognised as one and refused, not taken for a
        // device path.
        EXPECT_TRUE(is_network_device(row.text));
        auto parsed = parse_network_device(row.text);
        // An ASSERT, because the checks below dereference `parsed`.
        ASSERT_EQ(parsed.has_value(), row.parses) << row.text;
        if (!parsed) continue;
        EXPECT_EQ(parsed->kind, row.kind);
        EXPECT_EQ(parsed->host, row.host);
        EXPECT_EQ(parsed->port, row.port);
        EXPECT_EQ(parsed->text, row.text);
    }
    EXPECT_FALSE(is_network_device("/dev/ttyUSB0"));
    EXPECT_FALSE(is_network_device("http://127.0.0.1:80"));
}

// --- the control on a network port ------------------------------------------

class NetworkPort : public ::testing::Test {
protected:
    // Declared first because the recorder is built on it.
    MappedSerialControl control;
    SerialRecorder recorder{control};
    std::unique_ptr<PortMapping> mapping;

    // Selecting the number opens nothing, so even a malformed address can be mapped here; it is
    // judged when the port opens.
    void map(const std::string& device) {
        mapping = std::make_unique<PortMapping>(NET_PORT, device);
        control.CommPort(NET_PORT);
    }
    bool accept(TcpPeer& peer) {
        // The client connects through the main loop on this same thread, so the loop has to run
        // between the polls of the peer.
        return iterate_until(nullptr, [&] { return peer.accept_waiting(); }, 5s);
    }
};

TEST_F(NetworkPort, TcpBytesArriveAsOnCommAndTheServersCloseIsAHangup) {
    TcpPeer peer;
    map("tcp://127.0.0.1:" + std::to_string(peer.port()));
    control.PortOpen(true);
    EXPECT_TRUE(control.PortOpen());  // open from the moment the connect starts
    EXPECT_TRUE(control.network_open());
    ASSERT_TRUE(accept(peer));

    peer.send(RMC + "\r\n");
    // The two extra bytes are the CR and LF.
    ASSERT_TRUE(recorder.await_bytes(RMC.size() + 2));
    EXPECT_EQ(recorder.received, RMC + "\r\n");
    EXPECT_EQ(control.Input(), "");  // taken by the handler already

    peer.close_client();
    ASSERT_TRUE(recorder.await_event("OnHangup"));
    EXPECT_FALSE(control.PortOpen());
    // The reason quotes the address as it was mapped, so the message tells which port was lost.
    EXPECT_EQ(control.closed_reason(),
              "the connection to tcp://127.0.0.1:" + std::to_string(peer.port()) + " was closed by the other end");
}

// A host name is resolved by GIO's resolver off the loop's thread; the
// open returns before it is done.
TEST_F(NetworkPort, AHostNameIsResolvedWithoutBlockingTheOpen) {
    TcpPeer peer;
    map("tcp://localhost:" + std::to_string(peer.port()));
    control.PortOpen(true);
    EXPECT_TRUE(control.PortOpen());
    ASSERT_TRUE(accept(peer));
    peer.send(RMC + "\r\n");
    ASSERT_TRUE(recorder.await_bytes(RMC.size() + 2));
    EXPECT_EQ(recorder.received, RMC + "\r\n");
}

TEST_F(NetworkPort, ARefusedConnectIsAHangupWithTheReason) {
    const std::uint16_t nobody = testing::unused_tcp_port();
    map("tcp://127.0.0.1:" + std::to_string(nobody));
    control.PortOpen(true);  // returns before the connect is answered
    EXPECT_TRUE(control.PortOpen());
    ASSERT_TRUE(recorder.await_event("OnHangup"));
    EXPECT_FALSE(control.PortOpen());
    // Just the start is compared, since the rest is the system's own message; the next check looks
    // for one word in it.
    EXPECT_EQ(control.closed_reason().rfind("cannot connect to tcp://127.0.0.1:" + std::to_string(nobody) + ": ", 0),
              0u)
        << control.closed_reason();
    EXPECT_NE(control.closed_reason().find("refused"), std::string::npos) << control.closed_reason();

    // The port opens again after the hang-up, as a device's does.
    control.PortOpen(true);
    EXPECT_TRUE(control.PortOpen());
    // Opening clears the reason of the previous loss at once, before the new attempt is answered.
    EXPECT_EQ(control.closed_reason(), "");
    // The second attempt must raise a hang-up of its own, so the count goes from 1 to 2.
    ASSERT_TRUE(iterate_until(nullptr, [&] { return recorder.count("OnHangup") == 2; }, 5s));
    EXPECT_FALSE(control.PortOpen());
}

TEST_F(NetworkPort, ClosingWhileTheConnectIsInFlightRaisesNothing) {
    TcpPeer peer;
    map("tcp://127.0.0.1:" + std::to_string(peer.port()));
    // Closing comes right after opening, without a turn of the loop, so the connect is abandoned
    // before its result can be delivered. Repeating it leaves many cancelled attempts behind at
    // once.
    for (int i = 0; i < 20; ++i) {
        control.PortOpen(true);
        control.PortOpen(false);
    }
    // Late results of those attempts would arrive while the loop runs; without this wait the empty
    // event list would prove nothing.
    iterate_for(nullptr, 200ms);
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_FALSE(control.PortOpen());
}

TEST_F(NetworkPort, SettingsAreCheckedAndStoredButTheLinkIsLeftAsItIs) {
    TcpPeer peer;
    map("tcp://127.0.0.1:" + std::to_string(peer.port()));
    control.PortOpen(true);
    ASSERT_TRUE(accept(peer));

    control.Settings("9600,E,7,1");
    EXPECT_EQ(control.Settings(), "9600,E,7,1");
    // An unknown parity letter and an unlisted speed are both refused, and the last good settings
    // must survive the refusals.
    EXPECT_EQ(error_of([&] { control.Settings("9600,X,7,1"); }).number(), automation::E_INVALID_PROPERTY_VALUE);
    EXPECT_EQ(error_of([&] { control.Settings("12345,N,8,1"); }).number(), automation::E_INVALID_PROPERTY_VALUE);
    EXPECT_EQ(control.Settings(), "9600,E,7,1");
    EXPECT_TRUE(control.PortOpen());

    // Still the same connection, and the bytes pass unchanged.
    peer.send(RMC + "\r\n");
    ASSERT_TRUE(recorder.await_bytes(RMC.size() + 2));
    EXPECT_EQ(recorder.received, RMC + "\r\n");
    // Some event must have delivered the bytes, and none may be a hang-up: changing the settings
    // does not reconnect.
    EXPECT_TRUE(recorder.events.size() >= 1 && recorder.count("OnHangup") == 0);
}

TEST_F(NetworkPort, OpenPortRefusesANewNumberAndASecondOpen) {
    TcpPeer peer;
    map("tcp://127.0.0.1:" + std::to_string(peer.port()));
    control.PortOpen(true);
    EXPECT_EQ(error_of([&] { control.CommPort(2); }).number(), automation::E_PORT_ALREADY_OPEN);
    // Zero is reported as an invalid number even while the port is open, so the range check comes
    // before the open check.
    EXPECT_EQ(error_of([&] { control.CommPort(0); }).number(), automation::E_INVALID_PORT_NUMBER);
    EXPECT_EQ(error_of([&] { control.PortOpen(true); }).number(), automation::E_PORT_ALREADY_OPEN);
    EXPECT_EQ(control.CommPort(), NET_PORT);
    control.PortOpen(false);
    control.CommPort(2);
    EXPECT_EQ(control.CommPort(), 2);
}

TEST_F(NetworkPort, AMalformedNetworkFormIsRefusedAtOpen) {
    // Recognised by its scheme but lacking a port, so the open itself raises the error; there is
    // no later hang-up to wait for.
    map("tcp://127.0.0.1");
    Error e = error_of([&] { control.PortOpen(true); });
    EXPECT_EQ(e.number(), automation::E_INVALID_PORT_NUMBER);
    EXPECT_NE(e.description().find("tcp://127.0.0.1"), std::string::npos) << e.description();
    EXPECT_FALSE(control.PortOpen());
}

TEST_F(NetworkPort, DatagramsEndTheirLastSentence) {
    // The number is released again before use, so the control under test can bind it.
    const std::uint16_t port = testing::unused_udp_port();
    map("udp://127.0.0.1:" + std::to_string(port));
    control.PortOpen(true);
    EXPECT_TRUE(control.PortOpen());

    testing::send_datagram(port, RMC);                             // no line end
    testing::send_datagram(port, RMC + "\r\n" + RMC + "\r\n");     // two, ended
    testing::send_datagram(port, RMC + "\n");                      // LF only: kept as sent
    // The first sentence gains a CR LF and the other datagrams stay as sent. Four sentences of 66
    // bytes, three CR LF pairs and one LF make 271 bytes.
    const std::string expected = RMC + "\r\n" + RMC + "\r\n" + RMC + "\r\n" + RMC + "\n";
    ASSERT_TRUE(recorder.await_bytes(expected.size()));
    EXPECT_EQ(recorder.received, expected);
}

TEST_F(NetworkPort, ADatagramAddressInUseIsABusyPort) {
    const std::uint16_t port = testing::unused_udp_port();
    // A second control on the same port number holds the address, so the bind of `control` must
    // fail. Unlike a refused TCP connect, this shows up as an error from the open itself.
    MappedSerialControl first;
    map("udp://127.0.0.1:" + std::to_string(port));
    first.CommPort(NET_PORT);
    first.PortOpen(true);

    Error e = error_of([&] { control.PortOpen(true); });
    EXPECT_EQ(e.number(), automation::E_PORT_ALREADY_OPEN);
    EXPECT_EQ(e.description().rfind("cannot listen on udp://127.0.0.1:" + std::to_string(port) + ": ", 0), 0u)
        << e.description();
    EXPECT_FALSE(control.PortOpen());
}

// A daemon of the test's own: it must be asked for NMEA, and what it sends
// back mixes its JSON objects with the sentences; a sentence may come in
// pieces.
TEST_F(NetworkPort, ADaemonIsAskedForNmeaAndOnlyItsSentencesPass) {
    TcpPeer daemon;
    map("gpsd://127.0.0.1:" + std::to_string(daemon.port()));
    control.PortOpen(true);
    ASSERT_TRUE(accept(daemon));
    std::string asked;
    // The request may come in pieces, so each poll appends to `asked` until the line end is there.
    ASSERT_TRUE(iterate_until(nullptr, [&] { return (asked += daemon.read_waiting()).find('\n') != std::string::npos; },
                              5s));
    EXPECT_EQ(asked, "?WATCH={\"enable\":true,\"nmea\":true}\n");

    // Two JSON lines followed by the first 20 characters of a sentence, which must be held back
    // until the rest has come.
    daemon.send("{\"class\":\"VERSION\",\"release\":\"x\",\"proto_major\":3,\"proto_minor\":14}\r\n"
                "{\"class\":\"DEVICES\",\"devices\":[]}\r\n" +
                RMC.substr(0, 20));
    // Running the loop here lets the first piece be read by itself; otherwise both sends could
    // arrive as one block.
    iterate_for(nullptr, 50ms);
    daemon.send(RMC.substr(20) + "\r\n{\"class\":\"TPV\",\"mode\":2}\r\n!AIVDM,1,1,,A,13u?etPv2;0n:dDPwUM1U1Cb069D,0*24\r\n");
    // Sentences starting with "!" pass as well as those starting with "$"; the JSON lines vanish
    // together with their line ends.
    const std::string expected = RMC + "\r\n!AIVDM,1,1,,A,13u?etPv2;0n:dDPwUM1U1Cb069D,0*24\r\n";
    ASSERT_TRUE(recorder.await_bytes(expected.size()));
    // Gives surplus bytes time to arrive, since the wait above ends as soon as enough have come.
    iterate_for(nullptr, 20ms);
    EXPECT_EQ(recorder.received, expected);
}

// --- the receiver on a network port -----------------------------------------

struct Readings : receiver::ReceiverEvents {
    // Counted so that a test can wait for the reading while the loop runs.
    int new_readings = 0;
    float latitude = 0;
    void NewReading(automation::Ref<GPS_Reading>& Position) override {
        ++new_readings;
        latitude = Position->Latitude();
    }
    void Unlocked() override {}
    void NoData() override {}
};

TEST(NetworkReceiver, ReadsATcpPortAndKeepsTheReasonOfItsLoss) {
    TcpPeer peer;
    PortMapping mapping(NET_PORT, "tcp://127.0.0.1:" + std::to_string(peer.port()));
    Readings readings;
    auto gps = receiver::frmGPS::create(make_linux_platform({.time_speedup = 1, .headless = true}));
    gps->set_events(&readings);
    gps->CommPort(NET_PORT);
    gps->Enable();
    EXPECT_EQ(gps->Last_Port_Error(), "");
    ASSERT_TRUE(iterate_until(nullptr, [&] { return peer.accept_waiting(); }, 5s));

    peer.send(RMC + "\r\n");
    ASSERT_TRUE(iterate_until(nullptr, [&] { return readings.new_readings == 1; }, 5s));
    // 4916.45 N means 49 degrees and 16.45 minutes: 49 + 16.45 / 60 = 49.27417.
    EXPECT_NEAR(readings.latitude, 49.274166f, 1e-4);

    peer.close_client();
    ASSERT_TRUE(iterate_until(nullptr, [&] { return !gps->Last_Port_Error().empty(); }, 5s));
    EXPECT_NE(gps->Last_Port_Error().find("closed by the other end"), std::string::npos) << gps->Last_Port_Error();
    // The Enable button showing again means that the receiver treats the port as closed after the
    // loss.
    EXPECT_TRUE(gps->window().visible(receiver::Control::Button_Enable));

    // Enable again: a good connect clears the reason.
    gps->Enable();
    EXPECT_EQ(gps->Last_Port_Error(), "");
    // Needs the earlier close_client(): while the peer still held a client, accept_waiting would
    // return true without taking the new one.
    ASSERT_TRUE(iterate_until(nullptr, [&] { return peer.accept_waiting(); }, 5s));
    gps->Disable();
    // `readings` is a local that the receiver knows by pointer, so it is withdrawn before the test
    // ends.
    gps->set_events(nullptr);
}

TEST(NetworkReceiver, ARefusedConnectShowsInLastPortError) {
    PortMapping mapping(NET_PORT, "tcp://127.0.0.1:" + std::to_string(testing::unused_tcp_port()));
    auto gps = receiver::frmGPS::create(make_linux_platform({.time_speedup = 1, .headless = true}));
    gps->CommPort(NET_PORT);
    // Returns without an error although nobody listens; the refusal arrives through the loop and
    // is then kept as text. No event listener is set here, so the reason does not depend on one.
    gps->Enable();
    ASSERT_TRUE(iterate_until(nullptr, [&] { return !gps->Last_Port_Error().empty(); }, 5s));
    EXPECT_NE(gps->Last_Port_Error().find("cannot connect to tcp://127.0.0.1:"), std::string::npos)
        << gps->Last_Port_Error();
}

}  // namespace
}  // namespace trevanqo::platform
