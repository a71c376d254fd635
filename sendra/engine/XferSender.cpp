// The sender: one file after the other behind its header block, data blocks with their
// retries, EOT, and the empty header that ends a batch.
#include <algorithm>
#include <chrono>

#include "sendra/engine/XferEngine.h"
#include "sendra/engine/XferTiming.h"
#include "sendra/log/CLogSystem.h"
#include "sendra/xfer/StringTable.h"
#include "sendra/xfer/XferMessages.h"

namespace sendra {

using namespace timing;

XferResult CXferEngine::XmitFile(const std::string& path) {
    XferResult r = result::OK;
    try {
        OpenFile(path, false);
        const std::optional<FileStamp> stamp = m_pFile->status();
        m_nFileLength = stamp ? stamp->length : 0;
        ShowStatus(ids::IDS_WAITING_FOR_DEVICE);
        if (m_flags.headerKind()) {
            GenerateYModemBlock0(m_block, m_strFileName, stamp);
            AppLog().LogLine(4, "GenerateYModemBlock0 " + m_strFileName + " " +
                                    HeaderTimeText(stamp ? stamp->modified : 0));
            ExpectInvitation();
            StartFileReport(ids::IDS_XMITTING);
            StartStopwatch();
            XmitBlock(0);
        } else {
            StartFileReport(ids::IDS_XMITTING);
            StartStopwatch();
        }
        SendDataBlocks();
        SendEndOfFile();
        AppLog().LogLine(0, "Sent: " + path + SecondsText());
        EndProgress(0);
        m_bFileReportOpen = false;
        CloseFile();
        m_strLastName = m_strFileName;
        return result::OK;
    } catch (const std::exception& e) {
        r = SendFileFailed(e);
    }
    AppLog().LogLine(0, "BadTX: " + path);
    EndProgress(-1);
    m_bFileReportOpen = false;
    CloseFile();
    return r;
}

void CXferEngine::ExpectInvitation() {
    const XferResult r = GetInvitationToSend();
    if (r == step::REMOTE_CANCEL) ThrowXferException(EXC_REMOTE_ABORT);
    if (r != step::OK) ThrowXferException(EXC_TIMEOUT);
}

void CXferEngine::SendDataBlocks() {
    // The length the header announced decides the block size, also if the file changes.
    std::uint32_t blockSize = m_flags.dataBlockSize(m_nFileLength);
    std::int64_t remaining = m_nFileLength;
    ExpectInvitation();
    m_nStreamAnswersOwed = 0;
    m_bStreamAcksSeen = false;
    // An empty file sends no block: EOT follows the invitation at once. A block of padding
    // would arrive as 128 bytes of SUB at every receiver that takes a length of 0 as unknown.
    long n = 1;
    while (ReadBlock(*m_pFile, m_block, blockSize) > 0) {
        XmitBlock(n++);
        AddProgress(blockSize);
        remaining -= blockSize;
        if (remaining < static_cast<std::int64_t>(kLargeBlock)) blockSize = kSmallBlock;
    }
}

XferResult CXferEngine::GetInvitationToSend() {
    m_flags.clear(PF_G);
    AppLog().LogLine(4, "GetInvitationToSend");
    // The wait is 10 reads of 5 s of silence. Stray bytes (the ACKs of streamed blocks that
    // were still on their way) end a read early but do not use up the wait.
    const platform::Duration deadline =
        Clock().now() + std::chrono::milliseconds(kSendInvitationRounds * kSendInvitationReadMs);
    CancelRule cancel;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock().now());
        if (left.count() <= 0) break;
        const int c =
            GetChar(static_cast<int>(std::min<long>(left.count(), kSendInvitationReadMs)));
        if (cancel.seen(c)) {
            AppLog().LogLine(5, "GOT_CANCEL");
            return step::REMOTE_CANCEL;
        }
        switch (c) {
            case NAK:
                m_flags.clear(PF_CRC);
                break;
            case CRC_INVITE:
                m_flags.set(PF_CRC);
                break;
            case G_INVITE:
                m_flags.set(PF_CRC);
                m_flags.set(PF_G);
                break;
            case CAN:
            case NOINPUT:
                continue;
            default:
                AppLog().LogByte(5, "Unexpected character: ", c);
                continue;
        }
        AppLog().LogLine(5, "GOT_OK");
        return step::OK;
    }
    AppLog().LogLine(5, "GOT_TIMEOUT");
    return step::TIMEOUT;
}

