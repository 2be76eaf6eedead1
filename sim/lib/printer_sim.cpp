/*
 * Simulates the printer's end of the link on the given clock: Feed appends bytes to in_ and
 * Process parses mode commands, request frames and upload envelopes, while answers enter out_ as
 * bytes with due times that TakeOutput releases once reached. Tick, run at the start of Feed and
 * TakeOutput, applies timed transitions: a restart ending, a settled firmware file being installed
 * and idle time-outs. Settings and firmware identity persist in an optional state file, and each
 * applied firmware or configuration ends in a restart.
 */
#include "printer_sim.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "link/frames.h"
#include "platform/files.h"
#include "upload_envelope.h"

namespace halvoran::sim {

namespace {

constexpr uint8_t kXon = 0x11;
constexpr uint8_t kXoff = 0x13;
constexpr ModeCommand kAnyCommand = MakeModeCommand(0);
constexpr size_t kCommandPrefix = kModeCommandSize - 1;  // GS SUB ESC FS GS "MODE"
constexpr size_t kMaxStateFileSize = 1024 * 1024;  // a state file holds a few short lines

// Space-separated two-digit upper-case hex for log lines, e.g. bytes 0x1D and 0x0A give "1D 0A";
// the 4-byte buffer holds a space, two digits and the terminator.
std::string Hex(const uint8_t* data, size_t n) {
    std::string text;
    char byte[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(byte, sizeof byte, i ? " %02X" : "%02X", data[i]);
        text += byte;
    }
    return text;
}

}  // namespace

PrinterSim::PrinterSim(Clock& clock, SimOptions options)
    : clock_(clock),
      options_(std::move(options)),
      server_(settings_, status_, options_.Log),
      lastTick_(clock.NowMs()) {
    // Silent after none: not even the connect command is answered.
    if (options_.SilentAfter == 0u) state_ = LinkState::Silent;
}

uint64_t PrinterSim::Now() {
    // The clock is a wrapping 32-bit tick; accumulate it into 64 bits.
    uint32_t tick = clock_.NowMs();
    // Unsigned subtraction survives the wrap: lastTick_ 0xFFFFFFF0 and tick 0x10 add 0x20, that is
    // 32 ms; this needs Now to run at least once per 2^32 ms.
    now_ += static_cast<uint32_t>(tick - lastTick_);
    lastTick_ = tick;
    return now_;
}

void PrinterSim::Log(const std::string& line) const {
    if (options_.Log) options_.Log(line);
}

// Succeeds without touching anything when no state file is set, and creates the file from the
// current settings when it is missing. Otherwise firmware.tag and firmware.size are held aside and
// all other lines are rebuilt into settings text; on failure problem gets the reason and settings_
// and status_ keep their values.
bool PrinterSim::LoadState(std::string& problem) {
    if (options_.StateFile.empty()) return true;
    if (!FileExists(options_.StateFile)) {
        SaveState();
        return true;
    }
    std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(options_.StateFile, kMaxStateFileSize);
    if (!bytes) {
        problem = "cannot read the state file " + options_.StateFile;
        return false;
    }
    std::vector<std::pair<std::string, std::string>> lines;
    if (!ParseKeyValueLines(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), lines)) {
        problem = "the state file " + options_.StateFile + " holds a line without '='";
        return false;
    }
    std::string settingsText;
    PrinterStatus loaded = status_;
    for (const auto& [key, value] : lines) {
        if (key == "firmware.tag") loaded.FirmwareTag = value;
        else if (key == "firmware.size") loaded.FirmwareSize = std::strtoull(value.c_str(), nullptr, 10);
        else settingsText += key + "=" + value + "\n";
    }
    // Applied to a copy first, so a file with a bad line leaves settings_ as it was.
    SettingsModel candidate = settings_;
    std::string bad = candidate.ApplyText(settingsText, true);
    if (!bad.empty()) {
        problem = "the state file " + options_.StateFile + " is not valid: " + bad;
        return false;
    }
    settings_ = candidate;
    status_.FirmwareTag = loaded.FirmwareTag;
    status_.FirmwareSize = loaded.FirmwareSize;
    return true;
}

