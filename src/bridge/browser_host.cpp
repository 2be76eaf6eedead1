#include "bridge/browser_host.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "bridge/host_form.h"
#include "bridge/host_request.h"
#include "bridge/page_path.h"
#include "platform/files.h"

namespace halvoran {

namespace {

constexpr const char* kLoopback = "127.0.0.1";
// Upload files are at most 4 GiB (32-bit sizes), plus the rest of the form.
constexpr size_t kMaxRequestBody = (size_t{1} << 32) + kMaxPostData;

bool IsUploadPage(const std::string& name) { return name == "prsfwdld.htm" || name == "prsdwnld.htm"; }

void Refuse(httplib::Response& res, int status, const char* reason) {
    res.status = status;
    res.set_content(reason, "text/plain");
}

// The frame name is not part of an HTTP request; a frame's event carries
// "frame" or "iframe" so that it is not taken for the top-level page.
std::string FrameNameOf(const httplib::Request& req) {
    std::string dest = req.get_header_value("Sec-Fetch-Dest");
    return dest == "frame" || dest == "iframe" ? dest : std::string();
}

}  // namespace

// The HTTP parser and router. The host owns the sockets and the connection
// loop; this only reads one admitted request from a HostStream and answers it.
class BrowserHost::Server : public httplib::Server {
public:
    bool ProcessRequest(HostStream& stream, bool lastRequest, bool& peerClosed) {
        return process_request(stream, lastRequest, peerClosed, nullptr);
    }
};

// One accepted socket and the thread that serves it. Fd is closed and set
// to -1 under the host's connectionsMutex_, so that a shutdown from another
// thread never reaches a reused descriptor.
struct BrowserHost::Connection {
    int Fd;
    std::atomic<bool> ShownSecret{false};
    bool Cut = false;                  // cut off to make room
    std::atomic<bool> Done{false};     // the thread has finished
    std::thread Thread;

    ~Connection() {
        if (Thread.joinable()) Thread.join();
        if (Fd >= 0) ::close(Fd);
    }
};

// An event on its way to the window's thread and back.
struct BrowserHost::Pending {
    NavigationEvent Event;
    std::string RedirectName;  // set by Navigate(url, &Event)
    bool Done = false;
};

// What the server threads, the window's thread and tasks posted to it share;
// posted tasks keep it alive after the host is gone.
struct BrowserHost::Shared {
    std::mutex Mutex;
    std::condition_variable Changed;
    bool Stopping = false;
    NavigationHandler* Handler;
    std::vector<Pending*> InFlight;  // events the handler is deciding now
    std::string TopLevelUrl;
    TopLevelLoader Loader;

    // Runs on the window's thread.
    void Deliver(Pending& pending) {
        {
            std::lock_guard lock(Mutex);
            if (Stopping) return;
            InFlight.push_back(&pending);
        }
        Handler->OnBeforeNavigate2(pending.Event);
        {
            std::lock_guard lock(Mutex);
            InFlight.erase(std::find(InFlight.begin(), InFlight.end(), &pending));
            pending.Done = true;
        }
        Changed.notify_all();
    }
};

BrowserHost::BrowserHost(std::string programFolder, NavigationHandler& handler, WindowThreadRunner runOnWindowThread,
                         HostLimits limits)
    : programFolder_(std::move(programFolder)),
      secret_(NewHostSecret()),
      limits_(limits),
      runOnWindowThread_(std::move(runOnWindowThread)),
      shared_(std::make_shared<Shared>()) {
    shared_->Handler = &handler;
    if (!runOnWindowThread_) runOnWindowThread_ = [](std::function<void()> task) { task(); };
}

BrowserHost::~BrowserHost() { Stop(); }

bool BrowserHost::Start() {
    if (server_) return false;
    uploads_.emplace();
    if (!uploads_->Open()) return false;
    server_ = std::make_unique<Server>();
    Server& server = *server_;
    // Pages change on every fetch and every navigation must reach the host;
    // the secret never leaves in a Referer to another site.
    server.set_default_headers({{"Cache-Control", "no-store"}, {"Referrer-Policy", "same-origin"}});
    server.set_payload_max_length(kMaxRequestBody);
    server.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { HandleGet(req, res); });
    server.Post(".*", [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
        HandlePost(req, res, reader);
    });

    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, SOMAXCONN) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    port_ = ntohs(address.sin_port);
    listener_ = std::thread([this] { Listen(); });
    return true;
}

void BrowserHost::Stop() {
    {
        std::lock_guard lock(shared_->Mutex);
        shared_->Stopping = true;
    }
    shared_->Changed.notify_all();
    if (listenFd_ >= 0) ::shutdown(listenFd_, SHUT_RDWR);  // ends the accept
    if (listener_.joinable()) listener_.join();
    {
        std::lock_guard lock(connectionsMutex_);
        // Reads end at once; an answer being written (503 to a request
        // released above) still goes out.
        for (const auto& connection : connections_) {
            if (connection->Fd >= 0) ::shutdown(connection->Fd, SHUT_RD);
        }
    }
    connections_.clear();  // joins every connection's thread
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
    uploads_.reset();
}

