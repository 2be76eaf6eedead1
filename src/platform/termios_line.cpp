/*
 * Carries the SerialLine calls to termios calls and modem-line ioctls on the descriptor of the
 * FdDevice it references. That device must outlive the line. Each call returns false while the
 * descriptor is negative. SetConfig writes the record, reads it back and compares, and traces the
 * outcome as text such as "9600 8N1".
 */
#include "platform/termios_line.h"

#include <sys/ioctl.h>

#include <cstring>
#include <string>

#include "platform/link_trace.h"

namespace halvoran {

namespace {

// The parts of a termios record that carry the line's behaviour; tcsetattr
// reports success when any change was made, so these are read back and compared.
bool SameLine(const termios& want, const termios& got) {
    // Only framing, parity checking, hardware and XON/XOFF flow control, the receiver and
    // modem-status flags, both speeds and the XON/XOFF characters are compared; other fields may
    // differ after a write.
    constexpr tcflag_t kCflags = CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS | CLOCAL | CREAD;
    constexpr tcflag_t kIflags = IXON | IXOFF | IXANY | INPCK | ISTRIP | IGNPAR | PARMRK;
    return (want.c_cflag & kCflags) == (got.c_cflag & kCflags) &&
           (want.c_iflag & kIflags) == (got.c_iflag & kIflags) &&
           cfgetospeed(&want) == cfgetospeed(&got) && cfgetispeed(&want) == cfgetispeed(&got) &&
           want.c_cc[VSTART] == got.c_cc[VSTART] && want.c_cc[VSTOP] == got.c_cc[VSTOP];
}

// "57600 8N1 xon/xoff" for the trace.
std::string Describe(const termios& line) {
    static constexpr struct { speed_t Code; const char* Baud; } kSpeeds[] = {
        {B1200, "1200"}, {B2400, "2400"}, {B4800, "4800"}, {B9600, "9600"}, {B19200, "19200"},
        {B38400, "38400"}, {B57600, "57600"}, {B115200, "115200"}};
    // An output speed outside this table shows as "?".
    std::string text = "?";
    for (const auto& row : kSpeeds) {
        if (cfgetospeed(&line) == row.Code) text = row.Baud;
    }
    const tcflag_t size = line.c_cflag & CSIZE;
    text += ' ';
    // Any size other than CS5, CS6 or CS7 prints as 8.
    text += size == CS5 ? '5' : size == CS6 ? '6' : size == CS7 ? '7' : '8';
    const tcflag_t parity = line.c_cflag & (PARENB | PARODD | CMSPAR);
    // Without PARENB the letter is N. With CMSPAR, PARODD gives M and its absence S. Otherwise
    // PARODD gives O and its absence E, so B9600|CS7|PARENB reads "9600 7E1".
    text += !(parity & PARENB) ? 'N' : (parity & CMSPAR) ? ((parity & PARODD) ? 'M' : 'S') : (parity & PARODD) ? 'O' : 'E';
    text += (line.c_cflag & CSTOPB) ? '2' : '1';
    if (line.c_iflag & IXON) text += " xon/xoff";
    return text;
}

}  // namespace

bool TermiosLine::GetConfig(LineConfig& config) {
    // Zeroed first, so a failed read leaves no stale fields in the caller's record.
    std::memset(&config, 0, sizeof config);
    return device_.Fd() >= 0 && ::tcgetattr(device_.Fd(), &config) == 0;
}

bool TermiosLine::SetConfig(const LineConfig& config) {
    const int fd = device_.Fd();
    if (fd < 0) return false;
    if (::tcsetattr(fd, TCSANOW, &config) != 0) {
        trace::Failure("line settings " + Describe(config) + " on", device_.Path(), errno);
        return false;
    }
    termios now{};
    // A failed read-back counts as refused, the same as a mismatch.
    const bool carried = ::tcgetattr(fd, &now) == 0 && SameLine(config, now);
    trace::Line("line settings " + device_.Path() + " " + Describe(config) +
                (carried ? "" : " refused: the device carries " + Describe(now)));
    return carried;
}

bool TermiosLine::SetModemLines(bool dtr, bool rts) {
    const int fd = device_.Fd();
    if (fd < 0) return false;
    // dtr = true, rts = false gives on = DTR, raised with TIOCMBIS, and off = RTS, dropped with
    // TIOCMBIC.
    int on = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
    int off = (dtr ? 0 : TIOCM_DTR) | (rts ? 0 : TIOCM_RTS);
    bool ok = true;
    // Both ioctls are tried even when the first fails; the result is false if either failed.
    if (on && ::ioctl(fd, TIOCMBIS, &on) != 0) ok = false;
    if (off && ::ioctl(fd, TIOCMBIC, &off) != 0) ok = false;
    return ok;
}

// TCIOFLUSH drops both directions, while PurgeInput's TCIFLUSH drops only unread input.
bool TermiosLine::Purge() { return device_.Fd() >= 0 && ::tcflush(device_.Fd(), TCIOFLUSH) == 0; }

bool TermiosLine::PurgeInput() { return device_.Fd() >= 0 && ::tcflush(device_.Fd(), TCIFLUSH) == 0; }

}  // namespace halvoran