void PrinterSim::SaveState() {
    if (options_.StateFile.empty()) return;
    std::string text = settings_.Serialize(true);
    text += "firmware.tag=" + status_.FirmwareTag + "\n";
    text += "firmware.size=" + std::to_string(status_.FirmwareSize) + "\n";
    // Written beside the file first, so a crash never leaves half a state file.
    const std::string temporary = options_.StateFile + ".new";
    // A failed write or rename is only logged; the caller is not told, and the previous state
    // file, if any, stays in place.
    if (!WriteWholeFile(temporary, reinterpret_cast<const uint8_t*>(text.data()), text.size()) ||
        std::rename(temporary.c_str(), options_.StateFile.c_str()) != 0)
        Log("cannot write the state file " + options_.StateFile);
}

// Queues each byte no earlier than dueMs and no earlier than the byte queued before it, plus
// SlowByteMs, which keeps out_ ordered by due time. With SlowByteMs 2, an empty queue and dueMs
// 100, three bytes fall due at 102, 104 and 106.
void PrinterSim::Emit(const uint8_t* data, size_t n, uint64_t dueMs) {
    for (size_t i = 0; i < n; ++i) {
        uint64_t due = std::max(dueMs, out_.empty() ? 0 : out_.back().DueMs) + options_.SlowByteMs;
        out_.push_back({data[i], due});
    }
}

// The header is the 16-bit big-endian payload length and two marker bytes; header and payload
// share one start time, so Emit spaces the payload directly after the header.
void PrinterSim::SendRecord(const std::string& payload, bool marker) {
    uint8_t header[kRecordHeaderSize];
    PutBigEndian16(header, static_cast<uint16_t>(payload.size()));
    header[2] = marker ? kMarkerFirst : 0x00;
    header[3] = marker ? kMarkerSecond : 0x00;
    const uint64_t now = Now();
    Emit(header, sizeof header, now);
    Emit(reinterpret_cast<const uint8_t*>(payload.data()), payload.size(), now);
}

void PrinterSim::AcknowledgeNegotiation() {
    const uint8_t ack[] = {kEsc, kBackslash};
    Emit(ack, sizeof ack, Now());
}

void PrinterSim::DiscardOutput() {
    if (out_.empty()) return;
    Log("the port was closed; " + std::to_string(out_.size()) + " byte(s) on their way were lost");
    out_.clear();
}

// Runs Tick first so timed transitions happen before reading, then hands out up to n bytes in
// queue order, stopping at the first byte not yet due, which suffices because out_ is ordered by
// due time.
size_t PrinterSim::TakeOutput(uint8_t* buffer, size_t n) {
    Tick();
    const uint64_t now = Now();
    size_t got = 0;
    while (got < n && !out_.empty() && out_.front().DueMs <= now) {
        buffer[got++] = out_.front().Byte;
        out_.pop_front();
    }
    return got;
}

std::optional<uint32_t> PrinterSim::MsUntilOutput() {
    if (out_.empty()) return std::nullopt;
    const uint64_t now = Now();
    const uint64_t due = out_.front().DueMs;
    return due <= now ? 0 : static_cast<uint32_t>(std::min<uint64_t>(due - now, UINT32_MAX));
}

void PrinterSim::Tick() {
    const uint64_t now = Now();
    if (state_ == LinkState::Restarting && now >= restartUntil_) {
        state_ = LinkState::Offline;
        Log("restart finished after " + std::to_string(options_.RestartMs) + " ms; waiting for a connect command" +
            (ignoredWhileRestarting_ ? " (ignored " + std::to_string(ignoredWhileRestarting_) + " bytes)" : ""));
        ignoredWhileRestarting_ = 0;
    }
    // Input after a finished firmware file refuses it in Feed; if kFirmwareSettleMs pass with no
    // input first, the file is installed here.
    if (firmwareSettledAt_ && now - *firmwareSettledAt_ >= kFirmwareSettleMs) InstallFirmware();
    const bool idle = now - lastInputMs_ >= kInputIdleMs;
    if (idle && discarding_) {
        discarding_ = false;
        Log("the line is quiet again; reading commands");
    }
    // An upload still short of its total when the line goes quiet is rejected without discard
    // mode, since the line is already quiet.
    if (idle && upload_) {
        RejectUpload("shorter than its length field: " + std::to_string(upload_->Data.size()) + " of " +
                         std::to_string(upload_->Total) + " bytes arrived",
                     false);
    }
    if (idle && !in_.empty()) {
        Log("gave up an incomplete command after " + std::to_string(kInputIdleMs) + " ms: " +
            Hex(in_.data(), std::min<size_t>(in_.size(), 16)));
        in_.clear();
    }
}

