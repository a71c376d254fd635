#pragma once
// A scripted Veltrix terminal at the far end of the in-memory line: it speaks the X-Modem
// family byte by byte in the line's hook, so it answers the engine before the engine's next
// read, on whatever clock the line runs (a virtual one in these tests: time-outs of many
// seconds cost nothing). Every byte the engine wrote is kept with its clock time.
//
// Two roles:
//   TerminalReceiver  the engine sends to it: it invites, checks each block, answers it (a
//                     test can override the answer per block), assembles the files.
//   TerminalSender    the engine receives from it: it waits for invitations and sends header,
//                     blocks and EOT, with faults a test asks for per block.
//
// Thread safety: the hook runs on the engine's thread; tests read the records after the job.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "sendra/serial/MemoryLine.h"
#include "sendra/xfer/XferProtocol.h"

namespace enginetest {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text);

// The bytes of one block as a sender puts them on the wire.
Bytes frameBlock(long n, const Bytes& data, bool crc);
// Header block data (128 bytes): name, NUL, fields, NUL padding.
Bytes headerData(const std::string& name, const std::string& fields);

// What the engine wrote, with the clock time of each write.
struct NearWrite {
    platform::Duration time{};
    Bytes bytes;
};

class ScriptedTerminal {
public:
    explicit ScriptedTerminal(sendra::MemoryLine& line);
    virtual ~ScriptedTerminal();
    ScriptedTerminal(const ScriptedTerminal&) = delete;
    ScriptedTerminal& operator=(const ScriptedTerminal&) = delete;

    std::vector<NearWrite> writes() const;
    // Everything the engine wrote, in order.
    Bytes received() const;
    // The clock time of the first engine write, from the write numbered `from` (counted from
    // 0) on, that holds byte b.
    std::optional<platform::Duration> timeOf(std::uint8_t b, std::size_t from = 0) const;
    // How many writes the engine has made so far.
    std::size_t writeCount() const;
    // How often the engine wrote byte b on its own (a write of that one byte).
    int countSingle(std::uint8_t b) const;
    // Called after the terminal has handled each engine write (on the engine's thread, with
    // the terminal's lock held): a test can act on the engine from there.
    void setObserver(std::function<void(const Bytes&)> observer);

protected:
    // Bytes the engine wrote, one hook call at a time; with the lock held.
    virtual void onBytes(const Bytes& bytes) = 0;
    void send(const Bytes& bytes);
    void sendAfter(platform::Duration delay, Bytes bytes);
    platform::Duration now() const { return m_line.clock().now(); }

    sendra::MemoryLine& m_line;
    mutable std::recursive_mutex m_mutex;

private:
    std::vector<NearWrite> m_writes;
    std::function<void(const Bytes&)> m_observer;
};

// One block as the terminal received it.
struct ReceivedFrame {
    std::uint8_t start = 0;
    int number = 0;      // the number byte
    int complement = 0;  // the complement byte
    Bytes data;
    bool checkOk = false;
    bool crc = false;
    platform::Duration time{};
};

// A file the receiving terminal assembled.
struct TerminalFile {
    std::string header;  // the header's data up to the padding (name NUL fields)
    std::string name;
    Bytes data;  // data of every accepted block, padding included
};

class TerminalReceiver : public ScriptedTerminal {
public:
    struct Options {
        // The invitation: 'C', 'G' or NAK; 0 invites never.
        std::uint8_t invitation = 'C';
        platform::Duration firstInvitation = std::chrono::seconds(1);
        bool headers = true;      // Y-Modem: block 0 before each file
        bool nakFirstEot = true;  // answer the first EOT of a file with NAK
        // Streaming: ACK every block, but late, all at once in front of the EOT's answer, as
        // a receiver that lags behind the stream does.
        bool lateStreamAcks = false;
        // Streaming: ACK every block the moment it is in, as sendra's own receiver does.
        bool streamAcks = false;
        // Streaming: each block takes this long to process, and its answer (ACK, or what
        // setAnswer gives) goes out when it is done; the EOT is answered after the last
        // block. Zero: at once.
        platform::Duration streamProcessing{};
        // An EOT counts only when nothing follows it for this long after it arrived (as
        // lrzsz rb checks); a byte within that time turns it into noise, answered by NAK.
        // Zero: EOTs are taken at once.
        platform::Duration eotQuiet{};
        // One-way delay of the line in both directions, for the EOT check above.
        platform::Duration latency{};
    };
    // An answer to a block other than the default (ACK for a good block, NAK otherwise);
    // nothing keeps the default. attempt counts the frames with this number, from 1.
    using Answer = std::function<std::optional<Bytes>(const ReceivedFrame&, int attempt)>;

