// The page's endpoints under /SECRET/app/:
//   GET  ""                 the page; sets the session cookie
//   GET  panel.css panel.js the page's files
//   GET  events             the window's state as server-sent events
//   GET  download?id=N      a saved file, as an attachment under its name
//   POST connect, disconnect, select?list=NAME&row=R
//                           the window's buttons and lists
//   POST answer?id=N&ok=0|1 the answer to the question being asked
//   POST take?load=N        "navigate" for the first tab to claim panel load N,
//                           "view" for every other tab
//   POST take?download=N    "download" for the first tab to claim it
// Everything but the page needs the session cookie; every POST must come
// from the page's own origin (request_guard.h).
#pragma once
#include <atomic>
#include <chrono>
#include <string>

#include "bridge/host_app.h"
#include "cli/serve/download_shelf.h"
#include "cli/serve/question_broker.h"
#include "cli/serve/state_broadcaster.h"

namespace halvoran::serve {

// What the buttons and lists of the page ask of the window's logic. Each
// returns false when the logic is busy and the press is not taken.
class PageCommands {
public:
    virtual ~PageCommands() = default;
    virtual bool Connect() = 0;
    virtual bool Disconnect() = 0;
    // list: "InterfaceList", "PortNumberList", "BaudList" or "FormatList".
    virtual bool Select(const std::string& list, int row) = 0;
};

struct PageParts {
    StateBroadcaster& State;
    QuestionBroker& Questions;
    DownloadShelf& Downloads;
    PageCommands& Commands;
};

class PageRoutes {
public:
    // secret and port: the host's; token: the session cookie's value.
    PageRoutes(PageParts parts, std::string secret, int port, std::string token,
               std::chrono::milliseconds eventWait = std::chrono::seconds(1));

    // The host's port once it listens (a free one the system chose).
    void SetPort(int port) { port_ = port; }
    AppReply Handle(const AppRequest& request);

private:
    AppReply HandleGet(const AppRequest& request);
    AppReply HandlePost(const AppRequest& request);
    AppReply Take(const AppRequest& request);

    PageParts parts_;
    const std::string secret_;
    std::atomic<int> port_;
    const std::string token_;
    const std::chrono::milliseconds eventWait_;
    std::atomic<uint64_t> takenLoad_{0};
};

}  // namespace halvoran::serve
