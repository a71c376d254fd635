#pragma once
// The transfer protocol engine: X-Modem, Y-Modem and Y-Modem-G over the port of the cradle
// layer. One object lives per transfer worker; the worker hands it settings by direct calls
// and runs its two jobs, XmitFiles (send the send queue) and ReceiveFiles (one batch, or batch
// after batch until stopped or timed out). A job returns a job result (XferResults.h): 0, a
// failure 0xE000xxxx, a notice 0xA000xxxx or a system error.
//
// A file must arrive whole or the user must be told that it did not: every file ends with
// "Sent:"/"Received:" or "BadTX:"/"BadRX:" at log level 0, its progress report ends with 0 or
// -1, and a job that lost a file never returns 0.
//
// Received names come from the terminal: each is reduced to a plain file name in the transfer
// directory before anything is created. Relative names (send queue, received names, the
// X-Modem target) are taken relative to the transfer directory; the process's current
// directory is never changed.
//
// Threads: the jobs, the protocol steps and the file operations run on the transfer thread.
// The setters may be called from the window thread between jobs; the protocol kind, the
// directory and the AutoExec command are taken over at the start of the next job, so a job
// always runs with one set of them. The window thread also answers the overwrite question
// (SetOptions, then AnswerEvent().set()) and requests stop or abort (CPortLink), which end
// every wait of a job within about 100 ms.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "sendra/cradle/CradleLink.h"
#include "sendra/engine/BlockBuffer.h"
#include "sendra/engine/XferFile.h"
#include "sendra/engine/YModemHeader.h"
#include "sendra/xfer/XferProtocol.h"
#include "sendra/xfer/XferResults.h"

namespace sendra {

class IFileQueue;

// Bits of the overwrite options word.
enum OverwriteOption : std::uint32_t {
    OPT_WARN = 0x1,            // ask the window before a received file replaces one
    OPT_BACKUP = 0x2,          // always keep the replaced file as name.BAK0
    OPT_BACKUP_ONCE = 0x4000,  // keep a backup of this one file (the window's answer)
    OPT_DEFAULT = 0x8000       // the word at creation: neither warning nor backup
};

class CXferEngine : public CCradleLink {
public:
    // How long the overwrite question waits for the window's answer before it counts as Abort.
    static constexpr int kOverwriteAnswerMs = 60000;
    // Backups of a replaced received file: name.BAK0 (newest) .. name.BAK9.
    static constexpr int kHighestBackup = 9;
    // Headless X-Modem names: xmodem.dat, xmodem01.dat .. xmodem9999.dat.
    static constexpr int kHighestXmodemNumber = 9999;

    // The X-Modem target: asked with the proposed name (the last file name, may be empty) and
    // the transfer directory. Returns the chosen path (relative paths are taken in the
    // transfer directory), or nothing when the user cancelled. Runs on the transfer thread.
    using SaveNameCallback = std::function<std::optional<std::filesystem::path>(
        const std::string& proposedName, const std::filesystem::path& directory)>;

    // window and progress as for CXferBase (either may be null). Kind 0, options 0x8000, no
    // time-outs, no AutoExec, the transfer directory is the current directory at creation.
    CXferEngine(IMessageSink* window, CXferProgress* progress);
    ~CXferEngine() override;

    // --- settings (any thread; taken over as described above) ---

    // Kind 0..3 (ProtocolKind): true, and the kind's flag word replaces the engine's at the
    // start of the next job. Any other value: false, nothing changes.
    BOOL SetProtocol(int kind);
    // Logs "SetupDirectory " + directory at level 3 and stores it; true when it is an existing
    // directory that can be entered. A directory that fails is stored all the same, so jobs
    // report their file errors against it.
    BOOL SetupDirectory(const std::string& directory);
    // Logs "SetupAutoExec " + command at level 3; an empty command switches AutoExec off.
    void SetupAutoExec(const std::string& command);
    // The overwrite options word (OverwriteOption bits); the window writes it whole.
    void SetOptions(std::uint32_t options) { m_dwOptions = options; }
    std::uint32_t Options() const { return m_dwOptions; }
    // Milliseconds; 0 waits for the next batch without end.
    void SetContinuousTimeout(int ms) { m_nContinuousTimeout = ms; }
    // Milliseconds; 0 means no limit of its own (a receive still gives up after 100 s).
    void SetSingleReceiveTimeout(int ms) { m_nSingleTimeout = ms; }
    // The send queue and the received-file list, owned by the window; null: none.
    void SetSendQueue(IFileQueue* queue) { m_pSendQueue = queue; }
    void SetReceivedList(IFileQueue* list) { m_pReceivedList = list; }
    // The X-Modem save question; without one (headless) the file gets a new name in the
    // transfer directory ("xmodem.dat", else "xmodemNN.dat"), and an existing file is never
    // replaced.
    void SetSaveNameCallback(SaveNameCallback callback);
    // The directory that "<exe>" stands for in the AutoExec command (default: the directory of
    // the running program).
    void SetExecutableDirectory(std::string directory);
    // How the free space of the folder a file is received into is found (the bound of a
    // file of unknown length); nothing: not known. Tests give a small figure.
    using FreeSpaceProbe =
        std::function<std::optional<std::uintmax_t>(const std::filesystem::path&)>;
    void SetFreeSpaceProbe(FreeSpaceProbe probe) { m_freeSpace = std::move(probe); }