void CXferEngine::SendBlockFrame(long n) {
    const auto data = m_block.block();
    if (m_bSmallSubblocks && data.size() == kLargeBlock) {
        SendBlockFrameInPieces(n);
        return;
    }
    // The frame leaves in one write: a write waits until the line has taken its bytes, and
    // the line would stand idle during each of those waits between the pieces of a block.
    // A write that fails shows as a missing answer, as with the pieces.
    const std::vector<std::uint8_t> frame = m_block.frame(n, m_flags.has(PF_CRC));
    Write(frame.data(), static_cast<DWORD>(frame.size()));
    LogBlockFrame(n);
}

void CXferEngine::SendBlockFrameInPieces(long n) {
    // Cradles with small buffers lose bytes of long writes.
    const std::uint8_t head[] = {m_block.startByte(), BlockNumberByte(n), BlockComplementByte(n)};
    for (const std::uint8_t b : head) WriteByte(b);
    const auto data = m_block.block();
    for (std::size_t at = 0; at < data.size(); at += kSmallBlock)
        Write(data.data() + at, kSmallBlock);
    for (const std::uint8_t b : m_block.checkBytes(m_flags.has(PF_CRC))) WriteByte(b);
    LogBlockFrame(n);
}

void CXferEngine::LogBlockFrame(long n) {
    if (!AppLog().Passes(6)) return;
    AppLog().LogByte(6, "SendStart", m_block.startByte());
    AppLog().LogByte(6, "SendBlockNumber", BlockNumberByte(n));
    AppLog().LogByte(6, "SendInvertedBlockNumber", BlockComplementByte(n));
    AppLog().HexDump(m_block.block().data(), m_block.block().size());
    const std::vector<std::uint8_t> check = m_block.checkBytes(m_flags.has(PF_CRC));
    if (check.size() == 2) {
        AppLog().LogByte(6, "SendCRCH", check[0]);
        AppLog().LogByte(6, "SendCRCL", check[1]);
    } else {
        AppLog().LogByte(6, "SendChecksum", check[0]);
    }
}

XferResult CXferEngine::XmitBlock(long n) {
    return XmitBlockWithin(n, kSendBlockTimeouts);
}

XferResult CXferEngine::XmitBlockWithin(long n, int timeoutLimit) {
    int timeouts = 0;
    m_bEarlyRejectionResent = false;
    bool hintShown = false;
    bool delivered = false;
    for (int attempt = 0; attempt < kSendBlockAttempts && !delivered; ++attempt) {
        ThrowIfStopRequested();
        if (m_flags.has(PF_G))
            TakeStreamAnswers();
        else
            PurgeReceive();
        AppLog().LogNumber(4, "XmitBlock", static_cast<int>(n));
        const platform::Duration started = Clock().now();
        SendBlockFrame(n);
        // A streamed block gets no answer of its own to judge.
        if (!m_flags.has(PF_G)) NoteBlockSent(started);
        const XferResult r = GetAck();
        if (r == step::OK) {
            delivered = true;
            break;
        }
        if (attempt == kSixthFailure) HandleSixthFailure(n);
        if (r == step::TIMEOUT) {
            if (DsrChanged()) ShowUndockHint(hintShown);
            if (++timeouts >= timeoutLimit) break;
        } else if (timeouts > 0) {
            --timeouts;
        }
    }
    if (hintShown) ShowProgressTextAgain();
    if (!delivered) ThrowXferException(EXC_TIMEOUT);
    return step::OK;
}