void BrowserHost::Listen() {
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors or memory for now: let connections end.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
            return;  // the listening socket was shut down
        }
        std::lock_guard lock(connectionsMutex_);
        if (!MakeRoom()) {
            ::close(fd);
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->Fd = fd;
        Connection& added = *connection;
        connections_.push_back(std::move(connection));
        try {
            added.Thread = std::thread([this, &added] { Serve(added); });
        } catch (const std::system_error&) {
            connections_.pop_back();
        }
    }
}

bool BrowserHost::MakeRoom() {
    connections_.remove_if([](const std::unique_ptr<Connection>& connection) { return connection->Done.load(); });
    const auto held = std::count_if(connections_.begin(), connections_.end(),
                                    [](const std::unique_ptr<Connection>& connection) { return !connection->Cut; });
    if (static_cast<size_t>(held) < limits_.MaxConnections) return true;
    // Full: the oldest connection that has not shown the secret is cut off.
    // Its thread ends at once and is collected on a later accept.
    for (const auto& connection : connections_) {
        if (!connection->ShownSecret && !connection->Cut && connection->Fd >= 0) {
            connection->Cut = true;
            ::shutdown(connection->Fd, SHUT_RDWR);
            return true;
        }
    }
    return false;
}

void BrowserHost::Serve(Connection& connection) {
    HostStream stream(connection.Fd, limits_);
    for (size_t served = 0; served < limits_.MaxRequestsPerConnection; ++served) {
        std::string_view text;
        const HostStream::Head got = stream.ReadHead(text);
        if (got == HostStream::Head::Closed) break;
        if (got != HostStream::Head::Ready) {
            stream.Refuse(got == HostStream::Head::TooLarge ? 431 : 408);
            break;
        }
        RequestHead head;
        int refusal = ParseRequestHead(text, head);
        if (!refusal) refusal = AdmitRequestHead(head, port_, secret_);
        if (refusal) {
            // Nothing after the head is read: the connection ends here.
            stream.Refuse(refusal);
            break;
        }
        connection.ShownSecret = true;
        stream.StartRequest();
        bool peerClosed = false;
        const bool last = served + 1 == limits_.MaxRequestsPerConnection;
        if (!server_->ProcessRequest(stream, last, peerClosed) || peerClosed) break;
    }
    std::lock_guard lock(connectionsMutex_);
    ::close(connection.Fd);
    connection.Fd = -1;
    connection.Done = true;
}

std::string BrowserHost::HttpUrlFor(const std::string& localPath) const {
    std::optional<std::string> name = CacheNameOfLocalPath(programFolder_, localPath);
    if (!name || port_ == 0) return {};
    return "http://" + std::string(kLoopback) + ":" + std::to_string(port_) + HostPathFor(secret_, *name);
}

void BrowserHost::SetTopLevelLoader(TopLevelLoader loader) {
    std::lock_guard lock(shared_->Mutex);
    shared_->Loader = std::move(loader);
}

std::string BrowserHost::TopLevelUrl() const {
    std::lock_guard lock(shared_->Mutex);
    return shared_->TopLevelUrl;
}

void BrowserHost::Navigate(const std::string& url, const NavigationEvent* during) {
    const std::string httpUrl = HttpUrlFor(url);
    if (httpUrl.empty()) return;
    TopLevelLoader loader;
    {
        std::lock_guard lock(shared_->Mutex);
        auto handled = std::find_if(shared_->InFlight.begin(), shared_->InFlight.end(),
                                    [during](const Pending* pending) { return during && &pending->Event == during; });
        if (handled != shared_->InFlight.end()) {
            (*handled)->RedirectName = *CacheNameOfLocalPath(programFolder_, url);
            return;
        }
        shared_->TopLevelUrl = httpUrl;
        loader = shared_->Loader;
    }
    if (loader) loader(httpUrl);
}

bool BrowserHost::Admit(const httplib::Request& req, httplib::Response& res, std::string& name) const {
    if (!IsHostHeaderAccepted(req.get_header_value("Host"), port_)) {
        Refuse(res, 403, "Forbidden");
        return false;
    }
    switch (CheckRequestPath(req.path, secret_, name)) {
    case PathCheck::Page:
        if (LocalPagePath(programFolder_, "/" + name).empty()) break;
        return true;
    case PathCheck::NoSecret: {
        // A root-relative link ("/cfgs.htm") in a page the host served loses
        // the secret; the Referer still carries it, so send the browser back
        // under the secret with the same method and body.
        std::string_view path = req.path;
        if (IsOwnReferer(req.get_header_value("Referer"), port_, secret_) && IsSafePagePath(path)) {
            res.status = 307;
            res.set_header("Location", HostPathFor(secret_, path.substr(1)));
        } else {
            Refuse(res, 403, "Forbidden");
        }
        return false;
    }
    case PathCheck::NotACacheFile:
        break;
    }
    Refuse(res, 404, "Not Found");
    return false;
}