    // --- jobs (transfer thread) ---

    // Sends every file of the send queue, the queue being emptied as it goes: 0; 0xE0000002
    // (not transferred; after a time-out with CTS changes possibly a cradle result instead),
    // 0xE000000B (stopped), 0xE000000C (a file could not be opened; its box was shown), 20
    // (no port), or the port's device error when it went away during the job (see
    // LostPortResult). Names left unsent are logged "NotTX: ".
    XferResult XmitFiles();
    // Receives one batch (continuous: batch after batch until stopped, or until the continuous
    // time-out); AutoExec runs after every file that arrived whole, X-Modem's included: 0,
    // 0xE0000003 (not received), 0xE000000B (stopped during a file), 0xA0000003 (continuous mode
    // timed out), 0xE000000D/0xE000000E (AutoExec could not run), 20 (no port), or the port's
    // device error when it went away.
    XferResult ReceiveFiles(bool continuous);

    // --- state the window and tests look at ---
    std::uint32_t ProtocolFlagWord() const { return m_flags.word(); }
    bool SmallSubblocks() const { return m_bSmallSubblocks; }
    const std::string& FileName() const { return m_strFileName; }
    const std::filesystem::path& TransferDirectory() const { return m_jobDirectory; }

    // --- protocol steps (transfer thread; public so that their contracts can be tested) ---

    // One received byte 0..255, or NOINPUT after timeoutMs of silence (at once for 0). Reads
    // in slices of the port's read time-out and raises EXC_ABORT before each of them on stop
    // or abort, so that a line that never goes quiet cannot hold up a stop.
    int GetChar(int timeoutMs);
    // The next GetChar returns c first.
    void UngetChar(int c) { m_nUngotChar = c; }
    // Up to count bytes that follow in a frame, in one port read (the port's read time-out);
    // the bytes that did not come are then waited for one by one, each for what is left of
    // timeoutMs after that read. Each byte into out as GetChar would return it.
    void GetChars(int* out, int count, int timeoutMs);

    // Sender steps. Each returns a step result or raises a transfer exception.
    XferResult XmitFile(const std::string& path);
    XferResult GetInvitationToSend();
    XferResult XmitBlock(long n);
    XferResult GetAck();
    void SendEndOfFile();
    void SendVeryLast0Block();

    // Receiver steps.
    XferResult ReceiveFile(bool continuous);
    int InviteToSend();
    XferResult FindStartOfBlock(int c, bool strict);
    XferResult FindBlockNumber(long n);
    XferResult GetBlockBody();
    XferResult GetBlock(int c, long n, bool strict);
    void SendNak();
    // NAK (or, with another answer, the invitation) once the line has been quiet for a second
    // (at most kPurgeLimitMs after the call).
    void SendNakPurgePhase(int answer = NAK);
    void SendAck();
    // Before a received file is created: the overwrite question (warn option), and whether a
    // backup is to be made when the new file replaces the old one.
    void PrepareOverwrite(const std::string& name);
    // AutoExec for the file just received: 0, or 0xE000000D / 0xE000000E.
    XferResult AutoExec();

    // Files: open for sending (forWriting false), or for receiving: a temporary file beside
    // the target that becomes the target only when the file is complete. A file error throws
    // FileException.
    void OpenFile(const std::filesystem::path& path, bool forWriting);
    void CloseFile();

    BlockBuffer& Block() { return m_block; }

private:
    // Start of a job: ResetStop, the pending settings, a fresh error kind.
    void BeginJob();
    bool CheckPortForJob(XferResult& result);
    void TakeOverPendingSettings();

    // Sender.
    void ExpectInvitation();
    // While streaming: takes the answers waiting so far, counting ACKs against the blocks
    // streamed; a CAN ends the transfer.
    void TakeStreamAnswers();
    void SendDataBlocks();
    void SendBlockFrame(long n);
    void SendBlockFrameInPieces(long n);
    void LogBlockFrame(long n);
    // XmitBlock with its own limit of net time-outs.
    XferResult XmitBlockWithin(long n, int timeoutLimit);
    // After a block's frame went out (the write began at `started`): from when on a
    // rejection can be the receiver's judgement of it.
    void NoteBlockSent(platform::Duration started);
    // The end of a batch whose files were all confirmed: the invitation and the empty
    // header. An end the receiver does not take is logged, not failed.
    void EndBatch();
    void HandleSixthFailure(long n);
    XferResult SendFileFailed(const std::exception& e);
    void LogUnsentNames();
    void ExpandSendQueue(const std::vector<std::string>& asked);