// Input is ignored while a drop is pending, while restarting (only counted for the log) or once
// silent (logged once). lastInputMs_ is set before the discard check, so a steady stream keeps
// discard mode on until a gap of kInputIdleMs.
void PrinterSim::Feed(const uint8_t* data, size_t n) {
    if (n == 0) return;
    Tick();
    if (dropPending_) return;
    if (state_ == LinkState::Restarting) {
        ignoredWhileRestarting_ += static_cast<uint32_t>(n);
        return;
    }
    if (state_ == LinkState::Silent) {
        if (!silentLogged_) Log("fault: silent; ignoring all input from now on");
        silentLogged_ = true;
        return;
    }
    lastInputMs_ = Now();
    if (state_ == LinkState::DownloadMode) Throttle(n);
    // A byte arriving while a complete firmware file waits to settle shows the file was longer
    // than its length field; it is refused and discard mode starts before these bytes are
    // buffered.
    if (firmwareSettledAt_) RefuseLongFirmware();
    if (discarding_) return;
    in_.insert(in_.end(), data, data + n);
    Process();
}

// Every XoffEvery bytes in download mode queue XOFF and, XoffMs later, XON. The count restarts at
// zero, so with XoffEvery 1024 two feeds of 600 trigger once at 1200 and the extra 176 are not
// carried over.
void PrinterSim::Throttle(size_t n) {
    if (options_.XoffEvery == 0) return;
    sinceXoff_ += static_cast<uint32_t>(n);
    if (sinceXoff_ < options_.XoffEvery) return;
    sinceXoff_ = 0;
    ++throttles_;
    const uint64_t now = Now();
    out_.push_back({kXoff, std::max(now, out_.empty() ? 0 : out_.back().DueMs)});
    out_.push_back({kXon, out_.back().DueMs + options_.XoffMs});
}

// Handlers return the bytes they used, or 0 to wait for more. The used prefix is erased once at
// the end, stray bytes are logged as one line, and in discard mode the whole buffer is dropped.
void PrinterSim::Process() {
    size_t pos = 0;
    while (pos < in_.size() && !discarding_) {
        size_t used = upload_ ? ProcessUpload(pos) : ProcessCommand(pos);
        if (used == 0) break;  // waiting for more bytes
        pos += used;
        if (firmwareSettledAt_ && pos < in_.size()) RefuseLongFirmware();
        if (state_ == LinkState::Restarting || state_ == LinkState::Silent || dropPending_) {
            pos = in_.size();  // nothing more is read
        }
    }
    FlushJunk();
    if (discarding_) pos = in_.size();
    in_.erase(in_.begin(), in_.begin() + static_cast<long>(pos));
}

void PrinterSim::FlushJunk() {
    if (junk_.empty()) return;
    Log("ignored " + std::to_string(junk_.size()) + " unexpected byte(s): " +
        Hex(junk_.data(), std::min<size_t>(junk_.size(), 32)) + (junk_.size() > 32 ? " ..." : ""));
    junk_.clear();
}

// Takes no more than the upload still needs: with Total 1000, 300 bytes held and 900 available, it
// takes 700, finishes the upload and leaves 200 bytes for the command parser, or for refusal if
// the file was firmware.
size_t PrinterSim::ProcessUpload(size_t pos) {
    const size_t take = static_cast<size_t>(
        std::min<uint64_t>(upload_->Total - upload_->Data.size(), in_.size() - pos));
    upload_->Data.insert(upload_->Data.end(), in_.begin() + static_cast<long>(pos),
                         in_.begin() + static_cast<long>(pos + take));
    if (upload_->Data.size() == upload_->Total) FinishUpload();
    return take;
}

