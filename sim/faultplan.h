#pragma once

// Fault injection: which request gets which misbehaviour.

#include <QList>
#include <QString>

#include <optional>

namespace qzm::sim
{

enum class FaultKind { Drop, Crc, Unit, Delay, Bytewise, Exception, Close, Late, Noise, Chatter, Dup, Chaos };

// Requests are counted from 1 over the simulator's whole run (across
// connections): every complete frame with a valid CRC addressed to our unit.
struct RequestSelector {
    qint64 first = 1;
    qint64 last = -1; // -1: no upper end
    qint64 every = 0; // >0: only every such request (the Nth, 2Nth, ...)
    bool matches(qint64 index) const
    {
        return index >= first && (last < 0 || index <= last) && (every == 0 || index % every == 0);
    }
};

struct Fault {
    FaultKind kind = FaultKind::Drop;
    RequestSelector which;
    // Delay or late ms, exception code, noise or dup period, chatter
    // interval, chaos rate in a thousand.
    int value = 0;
    // Dup: ms between the two copies; chaos: ms a reply sent after the
    // time-out is late by.
    int second = 0;
    quint32 seed = 0; // chaos
};

// Parses "drop[:SEL]", "crc[:SEL]", "unit[:SEL]", "close[:SEL]",
// "bytewise[:SEL]", "delay:MS[:SEL]", "exception:CODE[:SEL]", "late:SEL:MS",
// "noise:N", "chatter:MS", "dup:N[:MS]", "slow:MS" (delay:MS:all) and
// "chaos:SEED:PM[:MS]" where SEL is N, N-M, %N (every Nth) or "all" (the
// default when it comes last and is left out).
std::optional<Fault> ParseFault(const QString &text, QString *error);

// Default lateness of the chaos fault's replies sent after the time-out:
// just past the engine's default reply time-out of 3 s.
inline constexpr int kChaosLateMs = 3500;

class FaultPlan
{
public:
    void add(const Fault &fault) { faults_.append(fault); }
    bool isEmpty() const { return faults_.isEmpty(); }
    bool has(FaultKind kind, qint64 request) const;
    // Longest delay that applies, 0 when none.
    int delayMs(qint64 request) const;
    // Exception code to answer with instead of executing, if any.
    std::optional<int> exceptionCode(qint64 request) const;
    // Longest late delay that applies, if any: that reply leaves out of order.
    std::optional<int> lateMs(qint64 request) const;
    // Whether the reply-th reply sent (counted from 1) gets a 0x00 before it.
    bool noiseBefore(qint64 reply) const;
    // Shortest chatter interval, 0 when none.
    int chatterMs() const;
    // The dup fault that doubles the reply-th reply made (counted from 1), if any.
    std::optional<Fault> dupOf(qint64 reply) const;
    // The chaos fault, if one was given (the first one counts).
    std::optional<Fault> chaos() const;

private:
    std::optional<int> longest(FaultKind kind, qint64 request) const;

    QList<Fault> faults_;
};

} // namespace qzm::sim
