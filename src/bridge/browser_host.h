// The loopback browser host: an HTTP/1.1 server on 127.0.0.1 that serves the
// page cache folder to a browser engine and turns every navigation into one
// BeforeNavigate2 event for the navigation handler.
//
// URLs have the form http://127.0.0.1:PORT/SECRET/p1/NAME with a free (or a
// chosen) port and 128 random bits as SECRET. A request is refused (403) unless its Host
// header is 127.0.0.1:PORT or localhost:PORT and its path carries the secret,
// so neither another web page nor another local user can drive the printer.
// That judgement is made on the head alone, before any body is read; heads,
// connections and every wait are bounded (HostLimits), so a client without
// the secret can neither make the host hold memory nor keep the browser's own
// requests waiting.
//
// A navigation (Sec-Fetch-Dest document, frame or iframe) is one event whose
// Url is the local path of the cache file (PROGRAM/p1/NAME). The handler's
// decision is the answer: Cancel gives 204 No Content (the frame keeps its
// page); Cancel after Navigate(cacheFile, &event) gives 303 See Other to that
// file; Allow gives the cache file. Style sheets and pictures are served
// without an event. Requests under /SECRET/app/ go to an AppHandler when one
// is set.
//
// The host accepts connections itself and judges each one's first head
// before GNU libmicrohttpd, which reads and answers the requests, is handed
// the socket; every further head of a kept-alive connection is judged the
// same way when libmicrohttpd hands it over, before its body is read.
#pragma once
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "bridge/browser_contract.h"
#include "bridge/host_app.h"
#include "bridge/host_head_reader.h"
#include "bridge/host_upload.h"

namespace halvoran {

class BrowserHost : public BrowserView {
public:
    // Hands a task to the window's thread; the host waits for the task to
    // run before it answers the request. May also run it at once.
    using WindowThreadRunner = std::function<void(std::function<void()>)>;
    // Tells the view to load this URL as its top-level page.
    using TopLevelLoader = std::function<void(const std::string& httpUrl)>;

    // The handler must outlive the host.
    BrowserHost(std::string programFolder, NavigationHandler& handler, WindowThreadRunner runOnWindowThread,
                HostLimits limits = {});
    ~BrowserHost() override;
    BrowserHost(const BrowserHost&) = delete;
    BrowserHost& operator=(const BrowserHost&) = delete;

    // Binds 127.0.0.1 on port (0: a free one), creates the private upload
    // folder and starts serving. Once only.
    bool Start(int port = 0);
    // Answers requests still waiting for a decision with 503, closes every
    // connection, joins its threads and removes leftover upload files.
    void Stop();

    int Port() const { return port_; }
    const std::string& Secret() const { return secret_; }
    // http://127.0.0.1:PORT/SECRET/p1/NAME for a local path of a page cache
    // file ('/' or '\' as separators); empty for any other path or before Start.
    std::string HttpUrlFor(const std::string& localPath) const;

    // Requests under /SECRET/app/ go to handler instead of the page cache.
    // Set before Start.
    void SetAppHandler(AppHandler handler) { appHandler_ = std::move(handler); }

    // Set by the front end before Navigate is first called.
    void SetTopLevelLoader(TopLevelLoader loader);
    // The URL of the latest top-level load; empty before the first one.
    std::string TopLevelUrl() const;

    // With `during` an event being handled: the request of that event is
    // answered with 303 to url if the handler cancels it (ignored if it
    // allows it). Otherwise url becomes the top-level page. A url outside the
    // page cache is ignored.
    void Navigate(const std::string& url, const NavigationEvent* during = nullptr) override;

private:
    struct Shared;
    struct Pending;
    struct Decision {
        bool Cancel = false;
        std::string RedirectName;
        bool UploadTaken = false;  // the handler took the event's upload file
    };
    struct Connection;
    struct Request;
    struct Daemon;

    void Listen();
    // Makes room for one more connection; false when there is none.
    bool MakeRoom();
    // Waits for the connection's first head, judges it and hands the
    // connection to the HTTP server or refuses it.
    void Admit(Connection& connection);

    // The HTTP server's calls, on the connection's thread.
    friend struct Daemon;
    // One call for the head of a request (body nullptr), one per piece of
    // its body, one at its end (size 0). False closes the connection.
    bool OnRequest(Request& request, const char* body, size_t size);
    void OnHead(Request& request);
    void OnBody(Request& request, const char* body, size_t size);
    void OnEnd(Request& request);
    void OnGet(Request& request);
    bool IsNavigation(const Request& request, const std::string& name) const;
    // Path checks of an admitted head; false with the refusal queued.
    bool AdmitPath(Request& request, std::string& name);
    // Raises the event on the window's thread and waits; nullopt when the
    // host stopped first.
    std::optional<Decision> Raise(NavigationEvent event);
    void Answer(Request& request, const std::optional<Decision>& decision, const std::string& name);
    void ServeFile(Request& request, const std::string& name);
    void ServeApp(Request& request);

    const std::string programFolder_;
    const std::string secret_;
    const HostLimits limits_;
    WindowThreadRunner runOnWindowThread_;
    AppHandler appHandler_;
    std::shared_ptr<Shared> shared_;
    int port_ = 0;
    std::optional<UploadStore> uploads_;
    std::unique_ptr<Daemon> daemon_;
    int listenFd_ = -1;
    std::thread listener_;
    std::mutex connectionsMutex_;  // guards connections_ and served_
    std::list<std::unique_ptr<Connection>> connections_;  // waiting for a first head, oldest first
    size_t served_ = 0;  // connections the HTTP server holds
};

}  // namespace halvoran
