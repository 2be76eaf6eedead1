/*
 * Drives CUPS queues over IPP through libcups. Every public method first reads a queue's device
 * URI, state and state message with ReadQueue, and HoldOf then decides whether the stop is this
 * tool's hold and whose. Changes are Pause-Printer and Resume-Printer requests sent to "/admin/",
 * and their outcome is read afterwards from cupsLastError by ChangeOutcome, not from the answer.
 * Ports are mapped from device URIs with the COM and LPT maps the spooler was built with.
 */
#include "platform/cups_spooler.h"

#include <cups/cups.h>

#include <memory>

#include "platform/cups_port_map.h"

namespace halvoran {

namespace {

constexpr const char* kFilePort = "FILE:";

struct IppFree {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Ipp = std::unique_ptr<ipp_t, IppFree>;

// Never ask for a password on the terminal: a refusal is an answer.
const char* NoPassword(const char*, http_t*, const char*, const char*, void*) { return nullptr; }

// The printer name is percent-encoded into a localhost URI, and the user name lets cupsd check
// rights on admin operations.
ipp_t* NewPrinterRequest(ipp_op_t op, const std::string& printer) {
    ipp_t* request = ippNewRequest(op);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                     printer.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    return request;
}

// Sends the request (always consumed) and returns the answer when it succeeded.
Ipp Send(ipp_t* request, const char* resource) {
    // Set before every request, so a server that asks for credentials gets none and the request
    // ends as Denied instead of prompting.
    cupsSetPasswordCB2(NoPassword, nullptr);
    Ipp answer(cupsDoRequest(CUPS_HTTP_DEFAULT, request, resource));
    // Status codes above IPP_STATUS_OK_CONFLICTING are errors; the request has been consumed
    // either way.
    if (!answer || ippGetStatusCode(answer.get()) > IPP_STATUS_OK_CONFLICTING) return nullptr;
    return answer;
}

PortChange ChangeOutcome() {
    switch (cupsLastError()) {
        case IPP_STATUS_OK:
        case IPP_STATUS_OK_IGNORED_OR_SUBSTITUTED:
        case IPP_STATUS_OK_CONFLICTING:
            return PortChange::Done;
        case IPP_STATUS_ERROR_FORBIDDEN:
        case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
        case IPP_STATUS_ERROR_NOT_AUTHORIZED:
        // This is the status libcups reports when NoPassword declines to give a password.
        case IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED:
            return PortChange::Denied;
        default:
            return PortChange::Failed;
    }
}

struct QueueState {
    std::string DeviceUri;
    // A missing printer-state attribute reads as idle, so such a queue never counts as stopped or
    // held.
    int State = IPP_PSTATE_IDLE;
    std::string Message;
    bool Stopped() const { return State == IPP_PSTATE_STOPPED; }
};

std::optional<QueueState> ReadQueue(const std::string& printer) {
    static const char* const kWanted[] = {"device-uri", "printer-state", "printer-state-message"};
    ipp_t* request = NewPrinterRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, printer);
    // The count 3 must match the entries of kWanted.
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, kWanted);
    Ipp answer = Send(request, "/");
    if (!answer) return std::nullopt;
    QueueState state;
    if (ipp_attribute_t* a = ippFindAttribute(answer.get(), "device-uri", IPP_TAG_URI))
        state.DeviceUri = ippGetString(a, 0, nullptr);
    if (ipp_attribute_t* a = ippFindAttribute(answer.get(), "printer-state", IPP_TAG_ENUM))
        state.State = ippGetInteger(a, 0);
    if (ipp_attribute_t* a = ippFindAttribute(answer.get(), "printer-state-message", IPP_TAG_TEXT))
        state.Message = ippGetString(a, 0, nullptr);
    return state;
}

// The owner of the tool's hold on the queue; nullopt when it is not held by
// the tool, an empty owner for a hold that names none.
std::optional<std::optional<ProcessOwner>> HoldOf(const QueueState& state) {
    std::optional<ProcessOwner> owner;
    if (!state.Stopped() || !IsHoldMessage(state.Message, owner)) return std::nullopt;
    return owner;
}

PortChange Resume(const std::string& printer) {
    // The answer is dropped; ChangeOutcome reads the status this request left behind.
    Send(NewPrinterRequest(IPP_OP_RESUME_PRINTER, printer), "/admin/");
    return ChangeOutcome();
}

}  // namespace

bool CupsSpooler::HeldByUs(const std::string& printer) {
    auto state = ReadQueue(printer);
    if (!state) return false;
    auto hold = HoldOf(*state);
    // A bare hold has no owner, so it never equals owner_ and is not counted as ours.
    return hold && *hold == owner_;
}

