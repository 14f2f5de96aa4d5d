// The GPS component on the receiver's fake platform: loading rules, the
// members' forwarding, Mode's overflow check, Current_Reading, the relay of
// events to several sinks, and what release does.
#include <gtest/gtest.h>

#include <cstring>

#include "automation/compare.h"
#include "automation/late_bound.h"
#include "component/gps.h"
#include "event_sink.h"
#include "fake_platform.h"
#include "receiver/frm_gps.h"

namespace trevanqo {
namespace {

using namespace automation;
using receiver::testing::FakePlatform;
using receiver::testing::Journal;
using testing::RecordingSink;

// A valid fix (status A) used by many tests here. The latitude 3544.032 is degrees and minutes, 35
// + 44.032/60, about 35.73387, which matches the 35.733864f the tests expect to within float
// rounding.
constexpr std::string_view LOCKED_SENTENCE =
    "$GPRMC,123456,A,3544.032,N,07844.867,W,012.3,180.0,010101,009.0,W*71\r\n";

// Completes a sentence for the fake line. The body must start with '$', which the XOR skips, and
// must not contain the '*'. An XOR of 0x71 gives the digits hex[7] and hex[1], so "*71" and CR LF
// are appended. An empty body makes substr(1) throw.
std::string with_checksum(std::string_view body) {
    unsigned char x = 0;
    for (char c : body.substr(1)) x ^= static_cast<unsigned char>(c);
    static constexpr char hex[] = "0123456789ABCDEF";
    return std::string(body) + "*" + hex[x >> 4] + hex[x & 15] + "\r\n";
}

// The members are built in declaration order: the journal is passed to the platform, and the
// platform to the component. They are destroyed in reverse, so the component goes first. The
// shared platform stays readable after a test releases gps.
class GpsComponent : public ::testing::Test {
protected:
    Journal journal;
    std::shared_ptr<FakePlatform> platform = std::make_shared<FakePlatform>(journal);
    Ref<GPS> gps = GPS::create(platform);

    // Sinks are connected in call order, which the tests with two sinks rely on. The connection's
    // cookie is not handed back, so a test that wants to disconnect has to know it.
    Ref<RecordingSink> connect_sink() {
        Ref<RecordingSink> sink = make_ref<RecordingSink>();
        gps->Advise(*sink);
        return sink;
    }
    // Opens the port, which sentences need before they are delivered. A failed ASSERT leaves only
    // this helper: the test is marked failed, but its body runs on.
    void enable() {
        gps->Enable();
        ASSERT_TRUE(platform->line.open);
    }
};

TEST_F(GpsComponent, FreshComponentReadsDefaultsWithoutLoading) {
    EXPECT_EQ(gps->Latitude(), 0.0f);
    EXPECT_EQ(gps->GMT(), 37622.0);
    EXPECT_FALSE(gps->Locked());
    EXPECT_EQ(gps->Last_NMEA_Sentence(), "");
    EXPECT_EQ(gps->Mode(), GPS_MODE_NORMAL);
    EXPECT_FALSE(gps->Accept_Any_Talker());
    EXPECT_EQ(gps->Last_Port_Error(), "");
    EXPECT_FALSE(gps->Accept_Null_Fields());
    Ref<GPS_Reading> copy = gps->Current_Reading();
    EXPECT_EQ(copy->Id(), -1);
    // These checks come after the reads above, so they show that none of them loaded the receiver,
    // created a control or started the timer.
    EXPECT_FALSE(gps->receiver().loaded());
    EXPECT_EQ(platform->line.controls_created, 0);
    EXPECT_EQ(platform->timer.started, 0);
}

// Each call has to trigger the load by itself, even those that only read a setting, hide the
// window or close a port that was not opened.
TEST_F(GpsComponent, PortAndWindowMembersLoadTheReceiver) {
    struct Case {
        const char* legend;
        std::function<void(GPS&)> call;
    };
    const Case cases[] = {
        {"Enable", [](GPS& g) { g.Enable(); }},
        {"Disable", [](GPS& g) { g.Disable(); }},
        {"Show_GUI", [](GPS& g) { g.Show_GUI(); }},
        {"Hide_GUI", [](GPS& g) { g.Hide_GUI(); }},
        {"CommPort get", [](GPS& g) { g.CommPort(); }},
        {"CommPort let", [](GPS& g) { g.CommPort(std::int16_t{2}); }},
        {"Settings get", [](GPS& g) { g.Settings(); }},
        {"Settings let", [](GPS& g) { g.Settings(std::string("9600,N,8,1")); }},
    };
    for (const Case& c : cases) {
        // A fresh platform and component for each case: with a shared one, the first call would
        // load the receiver and the rest would prove nothing.
        Journal j;
        auto p = std::make_shared<FakePlatform>(j);
        Ref<GPS> g = GPS::create(p);
        // Moves Mode off its default first. Otherwise normal mode after the call would not tell a
        // load from no load.
        g->Mode(GPS_MODE_SIMULATOR);
        c.call(*g);
        EXPECT_TRUE(g->receiver().loaded()) << c.legend;
        EXPECT_EQ(g->Mode(), GPS_MODE_NORMAL) << c.legend << ": the load sets normal mode";
        EXPECT_EQ(p->timer.started, 1) << c.legend;
    }
}

// Mode takes an enum but keeps 16 bits, -32768 to 32767. The two accepted values include the
// lowest of that range.
TEST_F(GpsComponent, ModeStoresSixteenBitValuesAndRejectsOthersWithOverflow) {
    gps->Mode(static_cast<GPS_MODE>(2));
    EXPECT_EQ(gps->Mode(), 2);
    gps->Mode(static_cast<GPS_MODE>(-32768));
    EXPECT_EQ(gps->Mode(), -32768);
    try {
        // 40000 is above 32767. Cut to 16 bits it would become 40000 - 65536 = -25536, so the
        // check after the catch also shows that nothing was stored before the error was thrown.
        gps->Mode(static_cast<GPS_MODE>(40000));
        FAIL() << "40000 must overflow";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), E_OVERFLOW);
        EXPECT_EQ(e.description(), "Overflow");
    }
    EXPECT_EQ(gps->Mode(), -32768) << "the rejected value leaves Mode as it was";
}

