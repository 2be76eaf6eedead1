// The main window's logic with a fake UI and three scripted ports: start-up,
// the interface list, Connect, Disconnect, Close and the status hand-off.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <thread>

#include "texts/texts.h"
#include "app/port_hints.h"
#include "app/vk_dlg.h"
#include "bridge/navigation_dispatcher.h"
#include "fake_ui.h"
#include "link/frames.h"
#include "link/uart_tables.h"
#include "support/fake_spooler.h"
#include "support/scripted_device.h"
#include "support/stream_port.h"
#include "support/temp_folder.h"

namespace halvoran {
namespace {

using test::Bytes;
using test::FakeUi;
using test::MakeRecord;
using test::ScriptedDevice;
using test::StreamPort;
using test::TempFolder;

// The settings file a first start writes. Each value has three digits and each line ends in CRLF.
// PORT is the interface row (USB 0, LPT 1, COM 2), LPT, UART and USB hold port numbers counted
// from 1, and the two UART indexes hold list rows.
constexpr const char* kDefaultFile =
    "LANG=000\r\nPORT=000\r\nLPT=001\r\nUART=001\r\nUARTBAUDI=001\r\nUARTFORMATI=000\r\nUSB=001\r\n";

// The bytes of a mode command, in a form that compares directly with a scripted device's writes.
Bytes Command(uint8_t code) {
    ModeCommand command = MakeModeCommand(code);
    return Bytes(command.begin(), command.end());
}

// Three stream ports, each over its own scripted device, share one virtual time and one fake
// spooler. The window lives in an optional, so a table case can build a new one.
class DialogTest : public ::testing::Test {
protected:
    DialogTest() {
        usb.PortKind = kPortUsb;
        lpt.PortKind = kPortParallel;
        // The two pages a connect pre-fetches are cached, so a connect sends only the handshake.
        folder.Write("p1/logo.htm", "logo");
        folder.Write("p1/toc.htm", "toc");
    }
    // LANG=001 in a test's settings sets the process-wide language, which would carry over into
    // later tests without this reset.
    ~DialogTest() override { SetLanguageIndex(0); }

    // Binds a port to its scripted device, the shared virtual time and the fake spooler.
    PortEnv Env(ScriptedDevice& device) { return {&device, &time, &time, &spooler}; }

    PortSet Ports() {
        PortSet ports{&usb, &lpt, &com, {}, {}, {}};
        // Records the baud and format rows clamped and gives the COM port the connect timeout.
        // ConnectStoresOnlyTheSettingsOfItsInterface checks that ReadTimeout.
        ports.SetSerialLine = [this](uint8_t number, uint8_t baud, uint8_t format) {
            com.Configure(number, kConnectTimeoutMs, kConnectTimeoutMs);
            baudIndex = static_cast<uint8_t>(ClampSerialRow(baud));
            formatIndex = static_cast<uint8_t>(ClampSerialRow(format));
        };
        ports.SerialBaudIndex = [this] { return baudIndex; };
        ports.SerialFormatIndex = [this] { return formatIndex; };
        ports.DiscoverPorts = discover;
        // Set only when a test supplies a discovery. COM numbers then map to "/dev/com<n>", which
        // a hint shows for a number that discovery did not find.
        if (discover) ports.PortDevice = [](int kind, int number) {
            return kind == kPortSerial ? "/dev/com" + std::to_string(number) : std::string();
        };
        return ports;
    }

    // Creates the window as the toolkit does: first size event, then start-up.
    void Start(const char* settings = nullptr) {
        if (settings) folder.Write("sysinfo.inf", settings);
        // The program path lies inside the temp folder, so the settings file and the pages are
        // written there.
        dlg.emplace(*ui, *ui, Ports(), PortablePlaces(folder.Path() + "/halvoran-config"));
        // The size event comes before start-up, as the toolkit sends it; that first event only
        // arms the layout.
        dlg->OnSize(0, 0, 0);
        ASSERT_TRUE(dlg->OnInitDialog());
    }

    // A new window with a new UI, for the next case of a table.
    void Fresh() {
        // The old window is destroyed before its UI is replaced, because it was built on that UI.
        dlg.reset();
        ui = std::make_unique<FakeUi>();
    }

