// The engine object: settings, the two jobs, files, AutoExec and the reports every file ends
// with. The protocol steps are in XferSender.cpp and XferReceiver.cpp.
#include "sendra/engine/XferEngine.h"

#include <algorithm>
#include <system_error>

#include "platform/FileSystem.h"
#include "platform/ProgramPath.h"
#include "sendra/engine/AutoExecCommand.h"
#include "sendra/engine/XferTiming.h"
#include "sendra/log/CLogSystem.h"
#include "sendra/log/Printf.h"
#include "sendra/xfer/FileQueue.h"
#include "sendra/xfer/MessageBox.h"
#include "sendra/xfer/MessageFormat.h"
#include "sendra/xfer/StringTable.h"
#include "sendra/xfer/XferMessages.h"

namespace sendra {
namespace fs = std::filesystem;

CXferEngine::CXferEngine(IMessageSink* window, CXferProgress* progress)
    : CCradleLink(window, progress) {
    std::error_code ec;
    m_directory = fs::current_path(ec);
    m_strExeDirectory = platform::programDirectory().string();
    TakeOverPendingSettings();
}

CXferEngine::~CXferEngine() {
    StopLineEvents();
}

// --- settings ---

BOOL CXferEngine::SetProtocol(int kind) {
    if (ProtocolKindFlags(kind) == 0) return false;
    m_nPendingKind = kind;
    return true;
}

BOOL CXferEngine::SetupDirectory(const std::string& directory) {
    AppLog().LogLine(3, "SetupDirectory " + directory);
    {
        std::lock_guard lock(m_settingsMutex);
        m_directory = directory;
    }
    return platform::canEnterDirectory(directory);
}

void CXferEngine::SetupAutoExec(const std::string& command) {
    AppLog().LogLine(3, "SetupAutoExec " + command);
    std::lock_guard lock(m_settingsMutex);
    m_strAutoExec = command;
}

void CXferEngine::SetSaveNameCallback(SaveNameCallback callback) {
    std::lock_guard lock(m_settingsMutex);
    m_saveName = std::move(callback);
}

void CXferEngine::SetExecutableDirectory(std::string directory) {
    std::lock_guard lock(m_settingsMutex);
    m_strExeDirectory = std::move(directory);
}

void CXferEngine::TakeOverPendingSettings() {
    const int kind = m_nPendingKind.exchange(-1);
    if (kind >= 0) m_flags.SetProtocol(kind);
    std::lock_guard lock(m_settingsMutex);
    m_jobDirectory = m_directory;
    m_jobAutoExec = m_strAutoExec;
    m_jobExeDirectory = m_strExeDirectory;
    m_jobSaveName = m_saveName;
}

void CXferEngine::BeginJob() {
    ResetStop();
    m_nUngotChar = NOINPUT;
    TakeOverPendingSettings();
    SetErrorKind(EXC_NONE);
}

bool CXferEngine::CheckPortForJob(XferResult& result) {
    if (IsPortOpen()) return true;
    AppLog().LogLine(3, "Port not set up");
    ShowStatus(ids::IDS_CONNECTION_NOT_WORKING);
    result = result::PORT_NOT_SET_UP;
    return false;
}

// --- jobs ---

XferResult CXferEngine::XmitFiles() {
    BeginJob();
    m_bReceiverRejectsAtOnce = false;
    AppLog().LogLine(3, "XmitFiles");
    if (!m_pSendQueue || m_pSendQueue->IsEmpty()) return result::OK;
    XferResult r = result::OK;
    if (!CheckPortForJob(r)) {
        LogUnsentNames();
        return r;
    }
    const std::vector<std::string> asked = m_pSendQueue->Paths();
    ExpandSendQueue(asked);
    if (m_pSendQueue->IsEmpty()) {
        // Only patterns that matched no file: nothing to send, and nothing to wait for.
        for (const std::string& pattern : asked) AppLog().LogLine(0, "NotTX: " + pattern);
        return result::OK;
    }
    try {
        PurgeReceive();
        std::string path;
        while (r == result::OK && m_pSendQueue->TakeFirst(path)) r = XmitFile(path);
        // A Y-Modem batch ends with an empty header. X-Modem has no batch: the job ends with
        // the file.
        if (r == result::OK && m_flags.headerKind()) {
            ThrowIfStopRequested();
            EndBatch();
        }
    } catch (const XferException& e) {
        // Only a stop or the receiver's cancel during the end of the batch gets here: every
        // file reports its own failure, and the end of a batch that arrived whole does not
        // fail the job.
        CancelRemoteSite();
        if (IsStopOrAbortRequested()) {
            ReportUserAbort();
            r = result::USER_ABORT;
        } else if (GetErrorKind() == EXC_REMOTE_ABORT) {
            ShowStatus(ids::IDS_ABORTED_BY_VELTRIX);
            AppLog().LogLine(3, "Aborted by Veltrix");
            r = result::NOT_TRANSFERRED;
        } else {
            LogException(3, e);
            ShowStatus(ids::IDS_FILE_NOT_TRANSFERRED);
            r = result::NOT_TRANSFERRED;
        }
    } catch (const std::exception& e) {
        LogException(3, e);
        ShowFileErrorBox(e);
        r = result::NOT_TRANSFERRED;
    }
    LogUnsentNames();
    return LostPortResult(r);
}

void CXferEngine::EndBatch() {
    // Every file has been confirmed by the ACK of its EOT: the files are whole at the
    // receiver whatever happens now. Many receivers end without answering the empty header,
    // or their last ACK is lost when they exit at once; either must not turn a delivered
    // batch into a failed job. The header is still offered, so that a receiver waiting for
    // it ends its batch; one that does not take it gets the cancel sequence, so that it does
    // not wait on.
    try {
        ExpectInvitation();
        SendVeryLast0Block();
    } catch (const XferException& e) {
        // A receiver that cancels instead has refused something it had confirmed (a file
        // it could not keep after all): that is no delivered batch.
        if (IsStopOrAbortRequested() || GetErrorKind() == EXC_REMOTE_ABORT) throw;
        AppLog().LogLine(3, "The end of the batch was not taken");
        LogException(3, e);
        CancelRemoteSite();
    }
}

void CXferEngine::ExpandSendQueue(const std::vector<std::string>& asked) {
    // A relative pattern names files in the transfer directory, as a relative name does.
    const auto relativePattern = [](const std::string& entry) {
        return entry.find_first_of("*?") != std::string::npos && !fs::path(entry).is_absolute();
    };
    if (std::any_of(asked.begin(), asked.end(), relativePattern)) {
        m_pSendQueue->Clear();
        for (const std::string& entry : asked)
            m_pSendQueue->Add(relativePattern(entry) ? (m_jobDirectory / entry).string() : entry);
    }
    m_pSendQueue->ExpandWildcards();
    m_foundByPattern.clear();
    for (const std::string& name : m_pSendQueue->Paths()) {
        if (std::find(asked.begin(), asked.end(), name) == asked.end())
            m_foundByPattern.push_back(name);
    }
}

void CXferEngine::LogUnsentNames() {
    if (!m_pSendQueue) return;
    std::string path;
    while (m_pSendQueue->TakeFirst(path)) AppLog().LogLine(0, "NotTX: " + path);
}

XferResult CXferEngine::ReceiveFiles(bool continuous) {
    return LostPortResult(ReceiveBatches(continuous));
}

XferResult CXferEngine::ReceiveBatches(bool continuous) {
    BeginJob();
    AppLog().LogLine(3, "ReceiveFiles");
    XferResult r = result::OK;
    if (!CheckPortForJob(r)) return r;
    try {
        for (;;) {
            ShowStatus(ids::IDS_WAITING_TO_RECEIVE);
            m_bBatchInProgress = false;
            r = ReceiveFile(continuous);
            for (;;) {
                if (r == step::FILE_FAILED) return result::NOT_RECEIVED;
                // An X-Modem file ends its batch; it gets its AutoExec all the same.
                if (m_bFileCompleted) {
                    if (const XferResult a = AutoExec(); a != result::OK) {
                        CancelRemoteSite();
                        return a;
                    }
                }
                if (r == step::USER_ABORT || r == step::CONTINUOUS_TIMEOUT ||
                    r == step::NO_MORE_FILES)
                    break;
                r = ReceiveFile(continuous);
            }
            if (r != step::NO_MORE_FILES) return ReceiveJobResult(r);
            if (!continuous || IsStopOrAbortRequested()) return result::OK;
        }
    } catch (const std::exception& e) {
        // Nothing of a receive lets an exception out; this is the last line of defence.
        LogException(3, e);
        CancelRemoteSite();
        return result::NOT_RECEIVED;
    }
}

// --- line ---

int CXferEngine::GetChar(int timeoutMs) {
    if (m_nUngotChar != NOINPUT) {
        const int c = m_nUngotChar;
        m_nUngotChar = NOINPUT;
        return c;
    }
    const int reads = (std::max(timeoutMs, 0) + kPortReadTimeoutMs - 1) / kPortReadTimeoutMs;
    for (int i = 0; i < reads; ++i) {
        ThrowIfStopRequested();
        int value = 0;
        if (ReadByte(value) == 1) {
            AppLog().LogByte(6, "Got: ", value);
            return value;
        }
    }
    ThrowIfStopRequested();
    if (reads > 0) AppLog().LogLine(6, "Got: NOINPUT");
    return NOINPUT;
}

void CXferEngine::GetChars(int* out, int count, int timeoutMs) {
    // A frame's bytes arrive together: one read for all of them costs one system call
    // where a read per byte costs one each. Anything ungot comes first, byte by byte.
    std::array<std::uint8_t, 4> bytes{};
    const bool together = m_nUngotChar == NOINPUT && count <= static_cast<int>(bytes.size());
    DWORD got = 0;
    if (together) {
        ThrowIfStopRequested();
        got = Read(bytes.data(), static_cast<DWORD>(count));
    }
    for (int i = 0; i < count; ++i) {
        if (static_cast<DWORD>(i) < got) {
            out[i] = bytes[i];
            AppLog().LogByte(6, "Got: ", out[i]);
        } else if (together && static_cast<DWORD>(i) == got) {
            // That read ended a port read time-out after the last byte it brought (or after
            // it began): that time is part of the wait for the first missing byte.
            out[i] = GetChar(std::max(timeoutMs - kPortReadTimeoutMs, 0));
        } else {
            out[i] = GetChar(timeoutMs);
        }
    }
}

// --- files ---

void CXferEngine::OpenFile(const fs::path& path, bool forWriting) {
    CloseFile();
    if (forWriting) {
        m_receiveTarget = ResolvePath(m_jobDirectory, path);
        m_strFileName = m_receiveTarget.filename().string();
        m_bBackupThisFile = false;
        if (m_dwOptions & (OPT_WARN | OPT_BACKUP | OPT_BACKUP_ONCE))
            PrepareOverwrite(path.string());
        // The data goes to a file of its own next to the target, which it replaces only
        // when complete (InstallReceivedFile).
        m_pFile = XferFile::CreateTemporary(m_receiveTarget.parent_path());
        std::optional<std::uintmax_t> freeBytes;
        if (m_freeSpace) {
            freeBytes = m_freeSpace(m_receiveTarget.parent_path());
        } else {
            std::error_code ec;
            const fs::space_info space = fs::space(m_receiveTarget.parent_path(), ec);
            if (!ec) freeBytes = space.available;
        }
        m_nUnknownLengthLimit = UnknownLengthLimit(freeBytes);
    } else {
        const bool found = std::find(m_foundByPattern.begin(), m_foundByPattern.end(),
                                     path.string()) != m_foundByPattern.end();
        m_pFile = XferFile::OpenRead(
            m_jobDirectory, path, found ? platform::LinkTrust::OwnOnly : platform::LinkTrust::Any);
        m_strFileName = HeaderFileName(m_pFile->path());
    }
}

void CXferEngine::CloseFile() {
    m_pFile.reset();
}

void CXferEngine::PrepareOverwrite(const std::string& name) {
    std::error_code ec;
    const fs::path full = ResolvePath(m_jobDirectory, name);
    if (!fs::exists(fs::symlink_status(full, ec))) return;
    if (m_dwOptions & OPT_WARN) {
        AnswerEvent().reset();
        PostToWindow(WM_XFER_OVERWRITE, 0, 0, name);
        if (!WaitForAnswer()) {
            AppLog().LogLine(3, "Overwrite question not answered");
            RequestStop();
        }
        ThrowIfStopRequested();
    }
    // The backup is made when the new file is complete and takes the old one's place.
    m_bBackupThisFile = (m_dwOptions & (OPT_BACKUP | OPT_BACKUP_ONCE)) != 0;
    m_dwOptions &= ~static_cast<std::uint32_t>(OPT_BACKUP_ONCE);
}

bool CXferEngine::WaitForAnswer() {
    return WaitForEvents(std::chrono::milliseconds(kOverwriteAnswerMs), true) >= 0;
}

void CXferEngine::ShowFileErrorBox(const std::exception& e) {
    ShowMessageBox(e.what(), MB_OK | MB_ICONEXCLAMATION);
}

// --- AutoExec ---

XferResult CXferEngine::AutoExec() {
    if (m_jobAutoExec.empty()) return result::OK;
    ShowStatus(ids::IDS_RUNNING_AUTOEXEC);
    const AutoExecCommand command =
        PrepareAutoExec(m_jobAutoExec, {m_jobExeDirectory, m_jobDirectory.string(), m_strFileName});
    AppLog().LogLine(3, "AutoExec: " + command.program + " " + command.arguments);

    const AutoExecRun run = RunAutoExec(command);
    if (run.startError != platform::err::Success) {
        AppLog().LogLine(3, "AutoExec could not run: " + platform::errorText(run.startError));
        const XferResult r = AutoExecResult(run);
        ShowStatus(r == result::AUTOEXEC_NOT_FOUND ? ids::IDS_AUTOEXEC_NOT_FOUND
                                                   : ids::IDS_AUTOEXEC_NOT_RUN);
        return r;
    }
    if (run.exitCode != 0) {
        AppLog().LogNumber(3, "AutoExec returned ", run.exitCode);
        ShowStatus(ids::IDS_AUTOEXEC_FAILED);
        return result::OK;
    }
    ShowStatus(ids::IDS_WAITING_TO_RECEIVE);
    return result::OK;
}

// --- reports ---

CXferEngine::FileFailure CXferEngine::ReportFileFailure(const std::exception& e,
                                                        unsigned notDoneStatus) {
    // Whatever went wrong, the terminal must leave its transfer state.
    CancelRemoteSite();
    if (dynamic_cast<const FileException*>(&e)) {
        LogException(3, e);
        ShowFileErrorBox(e);
        ShowStatus(notDoneStatus);
        return FileFailure::FileError;
    }
    if (dynamic_cast<const XferException*>(&e)) {
        if (GetErrorKind() == EXC_REMOTE_ABORT) {
            ShowStatus(ids::IDS_ABORTED_BY_VELTRIX);
            AppLog().LogLine(3, "Aborted by Veltrix");
            return FileFailure::RemoteAbort;
        }
        if (IsStopOrAbortRequested()) {
            ShowStatus(ids::IDS_ABORTED_BY_USER);
            return FileFailure::Stopped;
        }
        if (GetErrorKind() == EXC_CONTINUOUS_TIMEOUT) {
            ShowStatus(ids::IDS_CONTINUOUS_TERMINATED);
            return FileFailure::ContinuousTimeout;
        }
    }
    LogException(3, e);
    ShowStatus(notDoneStatus);
    return FileFailure::Other;
}

XferResult CXferEngine::LostPortResult(XferResult r) {
    const platform::SysError lost = PortLost();
    if (!result::isFailure(r) || lost == platform::err::Success) return r;
    AppLog().LogLine(3, "Port lost: " + PortName() + " (" + platform::errorText(lost) + ")");
    ShowStatus(ids::IDS_CONNECTION_NOT_WORKING);
    return lost;
}

void CXferEngine::ReportUserAbort() {
    ShowStatus(ids::IDS_ABORTED_BY_USER);
    AppLog().LogLine(3, "Aborted by user");
}

void CXferEngine::StartFileReport(unsigned textId) {
    ShowProgressText(FormatString(LoadString(textId), {m_strFileName, m_nFileLength}));
    StartProgress(m_nFileLength, 100);
    m_bFileReportOpen = true;
}

void CXferEngine::ShowUndockHint(bool& shown) {
    ClearDsrChanged();
    shown = true;
    ShowStatus(ids::IDS_RETURN_VELTRIX);
    AppLog().LogLine(5, "Veltrix undocked?");
}

void CXferEngine::StartStopwatch() {
    m_watchStart = Clock().now();
}

double CXferEngine::StopwatchSeconds() const {
    return Clock().elapsedMs(m_watchStart) / 1000.0;
}

std::string CXferEngine::SecondsText() const {
    return Printf(" (%.2f Seconds)", StopwatchSeconds());
}

}  // namespace sendra
