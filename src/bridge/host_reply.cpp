/*
 * Turns an AppReply into a libmicrohttpd response and queues it on a connection. A reply without
 * Next is copied into a fixed buffer; one with Next becomes a callback response fed by a Stream,
 * which sends Body first and then pulls chunks until Next ends, the host stops or the client hangs
 * up. The stream is owned by the response and freed with it.
 */
#include "bridge/host_reply.h"

#include <microhttpd.h>
#include <poll.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace halvoran {

namespace {

// A streamed answer: what is left of the current chunk, and where the next
// one comes from.
struct Stream {
    std::string Pending;
    size_t At = 0;
    bool Ended = false;
    std::function<bool(std::string&)> Next;
    std::function<bool()> Stopping;
    int Fd = -1;

    // A zero-timeout poll; with no socket known, the client never counts as gone.
    bool ClientGone() const {
        pollfd entry{Fd, POLLRDHUP, 0};
        return Fd >= 0 && ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR));
    }

    // Empty chunks loop back here, so each wait of Next is followed by a check of the stop flag
    // and of the client; the chunk returned with false is still sent.
    ssize_t Read(char* buffer, size_t max) {
        while (At == Pending.size()) {
            if (Ended || Stopping()) return MHD_CONTENT_READER_END_OF_STREAM;
            if (ClientGone()) return MHD_CONTENT_READER_END_WITH_ERROR;
            Pending.clear();
            At = 0;
            Ended = !Next(Pending);
        }
        // Pending of 10000 bytes with max 4096 goes out as 4096, 4096 and 1808.
        const size_t n = std::min(max, Pending.size() - At);
        std::memcpy(buffer, Pending.data() + At, n);
        At += n;
        return static_cast<ssize_t>(n);
    }
};

ssize_t ReadStream(void* stream, uint64_t, char* buffer, size_t max) {
    return static_cast<Stream*>(stream)->Read(buffer, max);
}

// The temporary unique_ptr deletes the Stream when libmicrohttpd frees the response.
void FreeStream(void* stream) { std::unique_ptr<Stream>(static_cast<Stream*>(stream)); }

MHD_Response* ResponseOf(MHD_Connection* connection, AppReply& reply, std::function<bool()> stopping) {
    if (!reply.Next) {
        // Copied, since the reply dies when QueueReply returns.
        return MHD_create_response_from_buffer(reply.Body.size(), reply.Body.data(), MHD_RESPMEM_MUST_COPY);
    }
    auto stream = std::make_unique<Stream>();
    stream->Pending = std::move(reply.Body);
    stream->Next = std::move(reply.Next);
    stream->Stopping = std::move(stopping);
    if (const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD))
        stream->Fd = info->connect_fd;
    // Size unknown makes the length open-ended, with reads of up to 4096 bytes.
    MHD_Response* response = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 4096, ReadStream, stream.get(), FreeStream);
    if (response) {
        stream.release();  // FreeStream owns it now
        // Timeout 0 lifts the connection's idle timeout, since a stream may stay quiet between
        // events.
        MHD_set_connection_option(connection, MHD_CONNECTION_OPTION_TIMEOUT, 0u);
    }
    return response;
}

}  // namespace

bool QueueReply(MHD_Connection* connection, AppReply reply, bool close, std::function<bool()> stopping) {
    MHD_Response* response = ResponseOf(connection, reply, std::move(stopping));
    if (!response) return false;
    MHD_add_response_header(response, "Cache-Control", "no-store");
    MHD_add_response_header(response, "Referrer-Policy", "same-origin");
    if (!reply.ContentType.empty()) MHD_add_response_header(response, "Content-Type", reply.ContentType.c_str());
    for (const auto& [name, value] : reply.Headers) MHD_add_response_header(response, name.c_str(), value.c_str());
    // close asks the client to end the connection after this answer.
    if (close) MHD_add_response_header(response, "Connection", "close");
    const bool queued = MHD_queue_response(connection, static_cast<unsigned>(reply.Status), response) == MHD_YES;
    // libmicrohttpd keeps its own reference to a queued response, so this only drops ours.
    MHD_destroy_response(response);
    return queued;
}

AppReply TextReply(int status, const char* text) {
    AppReply reply;
    reply.Status = status;
    reply.ContentType = "text/plain";
    reply.Body = text;
    return reply;
}

}  // namespace halvoran
