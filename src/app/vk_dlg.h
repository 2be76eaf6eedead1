// CvkDlg: the main window's logic over a Session. Start-up, the layout rule,
// the interface list, the Connect and Disconnect commands and the status bar.
// It keeps the window's lists itself (rows and selections, which the window
// reports as the user chooses), lays the window out and calls the session;
// everything on screen goes through WindowUi, so the logic runs without a
// display. Every call is made on the logic thread.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "app/logic_thread.h"
#include "app/session.h"
#include "app/window_ui.h"

namespace halvoran {

inline constexpr unsigned kAboutCommand = 16;
inline constexpr int kSizeMaximized = 2;
inline constexpr int kPortNumberRows = 16;

class CvkDlg final : public SessionFrontEnd {
public:
    // places: where the settings file and the page cache lie. The window,
    // the queue and the ports outlive the dialog.
    CvkDlg(WindowUi& ui, LogicQueue& logic, PortSet ports, ProgramPlaces places);

    // Start-up of the window: settings, language, texts and lists, status bar,
    // placement, fonts, bridge, welcome page. Returns true.
    bool OnInitDialog();
    // The user chose row of list (-1: none); the interface list then runs
    // OnInterfaceChanged.
    void OnRowChosen(Control list, int row);
    void OnInterfaceChanged();
    // The first size event arrives before start-up and only arms the layout.
    void OnSize(int type, int cx, int cy);
    void LayoutControls(int type, int cx, int cy);
    // True when the command was the About item; false means default handling.
    bool OnSysCommand(unsigned commandId);
    // Connects with the selections of the four lists.
    Result OnConnect();
    void OnDisconnect();
    // The close request: the Disconnect command, which then ends the window.
    void OnClose();

    // Selects row of list as the logic's own choice (-1 or a row the list
    // does not have: no selection); the window shows it.
    void SelectRow(Control list, int row);
    // The selected row of a list, -1 without a selection.
    int SelectedRow(Control list) const;

    Session& Link() { return session_; }
    CColorStatusBar& StatusBar() { return session_.StatusBar(); }
    const CSysInfo& SysInfo() const { return session_.Settings(); }
    PanelBridge& Bridge() { return session_.Bridge(); }

    // SessionFrontEnd
    void StatusShown(const CColorStatusBar& bar) override { ui_.ShowStatusBar(bar); }
    void DisconnectAsked() override { OnDisconnect(); }
    void ConnectPossible() override { ui_.EnableControl(Control::ConnectButton, true); }
    BrowserView& Browser() override { return ui_.Browser(); }
    BrowserArea BrowserAreaSize() override { return ui_.BrowserAreaSize(); }
    bool AskOkCancel(const std::string& text, bool warningIcon) override {
        return ui_.AskOkCancel(text, warningIcon);
    }
    std::optional<std::string> AskSavePath(const SaveFilter& filter) override { return ui_.AskSavePath(filter); }

    // 0 no size event yet, 1 first size event seen, 2 first layout pass done.
    uint8_t SizeState = 0;
    // A close request is pending: Disconnect ends the window.
    uint8_t Closing = 0;

private:
    struct ListState {
        int Rows = 0;
        int Selected = -1;
    };
    ListState& List(Control list);
    const ListState* FindList(Control list) const;
    void FillList(Control list, const std::vector<std::string>& rows, int selected);
    void FillTextsAndLists();
    void SetUpFonts();
    // What each port number of the chosen interface opens, looked up afresh.
    void RefreshPortHints();
    void AssertLogicThread() const;

    WindowUi& ui_;
    // Only asserted against: release builds leave it unread.
    [[maybe_unused]] LogicQueue& logic_;
    // InterfaceList, PortNumberList, BaudList, FormatList.
    std::array<ListState, 4> lists_{};
    // Declared last: its workers are joined before the members they reach go.
    Session session_;
};

}  // namespace halvoran
