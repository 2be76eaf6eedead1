#include "bridge/browser_host.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

#include "bridge/host_form.h"
#include "bridge/host_reply.h"
#include "bridge/host_request.h"
#include "bridge/page_path.h"
#include "platform/files.h"

namespace halvoran {

namespace {

constexpr const char* kLoopback = "127.0.0.1";
// Room for a head of kMaxHeadBytes and the server's own buffers.
constexpr size_t kConnectionMemory = 4 * kMaxHeadBytes;
// How long Stop lets answers already decided go out.
constexpr auto kStopGrace = std::chrono::seconds(2);

bool IsUploadPage(const std::string& name) { return name == "prsfwdld.htm" || name == "prsdwnld.htm"; }

std::string AppRoot(const std::string& secret) { return "/" + secret + "/app/"; }

}  // namespace

// One accepted socket waiting for its first head, and the thread that waits.
// Fd is handed on or closed, and set to -1, under the host's
// connectionsMutex_, so that a shutdown from another thread never reaches a
// reused descriptor.
struct BrowserHost::Connection {
    int Fd;
    sockaddr_in Peer;
    bool Cut = false;               // cut off to make room
    std::atomic<bool> Done{false};  // the thread has finished
    std::thread Thread;

    ~Connection() {
        if (Thread.joinable()) Thread.join();
        if (Fd >= 0) ::close(Fd);
    }
};

// One request as libmicrohttpd reads it.
struct BrowserHost::Request {
    MHD_Connection* Http = nullptr;
    std::string Target;  // as sent, query included
    std::string Method;
    std::string Path;    // decoded, without the query
    std::chrono::steady_clock::time_point Deadline;
    bool Close = false;  // the connection's last request
    bool Queued = false;
    // A POST being read: where its body goes.
    enum class Into { Nothing, PostData, App } Body = Into::Nothing;
    std::string Name;  // the page cache file of a navigation
    std::string Text;
    int Failure = 0;
    std::optional<MultipartPostData> Form;
    MHD_PostProcessor* Parts = nullptr;

