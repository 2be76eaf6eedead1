/*
 * The main window's logic. It keeps its own row count and selection for each of four lists
 * (interface, port number, baud, format) and mirrors every change onto the WindowUi. On connect it
 * turns the selections into LinkSettings for the Session, which is built with this window as its
 * front end. It also moves the browser between the welcome page and the homepage. OnInitDialog
 * must run first: it loads the settings the lists are filled from. Every handler runs on the logic
 * thread.
 */
#include "app/vk_dlg.h"

#include <cassert>
#include <utility>

#include "app/layout.h"
#include "app/port_hints.h"
#include "bridge/page_path.h"
#include "bridge/welcome_page.h"
#include "link/uart_tables.h"
#include "texts/texts.h"

namespace halvoran {

namespace {

// A list row as the commands use it: no selection (-1) becomes 255.
uint8_t RowValue(int row) { return static_cast<uint8_t>(row); }

// Maps a list control to its slot in lists_; -1 for any control that is not one of the four lists.
int ListIndex(Control list) {
    switch (list) {
        case Control::InterfaceList: return 0;
        case Control::PortNumberList: return 1;
        case Control::BaudList: return 2;
        case Control::FormatList: return 3;
        default: return -1;
    }
}

}  // namespace

CvkDlg::CvkDlg(WindowUi& ui, LogicQueue& logic, PortSet ports, ProgramPlaces places)
    : ui_(ui), logic_(logic), session_(*this, logic, std::move(ports), std::move(places)) {}

void CvkDlg::AssertLogicThread() const { assert(logic_.IsCurrent()); }

// Only for the four list controls; FindList is the checked form, giving null for other controls.
CvkDlg::ListState& CvkDlg::List(Control list) { return lists_[ListIndex(list)]; }

const CvkDlg::ListState* CvkDlg::FindList(Control list) const {
    const int index = ListIndex(list);
    return index < 0 ? nullptr : &lists_[index];
}

int CvkDlg::SelectedRow(Control list) const {
    const ListState* state = FindList(list);
    return state ? state->Selected : -1;
}

void CvkDlg::FillList(Control list, const std::vector<std::string>& rows, int selected) {
    ListState& state = List(list);
    state.Rows = static_cast<int>(rows.size());
    // A selection outside 0 to Rows-1 becomes -1, so a stored setting past the table's end leaves
    // the list unselected.
    state.Selected = selected >= 0 && selected < state.Rows ? selected : -1;
    ui_.ShowList(list, rows, state.Selected);
}

void CvkDlg::SelectRow(Control list, int row) {
    ListState& state = List(list);
    // Selecting a row the list does not have leaves it without a selection.
    state.Selected = row >= 0 && row < state.Rows ? row : -1;
    ui_.SelectRow(list, state.Selected);
}

bool CvkDlg::OnInitDialog() {
    AssertLogicThread();
    session_.LoadSettings();
    ui_.ShowAboutItem(Tr(text::AboutItem));
    // Cleared so that the Disconnect command disconnects rather than ending the window.
    Closing = 0;
    FillTextsAndLists();

    StatusBar().SetLabel(Tr(text::StatusLabel));
    ui_.ShowStatusBar(StatusBar());
    // The first OnSize only advances SizeState, so this call places nothing.
    if (const auto sized = ui_.PlaceWindow(WindowPlacement(ui_.Screen().PrimaryScreen)))
        OnSize(sized->Type, sized->Width, sized->Height);
    SetUpFonts();

    session_.ShowStatus(Tr(text::NotConnected));
    // The welcome page is generated into the page cache before the browser is pointed at its file.
    GenerateWelcomePage(Bridge());
    ui_.Browser().Navigate(WelcomePageFile(SysInfo().ProgramFolder));
    return true;
}

void CvkDlg::FillTextsAndLists() {
    const CSysInfo& settings = SysInfo();
    ui_.SetCaption(std::string(Tr(text::WindowTitle)) + text::Version);
    ui_.SetControlText(Control::SerialGroup, "");
    ui_.SetControlText(Control::BaudLabel, Tr(text::BaudLabel));
    ui_.SetControlText(Control::FormatLabel, Tr(text::FormatLabel));

    std::vector<std::string> rows;
    for (int row = 0; row < kSerialRowCount; ++row) rows.emplace_back(BaudTable[row].Text);
    FillList(Control::BaudList, rows, settings.UartBaudSetting);
    rows.clear();
    for (int row = 0; row < kSerialRowCount; ++row) rows.emplace_back(FormatTable[row].Text);
    FillList(Control::FormatList, rows, settings.UartFormatSetting);

    // Filled without a selection; the stored PortSetting is selected just below, and a value above
    // 2 leaves none.
    FillList(Control::InterfaceList, {Tr(text::InterfaceUsb), Tr(text::InterfaceLpt), Tr(text::InterfaceCom)}, -1);
    rows.clear();
    for (int row = 0; row < kPortNumberRows; ++row) rows.push_back(std::to_string(row + 1));
    // Rows "1" up to kPortNumberRows with row 0 selected; OnInterfaceChanged then selects the
    // stored port for the chosen interface.
    FillList(Control::PortNumberList, rows, 0);

    SelectRow(Control::InterfaceList, settings.PortSetting);
    // SelectRow does not call OnInterfaceChanged itself, so the port list and serial controls are
    // set up explicitly here.
    OnInterfaceChanged();

    ui_.SetControlText(Control::InterfaceLabel, Tr(text::SelectPortLabel));
    ui_.SetControlText(Control::ConnectButton, Tr(text::ConnectButton));
    ui_.SetControlText(Control::DisconnectButton, Tr(text::DisconnectButton));
}

void CvkDlg::SetUpFonts() {
    int dpi = ui_.Screen().PixelsPerInchY;
    int controlHeight = FontPixelHeight(14, dpi);  // also the status bar's
    int serialHeight = FontPixelHeight(13, dpi);
    ui_.SetControlFont(Control::StatusBar, controlHeight);
    for (Control c : {Control::ConnectButton, Control::DisconnectButton, Control::InterfaceList,
                      Control::InterfaceLabel, Control::PortNumberList}) {
        ui_.SetControlFont(c, controlHeight);
    }
    for (Control c : {Control::SerialGroup, Control::BaudLabel, Control::FormatLabel, Control::BaudList,
                      Control::FormatList}) {
        ui_.SetControlFont(c, serialHeight);
    }
}

void CvkDlg::OnRowChosen(Control list, int row) {
    AssertLogicThread();
    // List does not check its argument, so any other control is turned away here first.
    if (FindList(list) == nullptr) return;
    ListState& state = List(list);
    state.Selected = row >= 0 && row < state.Rows ? row : -1;
    if (list == Control::InterfaceList) OnInterfaceChanged();
}

void CvkDlg::OnInterfaceChanged() {
    const CSysInfo& settings = SysInfo();
    uint8_t stored;
    switch (SelectedRow(Control::InterfaceList)) {
        case kPortUsb: stored = settings.UsbSetting; break;
        case kPortParallel: stored = settings.LptSetting; break;
        case kPortSerial: stored = settings.UartSetting; break;
        // With no interface selected, the port list and serial controls are left as they are.
        default: return;
    }
    RefreshPortHints();
    // Stored port numbers count from 1 and rows from 0: UsbSetting 3 selects row 2, shown as "3";
    // a stored 0 gives -1, no selection.
    SelectRow(Control::PortNumberList, static_cast<int>(stored) - 1);
    ui_.EnableControl(Control::PortNumberList, true);
    // The baud and format controls are enabled only for the serial row and disabled for USB and
    // parallel.
    bool serial = SelectedRow(Control::InterfaceList) == kPortSerial;
    for (Control c : {Control::SerialGroup, Control::BaudLabel, Control::FormatLabel, Control::BaudList,
                      Control::FormatList}) {
        ui_.EnableControl(c, serial);
    }
}

void CvkDlg::RefreshPortHints() {
    ShowPortHints(ui_, session_.Ports(), SelectedRow(Control::InterfaceList));
}

void CvkDlg::OnSize(int type, int cx, int cy) {
    AssertLogicThread();
    // SizeState steps 0 to 1 to 2: the first size event is ignored, the second lays out everything
    // except the status bar, and later ones lay out everything.
    if (SizeState == 0) {
        SizeState = 1;
        return;
    }
    LayoutControls(type, cx, cy);
}

void CvkDlg::LayoutControls(int type, int cx, int cy) {
    std::vector<ControlMove> moves = ComputeLayout(cx, cy, [this](Control c) { return ui_.ControlSize(c); });
    if (SizeState == 1) {
        // The first pass leaves the status bar where it placed itself.
        SizeState = 2;
        std::erase_if(moves, [](const ControlMove& move) { return move.Which == Control::StatusBar; });
    }
    // The bottom band is the full-width strip kBottomBandHeight high along the window's lower
    // edge.
    ui_.MoveControls(moves, {0, cy - kBottomBandHeight, cx, kBottomBandHeight}, type == kSizeMaximized);
}

bool CvkDlg::OnSysCommand(unsigned commandId) {
    AssertLogicThread();
    // Any id that differs from kAboutCommand only in its lowest four bits counts as the About
    // item.
    if ((commandId & ~0xFu) != kAboutCommand) return false;
    ui_.ShowAboutBox();
    return true;
}

Result CvkDlg::OnConnect() {
    AssertLogicThread();
    Closing = 0;
    LinkSettings link;
    link.FormatRow = RowValue(SelectedRow(Control::FormatList));
    link.BaudRow = RowValue(SelectedRow(Control::BaudList));
    // Row 0 gives port 1; with no selection, 255 + 1 wraps to 0 in the cast.
    link.PortNumber = static_cast<uint8_t>(RowValue(SelectedRow(Control::PortNumberList)) + 1);
    link.Interface = RowValue(SelectedRow(Control::InterfaceList));

    Result connected = session_.Connect(link);
    // Only NotConnected returns here; LinkFailed leaves the link up, so the homepage is still
    // shown and the buttons switch.
    if (connected.What == Outcome::NotConnected) {
        // A printer plugged in since the list was filled shows up where the
        // user looks next.
        RefreshPortHints();
        return connected;
    }
    ui_.Browser().Navigate(LocalPagePath(SysInfo().ProgramFolder, "/homepage.html"));
    ui_.EnableControl(Control::DisconnectButton, true);
    ui_.EnableControl(Control::ConnectButton, false);
    return connected;
}

void CvkDlg::OnDisconnect() {
    AssertLogicThread();
    // While a worker runs, the user may only ask it to stop; the link stays up and nothing else
    // changes here.
    if (const Running worker = session_.Worker(); worker != Running::Nothing) {
        const TextPair& question = worker == Running::Upload ? text::StopWhileDownloading : text::StopWhileRebooting;
        if (ui_.AskOkCancel(Tr(question), false)) session_.StopWorker(worker);
        return;
    }
    // When closing, only the link is ended before the window closes; the bridge reset and welcome
    // page are skipped.
    if (Closing) {
        session_.CloseLink();
        ui_.EndDialog();
        return;
    }
    session_.Disconnect();
    ui_.Browser().Navigate(WelcomePageFile(SysInfo().ProgramFolder));
    ConnectPossible();
    RefreshPortHints();
}

void CvkDlg::OnClose() {
    // Closing goes through OnDisconnect; if a worker is running, the window stays open after the
    // stop question, with Closing still set, so a later OnDisconnect ends it.
    Closing = 1;
    OnDisconnect();
}

}  // namespace halvoran
