// The receiver: invitations, finding and checking blocks, creating, finishing and dating the
// received file, and the reports of each received file.
#include <algorithm>
#include <chrono>
#include <system_error>

#include "sendra/engine/ReceivedName.h"
#include "sendra/engine/XferEngine.h"
#include "sendra/engine/XferTiming.h"
#include "sendra/log/CLogSystem.h"
#include "sendra/log/LogText.h"
#include "sendra/log/Printf.h"
#include "sendra/xfer/FileQueue.h"
#include "sendra/xfer/StringTable.h"

namespace sendra {
namespace fs = std::filesystem;

using namespace timing;

// --- one file ---

XferResult CXferEngine::ReceiveFile(bool continuous) {
    AppLog().LogLine(3, "ReceiveFile");
    StartStopwatch();
    m_flags.set(PF_CONTINUOUS, continuous);
    m_bIdle = continuous;
    m_strFileName.clear();
    m_nBytesWritten = 0;
    m_bFileReportOpen = false;
    m_bFileCompleted = false;
    m_bKeepExisting = false;
    XferResult r = step::OK;
    try {
        PurgeReceive();
        r = ReceiveFileSteps();
    } catch (const std::exception& e) {
        r = ReceiveFileFailed(e);
    }
    EndReceivedFile(r);
    return r;
}

XferResult CXferEngine::ReceiveFileSteps() {
    if (m_flags.headerKind()) {
        XferResult early = step::OK;
        if (!ReceiveHeader(early)) return early;
    } else if (m_flags.has(PF_XMODEM)) {
        if (!AskXmodemTarget()) return step::NO_MORE_FILES;
    } else {
        return step::NO_MORE_FILES;
    }
    StartFileReport(ids::IDS_RECEIVING);
    ReceiveDataBlocks();
    FinishReceivedFile();
    // The sender takes this ACK for a stored file: it goes only once the file is kept. A
    // file that cannot be kept gets the cancel sequence instead.
    SendAck();
    // An X-Modem job receives one file.
    return m_flags.headerKind() ? step::END_OF_FILE : step::NO_MORE_FILES;
}

bool CXferEngine::ReceiveHeader(XferResult& early) {
    const int c = InviteToSend();
    m_bIdle = false;
    m_bBatchInProgress = true;
    const XferResult r = GetBlock(c, 0, true);
    if (r == step::END_OF_FILE) {
        // The sender repeats an EOT whose ACK it missed; it was ACKed again, no file came.
        AppLog().LogLine(4, "EOT instead of a header");
        early = step::OK;
        return false;
    }
    if (r != step::OK) ThrowXferException(EXC_WRONG_DATA);

    YModemHeader header;
    if (!ParseYModemBlock0(m_block, header)) {
        early = step::NO_MORE_FILES;
        return false;
    }
    AppLog().LogLine(
        4, "ParseYModemBlock0 " + LogSafeText(header.name) + " " + HeaderTimeText(header.modified));
    m_nFileLength = header.length;
    m_nModTime = header.modified;
    m_bAnnouncedEmpty = header.announcedEmpty;

    // The terminal chooses the name; it may only ever name a file in the transfer directory.
    const ReceivedName confined = ConfineReceivedName(header.name);
    if (confined.changed)
        AppLog().LogLine(3, "Received name \"" + LogSafeText(header.name) + "\" stored as \"" +
                                confined.name + "\"");
    // A file that cannot be created is still reported by the name the terminal announced.
    m_strFileName = confined.name.empty() ? LogSafeText(header.name) : confined.name;
    if (confined.name.empty())
        throw FileException(platform::err::InvalidName, m_jobDirectory / m_strFileName);
    OpenFile(confined.name, true);
    return true;
}

bool CXferEngine::AskXmodemTarget() {
    std::optional<fs::path> target;
    m_bKeepExisting = !m_jobSaveName;
    if (m_jobSaveName)
        target = m_jobSaveName(m_strLastName, m_jobDirectory);
    else
        target = DefaultXmodemName();
    if (!target || target->empty()) return false;
    m_strFileName = target->filename().string();
    m_nFileLength = kUnknownLength;
    m_nModTime = 0;
    m_bAnnouncedEmpty = false;
    OpenFile(*target, true);
    return true;
}

fs::path CXferEngine::DefaultXmodemName() {
    std::error_code ec;
    for (int i = 0; i <= kHighestXmodemNumber; ++i) {
        const std::string name = i == 0 ? "xmodem.dat" : Printf("xmodem%02d.dat", i);
        if (!fs::exists(fs::symlink_status(m_jobDirectory / name, ec))) return name;
    }
    // Every default name is taken; none of those files is ever replaced.
    m_strFileName = "xmodem.dat";
    throw FileException(platform::err::FileExists, m_jobDirectory / "xmodem.dat");
}

void CXferEngine::ReceiveDataBlocks() {
    int c = InviteToSend();
    long n = 1;
    for (;;) {
        const XferResult r = GetBlock(c, n, false);
        c = NOINPUT;
        if (r == step::END_OF_FILE) return;
        if (r != step::OK) continue;  // the same block again
        RefuseOverrun();
        m_pFile->write(m_block.data(), m_block.blockSize());
        m_nBytesWritten += m_block.blockSize();
        AddProgress(m_block.blockSize());
        ++n;
    }
}

void CXferEngine::RefuseOverrun() {
    // The announced length is kept at the end; a sender that goes on far beyond it only
    // fills the disk (the check runs before the block is written, so nothing is left).
    const std::int64_t total = m_nBytesWritten + static_cast<std::int64_t>(m_block.blockSize());
    if (m_nFileLength == kUnknownLength || m_nFileLength < 0) {
        if (total <= m_nUnknownLengthLimit) return;
        AppLog().LogLine(3, Printf("No length announced: more than %lld bytes (the free space less "
                                   "a reserve, at most %lld): file refused",
                                   static_cast<long long>(m_nUnknownLengthLimit),
                                   static_cast<long long>(kUnknownLengthCeiling)));
        ThrowXferException(EXC_WRONG_DATA);
    }
    // Compared without adding to the announced length, which may be as large as a peer likes.
    if (total <= m_nFileLength || total - m_nFileLength <= kOverrunAllowance) return;
    AppLog().LogLine(3, Printf("More than %lld bytes past the announced %lld: file refused",
                               static_cast<long long>(kOverrunAllowance),
                               static_cast<long long>(m_nFileLength)));
    ThrowXferException(EXC_WRONG_DATA);
}

void CXferEngine::FinishReceivedFile() {
    const FinishedFile finished =
        FinishFile(*m_pFile, m_nFileLength, m_nModTime, m_bAnnouncedEmpty);
    m_pFile->close();
    if (finished.shorterThanAnnounced) {
        // The sender ended early: the file is not what the header announced.
        AppLog().LogLine(
            3, Printf("Only %lld of %lld bytes received", static_cast<long long>(finished.size),
                      static_cast<long long>(m_nFileLength)));
        ThrowXferException(EXC_TIMEOUT);
    }
    InstallReceivedFile();
    if (m_pReceivedList) m_pReceivedList->Add(m_strFileName);
    m_strLastName = m_strFileName;
    AppLog().LogLine(0, "Received: " + m_strFileName + SecondsText());
    EndProgress(0);
    m_bFileReportOpen = false;
    m_bFileCompleted = true;
}

XferResult CXferEngine::ReceiveFileFailed(const std::exception& e) {
    switch (ReportFileFailure(e, ids::IDS_FILE_NOT_RECEIVED)) {
        case FileFailure::Stopped:
            if (m_flags.has(PF_CONTINUOUS) && m_bIdle) {
                AppLog().LogLine(3, "Exit from continuous mode");
                return step::NO_MORE_FILES;
            }
            AppLog().LogLine(3, "Aborted by user");
            return step::USER_ABORT;
        case FileFailure::ContinuousTimeout:
            AppLog().LogNumber(3, "Continuous mode exits by timeout: ", m_nContinuousTimeout);
            return step::CONTINUOUS_TIMEOUT;
        default:
            return step::FILE_FAILED;
    }
}

void CXferEngine::EndReceivedFile(XferResult r) {
    if (r == step::NO_MORE_FILES || r == step::CONTINUOUS_TIMEOUT) {
        if (m_bFileReportOpen) EndProgress(-1);
    } else if (r != step::END_OF_FILE && r != step::OK) {
        AppLog().LogLine(0, "BadRX: " + m_strFileName);
        EndProgress(-1);
    }
    m_bFileReportOpen = false;
    DropUnfinishedFile();
}

void CXferEngine::InstallReceivedFile() {
    // Checked before the backups move, so that the old file stays where it is.
    RequireStillNamed(*m_pFile);
    if (m_bBackupThisFile) {
        const platform::SysError e =
            RotateBackups(m_receiveTarget.parent_path(), m_receiveTarget.filename().string(), "BAK",
                          kHighestBackup);
        // The file must not be replaced without the backup that was asked for.
        if (e != platform::err::Success) throw FileException(e, m_receiveTarget);
    }
    InstallFile(*m_pFile, m_receiveTarget, m_bKeepExisting);
    CloseFile();
}

void CXferEngine::DropUnfinishedFile() {
    if (!m_pFile) return;
    // A file that did not arrive whole never takes the place of one that did. Only our own
    // file goes: an entry somebody else put under its name is theirs.
    const fs::path path = m_pFile->path();
    const bool ours = m_pFile->isNamedBy(path);
    CloseFile();
    std::error_code ec;
    if (ours && fs::remove(path, ec))
        AppLog().LogLine(3, "Removed unfinished " + LogSafeText(m_strFileName));
}

// --- protocol steps ---

int CXferEngine::InviteToSend() {
    AppLog().LogLine(4, "InviteToSend");
    if (m_flags.headerKind()) m_flags.set(PF_CRC);
    const int continuousTimeout = m_nContinuousTimeout;
    const int singleTimeout = m_nSingleTimeout;
    long budgetContinuous = continuousTimeout;
    long budgetSingle = singleTimeout;
    for (int rounds = 0; rounds < kReceiveInvitationRounds;) {
        bool endless = false;
        if (m_flags.has(PF_CONTINUOUS)) {
            if (continuousTimeout > 0) {
                budgetContinuous -= kReceiveInvitationReadMs;
                if (budgetContinuous < 0) ThrowXferException(EXC_CONTINUOUS_TIMEOUT);
            } else if (!m_bBatchInProgress) {
                rounds = 0;
                endless = true;
            }
        } else if (singleTimeout > 0) {
            budgetSingle -= kReceiveInvitationReadMs;
            if (budgetSingle < 0) {
                AppLog().LogLine(5, "GOT_NOTHING");
                ThrowXferException(EXC_TIMEOUT);
            }
        }
        if (!endless && rounds > kCrcInvitationRounds && m_flags.has(PF_CRC) && !m_flags.has(PF_G))
            m_flags.clear(PF_CRC);

        SendInvitation();
        const int c = GetChar(kReceiveInvitationReadMs);
        if (c != NOINPUT) return c;
        ++rounds;
    }
    AppLog().LogLine(5, "GOT_NOTHING");
    ThrowXferException(EXC_TIMEOUT);
}

XferResult CXferEngine::FindStartOfBlock(int c, bool strict) {
    AppLog().LogLine(5, "FindStartOfBlock");
    bool eot = false;
    CancelRule cancel;
    bool wrong = false;
    for (int round = 0; round < kStartRounds; ++round, c = GetChar(kStartReadMs)) {
        if (c != EOT) eot = false;
        if (cancel.seen(c)) {
            AppLog().LogLine(5, "GOT_TWO_CANCELS");
            ThrowXferException(EXC_REMOTE_ABORT);
        }
        switch (c) {
            case SOH:
                m_block.setBlockSize(kSmallBlock);
                AppLog().LogLine(5, "GOT_SOH");
                return step::OK;
            case STX:
                m_block.setBlockSize(kLargeBlock);
                AppLog().LogLine(5, "GOT_STX");
                return step::OK;
            case EOT:
                AppLog().LogLine(5, "GOT_EOT");
                // Y-Modem: a first EOT may be noise; a real one comes again after our NAK.
                if (eot || !m_flags.expectsNakAfterFirstEot()) return step::END_OF_FILE;
                eot = true;
                SendNak();
                break;
            case CAN:
                break;
            case NOINPUT:
                // A sender that missed our last answer waits for one; silence would only
                // make both sides wait until they give up. (A first round without a
                // character read nothing yet.)
                if (round > 0) AnswerSilence();
                break;
            default:
                if (!wrong) {
                    wrong = true;
                    break;
                }
                AppLog().LogByte(5, "GOT_WRONG: ", c);
                // The rest of a block whose start byte was damaged: purged, and the block
                // asked for again (a header with the invitation, as before it came).
                SendNakPurgePhase(strict ? InvitationByte() : NAK);
                break;
        }
    }
    AppLog().LogLine(5, "GOT_TIMEOUT");
    return step::TIMEOUT;
}

XferResult CXferEngine::FindBlockNumber(long n) {
    AppLog().LogLine(5, "FindBlockNumber");
    int pair[2];
    GetChars(pair, 2, kNumberReadMs);
    const int b = pair[0];
    const int k = pair[1];
    const XferResult r = ClassifyBlockNumber(b, k, n);
    switch (r) {
        case step::OK:
            AppLog().LogLine(5, "GOT_OK");
            return r;
        case step::REPEATED_BLOCK:
            AppLog().LogNumber(5, "GOT_REPEATED_BLOCK", b);
            return r;  // read and ACKed by the caller, not written again
        case step::TIMEOUT:
            AppLog().LogLine(5, "GOT_TIMEOUT");
            break;
        case step::UNMATCHED_NUMBERS:
            AppLog().LogLine(5, "GOT_UNMATCHED_BLOCK_NUMBERS");
            break;
        default:
            AppLog().LogNumber(5, "GOT_UNEXPECTED_BLOCK", b);
            break;
    }
    SendNakPurgePhase();
    return r;
}

XferResult CXferEngine::GetBlockBody() {
    AppLog().LogLine(5, "GetBlockBody");
    const DWORD size = m_block.blockSize();
    const bool crc = m_flags.has(PF_CRC);
    // The check bytes follow the data at once: they are asked for with it, so that a block
    // usually takes a single read. Only the data decides when the block has timed out.
    const DWORD wanted = size + (crc ? 2 : 1);
    std::uint8_t* const frame = m_bodyAndCheck.data();
    DWORD received = 0;
    int emptyReads = 0;
    bool timedOut = false;
    while (received < size) {
        const DWORD got = Read(frame + received, wanted - received);
        ThrowIfStopRequested();
        if (got == 0 && ++emptyReads > kBodyEmptyReads) {
            timedOut = true;
            break;
        }
        received += got;
    }
    const DWORD body = std::min(received, size);
    std::copy_n(frame, body, m_block.data());
    m_block.setByteCount(body);
    AppLog().HexDump(m_block.data(), body);
    if (timedOut) {
        AppLog().LogLine(5, "GOT_TIMEOUT");
        SendNakPurgePhase();
        return step::TIMEOUT;
    }

    // A check byte that came with the data, else one read as before.
    DWORD next = size;
    auto checkByte = [&] {
        if (next < received) {
            const int c = frame[next++];
            AppLog().LogByte(6, "Got: ", c);
            return c;
        }
        return GetChar(kCheckReadMs);
    };
    XferResult r = step::OK;
    if (crc) {
        AppLog().LogLine(5, "Read CRC");
        const int high = checkByte();
        const int low = high == NOINPUT ? NOINPUT : checkByte();
        r = m_block.verifyCrc(high, low);
        if (r != step::OK) AppLog().LogLine(5, "GOT_CRC_ERROR");
    } else {
        AppLog().LogLine(5, "Read Checksum");
        r = m_block.verifyChecksum(checkByte());
        if (r != step::OK) AppLog().LogLine(5, "GOT_CHECKSUM_ERROR");
    }
    if (r != step::OK) {
        SendNakPurgePhase();
        return r;
    }
    SendAck();  // also in G mode
    return step::OK;
}

XferResult CXferEngine::GetBlock(int c, long n, bool strict) {
    AppLog().LogNumber(4, "GetBlock", static_cast<int>(n));
    int timeouts = 0;
    bool hintShown = false;
    bool blockStarted = false;
    XferResult r = step::TIMEOUT;
    m_nTimeoutAnswer = n <= 1 ? InvitationByte() : (m_flags.has(PF_G) ? NOINPUT : NAK);
    for (int attempts = 0; attempts < kReceiveBlockAttempts; ++attempts, c = NOINPUT) {
        r = FindStartOfBlock(c, strict);
        if (r == step::TIMEOUT) {
            if (++timeouts >= kReceiveBlockTimeouts) break;
        } else {
            if (timeouts > 0) --timeouts;
            if (r == step::OK) {
                r = FindBlockNumber(n);
                // Only a number and complement that agree make a block: a stray start byte
                // (line noise) is none.
                blockStarted |= r != step::UNMATCHED_NUMBERS && r != step::TIMEOUT;
                if (r == step::OK) {
                    r = GetBlockBody();
                    if (r == step::OK) break;
                } else if (r == step::REPEATED_BLOCK) {
                    GetBlockBody();  // ACKed again when intact, never written twice
                }
            } else if (r == step::END_OF_FILE) {
                if (strict && blockStarted) {
                    // A header was awaited and blocks came that were not it: this EOT ends
                    // a file that went past unreceived (a streaming sender does not wait
                    // for the header's answer), not one we have. It is not confirmed.
                    AppLog().LogLine(3, "EOT after blocks where a header was expected");
                    r = step::UNEXPECTED_BLOCK;
                    break;
                }
                // A file's own EOT is ACKed once the file is kept; a repeated one at once.
                if (strict) SendAck();
                break;
            }
        }
        if (r == step::TIMEOUT && DsrChanged()) {
            ++timeouts;
            ShowUndockHint(hintShown);
        }
    }
    if (hintShown) ShowProgressTextAgain();
    if (r == step::TIMEOUT) ThrowXferException(EXC_TIMEOUT);
    return r;
}

void CXferEngine::SendNak() {
    WriteByte(NAK);
    AppLog().LogLine(5, "SendNak");
}

void CXferEngine::SendAck() {
    WriteByte(ACK);
    AppLog().LogLine(5, "SendAck");
}

void CXferEngine::SendNakPurgePhase(int answer) {
    AppLog().LogLine(5, "SendNakPurgePhase");
    // NAK only once the line is quiet, so that a sender in the middle of a block is not cut;
    // a line that never goes quiet gets its NAK after a limit all the same.
    const platform::Duration limit = Clock().now() + std::chrono::milliseconds(kPurgeLimitMs);
    while (GetChar(kQuietMs) != NOINPUT) {
        if (Clock().now() >= limit) {
            AppLog().LogLine(5, "Line not quiet");
            break;
        }
    }
    if (answer == NAK)
        SendNak();
    else
        SendInvitation();
}

int CXferEngine::InvitationByte() const {
    if (m_flags.has(PF_G)) return G_INVITE;
    return m_flags.has(PF_CRC) ? CRC_INVITE : NAK;
}

void CXferEngine::SendInvitation() {
    const int invitation = InvitationByte();
    WriteByte(static_cast<std::uint8_t>(invitation));
    AppLog().LogLine(6, invitation == G_INVITE     ? "Invitation: G"
                        : invitation == CRC_INVITE ? "Invitation: C"
                                                   : "Invitation: NAK");
}

void CXferEngine::AnswerSilence() {
    if (m_nTimeoutAnswer == NOINPUT) return;
    WriteByte(static_cast<std::uint8_t>(m_nTimeoutAnswer));
    AppLog().LogByte(5, "Answer to silence: ", m_nTimeoutAnswer);
}

}  // namespace sendra