TEST_F(GpsComponent, SimulatorModeSetAfterTheLoadFeedsReadings) {
    Ref<RecordingSink> sink = connect_sink();
    gps->Enable();
    // Mode has to be set after Enable: the load that Enable triggers puts it back to normal, and
    // the simulator would never feed a reading.
    gps->Mode(GPS_MODE_SIMULATOR);
    platform->run_heartbeat(2);
    // One NewReading (identifier 1) for each of the two heartbeats, with nothing delivered on the
    // line.
    EXPECT_EQ(sink->received, (std::vector<DISPID>{1, 1}));
    EXPECT_FLOAT_EQ(gps->Latitude(), 35.733864f);
    EXPECT_TRUE(gps->Locked());
}

TEST_F(GpsComponent, CurrentReadingIsASeparateCopyOfTheLiveReading) {
    enable();
    platform->line.deliver(LOCKED_SENTENCE);
    Ref<GPS_Reading> a = gps->Current_Reading();
    Ref<GPS_Reading> b = gps->Current_Reading();
    // Two calls give two objects, and neither is the live one. The copy equals the live reading by
    // value only, so a host can keep or change it while later sentences arrive.
    EXPECT_NE(a.get(), b.get());
    EXPECT_NE(a.get(), gps->receiver().live_reading().get());
    EXPECT_EQ(a->Id(), -1);
    EXPECT_TRUE(a->Equals(Variant(gps->receiver().live_reading())));
    a->Latitude(1.0f);
    EXPECT_FLOAT_EQ(gps->Latitude(), 35.733864f) << "changing the copy leaves the live reading";
}

TEST_F(GpsComponent, LockedFollowsTheLastDecodedSentenceWhilePositionKeepsTheLastFix) {
    enable();
    platform->line.deliver(LOCKED_SENTENCE);
    // A sentence without a fix (status V) whose position fields are empty. It updates Locked and
    // the time, but must not clear the latitude of the sentence before it.
    platform->line.deliver(with_checksum("$GPRMC,123500,V,,,,,,,010101,,"));
    EXPECT_FALSE(gps->Locked());
    EXPECT_FLOAT_EQ(gps->Latitude(), 35.733864f);
    // The date 010101 is day 36892 and the time 12:35:00 is 45300 of the day's 86400 seconds,
    // about 0.5243 of a day. The time therefore comes from the V sentence, not from the earlier
    // fix at 12:34:56.
    EXPECT_DOUBLE_EQ(gps->GMT(), 36892.0 + (12 * 3600 + 35 * 60) / 86400.0);
}

