// The Spooler over CUPS (libcups, the server named by CUPS_SERVER or the
// client configuration). Local printers are the queues that are not remote
// and not classes; a queue's port is read from its device URI
// (platform/cups_port_map.h).
//
// "FILE:" is the queue's stopped state: moving a queue off its port pauses it
// with a hold message naming this process (platform/cups_hold_message.h), and
// giving the port back resumes it. Jobs sent meanwhile wait in the queue
// instead of going to a file or being lost, the device URI is never
// rewritten, so the queue comes back exactly as it was. A queue that is
// printing a job is not paused (pausing would stop the job and print it again
// from its start later): the move reports Busy. A queue that was already
// stopped is on no port and is left alone; a held queue that someone resumed
// or stopped with another message is no longer "FILE:" and keeps its state.
// cupsd keeps the stopped state on disk: holds of a run that ended without
// giving them back are resumed by ResumeLeftoverHolds at the next start.
#pragma once
#include <utility>

#include "platform/com_map.h"
#include "platform/cups_hold_message.h"
#include "platform/lpt_map.h"
#include "platform/process_owner.h"
#include "platform/spooler.h"

namespace halvoran {

class CupsSpooler final : public Spooler {
public:
    // owner names the holds this spooler makes and gives back.
    CupsSpooler(const ComMap& comPorts, const LptMap& lptPorts, ProcessOwner owner = CurrentProcessOwner())
        : comPorts_(comPorts), lptPorts_(lptPorts), owner_(std::move(owner)) {}

    std::optional<std::vector<std::string>> ListLocalPrinters() override;
    std::optional<std::string> PrinterPort(const std::string& printer) override;
    // "FILE:" pauses the queue; a port name resumes a queue this tool holds.
    PortChange SetPrinterPort(const std::string& printer, const std::string& port) override;

    // The local queues printing a job now, and those held by another copy of
    // the tool that still runs. Nothing is changed.
    std::vector<PrintingQueue> QueuesInUse();

    // Resumes every queue held by a run of this tool that no longer runs (or
    // by an earlier version, whose holds name no owner); holds of a copy that
    // still runs are left alone. Returns how many were resumed.
    int ResumeLeftoverHolds();

private:
    // Whether the printer is stopped with this spooler's own hold message.
    bool HeldByUs(const std::string& printer);

    const ComMap& comPorts_;
    const LptMap& lptPorts_;
    const ProcessOwner owner_;
};

}  // namespace halvoran
