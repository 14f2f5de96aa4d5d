// The load sequence and the port operations: their steps in order, their
// error policies and the port status display.
#include "receiver_fixture.h"

namespace trevanqo::receiver::testing {
namespace {

using automation::Error;

// Each operation gets a platform and a receiver of its own, because the load runs once per
// receiver and a shared one would show it for the first operation only.
TEST(LoadSequence, RunsInOrderAtTheFirstPortOrWindowOperation) {
    using Operation = void (*)(frmGPS&);
    // The lambdas capture nothing, so they convert to plain function pointers.
    const struct {
        const char* name;
        Operation run;
    } operations[] = {
        {"Enable", [](frmGPS& r) { r.Enable(); }},       {"Disable", [](frmGPS& r) { r.Disable(); }},
        {"CommPort get", [](frmGPS& r) { r.CommPort(); }}, {"CommPort let", [](frmGPS& r) { r.CommPort(1); }},
        {"Settings get", [](frmGPS& r) { r.Settings(); }}, {"Settings let", [](frmGPS& r) { r.Settings("4800,N,8,1"); }},
        {"Show_GUI", [](frmGPS& r) { r.Show_GUI(); }},     {"Hide_GUI", [](frmGPS& r) { r.Hide_GUI(); }},
    };
    for (const auto& op : operations) {
        SCOPED_TRACE(op.name);
        Journal journal;
        auto platform = std::make_shared<FakePlatform>(journal);
        auto rx = frmGPS::create(platform);
        // Setting the mode does not load the receiver. It is 1 here so that the 0 expected further
        // down can only come from the load.
        rx->Mode(1);
        op.run(*rx);
        ASSERT_TRUE(rx->loaded());
        // The first 11 entries belong to the load and whatever the operation writes itself comes
        // after them, so one expected list serves all eight operations. The order matters:
        // settings and port are written first, then the window's fields, then the status of a
        // closed port.
        const Journal load(journal.begin(), journal.begin() + 11);
        EXPECT_EQ(load, (Journal{"Settings=4800,N,8,1", "CommPort=1", "txtLatitude= 0.0000", "txtLongitude=0.0000",
                                 "txtGMT=" + rx->window().text(Control::txtGMT), "txtHeading=0", "text_Locked=Yes",
                                 "text_speed=0", "label_COM_ID=COM1:", "Button_Enable shown",
                                 "Button_Disable hidden"}));
        EXPECT_EQ(rx->Mode(), 0);
        EXPECT_EQ(rx->Last_NMEA_Sentence(), "");
        EXPECT_FALSE(rx->Locked());
        EXPECT_EQ(platform->timer.started, 1);
        // A second load would create another control, start the timer again and write txtLatitude
        // twice; the three counts below rule out each of these.
        rx->Enable();  // loads once
        EXPECT_EQ(platform->line.controls_created, 1);
        EXPECT_EQ(platform->timer.started, 1);
        EXPECT_EQ(entries_starting(journal, "txtLatitude").size(), 1u);
    }
}

// A failing step ends the sequence and reaches the caller; the receiver
// stays loaded and does not run the sequence again.
TEST(LoadSequence, FailingStepReachesTheCallerOnce) {
    Journal journal;
    auto platform = std::make_shared<FakePlatform>(journal);
    // Rejects the very first step of the load, so none of the later entries may appear in the
    // journal.
    platform->line.rejected_settings = {"4800,N,8,1"};
    auto rx = frmGPS::create(platform);
    try {
        rx->Enable();
        // FAIL returns from the test instead of throwing, so the handler below does not catch it.
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), automation::E_INVALID_PROPERTY_VALUE);
    }
    EXPECT_TRUE(rx->loaded());
    EXPECT_EQ(journal, (Journal{"Settings=4800,N,8,1 rejected"}));
    // Since the receiver already counts as loaded, this goes straight to opening the port,
    // although the settings were never accepted. A repeated load would be rejected again and
    // throw.
    rx->Enable();
    EXPECT_EQ(journal.back(), "Button_Disable shown");
    EXPECT_TRUE(platform->line.open);
}