    TerminalReceiver(sendra::MemoryLine& line, Options options);
    // Schedules the first invitation.
    void start();
    void setAnswer(Answer answer);
    // Invitation bytes to answer the n-th EOT (from 1) with, instead of the default.
    void setEotAnswer(std::function<std::optional<Bytes>(int eot)> answer);

    std::vector<ReceivedFrame> frames() const;
    std::vector<TerminalFile> files() const;
    bool batchEnded() const;
    int eotCount() const;
    int cancelBytes() const;

protected:
    void onBytes(const Bytes& bytes) override;

private:
    void parse();
    std::size_t frameLength(std::uint8_t start) const;
    void takeFrame(std::size_t length);
    void onGoodFrame(const ReceivedFrame& frame, bool repeat);
    void onEot();
    void answerEot();
    // An answer to a streamed block: when its processing is done, or at once.
    void sendStreamAnswer(Bytes bytes);
    bool crcMode() const { return m_options.invitation != sendra::NAK; }
    bool streaming() const { return m_options.invitation == sendra::G_INVITE; }

    Options m_options;
    Answer m_answer;
    std::function<std::optional<Bytes>(int)> m_eotAnswer;
    Bytes m_pending;
    std::vector<ReceivedFrame> m_frames;
    std::map<int, int> m_attempts;  // number byte -> frames seen since the last good one
    std::vector<TerminalFile> m_files;
    bool m_inFile = false;
    int m_expected = 0;  // number byte expected next
    int m_eots = 0;
    int m_fileEots = 0;
    int m_cancels = 0;
    int m_heldAcks = 0;
    bool m_batchEnded = false;
    platform::Duration m_busyUntil{};
    bool m_eotPending = false;  // an EOT waits for its quiet check
    bool m_eotSpoiled = false;  // a byte arrived behind it
};

// A receiving terminal that resynchronises as lrzsz rb does, on a line with a rate: the
// engine's bytes arrive one byte time apart, after a one-way latency. It reads byte by byte
// with time-outs; after a time-out, a damaged block or a stray byte it purges (reads until
// the line has been quiet for a second, but at most 1000 bytes), and only then answers with
// NAK (with `C` before the first block of a file). Ten errors on one block end the transfer
// with the cancel sequence. Y-Modem with CRC, 128 and 1024-byte blocks; an EOT counts once
// a second of quiet follows it.
//
// An outage kills the line in both directions for a while: it begins when a given engine
// byte arrives (plus a delay), so that it can be put inside a block or between blocks.
class PurgingReceiver : public ScriptedTerminal {
public:
    struct Outage {
        std::uint64_t afterBytes = 0;  // the engine byte (from 1) whose arrival starts it
        platform::Duration delay{};    // how long after that arrival
        platform::Duration length{};
    };
    struct Options {
        int rate = 115200;
        platform::Duration latency = std::chrono::milliseconds(2);
        std::optional<Outage> outage{};
        // The engine bytes with these numbers (from 1) arrive with their bits flipped.
        std::vector<std::uint64_t> damageBytes{};
        // The quiet it waits for before it rejects (rb: a second); zero: it rejects at once.
        platform::Duration quiet = std::chrono::seconds(1);
    };

    PurgingReceiver(sendra::MemoryLine& line, Options options);
    ~PurgingReceiver() override;
    // The first invitation.
    void start();

    std::vector<TerminalFile> files() const;
    bool batchEnded() const;
    // It gave up (ten errors, or a block out of sequence).
    bool gaveUp() const;
    int purges() const;
    // When each NAK or C it sent after a purge reached the engine (lost ones not counted).
    std::vector<platform::Duration> rejections() const;
    // When the first byte of each block start (SOH/STX) arrived at it.
    std::vector<platform::Duration> blockStarts() const;

protected:
    void onBytes(const Bytes& bytes) override;

private:
    enum class State { SecStart, Number, Complement, Body, Check1, Check2, EotCheck, Purge, Done };
    struct Arrival {
        platform::Duration at{};
        std::uint8_t byte = 0;
    };
    static constexpr int kTimeout = -2;

    void run();
    void step(int c);
    void read(platform::Duration timeout);
    void sendLine(Bytes bytes);
    void purgeLine();
    bool inOutage(platform::Duration t) const;
    void beginHeader();
    void beginSector(platform::Duration maxtime);
    void nextDataSector(std::uint8_t answer);
    void humbug();
    void afterError();
    void sectorDone(int sector);
    void finish(bool ok);

