/*
 * Restores the bridge's navigation state and routes status texts to the window, doing nothing when
 * there is no window or port.
 */
#include "bridge/panel_bridge.h"

#include "texts/failure_text.h"

#include <utility>

namespace halvoran {

// Leaves the worker results, the stop flags, DownloadMode, the buffers, the clocks and the threads
// as they are. FramesetPhase returns to 1, so navigation starts again in the home page's frameset
// phase.
void PanelBridge::Reset(BridgeWindow* dialog, std::string programFolder) {
    Dialog = dialog;
    ProgramFolder = std::move(programFolder);
    Port = nullptr;
    PostData = nullptr;
    UploadFile = nullptr;
    CurrentPage.clear();
    CurrentFile.clear();
    PreviousPage.clear();
    PreviousFile.clear();
    DownloadFileName.clear();
    RestartRunning = false;
    DownloadRunning = false;
    NavState = Idle;
    NavCounter = 0;
    FirstNavDone = 0;
    FramesetPhase = 1;
}

void ShowStatus(PanelBridge& bridge, const std::string& text, const std::string& cause) {
    if (bridge.Dialog) bridge.Dialog->SetStatusText(text, false, cause);
}

void ShowError(PanelBridge& bridge, const std::string& text, const std::string& cause) {
    if (bridge.Dialog) bridge.Dialog->SetStatusText(text, true, cause);
}

std::string PortCause(const PanelBridge& bridge) {
    return bridge.Port ? FailureCause(bridge.Port->LastFailure()) : std::string();
}

}  // namespace halvoran
