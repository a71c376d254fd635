// The sender: one file after the other behind its header block, data blocks with their
// retries, EOT, and the empty header that ends a batch.
#include <algorithm>
#include <chrono>

#include "sendra/engine/XferEngine.h"
#include "sendra/log/CLogSystem.h"
#include "sendra/xfer/StringTable.h"
#include "sendra/xfer/XferMessages.h"

namespace sendra {

namespace {

constexpr int kInvitationRounds = 10;
constexpr int kInvitationReadMs = 5000;
constexpr int kAckRounds = 10;
constexpr int kAckReadMs = 1000;
constexpr int kBlockAttempts = 10;
// The attempt (counted from 0) on which a failing block looks for a cradle that needs
// handshake, or switches to small writes.
constexpr int kSixthFailure = 5;
// Net time-outs (time-outs minus other failures) after which a block is given up.
constexpr int kBlockTimeouts = 4;
constexpr int kEotCount = 10;
constexpr int kEotReadMs = 1000;

}  // namespace

int CXferEngine::GetChar(int timeoutMs) {
    const int slices = (std::max(timeoutMs, 0) + 99) / 100;
    for (int i = 0; i < slices; ++i) {
        int value = 0;
        if (ReadByte(value) == 1) {
            AppLog().LogByte(6, "Got: ", value);
            return value;
        }
        ThrowIfStopRequested();
    }
    if (slices > 0) AppLog().LogLine(6, "Got: NOINPUT");
    return NOINPUT;
}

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
        Clock().now() + std::chrono::milliseconds(kInvitationRounds * kInvitationReadMs);
    bool cancel = false;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock().now());
        if (left.count() <= 0) break;
        const int c = GetChar(static_cast<int>(std::min<long>(left.count(), kInvitationReadMs)));
        if (c != CAN) cancel = false;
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
                if (cancel) {
                    AppLog().LogLine(5, "GOT_CANCEL");
                    return step::REMOTE_CANCEL;
                }
                cancel = true;
                continue;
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
    const std::uint8_t start = m_block.startByte();
    const std::uint8_t number = BlockNumberByte(n);
    const std::uint8_t complement = BlockComplementByte(n);
    WriteByte(start);
    AppLog().LogByte(6, "SendStart", start);
    WriteByte(number);
    AppLog().LogByte(6, "SendBlockNumber", number);
    WriteByte(complement);
    AppLog().LogByte(6, "SendInvertedBlockNumber", complement);

    const auto data = m_block.block();
    if (m_bSmallSubblocks && data.size() == kLargeBlock) {
        // Cradles with small buffers lose bytes of long writes.
        for (std::size_t at = 0; at < data.size(); at += kSmallBlock)
            Write(data.data() + at, kSmallBlock);
    } else {
        Write(data.data(), static_cast<DWORD>(data.size()));
    }
    AppLog().HexDump(data.data(), data.size());

    if (m_flags.has(PF_CRC)) {
        const std::uint16_t crc = m_block.crc();
        const auto high = static_cast<std::uint8_t>(crc >> 8);
        const auto low = static_cast<std::uint8_t>(crc & 0xFF);
        WriteByte(high);
        AppLog().LogByte(6, "SendCRCH", high);
        WriteByte(low);
        AppLog().LogByte(6, "SendCRCL", low);
    } else {
        const std::uint8_t sum = m_block.checksum();
        WriteByte(sum);
        AppLog().LogByte(6, "SendChecksum", sum);
    }
}

XferResult CXferEngine::XmitBlock(long n) {
    int timeouts = 0;
    bool hintShown = false;
    bool delivered = false;
    for (int attempt = 0; attempt < kBlockAttempts && !delivered; ++attempt) {
        ThrowIfStopRequested();
        PurgeReceive();
        AppLog().LogNumber(4, "XmitBlock", static_cast<int>(n));
        SendBlockFrame(n);
        const XferResult r = GetAck();
        if (r == step::OK) {
            delivered = true;
            break;
        }
        if (attempt == kSixthFailure) HandleSixthFailure(n);
        if (r == step::TIMEOUT) {
            if (DsrChanged()) ShowUndockHint(hintShown);
            if (++timeouts >= kBlockTimeouts) break;
        } else if (timeouts > 0) {
            --timeouts;
        }
    }
    if (hintShown) ShowProgressTextAgain();
    if (!delivered) ThrowXferException(EXC_TIMEOUT);
    return step::OK;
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
    bool cancel = false;
    for (int round = 0; round < kAckRounds; ++round) {
        ThrowIfStopRequested();
        if (m_flags.has(PF_G)) {
            // Streaming: only a cancel that is already waiting stops the sender.
            int c = NOINPUT;
            if (ReadByteIfAvailable(c) == 1 && c == CAN) {
                AppLog().LogLine(5, "GOT_CAN");
                ThrowXferException(EXC_REMOTE_ABORT);
            }
            AppLog().LogLine(5, "G-Mode ok");
            return step::OK;
        }
        const int c = GetChar(kAckReadMs);
        if (c != CAN) cancel = false;
        switch (c) {
            case ACK:
                AppLog().LogLine(5, "GOT_OK");
                return step::OK;
            case NAK:
                AppLog().LogLine(5, "GOT_NAK ----------------");
                return step::REJECTED;
            case CRC_INVITE:
                AppLog().LogLine(5, "GOT_C");
                return step::REJECTED;
            case CAN:
                if (cancel) {
                    AppLog().LogLine(5, "GOT_CAN");
                    ThrowXferException(EXC_REMOTE_ABORT);
                }
                cancel = true;
                break;
            case NOINPUT:
                break;
            default:
                AppLog().LogByte(5, "Unexpected character: ", c);
                break;
        }
    }
    AppLog().LogLine(5, "GOT_TIMEOUT");
    return step::TIMEOUT;
}

void CXferEngine::SendEndOfFile() {
    AppLog().LogLine(4, "SendEndOfFile");
    for (int k = 0; k < kEotCount;) {
        WriteByte(EOT);
        AppLog().LogLine(5, "SendEOT");
        const int c = GetChar(kEotReadMs);
        if (c == ACK) {
            AppLog().LogLine(5, "GOT_OK");
            return;
        }
        if (c == NAK && k == 0 && m_flags.expectsNakAfterFirstEot()) {
            k += 1;  // the regular answer to a first EOT in Y-Modem
        } else if (c == NOINPUT) {
            k += 2;
        } else {
            AppLog().LogByte(5, "Expected ACK, got: ", c);
            k += 1;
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
    XmitBlock(0);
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
