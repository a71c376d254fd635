#pragma once
// The waits and retry counts of the sender and the receiver, side by side: the two sides
// wait for different things, so each number has a name of its own even where the values
// agree. Times are milliseconds on the port's clock.

namespace sendra::timing {

// --- sender ---

// The wait for an invitation: this many reads of this many ms of silence (50 s); stray
// bytes end a read early but do not use up the wait.
inline constexpr int kSendInvitationRounds = 10;
inline constexpr int kSendInvitationReadMs = 5000;
// The answer to a block: this many reads of 1 s.
inline constexpr int kAckRounds = 10;
inline constexpr int kAckReadMs = 1000;
inline constexpr int kSendBlockAttempts = 10;
// The attempt (counted from 0) on which a failing block looks for a cradle that needs
// handshake, or switches to small writes.
inline constexpr int kSixthFailure = 5;
// Net time-outs (time-outs minus other failures) after which a block is given up.
inline constexpr int kSendBlockTimeouts = 4;
// A rejection that reaches the sender while the block can still be on its way (its line time
// after the write began, plus this margin for latency and a port's buffers) was not a
// judgement of the block: the receiver was purging after a time-out of its own and cut its
// purge short in the middle of the block (rb stops after 1000 bytes). A block resent at once
// would land in its next purge, and the two sides would stay out of step until one of them
// gives up. A rejection after this margin is a judgement, however soon it follows the block:
// receivers wait 0.95 s or 1 s of quiet, some none, and a link may run faster than its rate.
inline constexpr int kEarlyAnswerMarginMs = 250;
// After such an early rejection the line is kept quiet this long (a little over the
// receiver's second of quiet), within the attempt's wait, before the block goes again; an
// answer that comes meanwhile (the NAK that ends the receiver's purge, or an ACK) is taken.
// A line that stays quiet shows a receiver that rejects as soon as a block is in: its early
// rejections are judgements, and for the rest of the job they are answered at once.
inline constexpr int kResyncQuietMs = 1250;
// Bits a byte takes on the line (8N1), to tell when a block has left it.
inline constexpr int kLineBitsPerByte = 10;
// The empty header that ends a batch whose files were all confirmed: one unanswered wait
// ends it (rejections are still answered by sending it again).
inline constexpr int kBatchEndTimeouts = 1;
// The EOT budget: a silent EOT costs 2, any other answer 1, so at most five EOTs go
// unanswered before the file is given up.
inline constexpr int kEotBudget = 10;
inline constexpr int kEotSilentCost = 2;
// How long an EOT waits for its answer. Receivers that take an EOT for real only after a
// second of silence behind it (lrzsz rb) answer a little over a second after it reached
// them; an EOT repeated at one second collides with that check on any line with latency.
inline constexpr int kEotReadMs = 2500;

// --- receiver ---

// Invitations: one every 5 s, at most 20 before a receive gives up (100 s), unless it
// waits for a new batch without end.
inline constexpr int kReceiveInvitationReadMs = 5000;
inline constexpr int kReceiveInvitationRounds = 20;
// After this many silent invitations a CRC invitation falls back to NAK (checksum).
inline constexpr int kCrcInvitationRounds = 8;
// The start of a block: this many reads of 1.5 s; each silent one is answered (NAK, or the
// invitation before the first block), as the sender may be waiting for a lost answer.
inline constexpr int kStartRounds = 10;
inline constexpr int kStartReadMs = 1500;
inline constexpr int kNumberReadMs = 200;
inline constexpr int kCheckReadMs = 100;
// Empty reads (of the port's read time-out each) before a block body counts as timed out.
inline constexpr int kBodyEmptyReads = 10;
// Before a NAK the line must be quiet this long, so that a sender in the middle of a block
// is not cut; under bytes that never stop the NAK goes after kPurgeLimitMs all the same.
inline constexpr int kQuietMs = 1000;
inline constexpr int kPurgeLimitMs = 5000;
inline constexpr int kReceiveBlockAttempts = 10;
// Net time-outs after which a block is given up.
inline constexpr int kReceiveBlockTimeouts = 3;

}  // namespace sendra::timing
