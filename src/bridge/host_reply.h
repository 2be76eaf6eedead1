// Answers of the browser host, handed to libmicrohttpd.
#pragma once
#include <functional>

#include "bridge/host_app.h"

struct MHD_Connection;

namespace halvoran {

// Queues reply as the answer to the request being read on connection, with
// Cache-Control: no-store and Referrer-Policy: same-origin (pages change on
// every fetch, and the secret never leaves in a Referer). With close the
// connection ends after it. A streamed reply (Next set) ends when Next
// returns false, when stopping() turns true or when the client has gone;
// its connection is not timed out while it waits for data. False when the
// server could not take the answer.
bool QueueReply(MHD_Connection* connection, AppReply reply, bool close, std::function<bool()> stopping);

// A reply with a short text body.
AppReply TextReply(int status, const char* text);

}  // namespace halvoran