TEST_F(GpsComponent, EventsReachEverySinkInOrderAndCarryTheLiveReading) {
    Ref<RecordingSink> first = connect_sink();
    Ref<RecordingSink> second = connect_sink();
    enable();
    platform->line.deliver(LOCKED_SENTENCE);
    platform->line.deliver(LOCKED_SENTENCE);
    // The loss of fix raises event 2, which carries no reading. That is why positions holds two
    // entries below, although at least four events were received.
    platform->line.deliver(with_checksum("$GPRMC,123457,V,,,,,,,010101,,"));
    // Five beats make 75 s, so one beat stands for 15 s. The silence raises event 3.
    platform->run_heartbeat(5);  // 75 s without a decoded sentence
    for (const Ref<RecordingSink>& s : {first, second}) {
        // Only the first four events are pinned. How many more the remaining beats may raise is
        // left open.
        ASSERT_GE(s->received.size(), 4u);
        EXPECT_EQ(std::vector<DISPID>(s->received.begin(), s->received.begin() + 4),
                  (std::vector<DISPID>{1, 1, 2, 3}));
        ASSERT_EQ(s->positions.size(), 2u);
        EXPECT_EQ(s->positions[0], s->positions[1]) << "the same object on every NewReading";
        // Compared by address, so the live reading is cast to the same Dispatch base that the sink
        // stored.
        EXPECT_EQ(s->positions[0], static_cast<Dispatch*>(gps->receiver().live_reading().get()));
    }
}

TEST_F(GpsComponent, AFailingSinkDoesNotStopTheNextOneOrTheReceiver) {
    // The failing sink is connected first, so its error comes back before the next sink has been
    // called.
    Ref<RecordingSink> failing = connect_sink();
    failing->result = E_FAIL;
    Ref<RecordingSink> next = connect_sink();
    enable();
    // Both sentences come in one delivery, so two events at each sink also show that the receiver
    // goes on with the rest of the data after a failure.
    platform->line.deliver(std::string(LOCKED_SENTENCE) + std::string(LOCKED_SENTENCE));
    EXPECT_EQ(failing->received.size(), 2u);
    EXPECT_EQ(next->received.size(), 2u);
}

TEST_F(GpsComponent, ASinkMayCallBackDisableAndDisconnectItselfInsideItsHandler) {
    Ref<RecordingSink> sink = connect_sink();
    std::uint32_t cookie = 0;
    Ref<GPS_Reading> snapshot;
    // The handler captures cookie by reference. It is still 0 here and gets its value further
    // down, before the first event can fire.
    sink->during = [&](DISPID id, Variant*, std::size_t) {
        if (id != 1) return;
        snapshot = gps->Current_Reading();
        gps->Unadvise(cookie);
        gps->Disable();
    };
    Ref<RecordingSink> other = connect_sink();
    // Relies on sink having been connected before other. Swapping the two connections would make
    // the handler disconnect the wrong one.
    cookie = 1;  // the first connection's cookie
    enable();
    // The second sentence is already in the same delivery when the handler disables the port. It
    // must be dropped, so both sinks see one event. The other sink still gets that event, although
    // the list of connections changed while it was being relayed.
    platform->line.deliver(std::string(LOCKED_SENTENCE) + std::string(LOCKED_SENTENCE));
    EXPECT_EQ(sink->received, (std::vector<DISPID>{1}));
    ASSERT_TRUE(snapshot);
    EXPECT_FLOAT_EQ(snapshot->Latitude(), 35.733864f);
    EXPECT_FALSE(platform->line.open) << "the handler closed the port";
    EXPECT_EQ(other->received, (std::vector<DISPID>{1})) << "the framing stopped after the line";
}

