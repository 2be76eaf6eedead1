/*
 * Builds the output of the devices command. RunDevices reads the settings file to pick the
 * language and lets --device point one port number at another device. It then asks MachinePorts
 * for the discovered ports and prints them as text lines or as JSON. DevicesText writes each
 * port's interface, its number or "-", its node, location, attached device and use. DevicesJson
 * writes the same ports as an array of objects, one per line.
 */
#include "cli/devices_command.h"

#include <cstdio>

#include "app/port_hints.h"
#include "app/sysinfo.h"
#include "app/machine_ports.h"
#include "cli/serve/json_text.h"
#include "link/ciface.h"
#include "texts/failure_text.h"
#include "texts/texts.h"

namespace halvoran {

namespace {

// An interface outside the three cases gives an empty name.
const char* InterfaceName(PortInterface interface) {
    switch (interface) {
        case PortInterface::Usb: return "usb";
        case PortInterface::Lpt: return "lpt";
        case PortInterface::Com: return "com";
    }
    return "";
}

// Four lower-case hex digits, zero-padded, e.g. 0x1a gives "001a"; the buffer holds the four
// digits and the terminator.
std::string Hex4(uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", value);
    return text;
}

}  // namespace

std::string DevicesText(const std::vector<FoundPort>& ports) {
    std::string text;
    for (const FoundPort& port : ports) {
        text += InterfaceName(port.Interface);
        // A port without a number (0 or less) shows "-" in its place, e.g. "usb -" instead of "com
        // 3".
        text += port.Number > 0 ? " " + std::to_string(port.Number) : std::string(" -");
        text += "  " + port.Node;
        if (!port.Location.empty()) text += " (" + port.Location + ")";
        // The attached part appears only when AttachedText gives text.
        if (const std::string attached = AttachedText(port); !attached.empty()) text += ": " + attached;
        text += " - " + UseText(port) + "\n";
    }
    return text;
}

std::string DevicesJson(const std::vector<FoundPort>& ports) {
    std::string json = "[";
    for (size_t i = 0; i < ports.size(); ++i) {
        const FoundPort& port = ports[i];
        std::string held = "[";
        // Each holder's name is quoted by JsonString and joined with commas.
        for (size_t h = 0; h < port.HeldBy.size(); ++h) held += (h ? "," : "") + serve::JsonString(port.HeldBy[h]);
        held += "]";
        // Each object starts on its own line after one space; two ports give "[\n {...},\n
        // {...}\n]\n".
        json += i ? ",\n " : "\n ";
        // vendor_id and product_id are both empty strings when both ids are 0; if either is set,
        // both are written in hex. may_open is true when Access holds no known failure.
        json += "{\"interface\":" + serve::JsonString(InterfaceName(port.Interface)) +
                ",\"port\":" + (port.Number > 0 ? std::to_string(port.Number) : "null") +
                ",\"node\":" + serve::JsonString(port.Node) + ",\"location\":" + serve::JsonString(port.Location) +
                ",\"vendor_id\":" + serve::JsonString(port.VendorId || port.ProductId ? Hex4(port.VendorId) : "") +
                ",\"product_id\":" + serve::JsonString(port.VendorId || port.ProductId ? Hex4(port.ProductId) : "") +
                ",\"manufacturer\":" + serve::JsonString(port.Manufacturer) + ",\"product\":" + serve::JsonString(port.Product) +
                ",\"serial\":" + serve::JsonString(port.Serial) + ",\"device_id\":" + serve::JsonString(port.DeviceId) +
                ",\"driver\":" + serve::JsonString(port.Driver) + ",\"attached\":" + (port.Attached ? "true" : "false") +
                ",\"ipp_only\":" + (port.IppOnly ? "true" : "false") +
                ",\"may_open\":" + (port.Access.Known() ? "false" : "true") +
                ",\"access_problem\":" + serve::JsonString(FailureCause(port.Access)) + ",\"held_by\":" + held +
                ",\"print_queue\":" + serve::JsonString(port.Queue.Name) + ",\"in_use\":" + (port.InUse() ? "true" : "false") +
                "}";
    }
    // An empty list gives "[]\n".
    return json + (ports.empty() ? "]\n" : "\n]\n");
}

int RunDevices(const CliOptions& options, const ProgramPlaces& places) {
    // The listing speaks the settings file's language; the file is only read.
    CSysInfo settings;
    settings.SettingsPath = places.SettingsPath;
    settings.ReadSettings();
    // Only the low bit of the stored language selects the index.
    SetLanguageIndex(settings.LangSetting & 1);

    MachinePorts machine;
    if (!options.Device.empty()) {
        // --device points --port's number (1 without it) at another device, as for a connection.
        const int number = options.PortNumber.value_or(1);
        // A refusal is reported as the same usage error a connection gives.
        if (!machine.UseDevice(options.Interface.value_or(-1), number, options.Device)) {
            std::fprintf(stderr, "halvoran-cli: --device needs --interface com or lpt\n");
            return kExitUsage;
        }
    }
    const std::vector<FoundPort> ports = machine.DiscoverPorts();
    const std::string out = options.Json ? DevicesJson(ports) : DevicesText(ports);
    std::fputs(out.c_str(), stdout);
    // Without ports the text listing is empty, so a note goes to stderr; the JSON listing prints
    // "[]" and the status stays 0.
    if (ports.empty() && !options.Json) std::fputs("halvoran-cli: no port found\n", stderr);
    // Only a failed flush of stdout changes the status, to 3.
    return std::fflush(stdout) == 0 ? kExitOk : kExitCommunication;
}

}  // namespace halvoran