size_t PrinterSim::ProcessCommand(size_t pos) {
    const uint8_t* at = in_.data() + pos;
    const size_t avail = in_.size() - pos;
    // XON/XOFF of the serial wake burst, and the zero padding of a USB command block.
    if (at[0] == kXon || at[0] == kXoff || at[0] == 0x00) return 1;

    // Only the bytes present are compared, so a prefix still arriving waits at the size checks
    // below instead of becoming junk; a mismatch marks one byte as junk and the scan resumes at
    // the next byte.
    if (at[0] == kAnyCommand[0]) {
        const size_t compare = std::min(avail, kCommandPrefix);
        if (std::memcmp(at, kAnyCommand.data(), compare) != 0) {
            junk_.push_back(at[0]);
            return 1;
        }
        if (avail < kModeCommandSize) return 0;
        const uint8_t code = at[kCommandPrefix];
        if (code != kModeRequest) {
            FlushJunk();
            HandleMode(code);
            return kModeCommandSize;
        }
        if (avail < kRequestHeaderSize) return 0;
        // The text length is big-endian in bytes 10 and 11; 0x01 0x05 means 261 text bytes, and
        // nothing is handled until header, text and trailer have all arrived.
        const size_t textLength = static_cast<size_t>(at[10] << 8 | at[11]);
        const size_t frameSize = kRequestHeaderSize + textLength + kFrameTrailerSize;
        if (avail < frameSize) return 0;
        FlushJunk();
        HandleRequest(at, textLength);
        return frameSize;
    }

    if (at[0] == kEsc && (state_ == LinkState::Offline || state_ == LinkState::DownloadMode)) {
        EnvelopeHead head = InspectEnvelope(at, avail);
        switch (head.Verdict) {
        case EnvelopeVerdict::NeedMore:
            return 0;
        case EnvelopeVerdict::Invalid:
            FlushJunk();
            RejectUpload(head.Problem, true);
            return avail;
        case EnvelopeVerdict::ConfigFinish:
            FlushJunk();
            ApplyPendingConfig();
            return kConfigFinishCommand.size();
        case EnvelopeVerdict::Firmware:
        case EnvelopeVerdict::Config:
            FlushJunk();
            if (pendingConfig_) Log("a configuration file was not followed by the finish command; discarded");
            pendingConfig_.reset();
            // The upload begins at the envelope's first byte, so TotalSize covers the head as well
            // and Data collects the whole file, head included.
            upload_ = Upload{head.Verdict == EnvelopeVerdict::Firmware, head.TotalSize, head.Tag, {}};
            upload_->Data.reserve(static_cast<size_t>(head.TotalSize));
            Log(std::string("receiving a ") + (upload_->Firmware ? "firmware file (" + head.Tag + ")" : "configuration file") +
                " of " + std::to_string(head.TotalSize) + " bytes");
            return ProcessUpload(pos);
        }
    }
    junk_.push_back(at[0]);
    return 1;
}

// Connect discards an unfinished configuration, echoes the command as a record and enters web
// panel mode from any state that reaches here; WrongEcho zeroes the echoed code byte. Download
// mode restarts the XOFF byte count.
void PrinterSim::HandleMode(uint8_t code) {
    switch (code) {
    case kModeConnect: {
        if (pendingConfig_) Log("a configuration file was not followed by the finish command; discarded");
        pendingConfig_.reset();
        ModeCommand echo = MakeModeCommand(kModeConnect);
        if (options_.WrongEcho) {
            echo[kCommandPrefix] = 0x00;
            Log("fault: answering the connect command with a wrong echo");
        }
        SendRecord(std::string(echo.begin(), echo.end()), false);
        state_ = LinkState::WebPanel;
        Log("connect: web panel mode on");
        return;
    }
    case kModeDisconnect:
        state_ = LinkState::Offline;
        Log("disconnect: web panel mode off");
        return;
    case kModeDownload:
        state_ = LinkState::DownloadMode;
        sinceXoff_ = 0;
        Log("serial download mode: an upload follows");
        return;
    default: {
        ModeCommand command = MakeModeCommand(code);
        Log("ignored a mode command with the unknown code " + Hex(&command[kCommandPrefix], 1));
    }
    }
}

void PrinterSim::HandleRequest(const uint8_t* frame, size_t textLength) {
    std::string text(reinterpret_cast<const char*>(frame + kRequestHeaderSize), textLength);
    if (state_ != LinkState::WebPanel) {
        Log("ignored a request outside web panel mode: " + text.substr(0, text.find('\r')));
        return;
    }
    const uint8_t* trailer = frame + kRequestHeaderSize + textLength;
    HttpRequest request;
    std::string problem;
    PageReply reply;
    if (trailer[0] != kEsc || trailer[1] != kBackslash) {
        problem = "request frame without ESC backslash at its end";
        Log(problem);
        reply = server_.BadRequest(problem);
    } else if (!ParseHttpRequest(text, request, problem)) {
        Log("unreadable request (" + problem + "): " + text.substr(0, text.find('\r')));
        reply = server_.BadRequest(problem);
    } else {
        status_.UptimeMs = Now() - startMs_;
        reply = server_.Handle(request);
    }
    // The record length field is 16 bits, so a larger page is replaced by an error answer instead
    // of being cut short.
    if (reply.Payload.size() > 0xFFFF) {
        Log("page of " + std::to_string(reply.Payload.size()) + " bytes does not fit a record");
        reply = server_.BadRequest("the answer is too large for one record");
    }
    if (options_.OversizedRecord && reply.Payload.size() < kOversizedPayload) {
        Log("fault: padding the answer to " + std::to_string(kOversizedPayload) + " bytes");
        reply.Payload.resize(kOversizedPayload, ' ');
    }
    SendRecord(reply.Payload, reply.Marker);
    ++answered_;
    if (reply.SettingsChanged) SaveState();
    // Saving and restarting follow the send, so the restart window is measured from when the
    // answer has left; falling silent is skipped during a restart.
    if (reply.Restart) StartRestart();
    if (options_.SilentAfter && answered_ >= *options_.SilentAfter && state_ != LinkState::Restarting) {
        state_ = LinkState::Silent;
        Log("fault: falling silent after " + std::to_string(answered_) + " requests");
    }
    if (options_.DropAfter && answered_ >= *options_.DropAfter) {
        dropPending_ = true;
        Log("fault: dropping the line after " + std::to_string(answered_) + " requests");
    }
}

