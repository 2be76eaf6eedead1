// Requests to the browser host under /SECRET/app/, handed to a handler of the
// front end instead of the page cache (the window served as a web page). The
// host has checked the Host header and the secret and bounded the body
// before the handler sees a request.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace halvoran {

struct AppRequest {
    std::string Method;
    std::string Path;   // the text after /SECRET/app/ (decoded)
    std::string Query;  // the text after '?', as sent
    std::map<std::string, std::string> Headers;  // lower-case names
    std::string Body;
};

struct AppReply {
    int Status = 200;
    std::string ContentType;
    std::string Body;
    std::vector<std::pair<std::string, std::string>> Headers;
    // When set, the reply is streamed (server-sent events) after Body: called
    // again and again on the connection's own thread until it returns false.
    // It may block up to about 1 s waiting for data and then return true with
    // an empty chunk, so that the host notices its stop or a closed client.
    std::function<bool(std::string& chunk)> Next;
};

using AppHandler = std::function<AppReply(const AppRequest&)>;

// Longest body of a request to the app handler; a longer one is refused (413).
inline constexpr size_t kMaxAppBody = 64 * 1024;

}  // namespace halvoran