    ScriptedDevice& DeviceOf(int interfaceRow) {
        // Row -1 falls through to the COM device.
        return interfaceRow == kPortUsb ? usbDevice : interfaceRow == kPortParallel ? lptDevice : comDevice;
    }

    // The rows the user chooses, in this order.
    void Select(int interfaceRow, int numberRow, int baudRow = -1, int formatRow = -1) {
        // The interface goes first, because choosing it reselects that kind's stored port number;
        // row -1 chooses nothing.
        dlg->OnRowChosen(Control::InterfaceList, interfaceRow);
        dlg->OnRowChosen(Control::PortNumberList, numberRow);
        dlg->OnRowChosen(Control::BaudList, baudRow);
        dlg->OnRowChosen(Control::FormatList, formatRow);
    }

    Outcome ConnectOver(ScriptedDevice& device) {
        // The printer's reply is queued before Connect, so the handshake finds its answer.
        device.QueueReply(MakeRecord(Command(kModeConnect)));
        return dlg->OnConnect().What;
    }

    std::string Welcome() const { return folder.Path() + "/p1/welcome_local.htm"; }
    std::string Home() const { return folder.Path() + "/p1/homepage.html"; }
    std::string LastNavigation() { return ui->View.Navigations().back().Url; }
    test::StatusLine LastStatus() const { return ui->Shown.back(); }

