/*
 * Works out what a bus scan tries, in which order, and how long each try may wait. LineOrder ranks
 * the given speeds and frames by how often they are met, drops repeats and crosses them into line
 * settings. Plan turns those lines into probes, with the factory address on every line first.
 * AnswerStartWait and AnswerWait give a probe's waits from the line time of the request and reply.
 * TimeLeft sums the start waits of the probes still to go. LineText and DurationText format lines
 * and times for the operator. The only state is the static frame list, built once.
 */
#include "app/scanplan.h"

#include "app/linesettings.h"
#include "device/registerblocks.h"
#include "modbus/channelserial.h"

#include <algorithm>

namespace ScanPlan
{

namespace
{

// Speeds by how often they are met; a speed not listed goes after them.
constexpr int kLikelySpeeds[] = {19200, 9600, 115200, 56000, 4800, 1200};
// Frames by how often they are met.
const QStringList &likelyFrames()
{
    // Built on the first call and kept. Its position is the rank: 8N1 is 0 and 8S1 is 4, and a
    // frame not listed ranks 5, after all of them.
    static const QStringList frames = {QStringLiteral("8N1"), QStringLiteral("8E1"), QStringLiteral("8O1"),
                                       QStringLiteral("8M1"), QStringLiteral("8S1")};
    return frames;
}

// Gives the value's index in `order`, or the size of `order` when it is absent, so unlisted values
// sort after every listed one. For example, 56000 ranks 3 and 38400 ranks 6.
template <class List, class T> qsizetype rank(const List &order, const T &value)
{
    const auto it = std::find(std::begin(order), std::end(order), value);
    return it == std::end(order) ? qsizetype(std::size(order)) : qsizetype(it - std::begin(order));
}

} // namespace

QList<TScanLine> LineOrder(const QList<int> &speeds, const QStringList &frames)
{
    QList<int> s = speeds;
    // The sort is stable, so speeds of equal rank, including all unlisted ones, keep the caller's
    // order among themselves.
    std::stable_sort(s.begin(), s.end(), [](int a, int b) { return rank(kLikelySpeeds, a) < rank(kLikelySpeeds, b); });
    // std::unique drops only adjacent repeats. After the sort by rank, repeats of a listed speed
    // are adjacent, so one of each is kept.
    s.erase(std::unique(s.begin(), s.end()), s.end());
    QStringList f;
    // Frames are compared upper-cased, which is how likelyFrames spells them. "8e1" and "8E1"
    // therefore count once, and the first one met is kept.
    for (const QString &frame : frames)
        if (!f.contains(frame.toUpper()))
            f << frame.toUpper();
    std::stable_sort(f.begin(), f.end(),
                     [](const QString &a, const QString &b) { return rank(likelyFrames(), a) < rank(likelyFrames(), b); });
    QList<TScanLine> lines;
    // Speed is the outer loop, so every frame is tried at one speed before the next. For speeds
    // {9600, 19200} and frames {8E1, 8N1}, the order is 19200 8N1, 19200 8E1, 9600 8N1, 9600 8E1.
    for (const int speed : std::as_const(s))
        for (const QString &frame : std::as_const(f))
            lines << TScanLine{speed, frame};
    return lines;
}

TScanPlan Plan(const QList<TScanLine> &lines, int firstAddress, int lastAddress)
{
    TScanPlan plan;
    plan.lines = lines;
    const int factory = LineSettings::FactoryAddress;
    // When the factory address lies outside the range, no probe goes first, and the second pass
    // alone covers the range.
    const bool factoryFirst = firstAddress <= factory && factory <= lastAddress;
    if (factoryFirst)
        for (int line = 0; line < lines.size(); ++line)
            plan.probes << TScanProbe{line, factory};
    for (int line = 0; line < lines.size(); ++line)
        for (int address = firstAddress; address <= lastAddress; ++address)
            if (!(factoryFirst && address == factory))
                plan.probes << TScanProbe{line, address};
    return plan;
}

// The reply to the identification read: its register bytes framed by five more.
int ReplyBytes()
{
    // Unit, function, byte count, the registers, CRC.
    return 3 + Blocks::Online6.byteCount() + 2;
}

std::chrono::microseconds AnswerStartWait(const TScanLine &line, int allowanceMs)
{
    const std::chrono::microseconds allowance = std::chrono::milliseconds(allowanceMs);
    // A speed of 0 or less is the TCP line. It has no character time or silence, so it waits only
    // for the allowance.
    if (line.speed <= 0)
        return allowance;
    return LineSettings::BytesTime(RequestBytes, line.speed, line.frame) +
           SerialChannel::silentIntervalFor(line.speed) + allowance;
}

std::chrono::microseconds AnswerWait(const TScanLine &line, int allowanceMs)
{
    // The allowance is counted twice here: once inside the start wait and once after the reply's
    // own line time.
    return AnswerStartWait(line, allowanceMs) + LineSettings::BytesTime(ReplyBytes(), line.speed, line.frame) +
           std::chrono::milliseconds(allowanceMs);
}

std::chrono::microseconds TimeLeft(const TScanPlan &plan, qsizetype from, int allowanceMs)
{
    std::chrono::microseconds total{0};
    // A negative `from` is taken as 0, and a `from` at or past the end gives zero. Only start
    // waits are summed, since a silent probe ends when no answer begins.
    for (qsizetype i = std::max<qsizetype>(0, from); i < plan.probes.size(); ++i)
        total += AnswerStartWait(plan.lines.at(plan.probes.at(i).line), allowanceMs);
    return total;
}

QString LineText(const TScanLine &line)
{
    if (line.speed <= 0)
        return QStringLiteral("TCP");
    return QStringLiteral("%1 b/s %2").arg(line.speed).arg(line.frame);
}

QString DurationText(std::chrono::milliseconds time)
{
    // Rounds up to whole seconds: 1 ms gives "1 s" and 59 001 ms gives 60, shown as "1 min 00 s".
    // A negative time is taken as 0 and shows "0 s".
    const qint64 seconds = (std::max<qint64>(0, time.count()) + 999) / 1000;
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    // Seconds are zero-padded to two digits: 185 s gives "3 min 05 s".
    return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace ScanPlan