void CXferEngine::NoteBlockSent(platform::Duration started) {
    // The write returns when the port has taken the bytes; a port that buffers them (a pty,
    // a network port) returns before they have crossed the line at its rate.
    const std::size_t frameBytes = 3 + m_block.blockSize() + (m_flags.has(PF_CRC) ? 2 : 1);
    const auto onTheLine =
        std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(
            static_cast<double>(frameBytes) * kLineBitsPerByte / std::max(Baud(), 1)));
    const platform::Duration left = std::max(Clock().now(), started + onTheLine);
    m_blockEarlyUntil = left + std::chrono::milliseconds(kEarlyAnswerMarginMs);
}

void CXferEngine::HandleSixthFailure(long n) {
    if (CtsChanged()) {
        AppLog().LogLine(5, "Found CTS change");
        if (Handler() && !Handler()->Handshake())
            PostToWindow(WM_XFER_CTS_HANDSHAKE, 0,
                         static_cast<std::intptr_t>(result::HANDSHAKE_SWITCHED_ON));
        SetBaudAndCts(Baud(), 1);
    } else if (n >= 1 && !m_bSmallSubblocks) {
        m_bSmallSubblocks = true;
        AppLog().LogLine(5, "Turned on small subblocks");
    }
}

XferResult CXferEngine::GetAck() {
    AppLog().LogLine(5, "GetAck");
    if (m_flags.has(PF_G)) {
        // Streaming: the block's answer is taken with those of later blocks, if at all.
        ++m_nStreamAnswersOwed;
        AppLog().LogLine(5, "G-Mode ok");
        return step::OK;
    }
    CancelRule cancel;
    // Out of step: the receiver rejected the block before it could have judged it. Until
    // the line has been quiet for a little over its purge, or the attempt's time is up, the
    // block is not sent again; the answer that comes meanwhile is the one taken.
    bool outOfStep = false;
    const platform::Duration attemptEnd =
        Clock().now() + std::chrono::milliseconds(kAckRounds * kAckReadMs);
    for (int round = 0; round < kAckRounds || outOfStep; ++round) {
        ThrowIfStopRequested();
        int c = NOINPUT;
        if (outOfStep) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(attemptEnd - Clock().now()).count();
            if (left <= 0) break;
            c = GetChar(static_cast<int>(std::min<long>(left, kResyncQuietMs)));
            if (c == NOINPUT) {
                // No purge was running: the early rejection was this receiver's judgement.
                AppLog().LogLine(5, "Line quiet: the receiver waits for the block");
                m_bReceiverRejectsAtOnce = true;
                return step::REJECTED;
            }
        } else {
            c = GetChar(kAckReadMs);
        }
        if (cancel.seen(c)) {
            AppLog().LogLine(5, "GOT_CAN");
            ThrowXferException(EXC_REMOTE_ABORT);
        }
        switch (c) {
            case ACK:
                AppLog().LogLine(5, "GOT_OK");
                return step::OK;
            case NAK:
            case CRC_INVITE:
                AppLog().LogLine(5, c == NAK ? "GOT_NAK ----------------" : "GOT_C");
                if (!outOfStep && !m_bReceiverRejectsAtOnce && Clock().now() < m_blockEarlyUntil) {
                    // Most such rejections are judgements of a receiver that does not wait
                    // for quiet: the block goes again at once, the first time. A second one
                    // for the same block is taken for a purge cut short.
                    if (!m_bEarlyRejectionResent) {
                        AppLog().LogLine(5, "Rejected while the block may be arriving: resent");
                        m_bEarlyRejectionResent = true;
                        return step::REJECTED;
                    }
                    AppLog().LogLine(5, "Rejected before the block could be judged: out of step");
                    outOfStep = true;
                    break;
                }
                return step::REJECTED;
            case CAN:
            case NOINPUT:
                break;
            default:
                AppLog().LogByte(5, "Unexpected character: ", c);
                break;
        }
    }
    if (outOfStep) return step::REJECTED;  // the line never went quiet: still a rejection
    AppLog().LogLine(5, "GOT_TIMEOUT");
    return step::TIMEOUT;
}