    TempFolder folder;
    VirtualTime time;
    test::FakeSpooler spooler;
    ScriptedDevice usbDevice{time}, lptDevice{time}, comDevice{time};
    StreamPort usb{Env(usbDevice)}, lpt{Env(lptDevice)}, com{Env(comDevice)};
    uint8_t baudIndex = 0, formatIndex = 0;
    // Left empty, the window gets neither a port discovery nor device paths.
    std::function<std::vector<FoundPort>()> discover;
    std::unique_ptr<FakeUi> ui = std::make_unique<FakeUi>();
    std::optional<CvkDlg> dlg;
};

TEST_F(DialogTest, EachPortNumberRowTellsWhatItOpensAndMarksWhereSomethingIsAttached) {
    // Counts the discovery passes, so the test can tell when the window looks again.
    int discoveries = 0;
    discover = [&discoveries] {
        ++discoveries;
        FoundPort printer;
        printer.Number = 1;
        printer.Node = "/dev/bus/usb/001/002";
        printer.Product = "P1";
        printer.Serial = "A1";
        FoundPort adapter;
        adapter.Interface = PortInterface::Com;
        adapter.Number = 5;
        adapter.Node = "/dev/ttyUSB0";
        adapter.Manufacturer = "FTDI";
        adapter.HeldBy = {"minicom (process 77)"};
        FoundPort noUart;
        noUart.Interface = PortInterface::Com;
        noUart.Number = 2;
        noUart.Node = "/dev/ttyS1";
        noUart.Attached = false;
        return std::vector<FoundPort>{printer, adapter, noUart};
    };
    const char* settings = "LANG=000\r\nPORT=002\r\nLPT=001\r\nUART=005\r\nUARTBAUDI=001\r\nUARTFORMATI=000\r\nUSB=001\r\n";
    Start(settings);
    // PORT=002 starts on COM, so the hints are COM ones first. Index 4 is number 5, the adapter,
    // and index 1 is number 2, the serial line without a UART.
    auto& hints = ui->Hints[Control::PortNumberList];
    ASSERT_EQ(hints.size(), 16u);
    EXPECT_EQ(hints[4].Text, "/dev/ttyUSB0: FTDI - in use by minicom (process 77)");
    EXPECT_TRUE(hints[4].Attached);
    EXPECT_EQ(hints[1].Text, "/dev/ttyS1: no UART behind this device - free");
    EXPECT_FALSE(hints[1].Attached);
    EXPECT_EQ(hints[0].Text, "/dev/com1: nothing attached");
    EXPECT_FALSE(hints[0].Attached);

    dlg->OnRowChosen(Control::InterfaceList, kPortUsb);
    // One pass at start-up and one for this change of interface.
    EXPECT_EQ(discoveries, 2) << "each change of interface looks again";
    EXPECT_EQ(hints[0].Text, "/dev/bus/usb/001/002: P1 serial A1 - free");
    EXPECT_TRUE(hints[0].Attached);
    EXPECT_EQ(hints[1].Text, "no USB printer at this number");
    EXPECT_FALSE(hints[1].Attached);
    // The rows keep their texts, and nothing of this reaches the settings file.
    EXPECT_EQ(ui->Lists[Control::PortNumberList].Rows[0], "1");
    EXPECT_EQ(folder.Read("sysinfo.inf"), settings);

    // A printer plugged in after the start shows once a Connect has failed.
    auto earlier = discover;
    // Moves the printer to number 2 with a new node, to stand for one plugged in later.
    discover = [&discoveries, earlier] {
        std::vector<FoundPort> found = earlier();
        found.front().Number = 2;
        found.front().Node = "/dev/bus/usb/001/009";
        return found;
    };
    // Replacing the window keeps the same UI, so the hints reference taken earlier still reads the
    // live hints.
    dlg.emplace(*ui, *ui, Ports(), PortablePlaces(folder.Path() + "/halvoran-config"));
    dlg->OnSize(0, 0, 0);
    ASSERT_TRUE(dlg->OnInitDialog());
    Select(kPortUsb, 1);
    const int looked = discoveries;
    // No reply is queued on the USB device, so this Connect fails and then looks once more.
    EXPECT_EQ(dlg->OnConnect().What, Outcome::NotConnected);
    EXPECT_EQ(discoveries, looked + 1);
    EXPECT_EQ(hints[1].Text, "/dev/bus/usb/001/009: P1 serial A1 - free");
}

// A USB printer counted after the last port number keeps its description and says no number opens it.
TEST(PortHints, APrinterAfterTheLastNumberSaysNoNumberOpensIt) {
    FoundPort printer;
    printer.Product = "P1";
    printer.Serial = "Q17";
    printer.PastLastNumber = true;
    // A product with a serial number, joined to the no-number text after "; ".
    EXPECT_EQ(AttachedText(printer), "P1 serial Q17; after USB port 16: no port number opens it");
}

TEST_F(DialogTest, FirstStartWritesDefaultsAndShowsTheWelcomePageInEnglish) {
    Start();
    // Without a settings file, start-up writes the defaults.
    EXPECT_EQ(folder.Read("sysinfo.inf"), kDefaultFile);
    EXPECT_EQ(LanguageIndex(), 0);
    EXPECT_EQ(ui->Caption, "Halvoran Printer Config Tool V1.5");
    EXPECT_EQ(ui->AboutItem, "About...");
    EXPECT_EQ(ui->StatusLabel, "State:");
    EXPECT_EQ(ui->Lists[Control::InterfaceList].Rows, (std::vector<std::string>{"USB Port", "LPT Port", "COM Port"}));
    EXPECT_EQ(ui->Lists[Control::PortNumberList].Rows.size(), 16u);
    EXPECT_EQ(ui->Lists[Control::PortNumberList].Rows.back(), "16");
    EXPECT_EQ(ui->Lists[Control::BaudList].Rows.front(), BaudTable[0].Text);
    EXPECT_EQ(ui->Lists[Control::FormatList].Rows.size(), 6u);
    // The baud row comes from UARTBAUDI=001.
    EXPECT_EQ(ui->Lists[Control::BaudList].Selected, 1);
    EXPECT_EQ(ui->Lists[Control::InterfaceList].Selected, 0);
    EXPECT_EQ(ui->Texts[Control::ConnectButton], "Connect");
    EXPECT_EQ(ui->Texts[Control::SerialGroup], "");
    EXPECT_EQ(ui->Placements, (std::vector<Rect>{{192, 43, 1536, 864}}));
    EXPECT_EQ(ui->Fonts[Control::StatusBar], 19);
    EXPECT_EQ(ui->Fonts[Control::FormatList], 17);
    EXPECT_EQ(LastStatus(), (test::StatusLine{"Not connected to printer", false}));
    EXPECT_EQ(LastNavigation(), Welcome());
    EXPECT_FALSE(folder.Read("p1/welcome_local.htm").empty());
    // The bridge's dialog is the window's link object.
    EXPECT_EQ(dlg->Bridge().Dialog, &dlg->Link());
    EXPECT_EQ(dlg->Bridge().ProgramFolder, folder.Path());
}

// A port number row of -1 means none is selected. A missing key falls back to its default, and an
// out-of-range PORT selects no interface row.
TEST_F(DialogTest, StoredSettingsPreselectTheLists) {
    struct Case {
        const char* File;
        int Interface, Number, Baud;
        bool SerialEnabled;
        const char* Label;
    } cases[] = {
        // LPT3: serial settings off.
        {"LANG=000\r\nPORT=001\r\nLPT=003\r\n", 1, 2, 1, false, "SelectPort:"},
        // COM2 in Chinese: serial settings on.
        {"LANG=001\r\nPORT=002\r\nLPT=001\r\nUART=002\r\nUARTBAUDI=004\r\n", 2, 1, 4, true, "  选择接口:"},
        // No interface row 5: the port number keeps row 0, serial controls keep their state.
        {"LANG=000\r\nPORT=005\r\nLPT=001\r\nUART=001\r\nUARTBAUDI=007\r\n", -1, 0, -1, true, "SelectPort:"},
        // USB 0 and USB 17 name no row.
        {"LANG=000\r\nPORT=000\r\nLPT=001\r\nUART=001\r\nUARTBAUDI=001\r\nUARTFORMATI=000\r\nUSB=000\r\n", 0, -1, 1, false, "SelectPort:"},
        {"LANG=000\r\nPORT=000\r\nLPT=001\r\nUART=001\r\nUARTBAUDI=001\r\nUARTFORMATI=000\r\nUSB=017\r\n", 0, -1, 1, false, "SelectPort:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        Fresh();
        // Each case starts a new window and UI, so no selection carries over.
        Start(c.File);
        EXPECT_EQ(ui->Lists[Control::InterfaceList].Selected, c.Interface);
        EXPECT_EQ(ui->Lists[Control::PortNumberList].Selected, c.Number);
        EXPECT_EQ(ui->Lists[Control::BaudList].Selected, c.Baud);
        EXPECT_TRUE(ui->Enabled(Control::PortNumberList));
        for (Control serial : {Control::SerialGroup, Control::BaudLabel, Control::FormatLabel, Control::BaudList,
                               Control::FormatList}) {
            EXPECT_EQ(ui->Enabled(serial), c.SerialEnabled);
        }
        EXPECT_EQ(ui->Texts[Control::InterfaceLabel], c.Label);
    }
}

TEST_F(DialogTest, InterfaceChangeSelectsThatKindsPortNumber) {
    // Stored numbers: LPT 4 is row 3, UART 7 is row 6 and USB 2 is row 1.
    Start("LANG=000\r\nPORT=000\r\nLPT=004\r\nUART=007\r\nUARTBAUDI=001\r\nUARTFORMATI=000\r\nUSB=002\r\n");
    struct Case {
        int Row, Number;
        bool Serial;
    } cases[] = {{2, 6, true}, {1, 3, false}, {0, 1, false}, {2, 6, true}};
    for (const Case& c : cases) {
        dlg->OnRowChosen(Control::InterfaceList, c.Row);
        EXPECT_EQ(ui->Lists[Control::PortNumberList].Selected, c.Number) << c.Row;
        EXPECT_EQ(ui->Enabled(Control::BaudList), c.Serial) << c.Row;
    }
}

// After a successful Connect, only PORT and the chosen interface's keys differ from the file
// before it; the other keys keep their earlier values.
TEST_F(DialogTest, ConnectStoresOnlyTheSettingsOfItsInterface) {
    struct Case {
        const char* Name;
        int Interface, Number, Baud, Format;
        const char* File;
    } cases[] = {
        {"COM3", 2, 2, 0, 1,
         "LANG=001\r\nPORT=002\r\nLPT=005\r\nUART=003\r\nUARTBAUDI=000\r\nUARTFORMATI=001\r\nUSB=004\r\n"},
        {"COM1 without baud row", 2, 0, -1, 2,
         "LANG=001\r\nPORT=002\r\nLPT=005\r\nUART=001\r\nUARTBAUDI=005\r\nUARTFORMATI=002\r\nUSB=004\r\n"},
        {"LPT2", 1, 1, 0, 1,
         "LANG=001\r\nPORT=001\r\nLPT=002\r\nUART=006\r\nUARTBAUDI=003\r\nUARTFORMATI=004\r\nUSB=004\r\n"},
        {"USB16", 0, 15, 0, 1,
         "LANG=001\r\nPORT=000\r\nLPT=005\r\nUART=006\r\nUARTBAUDI=003\r\nUARTFORMATI=004\r\nUSB=016\r\n"},
    };
    const char* before = "LANG=001\r\nPORT=000\r\nLPT=005\r\nUART=006\r\nUARTBAUDI=003\r\nUARTFORMATI=004\r\nUSB=004\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Fresh();
        Start(before);
        Select(c.Interface, c.Number, c.Baud, c.Format);
        EXPECT_EQ(ConnectOver(DeviceOf(c.Interface)), Outcome::Done);
        EXPECT_EQ(folder.Read("sysinfo.inf"), c.File);
        // The port number is the row plus one, so USB row 15 is USB=016.
        EXPECT_EQ(dlg->Bridge().Port->PortNumber, c.Number + 1);
        EXPECT_EQ(dlg->Bridge().Port->ReadTimeout, kConnectTimeoutMs);
        // The text is Chinese because the settings file has LANG=001.
        EXPECT_EQ(LastStatus(), (test::StatusLine{"已连接!", false}));
        EXPECT_EQ(LastNavigation(), Home());
        EXPECT_FALSE(ui->Enabled(Control::ConnectButton));
        EXPECT_TRUE(ui->Enabled(Control::DisconnectButton));
        dlg->OnDisconnect();  // leaves the port closed for the next case
    }
}

// A failed Connect writes no settings and navigates nowhere. It releases the port and shows the
// red failure text with a cause.
TEST_F(DialogTest, FailedConnectShowsRedTextAndWritesNothing) {
    struct Case {
        const char* Name;
        int Interface;
        bool FailOpen;
        const char* Cause;  // what the cause shown with the system's text says
    } cases[] = {{"port cannot be opened", 2, true, "Permission denied (open): no permission: add the user to the dialout group"},
                 {"printer silent", 2, false, "no answer within 10 s (0 of 4 bytes arrived) (read): check the cable"},
                 {"no interface row", -1, false, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Fresh();
        // The COM device is shared across cases, so each case sets its open failure and the end of
        // the loop clears it.
        comDevice.FailOpen(c.FailOpen);
        Start("LANG=000\r\n");
        Select(c.Interface, 2, 0, 0);
        size_t navigations = ui->View.Navigations().size();
        // A silent printer fails after the 10 s read limit in virtual time.
        EXPECT_EQ(dlg->OnConnect().What, Outcome::NotConnected);
        // The status just before the last is the wait text shown during the attempt.
        EXPECT_EQ(ui->Shown.end()[-2], (test::StatusLine{"Connecting the printer, please wait!", false}));
        EXPECT_EQ(LastStatus(), (test::StatusLine{"Fail to connect printer, please check connection", true}));
        const std::string cause = dlg->StatusBar().CauseText();
        EXPECT_NE(cause.find(c.Cause), std::string::npos) << cause;
        // The cause is empty exactly when the case expects none, as with no interface row.
        EXPECT_EQ(cause.empty(), *c.Cause == 0) << cause;
        EXPECT_EQ(folder.Read("sysinfo.inf"), "LANG=000\r\n");
        EXPECT_TRUE(ui->Enabled(Control::ConnectButton));
        EXPECT_EQ(ui->View.Navigations().size(), navigations);
        EXPECT_FALSE(com.IsOpen()) << "released";
        EXPECT_EQ(dlg->Bridge().Port, nullptr) << "the released port is not kept";

        // The following Disconnect sends nothing.
        size_t writes = comDevice.Writes().size();
        dlg->OnDisconnect();
        EXPECT_EQ(comDevice.Writes().size(), writes);
        EXPECT_EQ(dlg->Bridge().Port, nullptr);
        comDevice.FailOpen(false);
    }
}

TEST_F(DialogTest, AQueuePrintingOnThePortFailsConnectWithItsCause) {
    // The queue office prints to COM2, which the serial row 1 selects, and a job is marked
    // printing on it.
    spooler.Add("office", "COM2:");
    spooler.Busy = {"office"};
    Start("LANG=000\r\n");
    Select(kPortSerial, 1, 0, 0);
    dlg->OnConnect();
    EXPECT_EQ(LastStatus(), (test::StatusLine{"Fail to connect printer, please check connection", true}));
    EXPECT_EQ(dlg->StatusBar().MessageText(), "Fail to connect printer, please check connection");
    EXPECT_EQ(dlg->StatusBar().CauseText(), "a print job is printing on this port");
    // The port is never opened while the job prints, and the queue keeps its port.
    EXPECT_EQ(comDevice.OpenCount(), 0) << "the job keeps the line to itself";
    EXPECT_EQ(spooler.Port("office"), "COM2:");

    // The next text goes without the cause; the next Connect looks again.
    spooler.Busy.clear();
    ConnectOver(comDevice);
    EXPECT_EQ(LastStatus(), (test::StatusLine{"Printer has been successfully connected ", false}));
    EXPECT_TRUE(dlg->StatusBar().CauseText().empty());
    // A successful Connect moves the queue to FILE:, and Close gives its port back.
    EXPECT_EQ(spooler.Port("office"), "FILE:");
    dlg->OnClose();
    EXPECT_EQ(spooler.Port("office"), "COM2:");
}

// Closing the window after a link error (the port closed alone) still gives
// the queues on the port back.
TEST_F(DialogTest, CloseAfterALinkErrorGivesTheQueuesBack) {
    spooler.Add("office", "COM2:");
    Start();
    Select(kPortSerial, 1, 0, 0);
    ConnectOver(comDevice);
    ASSERT_EQ(spooler.Port("office"), "FILE:");
    // The port is closed outside the window, as after a link error.
    com.Close();
    dlg->OnClose();
    EXPECT_EQ(ui->Ended, 1);
    EXPECT_EQ(spooler.Port("office"), "COM2:");
}

// After a failed connect a link on the welcome page is refused without
// touching the released port, and navigation stays usable.
TEST_F(DialogTest, LinkAfterAFailedConnectIsRefusedWithoutTouchingThePort) {
    Start("LANG=000\r\n");
    // No reply is queued, so the printer on COM3 stays silent.
    Select(kPortSerial, 2, 0, 0);
    dlg->OnConnect();  // the printer stays silent
    ASSERT_EQ(LastStatus(), (test::StatusLine{"Fail to connect printer, please check connection", true}));
    const size_t writes = comDevice.Writes().size(), opens = comDevice.OpenCount();

    // The welcome page itself, its frames, then a link to a page not yet cached.
    for (const std::string& url : {Welcome(), Welcome(), folder.Path() + "/p1/status.htm"}) {
        NavigationEvent event{url};
        OnBeforeNavigate2(dlg->Bridge(), event);
        // The welcome page loads again, for its frames; only the uncached page is cancelled.
        if (url != Welcome()) EXPECT_TRUE(event.Cancel);
    }
    EXPECT_EQ(comDevice.Writes().size(), writes);
    EXPECT_EQ(comDevice.OpenCount(), opens);
    EXPECT_EQ(LastStatus(), (test::StatusLine{"Fail to connect printer, please check connection", true}));
    // The failed Connect leaves navigation idle.
    EXPECT_EQ(dlg->Bridge().NavState, Idle) << "a blocked state would also refuse the next connect's home page";
}

TEST_F(DialogTest, DisconnectWhileNotConnectedReturnsToTheWelcomePage) {
    Start();
    // A disabled Connect button and a blocked navigation state stand for a connect left half done;
    // Disconnect undoes both without writing.
    ui->EnableControl(Control::ConnectButton, false);
    dlg->Bridge().NavState = Blocked;
    dlg->OnDisconnect();
    EXPECT_TRUE(comDevice.Writes().empty() && usbDevice.Writes().empty());
    EXPECT_EQ(dlg->Bridge().NavState, Idle);
    EXPECT_EQ(LastStatus(), (test::StatusLine{"Not connected to printer", false}));
    EXPECT_EQ(LastNavigation(), Welcome());
    EXPECT_TRUE(ui->Enabled(Control::ConnectButton));
    EXPECT_EQ(ui->Ended, 0);
}

TEST_F(DialogTest, CloseWhileConnectedSendsTheDisconnectCommandAndEnds) {
    Start();
    Select(0, 0);
    ConnectOver(usbDevice);
    ASSERT_TRUE(usb.IsOpen());
    size_t shown = ui->Shown.size(), navigations = ui->View.Navigations().size();
    dlg->OnClose();
    // The last write is the disconnect command, sent before the port closes.
    EXPECT_EQ(usbDevice.Writes().back(), Command(kModeDisconnect));
    EXPECT_FALSE(usb.IsOpen());
    EXPECT_EQ(ui->Ended, 1);
    EXPECT_EQ(ui->Shown.size(), shown) << "no status text while closing";
    EXPECT_EQ(ui->View.Navigations().size(), navigations) << "no welcome page while closing";
}

TEST_F(DialogTest, ConnectClearsAPendingCloseRequest) {
    Start();
    // A close request left pending from before must not end the window at the next Disconnect.
    dlg->Closing = 1;
    Select(0, 0);
    ConnectOver(usbDevice);
    dlg->OnDisconnect();
    EXPECT_EQ(ui->Ended, 0);
}

// Close or Disconnect while an upload or a restart wait runs only asks; the
// worker's own Disconnect at its end then closes the window.
TEST_F(DialogTest, CloseDuringAWorkerOnlyAsksAndTheWorkerEndsTheWindow) {
    struct Case {
        const char* Name;
        bool Upload;
        bool Ok;
    } cases[] = {{"upload OK", true, true},
                 {"upload Cancel", true, false},
                 {"restart OK", false, true},
                 {"restart Cancel", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Fresh();
        Start();
        Select(0, 0);
        ConnectOver(usbDevice);
        std::atomic<bool>& running = c.Upload ? dlg->Bridge().DownloadRunning : dlg->Bridge().RestartRunning;
        std::atomic<uint8_t>& stop = c.Upload ? dlg->Bridge().StopDownload : dlg->Bridge().StopRestart;
        // Raising a running flag by hand stands for an upload or restart wait in progress.
        stop = 0;
        running = true;
        ui->AnswerOk = c.Ok;

        dlg->OnClose();
        ASSERT_EQ(ui->Questions.size(), 1u);
        EXPECT_EQ(ui->Questions[0], c.Upload ? "Download in process , do you sure stop the app? "
                                            : "The printer is rebooting. Are you sure to stop the Configuration Tool anyway!");
        // Only OK sets the stop request; either answer leaves the port open and the window
        // running.
        EXPECT_EQ(stop, c.Ok ? 1 : 0);
        EXPECT_TRUE(usb.IsOpen()) << "nothing else changes";
        EXPECT_EQ(ui->Ended, 0);

        // The worker ends: its handle goes invalid, then it hands Disconnect over.
        std::thread worker([&] {
            // The worker clears its flag, then posts Disconnect to the window's thread.
            running = false;
            dlg->Link().PostToWindowThread([&] { dlg->Link().OnDisconnect(); });
        });
        worker.join();
        EXPECT_EQ(ui->Ended, 0) << "handed to the window's thread";
        EXPECT_EQ(ui->RunPosted(), 1);
        // The posted Disconnect ends the window in every case, after either answer.
        EXPECT_EQ(ui->Ended, 1);
        EXPECT_FALSE(usb.IsOpen());
        EXPECT_EQ(usbDevice.Writes().back(), Command(kModeDisconnect));
    }
}

TEST_F(DialogTest, DisconnectAnsweredWhileTheWorkerFinishes) {
    Start();
    Select(0, 0);
    ConnectOver(usbDevice);
    dlg->Bridge().RestartRunning = true;
    // While the box shows, the monitor gives up and hands its Disconnect over.
    ui->WhileAsking = [&] {
        std::thread monitor([&] {
            dlg->Bridge().RestartRunning = false;
            dlg->Link().PostToWindowThread([&] { dlg->Link().OnDisconnect(); });
        });
        monitor.join();
        ui->RunPosted();
    };
    dlg->OnDisconnect();
    EXPECT_EQ(dlg->Bridge().StopRestart, 1) << "a later OK only sets the stop request";
    // The port is already closed by the monitor's Disconnect, and the window still runs.
    EXPECT_FALSE(usb.IsOpen());
    EXPECT_EQ(LastNavigation(), Welcome());
    EXPECT_EQ(ui->Ended, 0);
}

TEST_F(DialogTest, WorkerStatusTextReturnsOnceTheWindowTookIt) {
    Start();
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        // A status text from another thread is posted and waits until the window's thread takes
        // it.
        dlg->Link().SetStatusText("Sending data to printer : 3", false, {});
        returned = true;
    });
    ui->WaitForPosted();
    // The worker is still held, and the text is not shown yet.
    EXPECT_FALSE(returned);
    EXPECT_NE(LastStatus().Text, "Sending data to printer : 3");
    ui->RunPosted();
    worker.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(LastStatus(), (test::StatusLine{"Sending data to printer : 3", false}));
    EXPECT_EQ(dlg->Link().MessageText(), "Sending data to printer : 3");

    // A window that no longer runs tasks does not hold the worker forever.
    std::thread late([&] { dlg->Link().SetStatusText("late", true, {}); });
    ui->WaitForPosted();
    // Dropping the posted task releases the late worker and leaves the text unchanged.
    ui->DropPosted();
    late.join();
    EXPECT_EQ(dlg->Link().MessageText(), "Sending data to printer : 3");
}

TEST_F(DialogTest, LayoutPassesAfterStartUp) {
    // Fixed control sizes give known positions: the status bar is 24 high and the format list 138
    // by 22.
    ui->Sizes[Control::FormatList] = {138, 22};
    ui->Sizes[Control::StatusBar] = {800, 24};
    dlg.emplace(*ui, *ui, Ports(), PortablePlaces(folder.Path() + "/halvoran-config"));
    dlg->OnSize(0, 640, 480);
    EXPECT_TRUE(ui->Moves.empty()) << "the first size event only arms the layout";
    dlg->OnSize(0, 800, 600);  // the pass caused by the placement
    ASSERT_EQ(ui->Moves.size(), 11u) << "the status bar stays where it placed itself";
    // The repainted strip runs from y 488 to the bottom edge at 600, 112 high.
    EXPECT_EQ(ui->Invalidated, (std::vector<Rect>{{0, 488, 800, 112}}));
    EXPECT_EQ(ui->WholeInvalidations, 0);
    ui->Moves.clear();
    dlg->OnSize(kSizeMaximized, 1000, 700);
    ASSERT_EQ(ui->Moves.size(), 12u);
    // Maximized, the status bar moves to 700 - 24 = 674 and keeps its width of 800, which is the
    // twelfth move.
    EXPECT_EQ(ui->Moves.back(), (ControlMove{Control::StatusBar, {0, 674, 800, 24}}));
    EXPECT_EQ(ui->WholeInvalidations, 1);
}

TEST_F(DialogTest, AboutCommandIgnoresTheLowFourBits) {
    Start();
    // The low four bits are masked off, so kAboutCommand | 0x3 still opens the About box.
    EXPECT_TRUE(dlg->OnSysCommand(kAboutCommand | 0x3));
    EXPECT_FALSE(dlg->OnSysCommand(0xF060));  // close: default handling
    EXPECT_EQ(ui->AboutBoxes, 1);
}

}  // namespace
}  // namespace halvoran
