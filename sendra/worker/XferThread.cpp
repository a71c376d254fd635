/*
 * Runs the transfer worker's command loop. Each queued command is announced as busy, dispatched by
 * OnCommand, and its result is reported as idle before the next wait. Transmit and receive jobs go
 * to the engine at raised priority. The port set-up copies the settings SetPort stored under
 * m_portMutex and records whether it succeeded. Window-thread setters forward straight to the
 * engine, and ShutDownWorker escalates from abort and a timed stop to Kill.
 */
#include "sendra/worker/XferThread.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "platform/NativeThread.h"
#include "sendra/engine/XferEngine.h"
#include "sendra/log/CLogSystem.h"
#include "sendra/serial/PortName.h"
#include "sendra/xfer/XferMessages.h"

namespace sendra {

namespace {

// Restores the worker's level when a job ends, also when it throws.
class PriorityRaise {
public:
    // The old level is read before raising it, so the destructor can restore exactly what the
    // worker had.
    explicit PriorityRaise(CThread& thread) : m_thread(thread), m_old(thread.GetPriority()) {
        m_thread.SetPriority(platform::priority::Highest);
    }
    ~PriorityRaise() { m_thread.SetPriority(m_old); }
    PriorityRaise(const PriorityRaise&) = delete;
    PriorityRaise& operator=(const PriorityRaise&) = delete;

private:
    CThread& m_thread;
    int m_old;
};

}  // namespace

CXferThread::CXferThread(IMessageSink* window, IFileQueue& sendQueue, IFileQueue& received)
    : CThreadEx(window),
      m_pProgress(std::make_unique<CXferProgress>(window)),
      m_pEngine(std::make_unique<CXferEngine>(window, m_pProgress.get())) {
    m_pEngine->SetMessageSink(window);
    m_pEngine->SetSendQueue(&sendQueue);
    m_pEngine->SetReceivedList(&received);
}

CXferThread::~CXferThread() {
    // A thread that was let go may still be inside the engine: it must be gone first.
    ShutDownThread();
    // The engine was given a raw pointer to the progress object, so it is destroyed first.
    m_pEngine.reset();
    m_pProgress.reset();
}

std::int32_t CXferThread::ThreadHandler() {
    OnThreadStart();
    std::uint32_t lastCommand = kCommandNone;
    XferResult lastResult = result::OK;
    bool running = true;
    while (running) {
        // On the first pass this reports kCommandNone with OK; afterwards it reports the previous
        // command and its result.
        PostMessage(WM_XFER_IDLE, lastCommand, static_cast<std::intptr_t>(lastResult));
        std::uint32_t command = kCommandNone;
        // Without a time limit only a worker without its command event gets no command.
        if (WaitForCommand(command) != WaitStatus::Command) break;
        PostMessage(WM_XFER_BUSY, command, 0);
        // Stays INTERNAL_ERROR only if OnCommand throws, and the catch sets it again.
        XferResult commandResult = result::INTERNAL_ERROR;
        try {
            // When command 7 clears running, the loop ends without posting another idle message
            // for it.
            commandResult = OnCommand(command, running);
        } catch (const std::exception& e) {
            // The engine turns its own transfer failures into results; whatever else escapes
            // is a fault the user must see.
            CThreadException::ReportMessage(e.what());
            commandResult = result::INTERNAL_ERROR;
        }
        lastCommand = command;
        lastResult = commandResult;
    }
    OnThreadEnd();
    return 0;
}

XferResult CXferThread::OnCommand(std::uint32_t command, bool& running) {
    switch (command) {
        case kCommandStart:
            PostCommandFirst(kCommandRun);
            return result::OK;
        case kCommandRun:
            // A Run that arrives while the worker is suspended leaves it suspended.
            if (GetState() != kStateSuspended) SetState(kStateRunning);
            return result::OK;
        case kCommandSuspend:
            if (GetState() != kStateSuspended) SetState(kStateSuspended);
            return result::OK;
        case kCommandResume:
            // Resume acts only from the suspended state. The state goes Suspended to Resumed, then
            // the Run queued at the front turns it into Running.
            if (GetState() == kStateSuspended) {
                SetState(kStateResumed);
                PostCommandFirst(kCommandRun);
            }
            return result::OK;
        case kCommandStop:
            // Cleared before StopEngine, so the loop still ends if StopEngine throws and the
            // exception is caught.
            running = false;
            StopEngine();
            return result::OK;
        case kJobTransmit:
        case kJobReceiveOnce:
        case kJobReceiveContinuous:
            // A failed or missing set-up turns every line job into PORT_NOT_SET_UP without
            // touching the engine.
            if (!IsPortReady()) return result::PORT_NOT_SET_UP;
            return RunJob(command);
        case kJobSetupPort:
            return OpenPort();
        case kJobNop:
            return result::OK;
        default:
            // Unknown command numbers are answered rather than ignored, so the window still gets
            // an idle message with a result.
            return result::INTERNAL_ERROR;
    }
}

XferResult CXferThread::RunJob(std::uint32_t command) {
    PriorityRaise raise(*this);
    if (command == kJobTransmit) return m_pEngine->XmitFiles();
    // Only kJobReceiveContinuous passes true; kJobReceiveOnce passes false.
    return m_pEngine->ReceiveFiles(command == kJobReceiveContinuous);
}

XferResult CXferThread::OpenPort() {
    std::string port;
    int baud = 0;
    int cradleKind = 0;
    {
        // Copies under the lock and releases it before SetupPort, so a slow set-up never blocks
        // SetPort on the window thread.
        std::lock_guard lock(m_portMutex);
        port = m_strPortName;
        baud = m_nBaudRate;
        cradleKind = m_nCradleKind;
    }
    const XferResult setup = m_pEngine->SetupPort(port, baud, cradleKind);
    std::lock_guard lock(m_portMutex);
    // A failed set-up also clears a flag that an earlier set-up had set.
    m_bPortReady = (setup == result::OK);
    return setup;
}

void CXferThread::StopEngine() {
    AppLog().LogLine(3, "Stop");
    m_pEngine->StopLineEvents();
    m_pEngine->RequestStop();
}

void CXferThread::OnKill() {
    AppLog().LogSerious(2, "Xfer thread could not be stopped regularly");
    // Ends every wait of the running job, so the let-go thread reaches a check and leaves.
    m_pEngine->RequestAbort();
}

bool CXferThread::SetupDirectory(const std::string& directory) {
    return m_pEngine->SetupDirectory(directory);
}

void CXferThread::SetupAutoExec(const std::string& command) {
    m_pEngine->SetupAutoExec(command);
}

void CXferThread::SetOptions(std::uint32_t options) {
    m_pEngine->SetOptions(options);
}

bool CXferThread::SetProtocol(int kind) {
    return m_pEngine->SetProtocol(kind);
}

namespace {
// Seconds as milliseconds; a setting too large for the engine's milliseconds means "very long",
// never a negative time.
int toMilliseconds(int seconds) {
    // kMax is 2147483 seconds. For example, 3000000 seconds gives 2147483000 ms, and -5 seconds
    // gives 0.
    constexpr int kMax = std::numeric_limits<int>::max() / 1000;
    return std::clamp(seconds, 0, kMax) * 1000;
}
}  // namespace

void CXferThread::SetContinuousTimeout(int seconds) {
    m_pEngine->SetContinuousTimeout(toMilliseconds(seconds));
}

void CXferThread::SetSingleReceiveTimeout(int seconds) {
    m_pEngine->SetSingleReceiveTimeout(toMilliseconds(seconds));
}

bool CXferThread::SetPort(const std::string& port, int baud, int cradleKind) {
    {
        // Stored before queuing, so job 13 reads these values when it runs.
        std::lock_guard lock(m_portMutex);
        m_strPortName = FirstToken(port);
        m_nBaudRate = baud;
        m_nCradleKind = cradleKind;
    }
    return PostCommandCounted(kJobSetupPort);
}

bool CXferThread::IsPortReady() const {
    std::lock_guard lock(m_portMutex);
    return m_bPortReady;
}

void CXferThread::RequestStop() {
    m_pEngine->RequestStop();
}

void CXferThread::RequestAbort() {
    m_pEngine->RequestAbort();
}

void CXferThread::AnswerOverwrite(std::uint32_t options) {
    // The options are set before the event is signalled, so the waiting job continues with the new
    // word.
    m_pEngine->SetOptions(options);
    m_pEngine->AnswerEvent().set();
}

bool CXferThread::ShutDownWorker() {
    // Aborting first ends the job's waits, giving Stop a chance within its five 100 ms units.
    RequestAbort();
    std::int32_t exitCode = kShutdownExitCode;
    if (Stop(exitCode, kShutdownWaitUnits)) return true;
    try {
        // If this first Kill throws, a non-empty message is shown and Kill is retried with true as
        // its second argument.
        Kill(0, false);
    } catch (const CThreadException& e) {
        if (!e.GetErrorMessage().empty()) e.ReportError();
        Kill(0, true);
    }
    // Reached whenever Stop did not end the thread, whichever Kill call succeeded.
    return false;
}

}  // namespace sendra