    ~Request() {
        if (Parts) MHD_destroy_post_processor(Parts);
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

// libmicrohttpd's daemon and its calls into the host.
struct BrowserHost::Daemon {
    MHD_Daemon* Http = nullptr;
    std::mutex Mutex;
    std::condition_variable Changed;
    size_t Open = 0;  // requests begun and not yet completed

    // The request line has arrived: the request's state begins.
    static void* Begin(void* host, const char* uri, MHD_Connection* connection) {
        auto request = std::make_unique<Request>();
        request->Http = connection;
        request->Target = uri ? uri : "";
        Daemon& daemon = *static_cast<BrowserHost*>(host)->daemon_;
        std::lock_guard lock(daemon.Mutex);
        ++daemon.Open;
        return request.release();  // Complete takes it back
    }

    static MHD_Result Access(void* host, MHD_Connection*, const char* url, const char* method, const char*,
                             const char* body, size_t* size, void** state) {
        if (!*state) return MHD_NO;
        auto& request = *static_cast<Request*>(*state);
        auto& self = *static_cast<BrowserHost*>(host);
        if (request.Method.empty()) {
            request.Method = method;
            request.Path = url;
            self.OnHead(request);
            return MHD_YES;
        }
        const bool goOn = self.OnRequest(request, body, *size);
        *size = 0;
        return goOn ? MHD_YES : MHD_NO;
    }

    static void Complete(void* host, MHD_Connection*, void** state, MHD_RequestTerminationCode) {
        std::unique_ptr<Request> request(static_cast<Request*>(*state));
        *state = nullptr;
        if (!request) return;
        Daemon& daemon = *static_cast<BrowserHost*>(host)->daemon_;
        {
            std::lock_guard lock(daemon.Mutex);
            --daemon.Open;
        }
        daemon.Changed.notify_all();
    }

    // Counts the connections the server holds, and each one's requests.
    static void Notify(void* host, MHD_Connection*, void** requests, MHD_ConnectionNotificationCode code) {
        auto& self = *static_cast<BrowserHost*>(host);
        std::lock_guard lock(self.connectionsMutex_);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            ++self.served_;
            *requests = std::make_unique<size_t>(0).release();  // taken back when it closes
        } else {
            --self.served_;
            std::unique_ptr<size_t>(static_cast<size_t*>(*requests));
        }
    }

    static MHD_Result Part(void* request, MHD_ValueKind, const char* key, const char* fileName,
                           const char* contentType, const char*, const char* data, uint64_t offset, size_t size) {
        MultipartPostData& form = *static_cast<Request*>(request)->Form;
        if (offset == 0 && !form.BeginPart(key ? key : "", fileName ? fileName : "", contentType ? contentType : ""))
            return MHD_NO;
        return size == 0 || form.AddContent(data, size) ? MHD_YES : MHD_NO;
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

bool BrowserHost::Start(int port) {
    if (daemon_ || port < 0 || port > 65535) return false;
    uploads_.emplace();
    if (!uploads_->Open()) return false;
    daemon_ = std::make_unique<Daemon>();
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(limits_.IoTimeout).count();
    daemon_->Http = MHD_start_daemon(
        MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL | MHD_USE_NO_LISTEN_SOCKET |
            MHD_USE_ITC,
        0, nullptr, nullptr, &Daemon::Access, this,
        MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(limits_.MaxConnections),
        MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(std::max<long long>(seconds, 1)),
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory,
        MHD_OPTION_URI_LOG_CALLBACK, &Daemon::Begin, this,
        MHD_OPTION_NOTIFY_COMPLETED, &Daemon::Complete, this,
        MHD_OPTION_NOTIFY_CONNECTION, &Daemon::Notify, this,
        MHD_OPTION_END);
    if (!daemon_->Http) return false;

    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) return false;
    const int reuse = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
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
        for (const auto& connection : connections_) {
            if (connection->Fd >= 0) ::shutdown(connection->Fd, SHUT_RDWR);
        }
    }
    connections_.clear();  // joins every waiting connection's thread
    if (daemon_) {
        // Answers already decided (503 to requests released above, streams
        // ending) still go out; then every connection closes.
        std::unique_lock lock(daemon_->Mutex);
        daemon_->Changed.wait_for(lock, kStopGrace, [this] { return daemon_->Open == 0; });
    }
    // Its last calls (requests ended by the stop) still reach daemon_.
    if (daemon_ && daemon_->Http) MHD_stop_daemon(std::exchange(daemon_->Http, nullptr));
    daemon_.reset();
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
    uploads_.reset();
}

void BrowserHost::Listen() {
    for (;;) {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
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
        connection->Peer = peer;
        Connection& added = *connection;
        connections_.push_back(std::move(connection));
        try {
            added.Thread = std::thread([this, &added] { Admit(added); });
        } catch (const std::system_error&) {
            connections_.pop_back();
        }
    }
}

bool BrowserHost::MakeRoom() {
    connections_.remove_if([](const std::unique_ptr<Connection>& connection) { return connection->Done.load(); });
    const auto waiting = std::count_if(connections_.begin(), connections_.end(),
                                       [](const std::unique_ptr<Connection>& connection) { return !connection->Cut; });
    if (static_cast<size_t>(waiting) + served_ < limits_.MaxConnections) return true;
    // Full: the oldest connection that has not shown the secret is cut off.
    // Its thread ends at once and is collected on a later accept.
    for (const auto& connection : connections_) {
        if (!connection->Cut && connection->Fd >= 0) {
            connection->Cut = true;
            ::shutdown(connection->Fd, SHUT_RDWR);
            return true;
        }
    }
    return false;
}

void BrowserHost::Admit(Connection& connection) {
    HeadReader reader(connection.Fd, limits_);
    std::string_view text;
    const HeadReader::Head got = reader.Peek(text);
    int refusal = 0;
    if (got == HeadReader::Head::Ready) {
        RequestHead head;
        refusal = ParseRequestHead(text, head);
        if (!refusal) refusal = AdmitRequestHead(head, port_, secret_);
    } else if (got != HeadReader::Head::Closed) {
        refusal = got == HeadReader::Head::TooLarge ? 431 : 408;
    }
    // Nothing after a refused head is read: the connection ends here.
    if (refusal) reader.Refuse(refusal);
    int admitted = -1;
    {
        std::lock_guard lock(connectionsMutex_);
        if (got == HeadReader::Head::Ready && !refusal && !connection.Cut) admitted = connection.Fd;
        else ::close(connection.Fd);
        connection.Fd = -1;
    }
    // The server owns the socket from here on, and closes it.
    if (admitted >= 0)
        MHD_add_connection(daemon_->Http, admitted, reinterpret_cast<const sockaddr*>(&connection.Peer),
                           sizeof connection.Peer);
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

bool BrowserHost::OnRequest(Request& request, const char* body, size_t size) {
    if (request.Queued) return true;
    if (std::chrono::steady_clock::now() > request.Deadline) return false;
    if (size > 0) {
        OnBody(request, body, size);
    } else if (!request.Queued) {
        OnEnd(request);
    }
    return true;
}

namespace {

// A request's header as a view; empty when absent.
std::string_view HeaderOf(MHD_Connection* connection, const char* name) {
    const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
    return value ? std::string_view(value) : std::string_view();
}

bool HasHeader(MHD_Connection* connection, const char* name) {
    return MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name) != nullptr;
}

// The frame name is not part of an HTTP request; a frame's event carries
// "frame" or "iframe" so that it is not taken for the top-level page.
std::string FrameNameOf(MHD_Connection* connection) {
    const std::string_view dest = HeaderOf(connection, "Sec-Fetch-Dest");
    return dest == "frame" || dest == "iframe" ? std::string(dest) : std::string();
}

MHD_Result AddHeader(void* headers, MHD_ValueKind, const char* name, const char* value) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static_cast<std::map<std::string, std::string>*>(headers)->emplace(std::move(lower), value ? value : "");
    return MHD_YES;
}

}  // namespace

void BrowserHost::OnHead(Request& request) {
    MHD_Connection* http = request.Http;
    request.Deadline = std::chrono::steady_clock::now() + limits_.RequestTimeout;
    auto refuse = [&](int status, const char* reason) {
        request.Close = true;  // its body, if any, is never read
        request.Queued = QueueReply(http, TextReply(status, reason), true, [] { return false; });
    };
    // Every head is judged again: on a kept-alive connection the server read
    // the ones after the first.
    if (static_cast<size_t>(MHD_get_connection_values(http, MHD_HEADER_KIND, nullptr, nullptr)) > kMaxHeaderLines)
        return refuse(431, "Request Header Fields Too Large");
    RequestHead head;
    head.Method = request.Method;
    head.Target = request.Target;
    head.Host = HeaderOf(http, "Host");
    head.Referer = HeaderOf(http, "Referer");
    const std::string_view length = HeaderOf(http, "Content-Length");
    head.HasBody = HasHeader(http, "Transfer-Encoding") || length.find_first_not_of('0') != std::string_view::npos;
    if (const int refusal = AdmitRequestHead(head, port_, secret_)) return refuse(refusal, "Refused");

    // The connection's last request says so in its answer.
    const MHD_ConnectionInfo* info = MHD_get_connection_info(http, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    if (info && info->socket_context) {
        request.Close = ++*static_cast<size_t*>(info->socket_context) >= limits_.MaxRequestsPerConnection;
    }

    // Answers go out from OnEnd: the server keeps a connection alive only
    // for an answer to a request it has read to its end.
    if (request.Method != "POST") return;
    if (appHandler_ && request.Path.starts_with(AppRoot(secret_))) {
        request.Body = Request::Into::App;
        return;
    }
    std::string name;
    if (!AdmitPath(request, name)) return;
    if (!IsNavigation(request, name)) return refuse(405, "Method Not Allowed");
    request.Body = Request::Into::PostData;
    request.Name = name;
    const std::string_view type = HeaderOf(http, "Content-Type");
    if (MultipartBoundary(type).empty() || !type.starts_with("multipart/form-data")) return;
    request.Form.emplace(MultipartBoundary(type), IsUploadPage(name) ? &*uploads_ : nullptr);
    request.Parts = MHD_create_post_processor(http, 4096, &Daemon::Part, &request);
    if (!request.Parts) request.Failure = 400;
}

bool BrowserHost::IsNavigation(const Request& request, const std::string& name) const {
    if (request.Method == "HEAD") return false;
    std::optional<std::string> dest;
    if (HasHeader(request.Http, "Sec-Fetch-Dest")) dest = std::string(HeaderOf(request.Http, "Sec-Fetch-Dest"));
    return IsNavigationRequest(dest, name);
}

void BrowserHost::OnGet(Request& request) {
    if (appHandler_ && request.Path.starts_with(AppRoot(secret_))) return ServeApp(request);
    std::string name;
    if (!AdmitPath(request, name)) return;
    if (!IsNavigation(request, name)) return ServeFile(request, name);
    NavigationEvent event{LocalPagePath(programFolder_, "/" + name), FrameNameOf(request.Http), std::nullopt,
                          std::nullopt};
    Answer(request, Raise(std::move(event)), name);
}

void BrowserHost::OnBody(Request& request, const char* body, size_t size) {
    if (request.Failure || request.Queued) return;  // read on to the end, kept nowhere
    if (request.Parts) {
        if (MHD_post_process(request.Parts, body, size) != MHD_YES)
            request.Failure = request.Form->FailureStatus() ? request.Form->FailureStatus() : 400;
        return;
    }
    const size_t limit = request.Body == Request::Into::App ? kMaxAppBody : kMaxPostData;
    if (request.Text.size() + size > limit) request.Failure = 413;
    else request.Text.append(body, size);
}

void BrowserHost::OnEnd(Request& request) {
    if (request.Method != "POST") return OnGet(request);
    if (request.Body == Request::Into::App) return ServeApp(request);
    auto refuse = [&](int status, const char* reason) {
        request.Queued = QueueReply(request.Http, TextReply(status, reason), request.Close, [] { return false; });
    };
    if (request.Failure) return refuse(request.Failure, "Form Refused");
    if (request.Parts) MHD_destroy_post_processor(std::exchange(request.Parts, nullptr));
    if (request.Form) {
        if (!request.Form->Finish()) return refuse(request.Form->FailureStatus() ? request.Form->FailureStatus() : 400,
                                                   "Form Refused");
        request.Text = request.Form->Text();
    }
    // The post data is read as text up to its first NUL byte.
    std::string body = std::move(request.Text);
    body.resize(std::min(body.size(), body.find('\0')));
    const std::string& name = request.Name;
    NavigationEvent event{LocalPagePath(programFolder_, "/" + name), FrameNameOf(request.Http), std::move(body),
                          std::nullopt};
    // An upload form's file is handed over by path, whatever the form's text says.
    if (IsUploadPage(name)) event.UploadFile = request.Form ? request.Form->UploadPath() : std::string();
    const std::optional<Decision> decision = Raise(std::move(event));
    // The file now belongs to the upload worker; unless one took it (the
    // navigation was cancelled, blocked or the host stopped), the form removes it.
    if (request.Form && decision && decision->UploadTaken) request.Form->Release();
    request.Form.reset();
    Answer(request, decision, name);
}

bool BrowserHost::AdmitPath(Request& request, std::string& name) {
    AppReply refusal = TextReply(404, "Not Found");
    switch (CheckRequestPath(request.Path, secret_, name)) {
    case PathCheck::Page:
        if (!LocalPagePath(programFolder_, "/" + name).empty()) return true;
        break;
    case PathCheck::NoSecret: {
        // A root-relative link ("/cfgs.htm") in a page the host served loses
        // the secret; the Referer still carries it, so send the browser back
        // under the secret with the same method and body.
        std::string_view path = request.Path;
        if (IsOwnReferer(HeaderOf(request.Http, "Referer"), port_, secret_) && IsSafePagePath(path)) {
            refusal = AppReply{307, "", "", {{"Location", HostPathFor(secret_, path.substr(1))}}, nullptr};
        } else {
            refusal = TextReply(403, "Forbidden");
        }
        break;
    }
    case PathCheck::NotACacheFile:
        break;
    }
    // A post refused from its head: its body is never read.
    request.Close = request.Close || (request.Body == Request::Into::Nothing && request.Method == "POST");
    request.Queued = QueueReply(request.Http, std::move(refusal), request.Close, [] { return false; });
    return false;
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

void BrowserHost::Answer(Request& request, const std::optional<Decision>& decision, const std::string& name) {
    AppReply reply;
    if (!decision) {
        reply = TextReply(503, "Service Unavailable");
    } else if (!decision->Cancel) {
        return ServeFile(request, name);
    } else if (decision->RedirectName.empty()) {
        reply.Status = 204;
    } else {
        reply.Status = 303;
        reply.Headers.emplace_back("Location", HostPathFor(secret_, decision->RedirectName));
    }
    request.Queued = QueueReply(request.Http, std::move(reply), request.Close, [] { return false; });
}

void BrowserHost::ServeFile(Request& request, const std::string& name) {
    std::optional<std::vector<uint8_t>> content =
        ReadWholeFile(PageCacheFolder(programFolder_) + "/" + name, kMaxCacheFileSize);
    AppReply reply = TextReply(404, "Not Found");
    if (content) {
        reply.Status = 200;
        reply.ContentType = ContentTypeFor(name);
        reply.Body.assign(content->begin(), content->end());
    }
    request.Queued = QueueReply(request.Http, std::move(reply), request.Close, [] { return false; });
}

void BrowserHost::ServeApp(Request& request) {
    if (request.Failure) {
        request.Queued = QueueReply(request.Http, TextReply(413, "Request Refused"), request.Close, [] { return false; });
        return;
    }
    AppRequest call;
    call.Method = request.Method;
    call.Path = request.Path.substr(AppRoot(secret_).size());
    if (const size_t query = request.Target.find('?'); query != std::string::npos)
        call.Query = request.Target.substr(query + 1);
    MHD_get_connection_values(request.Http, MHD_HEADER_KIND, &AddHeader, &call.Headers);
    call.Body = std::move(request.Text);
    request.Queued = QueueReply(request.Http, appHandler_(call), request.Close, [shared = shared_] {
        std::lock_guard lock(shared->Mutex);
        return shared->Stopping;
    });
}

}  // namespace halvoran