// Tests start with the receiver loaded, the port closed and the journal empty, so the journal
// holds only what the test itself causes.
class PortControl : public ReceiverFixture {
protected:
    void SetUp() override {
        rx->Disable();  // loads
        journal.clear();
    }
    // Keeps the entries that begin with one of the serial control's three properties and drops the
    // window's; rfind with position 0 matches at the start only.
    Journal serial_writes() const {
        Journal out;
        for (const std::string& e : journal)
            if (e.rfind("CommPort", 0) == 0 || e.rfind("Settings", 0) == 0 || e.rfind("PortOpen", 0) == 0)
                out.push_back(e);
        return out;
    }
    // Checks the display and the control together: exactly one button is visible, Enable while the
    // port is closed and Disable while it is open.
    void expect_status(const std::string& label, bool open) {
        EXPECT_EQ(text(Control::label_COM_ID), label);
        EXPECT_EQ(rx->window().visible(Control::Button_Enable), !open);
        EXPECT_EQ(rx->window().visible(Control::Button_Disable), open);
        EXPECT_EQ(line().open, open);
    }
};

TEST_F(PortControl, StateTable) {
    struct Row {
        int line;
        bool start_open;
        void (*operation)(frmGPS&);
        Journal writes;
        bool end_open;
        const char* label;
    };
    // While the port is open, a new number or setting is wrapped in a close and a reopen, even if
    // the value is the one already in use. A rejected value still leads to the reopen, and the
    // label keeps the old number. While the port is closed, only the value is written. Enable on
    // an open port and Disable on a closed one write nothing.
    const Row rows[] = {
        {__LINE__, false, [](frmGPS& r) { r.Enable(); }, {"PortOpen=True"}, true, "COM1:"},
        {__LINE__, false, [](frmGPS& r) { r.Disable(); }, {}, false, "COM1:"},
        {__LINE__, false, [](frmGPS& r) { r.CommPort(10); }, {"CommPort=10"}, false, "COM10:"},
        {__LINE__, false, [](frmGPS& r) { r.Settings("9600,E,7,2"); }, {"Settings=9600,E,7,2"}, false, "COM1:"},
        {__LINE__, true, [](frmGPS& r) { r.Enable(); }, {}, true, "COM1:"},
        {__LINE__, true, [](frmGPS& r) { r.Disable(); }, {"PortOpen=False"}, false, "COM1:"},
        {__LINE__, true, [](frmGPS& r) { r.CommPort(1); }, {"PortOpen=False", "CommPort=1", "PortOpen=True"}, true, "COM1:"},
        {__LINE__, true, [](frmGPS& r) { r.CommPort(12); }, {"PortOpen=False", "CommPort=12", "PortOpen=True"}, true, "COM12:"},
        {__LINE__, true, [](frmGPS& r) { r.Settings("9600,N,8,1"); }, {"PortOpen=False", "Settings=9600,N,8,1", "PortOpen=True"}, true, "COM1:"},
        {__LINE__, true, [](frmGPS& r) { r.CommPort(0); }, {"PortOpen=False", "CommPort=0 rejected", "PortOpen=True"}, true, "COM1:"},
        {__LINE__, false, [](frmGPS& r) { r.CommPort(0); }, {"CommPort=0 rejected"}, false, "COM1:"},
        {__LINE__, true, [](frmGPS& r) { r.Settings("fast"); }, {"PortOpen=False", "Settings=fast rejected", "PortOpen=True"}, true, "COM1:"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "row at line " << row.line);
        // Rows share one receiver, so each sets its starting state directly on the fake control.
        // The settings left by an earlier row are not put back; no expectation here depends on
        // them.
        line().port = 1;
        line().open = row.start_open;
        line().rejected_ports = {0};
        line().rejected_settings = {"fast"};
        journal.clear();
        // A rejected value is swallowed here, unlike in the load sequence, where the same kind of
        // error reaches the caller.
        EXPECT_NO_THROW(row.operation(*rx));
        EXPECT_EQ(serial_writes(), row.writes);
        expect_status(row.label, row.end_open);
    }
}

