#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>

// What a bus scan tries, in which order, and how long each try may take.
// Pure functions: the scan (app/busscan.h), its estimate of the time left
// and the benchmark all count with the same figures.

// One line setting of a serial scan; over TCP there is one, without speed.
struct TScanLine {
    int speed = 0; // 0: TCP
    QString frame;

    bool operator==(const TScanLine &) const = default;
};

struct TScanProbe {
    int line = 0; // index into the plan's lines
    int address = 1;

    bool operator==(const TScanProbe &) const = default;
};

struct TScanPlan {
    QList<TScanLine> lines;
    QList<TScanProbe> probes;
};

namespace ScanPlan
{

// How long a device may take to begin its answer once the request is on the
// line, when nothing else is said.
inline constexpr int DefaultAllowanceMs = 20;
inline constexpr int MaxAllowanceMs = 5000;

} // namespace ScanPlan

// What the operator asks a scan to try.
struct TScanOptions {
    int firstAddress = 1;
    int lastAddress = 247;
    QList<int> speeds;  // empty: every speed of the device's list
    QStringList frames; // empty: every frame
    int allowanceMs = ScanPlan::DefaultAllowanceMs;
    // Go on after the first controller found.
    bool all = false;
};

namespace ScanPlan
{

// The line settings in the order tried: the factory speed first, then the
// speeds most often met (9600, 115200), the rarer ones and the slowest last;
// at each speed the factory frame, then the standard even parity, odd, mark
// and space. Only the speeds and frames given, each once.
QList<TScanLine> LineOrder(const QList<int> &speeds, const QStringList &frames);

// Address 1 (the factory address, when in the range) on every line first, as
// a changed speed or frame is likelier than a changed address; then the rest
// of the range line by line, in the order of the lines.
TScanPlan Plan(const QList<TScanLine> &lines, int firstAddress, int lastAddress);

// Read Input Registers: the request's and the identification reply's lengths.
inline constexpr int RequestBytes = 8;
int ReplyBytes();

// How long after the send a probe's answer must begin: the request's line
// time, the 3.5-character silence and the allowance (TCP: the allowance).
std::chrono::microseconds AnswerStartWait(const TScanLine &line, int allowanceMs);
// The longest a begun answer may take: the start wait, the reply's own line
// time and the allowance again (a USB adapter may hold the last bytes back).
std::chrono::microseconds AnswerWait(const TScanLine &line, int allowanceMs);

// The silent probes' time from `from` on: what the scan still needs at most
// when nothing more answers.
std::chrono::microseconds TimeLeft(const TScanPlan &plan, qsizetype from, int allowanceMs);

// "19200 b/s 8E1", or "TCP" for the TCP line.
QString LineText(const TScanLine &line);

// A time left for the operator, whole seconds rounded up: "45 s", "3 min 05 s".
QString DurationText(std::chrono::milliseconds time);

} // namespace ScanPlan