    Options m_options;
    platform::Duration m_byteTime{};
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    std::vector<Arrival> m_in;  // in time order
    std::size_t m_next = 0;
    platform::Duration m_lastArrival{};
    std::uint64_t m_engineBytes = 0;
    std::optional<std::pair<platform::Duration, platform::Duration>> m_dead;

    State m_state = State::Done;
    platform::Duration m_t{};  // the receiver's own time: when it did its last step
    platform::Duration m_deadline{};
    platform::Duration m_scheduled{-1};
    platform::Duration m_maxtime{};
    bool m_header = true;  // waiting for a header, not for data
    bool m_firstSec = true;
    int m_errors = 0;
    int m_lastRx = 0;
    int m_purgeLeft = 0;
    std::uint32_t m_blockLen = 0;
    int m_number = 0;
    int m_check1 = 0;
    int m_sectnum = 0;
    Bytes m_body;
    std::vector<TerminalFile> m_files;
    bool m_batchEnded = false;
    bool m_gaveUp = false;
    int m_purges = 0;
    std::vector<platform::Duration> m_rejections;
    std::vector<platform::Duration> m_blockStarts;
};

// What the sending terminal does with one block.
enum class BlockFault {
    None,
    BadCheck,       // the CRC or checksum is wrong
    BadComplement,  // the complement byte is wrong
    Cancel,         // two CANs instead of the block
    Silence,        // nothing at all from here on
    Noise,          // a block start, then bytes that never stop (a chattering line)
    LoseAnswer,     // the block goes out well, but its answer is lost on the way
    // The block comes in pieces with gaps that its time-outs allow: start and number, the
    // complement and data 150 ms later, the check bytes 150 ms after those (later than the
    // read that brings the data waits for them).
    Pieces,
    NoCheck,  // the block without its check bytes
};

class TerminalSender : public ScriptedTerminal {
public:
    struct File {
        std::string name;
        Bytes data;
        // Header text behind the name's NUL; nothing: "<length> <octal mtime>".
        std::optional<std::string> fields;
        std::int64_t modified = 0;
    };
    struct Options {
        bool headers = true;  // Y-Modem; false: X-Modem, one file
        bool use1k = true;    // 1024-byte blocks while more than 896 bytes remain
        // An empty file: one block of padding before EOT, instead of EOT at once.
        bool emptyFileBlock = false;
        // Stray bytes in front of the first header.
        Bytes beforeHeader{};
        // The first header's start byte arrives as 0x03 (a bit error).
        bool damageHeaderStart = false;
    };
    using Fault = std::function<BlockFault(long n, int attempt)>;

    TerminalSender(sendra::MemoryLine& line, std::vector<File> files, Options options);
    void setFault(Fault fault);
    // After the ACK of block n (data blocks, counted from 1), send it once more, as a sender
    // that missed the ACK does.
    void repeatAfterAck(long n);

    struct Sent {
        long n = 0;
        int attempt = 0;
        platform::Duration time{};
        std::size_t afterWrite = 0;  // writeCount() when it was sent
    };
    // Data blocks sent, in order.
    std::vector<Sent> sent() const;
    bool finished() const;
    // Files whose EOT the engine has ACKed.
    std::size_t filesConfirmed() const;
    std::uint8_t invitationSeen() const;

protected:
    void onBytes(const Bytes& bytes) override;

private:
    enum class State {
        WaitHeaderInvite,
        WaitHeaderAck,
        WaitDataInvite,
        WaitBlockAck,
        WaitEotAck,
        Done
    };
    void onByte(std::uint8_t b);
    void sendHeader();
    void sendBlock(long n);
    void streamRest();
    Bytes blockData(long n, std::uint32_t& size) const;
    long blockCount() const;
    void nextFile();

    std::vector<File> m_files;
    Options m_options;
    Fault m_fault;
    std::vector<long> m_repeats;
    State m_state = State::WaitHeaderInvite;
    std::size_t m_file = 0;
    long m_block = 0;
    bool m_crc = true;
    bool m_stream = false;
    bool m_silent = false;
    bool m_loseAnswer = false;
    int m_eotsSent = 0;
    std::uint8_t m_invitation = 0;
    std::map<long, int> m_attempts;
    std::vector<Sent> m_sent;
    // Block boundaries of the current file: (offset, size).
    std::vector<std::pair<std::size_t, std::uint32_t>> m_layout;
};

}  // namespace enginetest