TEST_F(GpsComponent, AHandlerMayReplaceOrEmptyTheLiveReadingThroughPosition) {
    Ref<RecordingSink> sink = connect_sink();
    Ref<GPS_Reading> replacement = GPS_Reading::create();
    int calls = 0;
    // The argument refers to the receiver's own member, so assigning to it changes which object is
    // live. The first event swaps in the replacement, the second leaves the member empty.
    sink->during = [&](DISPID id, Variant* args, std::size_t) {
        if (id != 1) return;
        if (++calls == 1) args[0].assign(Variant(replacement));
        else args[0].assign(Variant::nothing());
    };
    enable();
    platform->line.deliver(LOCKED_SENTENCE);
    EXPECT_EQ(gps->receiver().live_reading().get(), replacement.get());
    platform->line.deliver(LOCKED_SENTENCE);
    // The handler emptied the member after the second sentence had been decoded, so the new
    // reading starts at latitude 0 and not at 35.73.
    Ref<GPS_Reading> fresh = gps->receiver().live_reading();
    EXPECT_NE(fresh.get(), replacement.get());
    EXPECT_EQ(fresh->Latitude(), 0.0f) << "an emptied member is refilled with a default reading";
}

TEST_F(GpsComponent, ReleaseEndsTheReceiverAndNoEventReachesTheHost) {
    Ref<RecordingSink> sink = connect_sink();
    enable();
    // Drops the last reference, so the teardown runs here. The test still holds the platform and
    // the sink and can inspect both afterwards.
    gps.reset();
    EXPECT_FALSE(platform->line.open) << "the port is closed";
    EXPECT_EQ(platform->line.controls_alive, 0);
    EXPECT_EQ(platform->views_alive, 0);
    EXPECT_FALSE(platform->timer.running);
    EXPECT_TRUE(sink->received.empty());
}

// The component has to stay alive until the event under way has reached the remaining sinks, then
// close the port and drop the second sentence of the same delivery.
TEST_F(GpsComponent, ReleasedInsideItsOwnEventItEndsAfterTheNotification) {
    Ref<RecordingSink> sink = connect_sink();
    sink->during = [&](DISPID id, Variant*, std::size_t) {
        if (id == 1) gps.reset();  // the host lets go of its last reference
    };
    Ref<RecordingSink> later = connect_sink();
    enable();
    platform->line.deliver(std::string(LOCKED_SENTENCE) + std::string(LOCKED_SENTENCE));
    EXPECT_EQ(sink->received, (std::vector<DISPID>{1}));
    EXPECT_EQ(later->received, (std::vector<DISPID>{1})) << "the event under way still reaches the next sink";
    EXPECT_FALSE(platform->line.open);
    EXPECT_EQ(platform->line.controls_alive, 0);
}

TEST_F(GpsComponent, ConnectionPointsThroughTheBinaryInterface) {
    void* raw = nullptr;
    ASSERT_EQ(gps->QueryInterface(ConnectionPointContainer::iid, &raw), S_OK);
    // QueryInterface has already added a reference for the caller. Using adopt takes it over;
    // adding another would keep the component from being released.
    Ref<ConnectionPointContainer> container = Ref<ConnectionPointContainer>::adopt(static_cast<ConnectionPointContainer*>(raw));
    ConnectionPoint* point = nullptr;
    // An identifier that is not the events interface gets the same error code as the spent cookie
    // at the end of this test.
    EXPECT_EQ(container->FindConnectionPoint(GPS_Reading::clsid, &point), hresult(0x80040200));
    ASSERT_EQ(container->FindConnectionPoint(GPS::events_iid, &point), S_OK);
    Ref<ConnectionPoint> cp = Ref<ConnectionPoint>::adopt(point);
    Ref<RecordingSink> sink = make_ref<RecordingSink>();
    std::uint32_t cookie = 0;
    ASSERT_EQ(cp->Advise(sink.get(), &cookie), S_OK);
    Ref<RecordingSink> other = make_ref<RecordingSink>();
    std::uint32_t other_cookie = 0;
    ASSERT_EQ(cp->Advise(other.get(), &other_cookie), S_OK);
    // The connections, in the order they were made, each with its sink.
    std::vector<Connection> connections;
    EXPECT_EQ(cp->EnumConnections(nullptr), E_POINTER);
    ASSERT_EQ(cp->EnumConnections(&connections), S_OK);
    ASSERT_EQ(connections.size(), 2u);
    EXPECT_EQ(connections[0].cookie, cookie);
    EXPECT_EQ(connections[0].sink.get(), sink.get());
    EXPECT_EQ(connections[1].cookie, other_cookie);
    EXPECT_EQ(connections[1].sink.get(), other.get());
    ASSERT_EQ(cp->Unadvise(other_cookie), S_OK);
    // The vector still holds the two earlier entries. A size of 1 shows that enumeration replaces
    // the contents and does not append to them.
    ASSERT_EQ(cp->EnumConnections(&connections), S_OK);
    ASSERT_EQ(connections.size(), 1u);
    EXPECT_EQ(connections[0].cookie, cookie);
    connections.clear();
    enable();
    platform->line.deliver(LOCKED_SENTENCE);
    ASSERT_EQ(cp->Unadvise(cookie), S_OK);
    platform->line.deliver(LOCKED_SENTENCE);
    EXPECT_EQ(sink->received, (std::vector<DISPID>{1}));
    EXPECT_EQ(cp->Unadvise(cookie), hresult(0x80040200));
}

