/*
 * Builds the texts sendra prints for --help and --version and picks which of them, if any, an
 * argument list asks for. UsageText and VersionText only assemble strings; InformationRequest is
 * the one that looks at the arguments and returns one of the two, leaving printing and ending the
 * program to its caller.
 */
#include "sendra/CommandLineHelp.h"

#include "sendra/VersionInfo.h"

namespace sendra {

// The raw string literal is returned exactly as written, blank lines and indentation included, and
// it ends with a line feed after the last exit code, so the caller can print it without adding
// one.
std::string UsageText() {
    return R"(Usage: sendra [SWITCH]... [FILE]...
Sends FILEs to a Veltrix terminal in its Dockwell cradle with X-Modem, Y-Modem or
Y-Modem-G, or receives files from it, in a small window. A second start with the same
instance name hands its command line to the running sendra and ends.

Switches start with "-" and are matched by prefix in this order. A value follows the
switch directly (-b19200) or after "=" (-b=19200); switches shown with a blank before
their value also take the next argument (-b 19200), the others only an attached value.
What sendra does not take (an unknown switch, a value a switch cannot use) is named on
standard error and ignored; the rest of the command line runs.
  -a[SECONDS], -A[SECONDS]
                 receive continuously when the window opens; SECONDS ends the wait
                 (0: none); -a also switches the overwrite warning off
  -f[SECONDS], -F[SECONDS], -q[SECONDS], -Q[SECONDS]
                 receive once when the window opens; SECONDS ends the wait;
                 -f and -q also switch the overwrite warning off
  -b RATE        baud rate: 9600, 19200, 38400, 57600 or 115200
  -c PORT        port: one digit N is COMN (/dev/ttyS<N-1>); else a device name
                 (ttyUSB0), a path (/dev/ttyUSB0) or rfc2217://HOST:PORT
  -d [DIR]       transfer directory (created when missing; empty: current directory)
  -D [DIR]       transfer directory, checked but never created
  -e[NAME]       end when the job is done; alone, end the running sendra; NAME is the
                 instance name when -i gave none
  -h N           cradle type: 0 Universal, 2 Legacy, 5 Slim, 6 USB, 7 Vehicle,
                 9 IR SIR, 10 IR adapter (4 is listed in the sheet, never chosen)
  -iNAME         instance name: its own settings, log files and single instance
  -r [PROGRAM], -R [PROGRAM]
                 AutoExec program run after a receive; -r alone: none for this run
  -x, -X         protocol X-Modem
  -y[G|S], -Y[G|S]
                 protocol Y-Modem; G: Y-Modem-G; S: Y-Modem with small blocks
  -s[BITS], -S[BITS]
                 lock the window: 1 no configuration, 2 no abort, 4 no exit (-s: 1)
  -lLEVEL        log level 0 to 6, attached (-l6); -l alone, or with the level
                 as the next argument (-l 6), switches the log off
  -LDIR          log directory, attached; -L alone, or with the directory as the
                 next argument, switches the log off
  -tiny, -Tiny   the small window
  -wpX,Y[,SHOW]  window position; SHOW 0 to 10 the show state, -1 stay on top
  -Embedding, -Automation
                 started by an automation client (D-Bus)
  -{[N]          accepted, no effect
  --help         show this text and end
  --version      show the version and end

Without -L the log goes to LOG/ beside the program, or, for an installed program, to
$XDG_STATE_HOME/Talvern/<name>/ (~/.local/state/Talvern/sendra/). Without -d files
are received into xfer/ beside the program, or, for an installed program, into
$XDG_DATA_HOME/Talvern/<name>/xfer/ (~/.local/share/Talvern/sendra/xfer/).

Exit status:
  0  the job ended well, the command line was handed to the running sendra, or -e
     alone found nothing to end
  1  a transfer failed, or start-up failed
  2  the user aborted the transfer or closed the window, or SIGINT, SIGTERM or
     SIGHUP ended the program (its settings saved)
  3  the port or the cradle could not be set up (with -e, or when the window is
     closed after the command line's files or receive could not start for it)
  4  the continuous receive timed out
)";
}

// Two lines, each ending in a line feed: the program name followed by kProductVersion, then
// kLegalCopyright.
std::string VersionText() {
    return "sendra " + std::string(kProductVersion) + "\n" + std::string(kLegalCopyright) + "\n";
}

// Scans in argument order and compares whole strings: for {"-b19200", "--version", "--help"} the
// version text comes back, while "-help", "--helpme" or "--HELP" match nothing and are left for
// the switch table. An empty list gives nothing.
std::optional<std::string> InformationRequest(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (argument == "--help") return UsageText();
        if (argument == "--version") return VersionText();
    }
    return std::nullopt;
}

}  // namespace sendra