    // Receiver.
    XferResult ReceiveFileSteps();
    // Header kinds: invites, reads and parses block 0 and creates the file. False when no file
    // follows, with the step result in `early`.
    bool ReceiveHeader(XferResult& early);
    // X-Modem: the target file from the save question; false when it was cancelled.
    bool AskXmodemTarget();
    void ReceiveDataBlocks();
    // A block that would take the file far past its announced length ends it (EXC_WRONG_DATA).
    void RefuseOverrun();
    void FinishReceivedFile();
    XferResult ReceiveFileFailed(const std::exception& e);
    void EndReceivedFile(XferResult result);
    // The complete file takes its name: the backup asked for, then the rename.
    void InstallReceivedFile();
    // The temporary file of a receive that failed is removed; the target is left as it was.
    void DropUnfinishedFile();
    std::filesystem::path DefaultXmodemName();
    // The invitation byte for the current flags: G, C or NAK.
    int InvitationByte() const;
    void SendInvitation();
    // A silent read while a block start is awaited: m_nTimeoutAnswer goes out.
    void AnswerSilence();

    // Both.
    // A failed file: the cancel sequence, then the status text, log line and message box
    // its cause asks for (notDoneStatus: "File not transfered!" or "File not received!").
    // The caller adds what only its side does.
    enum class FileFailure { FileError, RemoteAbort, Stopped, ContinuousTimeout, Other };
    FileFailure ReportFileFailure(const std::exception& e, unsigned notDoneStatus);
    // Status "Aborted by user" and its log line.
    void ReportUserAbort();
    // A job that failed because the port's device went away ends with that device error
    // (for example 1167 "The device is not connected."), logged with the port's name and
    // with the status "Connection not working"; any other result stays.
    XferResult LostPortResult(XferResult r);
    XferResult ReceiveBatches(bool continuous);
    void StartFileReport(unsigned textId);
    void ShowUndockHint(bool& shown);
    // The stopwatch of a file, on the port's clock.
    void StartStopwatch();
    double StopwatchSeconds() const;
    // " (%.2f Seconds)" of the stopwatch.
    std::string SecondsText() const;
    bool WaitForAnswer();
    void ShowFileErrorBox(const std::exception& e);

    BlockBuffer m_block;
    // A received block's data and check bytes, read together.
    std::array<std::uint8_t, BlockBuffer::kCapacity + 2> m_bodyAndCheck{};
    ProtocolFlags m_flags;
    int m_nUngotChar = NOINPUT;
    std::atomic<int> m_nPendingKind{-1};

    IFileQueue* m_pSendQueue = nullptr;
    IFileQueue* m_pReceivedList = nullptr;
    std::unique_ptr<XferFile> m_pFile;

    // File being sent or received.
    std::string m_strFileName;  // the header name (sender), the created name (receiver)
    std::string m_strLastName;  // the last file's name: the X-Modem target proposal
    std::int64_t m_nFileLength = 0;
    std::int64_t m_nModTime = 0;
    bool m_bAnnouncedEmpty = false;
    bool m_bSmallSubblocks = false;
    std::int64_t m_nBytesWritten = 0;  // receiver: data written to the current file
    bool m_bFileReportOpen = false;
    bool m_bFileCompleted = false;          // receiver: the last ReceiveFile finished a file
    std::filesystem::path m_receiveTarget;  // receiver: the full name the file will take
    bool m_bBackupThisFile = false;         // receiver: back the replaced file up
    bool m_bKeepExisting = false;           // receiver: never replace a file (default names)

    // Sender: streamed blocks whose answer has not been read (a receiver that ACKs every
    // block still owes one for each), and whether any such ACK arrived during this file.
    int m_nStreamAnswersOwed = 0;
    bool m_bStreamAcksSeen = false;
    // Sender: a rejection of the last block before this time may not be a judgement of it;
    // after a quiet line showed that this receiver rejects at once, every rejection is.
    platform::Duration m_blockEarlyUntil{};
    bool m_bReceiverRejectsAtOnce = false;
    // Sender: the current block has been resent at once after an early rejection.
    bool m_bEarlyRejectionResent = false;

    // Receiver state.
    bool m_bBatchInProgress = false;
    // What a silent read while looking for a block start is answered with: NAK, or the
    // invitation before a file's first block; nothing while streaming.
    int m_nTimeoutAnswer = NOINPUT;
    bool m_bIdle = false;

    // Settings: stored by any thread, taken over at the start of a job.
    mutable std::mutex m_settingsMutex;
    std::filesystem::path m_directory;
    std::string m_strAutoExec;
    std::string m_strExeDirectory;
    SaveNameCallback m_saveName;
    std::atomic<std::uint32_t> m_dwOptions{OPT_DEFAULT};
    std::atomic<int> m_nContinuousTimeout{0};
    std::atomic<int> m_nSingleTimeout{0};

    // What the running job uses.
    std::filesystem::path m_jobDirectory;
    // Names a wildcard found for the running job: opened without following another user's
    // link, as the expansion skipped them (one may have been planted since).
    std::vector<std::string> m_foundByPattern;
    std::string m_jobAutoExec;
    std::string m_jobExeDirectory;
    SaveNameCallback m_jobSaveName;
    FreeSpaceProbe m_freeSpace;
    // Receiver: the bytes a file of unknown length may have (see UnknownLengthLimit).
    std::int64_t m_nUnknownLengthLimit = 0;

    platform::Duration m_watchStart{};
};

}  // namespace sendra