bool BrowserHost::IsNavigation(const httplib::Request& req, const std::string& name) const {
    if (req.method == "HEAD") return false;
    std::optional<std::string> dest;
    if (req.has_header("Sec-Fetch-Dest")) dest = req.get_header_value("Sec-Fetch-Dest");
    return IsNavigationRequest(dest, name);
}

std::optional<BrowserHost::Decision> BrowserHost::Raise(NavigationEvent event) {
    auto pending = std::make_shared<Pending>();
    pending->Event = std::move(event);
    runOnWindowThread_([shared = shared_, pending] { shared->Deliver(*pending); });
    std::unique_lock lock(shared_->Mutex);
    shared_->Changed.wait(lock, [&] { return pending->Done || shared_->Stopping; });
    if (!pending->Done) return std::nullopt;
    const std::optional<std::string>& upload = pending->Event.UploadFile;
    return Decision{pending->Event.Cancel, pending->RedirectName, upload && upload->empty()};
}

void BrowserHost::Answer(const std::optional<Decision>& decision, const std::string& name,
                         httplib::Response& res) const {
    if (!decision) return Refuse(res, 503, "Service Unavailable");
    if (!decision->Cancel) return ServeFile(name, res);
    if (decision->RedirectName.empty()) {
        res.status = 204;
        return;
    }
    res.status = 303;
    res.set_header("Location", HostPathFor(secret_, decision->RedirectName));
}

void BrowserHost::ServeFile(const std::string& name, httplib::Response& res) const {
    std::optional<std::vector<uint8_t>> content = ReadWholeFile(PageCacheFolder(programFolder_) + "/" + name, kMaxCacheFileSize);
    if (!content) return Refuse(res, 404, "Not Found");
    res.status = 200;
    res.set_content(reinterpret_cast<const char*>(content->data()), content->size(), ContentTypeFor(name));
}

void BrowserHost::HandleGet(const httplib::Request& req, httplib::Response& res) {
    std::string name;
    if (!Admit(req, res, name)) return;
    if (!IsNavigation(req, name)) return ServeFile(name, res);
    NavigationEvent event{LocalPagePath(programFolder_, "/" + name), FrameNameOf(req), std::nullopt, std::nullopt};
    Answer(Raise(std::move(event)), name, res);
}

void BrowserHost::HandlePost(const httplib::Request& req, httplib::Response& res,
                             const httplib::ContentReader& reader) {
    std::string name;
    const bool admitted = Admit(req, res, name);
    const bool navigation = admitted && IsNavigation(req, name);
    if (admitted && !navigation) Refuse(res, 405, "Method Not Allowed");

    // The body is read to its end even when refused, so that the connection
    // stays in step; only a navigation keeps it.
    std::string body;
    int failure = 0;
    std::optional<MultipartPostData> form;
    bool read;
    if (req.is_multipart_form_data()) {
        form.emplace(MultipartBoundary(req.get_header_value("Content-Type")),
                     navigation && IsUploadPage(name) ? &*uploads_ : nullptr);
        read = reader(
            [&](const httplib::MultipartFormData& part) {
                if (navigation) form->BeginPart(part.name, part.filename, part.content_type);
                return true;
            },
            [&](const char* data, size_t size) {
                if (navigation) form->AddContent(data, size);
                return true;
            });
        if (navigation && read) form->Finish();
        failure = form->FailureStatus();
    } else {
        read = reader([&](const char* data, size_t size) {
            if (!navigation || failure) return true;
            if (body.size() + size > kMaxPostData) failure = 413;
            else body.append(data, size);
            return true;
        });
    }
    if (!navigation) return;
    if (!read) return Refuse(res, 400, "Bad Request");
    if (failure) return Refuse(res, failure, "Form Refused");

    if (form) body = form->Text();
    // The post data is read as text up to its first NUL byte.
    body.resize(std::min(body.size(), body.find('\0')));
    NavigationEvent event{LocalPagePath(programFolder_, "/" + name), FrameNameOf(req), std::move(body), std::nullopt};
    // An upload form's file is handed over by path, whatever the form's text says.
    if (IsUploadPage(name)) event.UploadFile = form ? form->UploadPath() : std::string();
    const std::optional<Decision> decision = Raise(std::move(event));
    // The file now belongs to the upload worker; unless one took it (the
    // navigation was cancelled, blocked or the host stopped), form removes it.
    if (form && decision && decision->UploadTaken) form->Release();
    Answer(decision, name, res);
}

}  // namespace halvoran
