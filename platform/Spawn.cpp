/*
 * Splits Windows-style command lines and starts programs with posix_spawnp, without a shell.
 * splitCommandLineQuoted() parses the first argument with takeProgram() and every later one with
 * takeArgument(), keeping a quoted flag per character; splitCommandLine() drops the flags. Both
 * spawnProgram() overloads go through startProgram(), then reap the child with waitpid, either in
 * the caller or on a detached thread, so no child is left unreaped.
 */
#include "platform/Spawn.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace platform {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The program name: quotes group, backslashes are literal.
void append(CommandArgument& arg, char c, bool quoted, std::size_t count = 1) {
    // Keeps text and quoted the same length, one flag per character.
    arg.text.append(count, c);
    arg.quoted.insert(arg.quoted.end(), count, quoted);
}

std::size_t takeProgram(std::string_view line, std::size_t i, CommandArgument& arg) {
    bool quoted = false;
    for (; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            // The quote itself is not stored: "C:\Tools\a b.exe" -x gives the program C:\Tools\a
            // b.exe.
            quoted = !quoted;
        } else if (isBlank(c) && !quoted) {
            break;
        } else {
            append(arg, c, quoted);
        }
    }
    return i;
}

std::size_t takeArgument(std::string_view line, std::size_t i, CommandArgument& arg) {
    bool quoted = false;
    while (i < line.size()) {
        const char c = line[i];
        if (c == '\\') {
            std::size_t slashes = 0;
            while (i < line.size() && line[i] == '\\') {
                ++slashes;
                ++i;
            }
            if (i < line.size() && line[i] == '"') {
                // Three backslashes before a quote give one backslash and a literal quote; two
                // give one backslash, and the quote is left at i so the next pass toggles quoting.
                append(arg, '\\', quoted, slashes / 2);
                if (slashes % 2 == 1) {
                    append(arg, '"', true);
                    ++i;
                }
            } else {
                append(arg, '\\', quoted, slashes);
            }
        } else if (c == '"') {
            // Inside quotes, "a""b" gives a"b and stays quoted; a lone "" toggles twice and yields
            // an empty argument.
            if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                append(arg, '"', true);
                i += 2;
            } else {
                quoted = !quoted;
                ++i;
            }
        } else if (isBlank(c) && !quoted) {
            break;
        } else {
            append(arg, c, quoted);
            ++i;
        }
    }
    return i;
}

int exitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // For example SIGKILL (9) gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

int waitForExit(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        // EINTR is retried; any other failure, such as ECHILD, gives -1.
        if (errno != EINTR) return -1;
    }
    return exitCodeOf(status);
}

}  // namespace

std::vector<CommandArgument> splitCommandLineQuoted(std::string_view line) {
    std::vector<CommandArgument> args;
    std::size_t i = 0;
    for (;;) {
        while (i < line.size() && isBlank(line[i])) ++i;
        if (i >= line.size()) break;
        CommandArgument arg;
        // Only the first argument follows the program rules.
        i = args.empty() ? takeProgram(line, i, arg) : takeArgument(line, i, arg);
        args.push_back(std::move(arg));
    }
    return args;
}

std::vector<std::string> splitCommandLine(std::string_view line) {
    std::vector<std::string> args;
    for (CommandArgument& arg : splitCommandLineQuoted(line)) args.push_back(std::move(arg.text));
    return args;
}

namespace {

SpawnResult startProgram(const std::vector<std::string>& argv) {
    SpawnResult result;
    // An empty argv or empty program name is rejected before any spawn.
    if (argv.empty() || argv.front().empty()) {
        result.error = err::InvalidParameter;
        return result;
    }
    std::vector<char*> args;
    // posix_spawnp takes non-const pointers; the strings in argv outlive the call.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Ports, sockets and lock files of the caller stay with the caller.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    pid_t pid = -1;
    // posix_spawnp returns the error number instead of setting errno, hence fromErrno(rc).
    const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        result.error = fromErrno(rc);
        return result;
    }
    result.pid = pid;
    return result;
}

}  // namespace

SpawnResult spawnProgram(const std::vector<std::string>& argv, SpawnWait wait) {
    SpawnResult result = startProgram(argv);
    // No pid means the start failed, and result.error already says why.
    if (result.pid <= 0) return result;
    const pid_t pid = result.pid;
    if (wait == SpawnWait::Yes) {
        result.exitCode = waitForExit(pid);
    } else {
        // The detached thread only reaps the child; its exit code is discarded.
        std::thread([pid] { waitForExit(pid); }).detach();
    }
    return result;
}

SpawnResult spawnProgram(const std::vector<std::string>& argv, ExitHandler onExit) {
    SpawnResult result = startProgram(argv);
    if (result.pid <= 0) return result;
    const pid_t pid = result.pid;
    // onExit is moved into the thread and called once, with -1 if waitpid failed.
    std::thread([pid, onExit = std::move(onExit)] {
        const int code = waitForExit(pid);
        if (onExit) onExit(code);
    }).detach();
    return result;
}

SpawnResult spawnCommandLine(std::string_view commandLine, SpawnWait wait) {
    return spawnProgram(splitCommandLine(commandLine), wait);
}

}  // namespace platform