std::optional<std::vector<std::string>> CupsSpooler::ListLocalPrinters() {
    static const char* const kWanted[] = {"printer-name", "printer-type"};
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, kWanted);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    Ipp answer = Send(request, "/");
    if (!answer) {
        // cupsd answers not-found when it has no queues at all, which is an empty list, not a
        // failure.
        if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) return std::vector<std::string>{};  // no queues
        return std::nullopt;
    }
    std::vector<std::string> names;
    std::string name;
    int type = 0;
    // One group of attributes per printer; a separator (no name) ends it.
    auto finish = [&] {
        // Remote queues and classes are dropped by their printer-type bits.
        if (!name.empty() && !(type & (CUPS_PRINTER_REMOTE | CUPS_PRINTER_CLASS))) names.push_back(name);
        name.clear();
        type = 0;
    };
    for (ipp_attribute_t* a = ippFirstAttribute(answer.get()); a; a = ippNextAttribute(answer.get())) {
        const char* attr = ippGetName(a);
        // Attributes without a name separate one printer's group from the next.
        if (!attr) {
            finish();
            continue;
        }
        if (ippGetGroupTag(a) != IPP_TAG_PRINTER) continue;
        if (std::string(attr) == "printer-name") name = ippGetString(a, 0, nullptr);
        if (std::string(attr) == "printer-type") type = ippGetInteger(a, 0);
    }
    // The last group has no separator after it.
    finish();
    return names;
}

std::optional<std::string> CupsSpooler::PrinterPort(const std::string& printer) {
    auto state = ReadQueue(printer);
    if (!state) return std::nullopt;
    auto hold = HoldOf(*state);
    // A queue held by this spooler reports "FILE:", the port SetPrinterPort moved it to.
    if (hold && *hold == owner_) return kFilePort;
    // A queue stopped by someone else (or held by another copy of the tool)
    // drives no device: it is on no port.
    if (state->Stopped()) return "stopped " + state->DeviceUri;
    // A device URI with no COM or LPT mapping is reported as the URI itself.
    std::string port = PortOfDeviceUri(state->DeviceUri, comPorts_, lptPorts_);
    return port.empty() ? state->DeviceUri : port;
}

PortChange CupsSpooler::SetPrinterPort(const std::string& printer, const std::string& port) {
    if (port == kFilePort) {
        auto state = ReadQueue(printer);
        // When the state cannot be read, the pause is still tried.
        if (state && state->State == IPP_PSTATE_PROCESSING) return PortChange::Busy;
        ipp_t* request = NewPrinterRequest(IPP_OP_PAUSE_PRINTER, printer);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_TEXT, "printer-state-message", nullptr,
                     HoldMessage(owner_).c_str());
        Send(request, "/admin/");
        const PortChange outcome = ChangeOutcome();
        // A job that started between the look and the pause was stopped, and
        // cupsd put its own message in place of the hold's: let it go on.
        if (outcome == PortChange::Done && !HeldByUs(printer)) {
            Resume(printer);
            return PortChange::Busy;
        }
        return outcome;
    }
    // A port name other than "FILE:" only resumes a queue this spooler holds; no request is sent
    // for any other queue.
    if (!HeldByUs(printer)) return PortChange::Failed;
    return Resume(printer);
}

std::vector<PrintingQueue> CupsSpooler::QueuesInUse() {
    std::vector<PrintingQueue> busy;
    for (const std::string& name : ListLocalPrinters().value_or(std::vector<std::string>{})) {
        auto state = ReadQueue(name);
        if (!state) continue;
        auto hold = HoldOf(*state);
        // Only holds that name an owner other than this spooler's, whose process still runs,
        // count; bare holds and this spooler's own holds do not.
        const bool heldByRunningCopy = hold && *hold && OwnerRuns(**hold) && **hold != owner_;
        if (state->State != IPP_PSTATE_PROCESSING && !heldByRunningCopy) continue;
        const std::string port = PortOfDeviceUri(state->DeviceUri, comPorts_, lptPorts_);
        busy.push_back({name, port.empty() ? state->DeviceUri : port, heldByRunningCopy});
    }
    return busy;
}

int CupsSpooler::ResumeLeftoverHolds() {
    int resumed = 0;
    for (const std::string& name : ListLocalPrinters().value_or(std::vector<std::string>{})) {
        auto state = ReadQueue(name);
        // Queues that cannot be read are skipped.
        auto hold = state ? HoldOf(*state) : std::nullopt;
        // Bare holds are always resumed, and holds whose named owner no longer runs are resumed
        // too.
        if (!hold || (*hold && OwnerRuns(**hold))) continue;
        // Only resumes that cupsd accepted are counted.
        if (Resume(name) == PortChange::Done) ++resumed;
    }
    return resumed;
}

}  // namespace halvoran
