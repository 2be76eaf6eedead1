// halvoran-cli devices: what each port number opens and what is attached,
// one line per port, or a JSON array with --json. Opens no port.
#pragma once
#include <string>
#include <vector>

#include "app/program_places.h"
#include "cli/cli_options.h"
#include "platform/port_discovery.h"

namespace halvoran {

// Runs the command; returns the exit status (0 with or without ports).
int RunDevices(const CliOptions& options, const ProgramPlaces& places);

// The listing as text lines, or as a JSON array.
std::string DevicesText(const std::vector<FoundPort>& ports);
std::string DevicesJson(const std::vector<FoundPort>& ports);

}  // namespace halvoran