TEST_F(PortControl, SettingsStoredWhileClosedApplyAtTheNextEnable) {
    rx->Settings("19200,N,8,1");
    EXPECT_FALSE(line().open);
    rx->Enable();
    // The setting is written at once, without opening the port; Enable adds only the open and does
    // not write the setting again.
    EXPECT_EQ(serial_writes(), (Journal{"Settings=19200,N,8,1", "PortOpen=True"}));
    EXPECT_EQ(rx->Settings(), "19200,N,8,1");
    EXPECT_EQ(rx->CommPort(), 1);
}

TEST_F(PortControl, FailedOpenIsSilentButItsReasonIsKept) {
    line().open_failure = "cannot open /dev/ttyUSB0: Device or resource busy";
    EXPECT_NO_THROW(rx->Enable());
    expect_status("COM1:", false);
    EXPECT_EQ(rx->Last_Port_Error(), "cannot open /dev/ttyUSB0: Device or resource busy");

    // An empty text lets opens succeed again. The successful open must also clear the reason kept
    // from the failed one.
    line().open_failure.clear();
    rx->Enable();
    expect_status("COM1:", true);
    EXPECT_EQ(rx->Last_Port_Error(), "");

    // A reopen after a change fails: closed, the new number shown, reason kept.
    line().open_failure = "cannot open /dev/ttyS4: No such file or directory";
    // The port is open at this point, so the change closes it, writes 5 and tries to reopen. The
    // number was accepted, which is why the label moves to COM5 although the port stays closed.
    rx->CommPort(5);
    expect_status("COM5:", false);
    EXPECT_EQ(rx->Last_Port_Error(), "cannot open /dev/ttyS4: No such file or directory");
    EXPECT_EQ(serial_writes().back(), "PortOpen=True failed");
}

TEST_F(PortControl, FailedReadOfPortOpenStillMakesTheWrite) {
    // With the open state unreadable, the receiver cannot tell whether there is anything to do, so
    // it writes PortOpen anyway instead of giving up.
    line().fail_open_reads = true;
    rx->Enable();
    EXPECT_EQ(serial_writes(), Journal{"PortOpen=True"});
    EXPECT_TRUE(line().open);
    journal.clear();
    // The journal was cleared after Enable, so the entries checked below come from this call
    // alone.
    rx->Disable();
    EXPECT_EQ(serial_writes(), Journal{"PortOpen=False"});
    EXPECT_FALSE(line().open);
    // The status display fails at its second step; the label was written.
    EXPECT_EQ(entries_starting(journal, "label_COM_ID").size(), 1u);
    EXPECT_TRUE(entries_starting(journal, "Button").empty());
}

TEST_F(PortControl, HangUpRefreshesTheStatusAndALaterEnableReopens) {
    rx->Enable();
    line().hang_up();
    expect_status("COM1:", false);
    EXPECT_EQ(serial_writes(), Journal{"PortOpen=True"});  // the control closed itself
    // Works only because the receiver asks the control for its state: had it remembered the port
    // as open, Enable would have done nothing, as the table above shows for an open port.
    rx->Enable();
    expect_status("COM1:", true);
}

TEST_F(PortControl, ClicksOnTheButtonsOpenAndClose) {
    // Goes through the commands the receiver offers the window, and must end in the same state as
    // a direct Enable or Disable.
    platform->commands->click(Control::Button_Enable);
    expect_status("COM1:", true);
    platform->commands->click(Control::Button_Disable);
    expect_status("COM1:", false);
}

}  // namespace
}  // namespace trevanqo::receiver::testing
