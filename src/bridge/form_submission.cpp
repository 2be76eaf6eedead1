/*
 * Sends a form's data to the printer as a POST over the bridge's port, reads the answer record and
 * writes it to the page's cache file. A failed write or read shows a communication error, blocks
 * navigation, closes the port and returns false. A set record marker blocks navigation and either
 * drops a serial link or starts the restart monitor, clearing the cache for some pages. An
 * unmarked answer fetches the previous page again and returns whether the cache file was written.
 */
#include "bridge/form_submission.h"

#include "texts/texts.h"
#include "bridge/page_cache.h"
#include "bridge/panel_bridge.h"
#include "bridge/request_builder.h"
#include "bridge/restart_monitor.h"

namespace halvoran {

namespace {

// Forms whose marked answer changes the pages the cache holds.
bool ResetsCacheWhenMarked(std::string_view pagePath) {
    return pagePath == "/prssvcfg.htm" || pagePath == "/prsldcfg.htm";
}

}  // namespace

bool SubmitForm(std::string_view pagePath, const char* formData, PanelBridge& bridge,
                const std::string& localPath, int32_t contentLength) {
    // A null formData is sent as an empty form.
    if (!BuildRequest(pagePath, kRequestPost, bridge, formData ? formData : "", contentLength)) return false;

    CIface* port = bridge.Port;
    // No port counts as no answer and takes the error path below.
    bool answered = port && port->Write(bridge.RequestBuffer, bridge.RequestLength);
    if (answered) {
        // ReadRecord is given the whole page buffer's capacity in PageLength.
        bridge.PageLength = kPageBufferSize;
        answered = port->ReadRecord(bridge.PageBuffer, bridge.PageLength);
    }
    if (!answered) {
        ShowError(bridge, Tr(text::CommunicationError), PortCause(bridge));
        bridge.NavState = Blocked;
        if (port) port->Close();
        return false;
    }
    // Taken now: the cache reset below may fetch pages and read new records.
    const bool marked = port->RecordMarker != 0;
    const std::string page(pagePath);

    const bool written = WritePageFile(localPath, bridge, page);
    // This page clears the cache whether the answer is marked or not.
    if (page == "/prscfgs.htm") ResetPageCache(bridge);

    if (marked) {
        ShowStatus(bridge, Tr(text::ResetRequired));
        bridge.NavState = Blocked;
        // A changed serial setup ends the link here: the dialog is told of the disconnect and no
        // restart monitor is started.
        if (page == "/prsser.htm" && port->PortKind == kPortSerial) {
            ShowStatus(bridge, Tr(text::SerialSettingsChanged));
            port->Close();
            bridge.Pause->SleepMs(kSerialSettingsPauseMs);
            if (bridge.Dialog) bridge.Dialog->OnDisconnect();
            return true;
        }
        if (ResetsCacheWhenMarked(page)) ResetPageCache(bridge);
        StartRestartMonitor(bridge);
        return true;
    }

    // With no marker, the previous page is fetched again; the result is the cache write's outcome.
    FetchPage(bridge.PreviousPage, bridge, bridge.PreviousFile, true);
    ShowStatus(bridge, page + Tr(text::PageLoaded));
    return written;
}

}  // namespace halvoran
