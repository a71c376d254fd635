#pragma once
// The transfer worker: the one thread that runs every job on the line (port set-up with the
// cradle, transmit, receive) so that the window stays responsive. The window hands it
// settings by direct calls, queues numbered jobs (XferMessages.h) and learns what happens
// only from the messages the worker posts: WM_XFER_BUSY (command, 0) when a command starts,
// WM_XFER_IDLE (last command, its result) whenever the worker waits for the next one
// (0, 0 before the first), and the progress, activity and question messages of the engine.
//
// Jobs 9, 10 and 11 run only after the last port set-up (job 13) succeeded; before that, and
// after a failed one, they end at once with result 20 (PORT_NOT_SET_UP). A job runs at the
// highest thread priority the user may set; the worker returns to its own level afterwards.
//
// Threads: the constructor, the destructor, the setters, SetPort, PostCommand, RequestStop,
// RequestAbort, AnswerOverwrite and ShutDownWorker belong to the window thread. The setters
// write engine settings that the engine takes over at the start of its next job, so they may
// be called at any time. The engine lives as long as this object; its port link is the one
// CPortLink::Instance() returns, which the configuration pages ask whether it holds a port.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "sendra/worker/ThreadEx.h"
#include "sendra/xfer/XferProgress.h"
#include "sendra/xfer/XferResults.h"

namespace sendra {

class IFileQueue;
class CXferEngine;

class CXferThread : public CThreadEx {
public:
    // Stop waits this many units of 100 ms at program exit.
    static constexpr int kShutdownWaitUnits = 5;
    // The exit code ShutDownWorker starts from (what the window reports when it never ran).
    static constexpr std::int32_t kShutdownExitCode = 999;

    // window: target of every message (may be null). sendQueue: the files job 9 sends, taken
    // out as they go; received: the names job 10/11 adds. All three must outlive the worker.
    CXferThread(IMessageSink* window, IFileQueue& sendQueue, IFileQueue& received);
    // Lets a thread that still runs go and waits for it, then closes the engine (and with it
    // the port) and the progress object (which resets the window's bar).
    ~CXferThread() override;

    const char* GetRuntimeClassName() const override { return "CXferThread"; }

    // --- settings (window thread, not queued) ---
    // The transfer directory: false when it is not an existing directory (it is stored all
    // the same, so jobs report their file errors against it).
    bool SetupDirectory(const std::string& directory);
    // The program started for each received file; empty switches it off.
    void SetupAutoExec(const std::string& command);
    // The overwrite options word: 0x1 warn before a received file replaces one, 0x2 keep a
    // backup, 0x4000 a backup of this one file (the answer to the question).
    void SetOptions(std::uint32_t options);
    // Protocol kind 0 Y-Modem, 1 Y-Modem with small transmit blocks, 2 Y-Modem-G,
    // 3 X-Modem; false for any other value (nothing changes).
    bool SetProtocol(int kind);
    // Seconds; 0 without a limit.
    void SetContinuousTimeout(int seconds);
    void SetSingleReceiveTimeout(int seconds);
    // Stores port (its first token: the text before the first blank or tab), rate and cradle
    // kind for the next set-up, then queues job 13. Throws CThreadException (code 5) when
    // the job cannot be queued; queues nothing while no thread runs. True when a set-up of
    // its own was queued; false when nothing was, or when a set-up still waits last in the
    // queue (it runs with these settings, so one job 13 answers both).
    bool SetPort(const std::string& port, int baud, int cradleKind);

    // --- job control (window thread) ---
    // The user's Abort: the running job ends at its next check (0xE000000B for a transfer).
    void RequestStop();
    // Program exit: every wait of the running job ends, the job ends, nothing is asked.
    void RequestAbort();
    // The window's part of program exit: RequestAbort, Stop with five waits of 100 ms, and,
    // when the thread still runs, Kill (the thread is let go and leaves at its next check).
    // True when the thread ended by itself.
    bool ShutDownWorker();
    // The answer to WM_XFER_OVERWRITE: the options word to go on with (0x4000 added for a
    // one-time backup). Cancel is RequestStop().
    void AnswerOverwrite(std::uint32_t options);

    // The engine, for the window's queries (the port it holds, its status word) and for
    // tests (the device provider of an in-memory line). Its jobs belong to the worker thread.
    CXferEngine& Engine() { return *m_pEngine; }
    bool IsPortReady() const;

protected:
    std::int32_t ThreadHandler() override;
    // Logs that the thread had to be let go and makes its job end at the next check.
    void OnKill() override;

    // One command of the queue; running becomes false for command 7.
    XferResult OnCommand(std::uint32_t command, bool& running);

private:
    // Job 13: the engine's set-up with what SetPort stored; its result decides the port-ready
    // flag.
    XferResult OpenPort();
    // Jobs 9, 10, 11 at the highest priority.
    XferResult RunJob(std::uint32_t command);
    // Command 7: the engine lets go of its line events and the running job stops.
    void StopEngine();

    // Written by the worker (job 13), read by the window.
    mutable std::mutex m_portMutex;
    bool m_bPortReady = false;
    std::string m_strPortName;
    int m_nBaudRate = 0;
    int m_nCradleKind = 0;

    std::unique_ptr<CXferProgress> m_pProgress;
    std::unique_ptr<CXferEngine> m_pEngine;
};

}  // namespace sendra
