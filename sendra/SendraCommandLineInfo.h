#pragma once
// CSendraCommandLineInfo: what sendra's command line asks for.
//
// An argument that starts with a switch prefix ("-"; on Windows also "/") is a switch; the
// rest of it is matched by prefix, case-sensitively, against the switch table, the first
// row in table order winning. A switch that is exactly a row's name calls that row's
// handler with an empty value and leaves the row pending, so that the next value argument
// goes to the same handler ("-b 19200" works as "-b19200"); handlers marked "clears" end
// that at once. Otherwise the rest after the name (one "=" skipped) is the value. Switches
// that match no row are ignored. A value argument with no switch pending is a file.
// What the parse leaves untaken (a switch it does not know, a value a switch cannot use, a
// Windows-style "/x" taken as a file) is listed in notTaken, for the caller to say so: the
// meaning of the command line stays as it is.
//
// Thread safety: none; the file list has its own lock.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/NativeStyle.h"
#include "sendra/DragDrop.h"
#include "sendra/WindowPlacement.h"

namespace sendra {

// Protocol kinds of the transfer engine.
enum : int {
    PROTOCOL_YMODEM = 0,
    PROTOCOL_YMODEM_SMALL = 1,
    PROTOCOL_YMODEM_G = 2,
    PROTOCOL_XMODEM = 3
};

// Parses a number the way the command line reads them: optional blanks, an optional sign,
// "0x" hexadecimal, a leading "0" octal, otherwise decimal, up to the first character
// that is no digit; 32 bits, a minus giving the two's complement ("-1" is -1). A value too
// large for 32 bits reads as 0xFFFFFFFF; no digits read as 0.
int ParseCommandLineNumber(std::string_view text);

class CSendraCommandLineInfo {
public:
    // What path resolution and the "started as sendra" test need of the process.
    struct Context {
        std::string argv0;
        std::string programDirectory;  // ends with a separator
        std::string currentDirectory;
        platform::PathStyle style = platform::kNativeStyle;
    };

    explicit CSendraCommandLineInfo(Context context);
    CSendraCommandLineInfo(const CSendraCommandLineInfo&) = delete;
    CSendraCommandLineInfo& operator=(const CSendraCommandLineInfo&) = delete;

    // Parses arguments (argv[1] onwards): the switch prefix test, then ParseParam.
    void ParseCommandLine(const std::vector<std::string>& arguments);
    // One argument, without its switch prefix when isSwitch is set.
    void ParseParam(std::string_view param, bool isSwitch, bool isLast);

    // The arguments given to ParseCommandLine with every relative file name replaced by the
    // path it was resolved to: what a second instance hands over, so that the running one,
    // whose current directory may be another, finds the same files.
    std::vector<std::string> WithResolvedFiles(std::vector<std::string> arguments) const;

    const Context& GetContext() const { return m_context; }
    bool IsSwitch(std::string_view argument) const;

    // Fields, in the order and with the initial values the program has always used.
    CDragDrop files;                            // every argument that is no switch value
    std::string autoExecProgram;                // r, R
    std::string portName;                       // c, C
    std::string transferDirectory;              // d, D
    std::string logDirectory;                   // L
    std::string currentDirectory;               // the process's at construction
    std::string instanceSuffix;                 // i, e
    int baudRate = 0;                           // b, B; 0: not given
    bool receiveOnce = false;                   // F, Q, f, q
    bool receiveContinuously = false;           // A, a
    std::uint8_t lockNoConfiguration = 0;       // s bit 0
    std::uint8_t lockNoAbort = 0;               // s bit 1
    std::uint8_t lockNoExit = 0;                // s bit 2
    bool endAfterJob = false;                   // e
    bool tinyWindow = false;                    // tiny, Tiny
    bool noAutoExec = false;                    // r without value
    bool startedAsSendra = false;               // argv[0] names "sendra"
    bool doNotCreateTransferDirectory = false;  // D
    bool noOverwriteWarning = false;            // a, f, q
    int continuousTimeout = -1;                 // A, a; seconds, -1: not given
    int singleReceiveTimeout = -1;              // F, Q, f, q; seconds, -1: not given
    int cradleType = -1;                        // h; -1: not given
    int reservedValue = 0;                      // {
    int logLevel = -2;                          // l, L; -2: not given
    bool loggingEnabled = true;                 // l, L without value clear it
    int protocol = -1;                          // x, y; -1: not given
    WindowPlacement windowPlacement;            // wp: normal left/top and show state
    bool placementStayOnTop = false;            // wp with -1 as third value

    // One line per argument or value that was not taken as the user may have meant it, e.g.
    // "-b12345: not a rate; ignored".
    std::vector<std::string> notTaken;

private:
    struct SwitchRow {
        std::string_view name;
        void (CSendraCommandLineInfo::*handler)(std::string_view);
        bool clears;  // a following value argument is a file, not this switch's value
    };
    static const SwitchRow s_switchTable[];

    static constexpr std::size_t kNoArgument = static_cast<std::size_t>(-1);
    std::size_t m_argumentIndex = kNoArgument;  // of the argument being parsed
    std::vector<std::pair<std::size_t, std::string>> m_resolvedFiles;  // index, path

    void onFileArgument(std::string_view value);
    void noteNotTaken(std::string_view value, std::string_view what);
    std::string switchPrefix() const;
    static bool looksLikeSwitch(std::string_view text);
    std::string resolve(std::string_view path) const;

    // Switch handlers, one per kind of row.
    void onNothing(std::string_view) {}
    void onWindowPos(std::string_view value);
    void onTiny(std::string_view);
    void onReceiveContinuously(std::string_view value);
    void onReceiveContinuouslyNoWarning(std::string_view value);
    void onReceiveOnce(std::string_view value);
    void onReceiveOnceNoWarning(std::string_view value);
    void onBaud(std::string_view value);
    void onPort(std::string_view value);
    void onDirectory(std::string_view value);
    void onDirectoryNoCreate(std::string_view value);
    void onEnd(std::string_view value);
    void onCradle(std::string_view value);
    void onInstance(std::string_view value);
    void onAutoExec(std::string_view value);
    void onXModem(std::string_view);
    void onYModem(std::string_view value);
    void onLocks(std::string_view value);
    void onLogLevel(std::string_view value);
    void onLogDirectory(std::string_view value);
    void onReserved(std::string_view value);

    Context m_context;
    const SwitchRow* m_pending = nullptr;
    const SwitchRow* m_current = nullptr;  // the row whose handler runs
    bool m_valueApart = false;             // its value came as the next argument
};

}  // namespace sendra
