// veltrix-sim: an emulated Dockwell cradle with a Veltrix terminal in it.

#include <cstdio>
#include <string>
#include <vector>

#include "sim/SimOptions.h"
#include "sim/Simulator.h"

#ifndef VELTRIX_VERSION
// This version string is used only when the build does not define one.
#define VELTRIX_VERSION "0.0.0"
#endif

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const sim::ParsedOptions parsed = sim::parseSimOptions(args);
    // Help and version are checked before any parse error, so they win even when other options are
    // bad.
    if (parsed.help) {
        std::fputs(sim::simUsage().c_str(), stdout);
        return 0;
    }
    if (parsed.version) {
        std::printf("veltrix-sim %s\n", VELTRIX_VERSION);
        return 0;
    }
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "veltrix-sim: %s\n(veltrix-sim --help lists the options)\n",
                     parsed.error.c_str());
        // The exit status is 2 for bad options and 1 when the simulator fails to start. Otherwise
        // it is the value returned by run.
        return 2;
    }
    sim::Simulator simulator(parsed.options);
    std::string error;
    // start fills `error` when it returns false.
    if (!simulator.start(stdout, error)) {
        std::fprintf(stderr, "veltrix-sim: %s\n", error.c_str());
        return 1;
    }
    return simulator.run();
}
