/*
 * Simulates the device's profile memory: a ring of slots holding entries taken at a fixed period.
 * ProfileRing::create validates and completes the parameters and derives the oldest entry's time.
 * Entries are numbered by age, 0 the oldest, and ageOf and slotOf translate between ages and slots
 * around the newest slot, last. Records are not stored: record builds them on demand from the age
 * and time with deterministic noise, so a slot reads the same every time. writeDump saves the
 * filled slots as text, which readDump reads back as plain register lists.
 */
#include "sim/profilering.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qzm::sim
{

namespace
{

constexpr int kMinYear = 2000;
constexpr int kMaxYear = 2255; // the stamp keeps year - 2000 in 8 bits
constexpr int kMinutesPerDay = 24 * 60;
constexpr int kOldFirmwareMultiplier = 10; // what the program assumes without the field
constexpr int kMultiplier = 20;            // served with 40-register records

// Built once on first use; 2000-01-01 00:00 UTC is both the stamp's year base and the origin for
// aligning default start times to the period.
const QDateTime &Epoch()
{
    static const QDateTime epoch(QDate(kMinYear, 1, 1), QTime(0, 0), Qt::UTC);
    return epoch;
}

// Deterministic noise in [-1, 1] for an entry and a field.
double Noise(int age, int field)
{
    // Mixes age and field into 64 bits; the top 53 bits divided by 2^52 give [0, 2), shifted to
    // [-1, 1).
    std::uint64_t z = std::uint64_t(age) * 0x9E3779B97F4A7C15ull + std::uint64_t(field) * 0xBF58476D1CE4E5B9ull + 1;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return double(z >> 11) / double(1ull << 52) - 1.0;
}

std::uint16_t Clamp16(double v)
{
    // Rounds, then clamps to the register range, so negative values read 0 and large ones 65535.
    return std::uint16_t(std::clamp(std::nearbyint(v), 0.0, 65535.0));
}

QString FormatTime(const QDateTime &t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

} // namespace

// Bits 24-31 hold year - 2000, 18-23 the month, 12-17 the day, 6-11 the hour and 0-5 the minute;
// seconds are lost. Example: 2024-03-15 10:30 packs to 0x180CF29E.
std::uint32_t PackProfileStamp(const QDateTime &time)
{
    const QDate d = time.date();
    const QTime t = time.time();
    return (std::uint32_t(d.year() - kMinYear) << 24) | (std::uint32_t(d.month()) << 18) |
           (std::uint32_t(d.day()) << 12) | (std::uint32_t(t.hour()) << 6) | std::uint32_t(t.minute());
}

QDateTime ParseDeviceTime(const QString &text)
{
    // Accepts a space or a T between date and time, the latter as in the dump header; the result
    // is taken as UTC so no time zone shifts it, and bad text gives an invalid QDateTime.
    QString s = text.trimmed();
    s.replace(QLatin1Char('T'), QLatin1Char(' '));
    const QDateTime parsed = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm"));
    if (!parsed.isValid())
        return {};
    return QDateTime(parsed.date(), parsed.time(), Qt::UTC);
}

std::optional<ProfileRing> ProfileRing::create(const ProfileRingParams &params, const QDateTime &now, QString *error)
{
    auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        return std::nullopt;
    };
    ProfileRingParams p = params;
    if (p.slotCount < 1 || p.slotCount > kProfileMaxSlots)
        return fail(QStringLiteral("ring size must be 1..%1").arg(kProfileMaxSlots));
    // A negative filled count means a full ring; a negative last puts the newest entry at slot
    // filled - 1, or at 0 for an empty ring.
    if (p.filled < 0)
        p.filled = p.slotCount;
    if (p.filled > p.slotCount)
        return fail(QStringLiteral("filled slots must be 0..%1").arg(p.slotCount));
    if (p.last < 0)
        p.last = std::max(p.filled - 1, 0);
    if (p.last >= p.slotCount)
        return fail(QStringLiteral("last slot must be 0..%1").arg(p.slotCount - 1));
    if (p.periodMin < 1 || p.periodMin > 31 * kMinutesPerDay)
        return fail(QStringLiteral("period must be 1..%1 minutes").arg(31 * kMinutesPerDay));
    if (p.recordRegs != kProfileRecordRegs && p.recordRegs != kProfileRecordRegsOld)
        return fail(QStringLiteral("record length must be 39 or 40"));
    // Minutes from the oldest to the newest entry; example: 96 entries every 15 min span 1425 min.
    const qint64 span = qint64(std::max(p.filled - 1, 0)) * p.periodMin;
    if (!p.start.isValid()) {
        // The newest entry closes the current period of the device's clock.
        const QDateTime naiveNow(now.date(), QTime(now.time().hour(), now.time().minute()), Qt::UTC);
        const qint64 minutes = Epoch().secsTo(naiveNow) / 60;
        const qint64 newest = minutes - minutes % p.periodMin;
        p.start = Epoch().addSecs((newest - span) * 60);
    } else {
        // A given start only loses its seconds and is taken as UTC; it is not aligned to the
        // period.
        p.start = QDateTime(p.start.date(), QTime(p.start.time().hour(), p.start.time().minute()), Qt::UTC);
    }
    const QDateTime newest = p.start.addSecs(span * 60);
    // Both ends must fit the stamp's 8-bit year.
    if (p.start.date().year() < kMinYear || newest.date().year() > kMaxYear)
        return fail(QStringLiteral("profile times must lie in %1..%2").arg(kMinYear).arg(kMaxYear));
    return ProfileRing(p);
}

int ProfileRing::ageOf(int slot) const
{
    if (slot < 0 || slot >= p_.slotCount)
        return -1;
    // The newest entry sits at `last`, older ones behind it, wrapping round.
    const int back = ((p_.last - slot) % p_.slotCount + p_.slotCount) % p_.slotCount;
    return back < p_.filled ? p_.filled - 1 - back : -1;
}

int ProfileRing::slotOf(int age) const
{
    // Inverse of ageOf for ages 0..filled-1; with the numbers above, age 0 maps to slot 7.
    const int back = p_.filled - 1 - age;
    return ((p_.last - back) % p_.slotCount + p_.slotCount) % p_.slotCount;
}

QDateTime ProfileRing::timeOf(int age) const
{
    return p_.start.addSecs(qint64(age) * p_.periodMin * 60);
}

QList<std::uint16_t> ProfileRing::record(int slot) const
{
    const int age = ageOf(slot);
    if (age < 0)
        return QList<std::uint16_t>(p_.recordRegs, 0xFFFF);
    // 40-register records carry multiplier 20 in their last register; 39-register records stop
    // before it, so they are built with the multiplier 10 assumed when that field is absent.
    const int multiplier = p_.recordRegs == kProfileRecordRegs ? kMultiplier : kOldFirmwareMultiplier;
    const auto entry = makeEntry(age, timeOf(age), multiplier);
    return QList<std::uint16_t>(entry.begin(), entry.begin() + p_.recordRegs);
}

QList<QList<std::uint16_t>> ProfileRing::readDump(const QString &path)
{
    QList<QList<std::uint16_t>> records;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return records;
    while (!file.atEnd()) {
        // Blank lines and # comment lines, such as writeDump's header, are skipped.
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QList<std::uint16_t> regs;
        // Starts at 1 to drop the slot number; a file that cannot be opened gives an empty list.
        for (qsizetype i = 1; i < parts.size(); ++i)
            regs << std::uint16_t(parts[i].toUInt());
        records << regs;
    }
    return records;
}

bool ProfileRing::writeDump(const QString &path, QString *error) const
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any old dump as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QTextStream out(&file);
    // The start uses T instead of a space so the header stays a list of space-separated key=value
    // items.
    out << "# slots=" << p_.slotCount << " filled=" << p_.filled << " last=" << p_.last << " period=" << p_.periodMin
        << " start=" << FormatTime(p_.start).replace(QLatin1Char(' '), QLatin1Char('T')) << " record=" << p_.recordRegs
        << "\n";
    out << "# slot, then the record's registers in decimal; oldest entry first\n";
    // Walks only the filled slots, by age, so lines run oldest first even where the ring wraps.
    for (int age = 0; age < p_.filled; ++age) {
        const int slot = slotOf(age);
        out << slot;
        for (std::uint16_t v : record(slot))
            out << ' ' << v;
        out << '\n';
    }
    out.flush();
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

std::array<std::uint16_t, 40> ProfileRing::makeEntry(int age, const QDateTime &time, int multiplier)
{
    using std::numbers::pi;
    std::array<std::uint16_t, 40> r{};
    const std::uint32_t stamp = PackProfileStamp(time);
    r[0] = std::uint16_t(stamp >> 16);
    r[1] = std::uint16_t(stamp & 0xFFFF);

    // Minutes since midnight: 360 is 06:00, 1320 is 22:00.
    const int minute = time.time().hour() * 60 + time.time().minute();
    const bool weekend = time.date().dayOfWeek() >= 6;
    // Working-day load curve, lower at weekends; sun for the export on L3.
    double load = 0.35;
    // A sine hump from 06:00 to 22:00 peaking at 14:00 lifts the load from 0.35 to 0.9; Saturday
    // and Sunday (dayOfWeek 6 and 7) scale it by 0.6.
    if (minute >= 360 && minute <= 1320)
        load += 0.55 * std::sin(pi * (minute - 360) / 960.0);
    if (weekend)
        load *= 0.6;
    // Sun from 07:00 to 19:00, peaking at 13:00.
    const double sun = minute >= 420 && minute <= 1140 ? std::sin(pi * (minute - 420) / 720.0) : 0.0;
    const double base[3] = {25000.0, 22000.0, 18000.0};
    // Example: 22500 W gives raw 11250 with multiplier 20 and raw 22500 with multiplier 10.
    const double toRaw = 10.0 / multiplier; // raw * multiplier / 10 = W
    for (int ph = 0; ph < 3; ++ph) {
        const double pImport = base[ph] * load * (1.0 + 0.04 * Noise(age, ph));
        const double pExport = 150.0 + 50.0 * Noise(age, 3 + ph) + (ph == 2 ? 4000.0 * sun : 0.0);
        const double qInductive = pImport * (0.25 + 0.05 * Noise(age, 6 + ph));
        const double qCapacitive = 200.0 + 1500.0 * (1.0 - load) * (1.0 + 0.1 * Noise(age, 9 + ph));
        // Registers 2-4 hold import, 5-7 export, 8-10 inductive and 11-13 capacitive power, one
        // per phase.
        r[2 + ph] = Clamp16(pImport * toRaw);
        r[5 + ph] = Clamp16(pExport * toRaw);
        r[8 + ph] = Clamp16(qInductive * toRaw);
        r[11 + ph] = Clamp16(qCapacitive * toRaw);
    }

    // A daily swing of ±8 around 20, highest at 15:00, plus up to ±1 of noise.
    int temperature =
        int(std::nearbyint(20.0 + 8.0 * std::sin(2.0 * pi * (minute - 540) / kMinutesPerDay) + Noise(age, 12)));
    if (age % 500 == 499)
        temperature = -300; // sensor answered with a bad CRC
    else if (age % 700 == 350)
        temperature = -273; // no sensor
    // A signed value in an unsigned register: -300 is stored as 0xFED4.
    r[14] = std::uint16_t(std::int16_t(temperature));

    // One bit per attached stage from bit 0: at load 0.9, 5 stages give 0x1F; at 0.35, 2 stages
    // give 0x3.
    const int stages = int(std::nearbyint(load * 6.0));
    std::uint16_t attached = std::uint16_t((1u << stages) - 1u);
    if (load < 0.4)
        attached |= 1u << 8; // the reactor at light load
    r[15] = attached;

    std::uint16_t status = 0;
    if (age == 0)
        status |= 1u << 3; // device start
    if (age > 0 && age % 97 == 0)
        status |= 1u << 1; // parameters changed over Modbus
    if (age % 200 >= 100 && age % 200 < 104)
        status |= 1u << 7; // manual mode
    if (minute == 0)
        status |= 1u << 13; // clock synchronised
    r[16] = status;

    std::uint16_t errors = 0;
    if (age % 331 == 330)
        errors |= 1u << 4; // no reaction of the network
    if (age % 1000 == 999)
        errors |= 1u << 0;
    r[17] = errors;

    // THDu, THDi, then IHDu 3, 5, 7, 9, 11 per phase, in 0.1 %.
    const double lows[7] = {20, 60, 10, 15, 8, 3, 2};
    const double spans[7] = {20, 90, 10, 15, 7, 3, 3};
    for (int ph = 0; ph < 3; ++ph)
        for (int k = 0; k < 7; ++k) {
            // Only THDi (k 1) follows the load; the others come from noise mapped to [0, 1].
            // Example: THDu lies in 20..40, i.e. 2.0-4.0 %.
            const double shape = k == 1 ? load : 0.5 + 0.5 * Noise(age, 20 + ph * 7 + k);
            // Registers 18-38 hold seven values per phase.
            r[18 + ph * 7 + k] = Clamp16(lows[k] + spans[k] * std::clamp(shape, 0.0, 1.0));
        }
    // Register 39, which record drops again for 39-register rings.
    r[39] = std::uint16_t(multiplier);
    return r;
}

} // namespace qzm::sim