void CXferEngine::TakeStreamAnswers() {
    // A streaming receiver has no retries: one CAN is its whole answer to a broken block.
    // What has come is taken in one read, not a byte at a time: receivers that answer
    // every block would otherwise cost two system calls more a block.
    std::uint8_t answers[64];
    for (;;) {
        const DWORD n = ReadAvailable(answers, sizeof answers);
        for (DWORD i = 0; i < n; ++i) {
            if (answers[i] == CAN) {
                AppLog().LogLine(5, "GOT_CAN");
                ThrowXferException(EXC_REMOTE_ABORT);
            }
            if (answers[i] == ACK && m_nStreamAnswersOwed > 0) {
                --m_nStreamAnswersOwed;
                m_bStreamAcksSeen = true;
            }
        }
        if (n < sizeof answers) return;
    }
}

void CXferEngine::SendEndOfFile() {
    AppLog().LogLine(4, "SendEndOfFile");
    const bool streamed = m_flags.has(PF_G);
    if (streamed) TakeStreamAnswers();
    CancelRule cancel;
    // Streaming: ACKs of blocks still on their way come before the EOT's own, and they
    // must not be taken for it. A receiver that ACKs its blocks sends one per block still
    // owed; one that does not sends the EOT's ACK alone.
    int acks = 0;
    for (int budget = 0; budget < kEotBudget;) {
        WriteByte(EOT);
        AppLog().LogLine(5, "SendEOT");
        int c = GetChar(kEotReadMs);
        while (streamed && c == ACK) {
            ++acks;
            if (acks > m_nStreamAnswersOwed) break;
            c = GetChar(kEotReadMs);
            if (c != ACK && acks == 1 && !m_bStreamAcksSeen) {
                // One ACK and no more: a receiver that answers only the EOT. What came
                // next (its next invitation) is left for the next step.
                if (c != NOINPUT) UngetChar(c);
                c = ACK;
            }
        }
        if ((streamed && c == CAN) || cancel.seen(c)) {
            AppLog().LogLine(5, "GOT_CAN");
            ThrowXferException(EXC_REMOTE_ABORT);
        }
        if (c == ACK) {
            AppLog().LogLine(5, "GOT_OK");
            m_nStreamAnswersOwed = 0;
            return;
        }
        if (c == NAK && budget == 0 && m_flags.expectsNakAfterFirstEot()) {
            budget += 1;  // the regular answer to a first EOT in Y-Modem
        } else if (c == NOINPUT) {
            budget += kEotSilentCost;
        } else {
            if (c != CAN) AppLog().LogByte(5, "Expected ACK, got: ", c);
            budget += 1;
        }
    }
    AppLog().LogLine(5, "GOT_TIMEOUT");
    ThrowXferException(EXC_TIMEOUT);
}

void CXferEngine::SendVeryLast0Block() {
    AppLog().LogLine(4, "SendVeryLast0Block");
    m_block.fill(0);
    m_block.setBlockSize(kSmallBlock);
    m_block.setByteCount(kSmallBlock);
    // The batch is over only when the receiver has taken this block, also while streaming.
    const bool streaming = m_flags.has(PF_G);
    m_flags.clear(PF_G);
    try {
        XmitBlockWithin(0, kBatchEndTimeouts);
    } catch (...) {
        m_flags.set(PF_G, streaming);
        throw;
    }
    m_flags.set(PF_G, streaming);
}

XferResult CXferEngine::SendFileFailed(const std::exception& e) {
    switch (ReportFileFailure(e, ids::IDS_FILE_NOT_TRANSFERRED)) {
        case FileFailure::FileError:
            return result::FILE_ERROR;
        case FileFailure::Stopped:
            ReportUserAbort();
            return result::USER_ABORT;
        case FileFailure::Other:
            break;
        default:
            return result::NOT_TRANSFERRED;
    }
    if (!dynamic_cast<const XferException*>(&e) || GetErrorKind() != EXC_TIMEOUT)
        return result::NOT_TRANSFERRED;
    try {
        return CheckCtsChange(result::NOT_TRANSFERRED);
    } catch (const XferException& search) {
        // The search for a cradle that needs handshake was stopped, or could not write.
        if (!IsStopOrAbortRequested()) {
            LogException(3, search);
            return result::NOT_TRANSFERRED;
        }
        ReportUserAbort();
        return result::USER_ABORT;
    }
}

}  // namespace sendra