// Example: now 100, last queued byte due at 180 and RestartMs 5000 give restartUntil_ 5180.
// Buffered input, any upload and any pending configuration are dropped.
void PrinterSim::StartRestart() {
    // The restart begins once the answer has left.
    const uint64_t sent = out_.empty() ? Now() : std::max(Now(), out_.back().DueMs);
    restartUntil_ = sent + options_.RestartMs;
    state_ = LinkState::Restarting;
    ++status_.Restarts;
    upload_.reset();
    pendingConfig_.reset();
    in_.clear();
    Log("restarting: silent for " + std::to_string(options_.RestartMs) + " ms");
}

// The kind is read before upload_ is reset; with no upload active, as for an invalid envelope, it
// is just "upload".
void PrinterSim::RejectUpload(const std::string& reason, bool discardUntilQuiet) {
    const std::string kind = upload_ && upload_->Firmware ? "firmware" : upload_ ? "configuration" : "upload";
    status_.LastUpload = kind + " rejected: " + reason;
    Log(status_.LastUpload);
    upload_.reset();
    if (discardUntilQuiet) {
        discarding_ = true;
        Log("discarding input until the line is quiet for " + std::to_string(kInputIdleMs) + " ms");
    }
}

// Moves the waiting firmware back into upload_ so the rejection is labelled as firmware.
void PrinterSim::RefuseLongFirmware() {
    firmwareSettledAt_.reset();
    upload_ = std::move(installing_);
    installing_.reset();
    RejectUpload("longer than its length field", true);
}

// Firmware keeps only its tag and total while it settles. A configuration must end with ESC
// backslash and is then held until the finish command; a connect, a new upload or a restart
// discards it.
void PrinterSim::FinishUpload() {
    Upload done = std::move(*upload_);
    upload_.reset();
    if (done.Firmware) {
        // Installed once the line stays quiet, so that a longer file is refused.
        done.Data.clear();
        installing_ = std::move(done);
        firmwareSettledAt_ = Now();
        return;
    }
    if (!HasConfigTrailer(done.Data.data(), done.Data.size())) {
        status_.LastUpload = "configuration rejected: it does not end with ESC backslash";
        Log(status_.LastUpload);
        return;
    }
    Log("configuration file received; waiting for the finish command");
    pendingConfig_ = std::move(done.Data);
}

void PrinterSim::InstallFirmware() {
    firmwareSettledAt_.reset();
    status_.FirmwareTag = installing_->Tag;
    status_.FirmwareSize = installing_->Total;
    installing_.reset();
    status_.LastUpload = "firmware " + status_.FirmwareTag + " of " + std::to_string(status_.FirmwareSize) +
                         " bytes installed";
    Log(status_.LastUpload);
    SaveState();
    StartRestart();
}

// A configuration that fails to apply only sets LastUpload, with no save and no restart; success
// saves the state and restarts.
void PrinterSim::ApplyPendingConfig() {
    if (!pendingConfig_) {
        Log("ignored a finish command: no configuration file was received");
        return;
    }
    std::vector<uint8_t> file = std::move(*pendingConfig_);
    pendingConfig_.reset();
    std::string problem = settings_.ApplyText(ConfigBody(file), false);
    if (!problem.empty()) {
        status_.LastUpload = "configuration rejected: " + problem;
        Log(status_.LastUpload);
        return;
    }
    status_.LastUpload = "configuration of " + std::to_string(file.size()) + " bytes applied";
    Log(status_.LastUpload);
    SaveState();
    StartRestart();
}

}  // namespace halvoran::sim
