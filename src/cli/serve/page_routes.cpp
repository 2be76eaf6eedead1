/*
 * Routes each request under the app folder. An empty GET path serves the page and issues the
 * session cookie, every other request needs that cookie, and a POST must also pass the same-origin
 * check before it reaches the command, answer or take handlers. GET events returns a StateStream
 * that is pulled chunk by chunk through reply.Next. Every reply, errors included, gets the
 * frame-blocking headers.
 */
#include "cli/serve/page_routes.h"

#include <charconv>
#include <memory>
#include <optional>

#include "cli/serve/assets.h"
#include "cli/serve/request_guard.h"

namespace halvoran::serve {

namespace {

AppReply Text(int status, std::string body) {
    AppReply reply;
    reply.Status = status;
    reply.ContentType = "text/plain; charset=utf-8";
    reply.Body = std::move(body);
    return reply;
}

std::optional<std::string> Header(const AppRequest& request, const std::string& name) {
    auto found = request.Headers.find(name);
    if (found == request.Headers.end()) return std::nullopt;
    return found->second;
}

// The value of key in a query of key=value pairs joined by '&'; the values
// used here are names and numbers, which need no decoding.
std::optional<std::string> QueryValue(std::string_view query, std::string_view key) {
    while (!query.empty()) {
        // For "list=BaudList&row=3" and key "row", the first pair fails the key test and is cut
        // off through the '&'. On the next pass find returns npos, so min gives the size and the
        // pair "row=3" yields "3". A pair without '=' is skipped, and the first match wins.
        const size_t end = std::min(query.find('&'), query.size());
        std::string_view pair = query.substr(0, end);
        query.remove_prefix(std::min(end + 1, query.size()));
        const size_t eq = pair.find('=');
        if (eq != std::string_view::npos && pair.substr(0, eq) == key) return std::string(pair.substr(eq + 1));
    }
    return std::nullopt;
}

std::optional<int64_t> QueryNumber(std::string_view query, std::string_view key) {
    std::optional<std::string> text = QueryValue(query, key);
    if (!text || text->empty()) return std::nullopt;
    int64_t value = 0;
    auto [at, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    // Empty, non-numeric and overflowing text is refused, and so is trailing text: "12x" stops at
    // 'x', so at is not the end and the result is nullopt.
    if (error != std::errc() || at != text->data() + text->size()) return std::nullopt;
    return value;
}

}  // namespace

PageRoutes::PageRoutes(PageParts parts, std::string secret, int port, std::string token,
                       std::chrono::milliseconds eventWait)
    : parts_(parts), secret_(std::move(secret)), port_(port), token_(std::move(token)), eventWait_(eventWait) {}

AppReply PageRoutes::Handle(const AppRequest& request) {
    AppReply reply;
    // Path is relative to the app folder, so empty means the page's own address. This branch runs
    // without a cookie because it is where the cookie comes from.
    if (request.Method == "GET" && request.Path.empty()) {
        // The first visit by the address with the secret: the page and the cookie.
        std::optional<Asset> page = FindAsset("index.html");
        reply.ContentType = page->ContentType;
        reply.Body = std::string(page->Content);
        reply.Headers.emplace_back("Set-Cookie", SessionCookieHeader(token_, secret_));
    } else if (!HasSessionCookie(Header(request, "cookie").value_or(""), token_)) {
        reply = Text(403, "Forbidden");
    } else if (request.Method == "GET") {
        reply = HandleGet(request);
    } else if (request.Method == "POST") {
        reply = IsSameOriginRequest(Header(request, "sec-fetch-site"), Header(request, "origin"), port_)
                    ? HandlePost(request)
                    : Text(403, "Forbidden");
    } else {
        reply = Text(405, "Method Not Allowed");
    }
    // The page never goes into another site's frame.
    reply.Headers.emplace_back("X-Frame-Options", "SAMEORIGIN");
    reply.Headers.emplace_back("Content-Security-Policy", "frame-ancestors 'self'");
    return reply;
}

AppReply PageRoutes::HandleGet(const AppRequest& request) {
    if (request.Path == "events") {
        AppReply reply;
        reply.ContentType = "text/event-stream";
        // The shared stream is captured by Next, so it lives as long as the reply's callback. Each
        // call waits up to eventWait_ for a new revision.
        auto stream = std::make_shared<StateStream>(parts_.State, eventWait_);
        reply.Next = [stream](std::string& chunk) { return stream->Next(chunk); };
        return reply;
    }
    if (request.Path == "download") {
        std::optional<int64_t> id = QueryNumber(request.Query, "id");
        // Zero, negative and unknown ids all give 404, as does an id no longer kept on the shelf.
        std::optional<DownloadShelf::File> file = id && *id > 0 ? parts_.Downloads.Find(*id) : std::nullopt;
        if (!file) return Text(404, "Not Found");
        AppReply reply;
        reply.ContentType = "application/octet-stream";
        reply.Body.assign(file->Bytes.begin(), file->Bytes.end());
        reply.Headers.emplace_back("Content-Disposition", "attachment; filename=\"" + file->Name + "\"");
        return reply;
    }
    // index.html is served only through the empty path, which also sets the cookie, so asking for
    // it by name gives 404.
    if (request.Path != "index.html") {
        if (std::optional<Asset> asset = FindAsset(request.Path)) {
            AppReply reply;
            reply.ContentType = asset->ContentType;
            reply.Body = std::string(asset->Content);
            return reply;
        }
    }
    return Text(404, "Not Found");
}

AppReply PageRoutes::HandlePost(const AppRequest& request) {
    const std::string& path = request.Path;
    if (path == "take") return Take(request);
    if (path == "answer") {
        std::optional<int64_t> id = QueryNumber(request.Query, "id");
        std::optional<int64_t> ok = QueryNumber(request.Query, "ok");
        // Any ok other than 1 counts as Cancel.
        if (!id || !ok || *id <= 0) return Text(400, "Bad Request");
        return parts_.Questions.Answer(*id, *ok == 1) ? Text(200, "taken") : Text(409, "not asked");
    }
    bool taken;
    if (path == "connect") {
        taken = parts_.Commands.Connect();
    } else if (path == "disconnect") {
        taken = parts_.Commands.Disconnect();
    } else if (path == "select") {
        std::optional<std::string> list = QueryValue(request.Query, "list");
        std::optional<int64_t> row = QueryNumber(request.Query, "row");
        // The range check also keeps the cast to int lossless.
        if (!list || !row || *row < -1 || *row > 255) return Text(400, "Bad Request");
        taken = parts_.Commands.Select(*list, static_cast<int>(*row));
    } else {
        return Text(404, "Not Found");
    }
    return taken ? Text(200, "taken") : Text(409, "busy");
}

AppReply PageRoutes::Take(const AppRequest& request) {
    if (std::optional<int64_t> load = QueryNumber(request.Query, "load")) {
        const uint64_t current = parts_.State.Snapshot().PanelLoad;
        // Only the first tab to claim the current load gets "navigate". The load must equal
        // PanelLoad and exceed takenLoad_, and compare_exchange lets exactly one of several racing
        // tabs win. With PanelLoad 4 and takenLoad_ 3, two tabs posting load=4 race: one swaps 3
        // for 4, and the other finds 4 and gets "view". A stale load gets "view" too.
        uint64_t taken = takenLoad_.load();
        const bool first = *load > 0 && static_cast<uint64_t>(*load) == current && taken < current &&
                           takenLoad_.compare_exchange_strong(taken, current);
        return Text(200, first ? "navigate" : "view");
    }
    if (std::optional<int64_t> download = QueryNumber(request.Query, "download")) {
        return Text(200, *download > 0 && parts_.Downloads.Claim(*download) ? "download" : "none");
    }
    return Text(400, "Bad Request");
}

}  // namespace halvoran::serve