// The component can be compared with a reading through its properties, but a reading cannot be
// written into it: Copy_To ends in an Error and not in a silent no-op.
TEST_F(GpsComponent, EqualsAgainstTheComponentComparesItsPropertiesAndCopyIntoItFails) {
    enable();
    platform->line.deliver(LOCKED_SENTENCE);
    Variant component(Ref<Dispatch>(static_cast<Dispatch*>(gps.get())));
    Ref<GPS_Reading> copy = gps->Current_Reading();
    EXPECT_TRUE(copy->Equals(component));
    try {
        copy->Copy_To(component);
        FAIL() << "a GPS refuses puts";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), E_NOT_SUPPORTED);
    }
}

}  // namespace
}  // namespace trevanqo

namespace trevanqo {
namespace {

using namespace automation;

// A host that binds by slot (the typed interface), one that binds by
// dispatch identifier and one that binds by name see the same values.
TEST(GpsBinding, SlotIdentifierAndNameReachTheSameMembers) {
    receiver::testing::Journal journal;
    auto platform = std::make_shared<receiver::testing::FakePlatform>(journal);
    Ref<GPS> gps = GPS::create(platform);
    gps->Enable();
    platform->line.deliver("$GPRMC,123456,A,3544.032,N,07844.867,W,012.3,180.0,010101,009.0,W*71\r\n");
    // Calls through this reference go by the typed interface's slots, the first of the three ways
    // compared.
    _GPS& slots = *gps;
    slots.Accept_Null_Fields(true);  // not its default, so a row that read another member would fail

    // The slot values are read while the table is built. Nothing may be delivered between that and
    // the loop, or the later reads could differ from them.
    struct Row {
        const char* name;
        DISPID id;
        Variant by_slot;
    };
    const Row rows[] = {
        {"Latitude", 0x68030009, Variant(slots.Latitude())},
        {"Longitude", 0x68030008, Variant(slots.Longitude())},
        {"GMT", 0x68030007, Variant::date(slots.GMT())},
        {"Direction", 0x68030006, Variant(slots.Direction())},
        {"Last_NMEA_Sentence", 0x68030005, Variant(slots.Last_NMEA_Sentence())},
        {"Speed", 0x68030004, Variant(slots.Speed())},
        {"Locked", 0x68030003, Variant(slots.Locked())},
        {"Mode", 0x68030002, Variant(std::int32_t{slots.Mode()})},
        {"Settings", 0x68030001, Variant(slots.Settings())},
        {"CommPort", 0x68030000, Variant(slots.CommPort())},
        {"Accept_Any_Talker", 0x6803000F, Variant(slots.Accept_Any_Talker())},
        {"Last_Port_Error", 0x68030010, Variant(slots.Last_Port_Error())},
        {"Accept_Null_Fields", 0x68030011, Variant(slots.Accept_Null_Fields())},
    };
    Variant component(Ref<Dispatch>(static_cast<Dispatch*>(gps.get())));
    for (const Row& row : rows) {
        Variant by_id;
        ASSERT_EQ(gps->Invoke(row.id, DISPATCH_PROPERTYGET, nullptr, 0, &by_id), S_OK) << row.name;
        Variant by_name = get_property(component, row.name);
        // The type is checked apart from the value, so Mode has to come back as a 32-bit integer
        // and GMT as a date, whichever way it is read.
        EXPECT_EQ(by_id.type(), row.by_slot.type()) << row.name;
        EXPECT_EQ(by_name.type(), row.by_slot.type()) << row.name;
        EXPECT_TRUE(is_true(equal(by_id, row.by_slot))) << row.name;
        EXPECT_TRUE(is_true(equal(by_name, row.by_slot))) << row.name;
    }
}

// Both receiver settings are the host's: the load sequence sets mode,
// port and line settings, and leaves them as they are.
TEST_F(GpsComponent, TheLoadLeavesBothReceiverSettings) {
    Variant component(Ref<Dispatch>(static_cast<Dispatch*>(gps.get())));
    // One setting goes in by name and the other by slot, both before the load and both to a value
    // other than the default, so a reset during the load would show.
    put_property(component, "Accept_Null_Fields", Variant(true));
    gps->Accept_Any_Talker(true);
    enable();
    EXPECT_TRUE(gps->receiver().loaded());
    EXPECT_TRUE(gps->Accept_Null_Fields());
    EXPECT_TRUE(gps->receiver().Accept_Null_Fields());
    EXPECT_TRUE(gps->Accept_Any_Talker());
    // Set again after the load, this time to show that a put by name reaches the receiver already
    // running.
    put_property(component, "Accept_Null_Fields", Variant(false));
    EXPECT_FALSE(gps->receiver().Accept_Null_Fields());
}

// The diagnostics interface is for tools: QueryInterface hands it out, but
// neither names nor identifiers of IDispatch reach it.
TEST_F(GpsComponent, DiagnosticsComeThroughQueryInterfaceOnly) {
    void* out = nullptr;
    ASSERT_EQ(gps->QueryInterface(ReceiverDiagnostics::iid, &out), S_OK);
    Ref<ReceiverDiagnostics> diagnostics = Ref<ReceiverDiagnostics>::adopt(static_cast<ReceiverDiagnostics*>(out));

    std::vector<std::string> reasons;
    // The observer is set before any sentence arrives. It stores each reason as its own string and
    // holds the vector by reference, so sentences may come only while this test body runs.
    diagnostics->set_sentence_observer(
        [&](const receiver::SentenceOutcome& o) { reasons.emplace_back(o.reason); });
    enable();
    platform->line.deliver(with_checksum("$GNRMC,171926.00,A,4404.14063,N,12118.85163,W,0.117,,180315,,,A"));
    // With the talker accepted, the same sentence gets further and fails on its empty course,
    // because null fields are still refused by default.
    gps->Accept_Any_Talker(true);
    platform->line.deliver(with_checksum("$GNRMC,171926.00,A,4404.14063,N,12118.85163,W,0.117,,180315,,,A"));
    EXPECT_EQ(reasons, (std::vector<std::string>{"talker GN", "field 8 (course) is empty"}));
    // Both sentences count here, although only the first was turned away for its talker: the
    // counter goes by the talker and not by the outcome.
    EXPECT_EQ(diagnostics->statistics().other_talker, 2u);
    EXPECT_EQ(diagnostics->statistics().null_field_failed, 1u);

    for (const char* name : {"statistics", "set_sentence_observer", "ReceiverDiagnostics"}) {
        DISPID id = 0;
        EXPECT_EQ(gps->GetIDsOfNames(name, std::strlen(name), &id), DISP_E_UNKNOWNNAME) << name;
    }
    // The type information is searched as well as the name lookup, so the diagnostics members are
    // not listed there with an identifier that a host could invoke.
    for (const MemberInfo& m : GPS::type_info().members) {
        EXPECT_NE(m.name, std::string_view("statistics"));
        EXPECT_NE(m.name, std::string_view("set_sentence_observer"));
    }
}

}  // namespace
}  // namespace trevanqo
