/*
 * Converts load-profile entries between three forms: the packed struct, the controller's 40 or 39
 * register words, and the byte data of a file-record reply. It also converts between the packed
 * time stamp and UTC date-times. Registers are always built in full (40) and cut to the record
 * size when encoded; decoding pads a short record with zeros. The code further applies the
 * March/October summer-time rule and sorts or merges entry lists by stamp, putting stamps that
 * form no date first.
 */
#include "profile/profileentry.h"

#include <algorithm>

namespace
{

// Sub-response header of a Read File Record reply: length byte, reference type.
constexpr int RecordHeaderBytes = 2;
constexpr quint8 RecordReferenceType = 6;

// Register index of each field inside the record.
constexpr int RegDateTime = 0;
constexpr int RegPower = 2;
// Register indices follow the struct: the 32-bit stamp takes 0 and 1, powers 2..13, temperature
// 14, outputs 15, status 16, errors 17, harmonics 18..38 and the multiplier 39.
constexpr int RegTemperature = RegPower + ProfilePowerCount;
constexpr int RegAttachedOutputs = RegTemperature + 1;
constexpr int RegStatus = RegAttachedOutputs + 1;
constexpr int RegErrors = RegStatus + 1;
constexpr int RegHarmonics = RegErrors + 1;
constexpr int RegMultiplier = RegHarmonics + ProfileHarmonicCount;
static_assert(RegMultiplier == ProfileRegsWithoutMultiplier);
static_assert(RegMultiplier + 1 == ProfileRegsWithMultiplier);

QDate lastSunday(int year, int month)
{
    // It is called only for March and October, which both have 31 days, so day 31 exists and the
    // loop steps back at most six days.
    QDate day(year, month, 31);
    while (day.dayOfWeek() != Qt::Sunday)
        day = day.addDays(-1);
    return day;
}

} // namespace

std::array<quint16, ProfilePowerCount> ProfilePowers(const TProfile &entry)
{
    const TPower &p = entry.Power;
    return {p.PPL1, p.PPL2, p.PPL3, p.PML1, p.PML2, p.PML3, p.QPL1, p.QPL2, p.QPL3, p.QML1, p.QML2, p.QML3};
}

void SetProfilePowers(TProfile &entry, const std::array<quint16, ProfilePowerCount> &powers)
{
    TPower &p = entry.Power;
    p.PPL1 = powers[0];
    p.PPL2 = powers[1];
    p.PPL3 = powers[2];
    p.PML1 = powers[3];
    p.PML2 = powers[4];
    p.PML3 = powers[5];
    p.QPL1 = powers[6];
    p.QPL2 = powers[7];
    p.QPL3 = powers[8];
    p.QML1 = powers[9];
    p.QML2 = powers[10];
    p.QML3 = powers[11];
}

int ProfileSizeForFirmware(const QString &fwVersion)
{
    // Only the exact string "1.3.0" gets the multiplier register; any other version string gets 39
    // registers.
    return fwVersion == QLatin1String("1.3.0") ? ProfileRegsWithMultiplier : ProfileRegsWithoutMultiplier;
}

std::array<quint16, ProfileRegsWithMultiplier> ProfileToRegs(const TProfile &entry)
{
    std::array<quint16, ProfileRegsWithMultiplier> regs{};
    regs[RegDateTime] = quint16(entry.DateTime >> 16);
    regs[RegDateTime + 1] = quint16(entry.DateTime & 0xFFFF);
    const auto powers = ProfilePowers(entry);
    std::copy(powers.begin(), powers.end(), regs.begin() + RegPower);
    regs[RegTemperature] = quint16(entry.Temperature);
    regs[RegAttachedOutputs] = entry.AttachedOutputs;
    regs[RegStatus] = entry.Status;
    regs[RegErrors] = entry.Errors;
    for (int i = 0; i < ProfileHarmonicCount; ++i)
        regs[RegHarmonics + i] = entry.HarmonicDistortion[i];
    regs[RegMultiplier] = entry.Multiplier;
    return regs;
}

TProfile ProfileFromRegs(const quint16 *regs, int count)
{
    std::array<quint16, ProfileRegsWithMultiplier> all{};
    // Registers not supplied stay zero, so with 39 the Multiplier reads 0, and a negative count
    // copies nothing.
    std::copy_n(regs, std::clamp(count, 0, ProfileRegsWithMultiplier), all.begin());

    TProfile entry{};
    entry.DateTime = (quint32(all[RegDateTime]) << 16) | all[RegDateTime + 1];
    std::array<quint16, ProfilePowerCount> powers{};
    std::copy_n(all.begin() + RegPower, ProfilePowerCount, powers.begin());
    SetProfilePowers(entry, powers);
    // The raw word is read as two's complement, so 0xFEEF gives -273.
    entry.Temperature = qint16(all[RegTemperature]);
    entry.AttachedOutputs = all[RegAttachedOutputs];
    entry.Status = all[RegStatus];
    entry.Errors = all[RegErrors];
    for (int i = 0; i < ProfileHarmonicCount; ++i)
        entry.HarmonicDistortion[i] = all[RegHarmonics + i];
    entry.Multiplier = all[RegMultiplier];
    return entry;
}

std::optional<TProfile> DecodeProfileRecord(const QByteArray &data, int profileSize)
{
    if (profileSize < 1 || profileSize > ProfileRegsWithMultiplier)
        return std::nullopt;
    // For 40 registers the data must be 82 bytes. The first byte must be 81: two bytes per
    // register plus one for the reference type byte.
    if (data.size() != RecordHeaderBytes + 2 * profileSize)
        return std::nullopt;
    if (quint8(data[0]) != 1 + 2 * profileSize)
        return std::nullopt;

    std::array<quint16, ProfileRegsWithMultiplier> regs{};
    const auto *bytes = reinterpret_cast<const quint8 *>(data.constData()) + RecordHeaderBytes;
    for (int i = 0; i < profileSize; ++i)
        regs[i] = quint16((bytes[2 * i] << 8) | bytes[2 * i + 1]);
    return ProfileFromRegs(regs.data(), profileSize);
}

QByteArray EncodeProfileRecord(const TProfile &entry, int profileSize)
{
    // Clamping keeps the length byte and the loop within the 40 registers built; a size of 39
    // drops the Multiplier.
    profileSize = std::clamp(profileSize, 0, ProfileRegsWithMultiplier);
    const auto regs = ProfileToRegs(entry);
    QByteArray data;
    data.reserve(RecordHeaderBytes + 2 * profileSize);
    data.append(char(1 + 2 * profileSize));
    data.append(char(RecordReferenceType));
    for (int i = 0; i < profileSize; ++i) {
        data.append(char(regs[i] >> 8));
        data.append(char(regs[i] & 0xFF));
    }
    return data;
}

QDateTime ProfileZeroDateTime()
{
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
}

std::optional<QDateTime> MakeProfileDateTime(int year, int month, int day, int hour, int minute)
{
    // Year 0 does not exist in the calendar the stamps and files use.
    if (year < 1 || !QDate::isValid(year, month, day) || !QTime::isValid(hour, minute, 0))
        return std::nullopt;
    // A year beyond what QDateTime can hold gives an invalid value: no time.
    const QDateTime result(QDate(year, month, day), QTime(hour, minute), Qt::UTC);
    if (!result.isValid())
        return std::nullopt;
    return result;
}

TProfileDTParts DecodeProfileDT(quint32 stamp)
{
    // Layout from the top: 8 bits of years since 2000, then 6 bits each for month, day, hour and
    // minute. For example 2024-03-31 02:00 is 0x18000000 + 0xC0000 + 0x1F000 + 0x80 = 0x180DF080.
    return {quint16((stamp >> 24) + 2000), quint16((stamp >> 18) & 0x3F), quint16((stamp >> 12) & 0x3F),
            quint16((stamp >> 6) & 0x3F), quint16(stamp & 0x3F)};
}

bool IsProfileDTValid(quint32 stamp)
{
    const TProfileDTParts p = DecodeProfileDT(stamp);
    // The 6-bit fields can hold up to 63, so the date and time checks are needed. The erased stamp
    // 0xFFFFFFFF decodes to year 2255, month 63 and fails.
    return p.Month != 0 && p.Day != 0 && QDate::isValid(p.Year, p.Month, p.Day) && QTime::isValid(p.Hour, p.Minute, 0);
}

QDateTime ProfileDTToDateTime(quint32 stamp)
{
    const TProfileDTParts p = DecodeProfileDT(stamp);
    if (p.Month == 0 || p.Day == 0)
        return ProfileZeroDateTime();
    return MakeProfileDateTime(p.Year, p.Month, p.Day, p.Hour, p.Minute).value_or(ProfileZeroDateTime());
}

quint32 DateTimeToProfileDT(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return 0;
    const QDate d = dateTime.date();
    const QTime t = dateTime.time();
    // The stamp holds years 2000..2255 only; anything else (the zero
    // date-time included) would wrap into a wrong year.
    if (d.year() < 2000 || d.year() > 2255)
        return 0;
    // Each field fits its 6 bits (month up to 12, day up to 31, hour up to 23, minute up to 59),
    // and seconds are dropped. The stamp 0x180DF080 converts back to 2024-03-31 02:00.
    return (quint32(d.year() - 2000) << 24) | (quint32(d.month()) << 18) | (quint32(d.day()) << 12) |
           (quint32(t.hour()) << 6) | quint32(t.minute());
}

QString ProfileDateTimeToStr(const QDateTime &dateTime)
{
    return dateTime.toString(QStringLiteral("yyyy-MM-dd hh:mm"));
}

bool IsSummerPeriod(const QDateTime &time)
{
    if (!time.isValid())
        return false;
    const QDate d = time.date();
    const QTime t = time.time();
    // The given time is compared as it stands. So 02:00 on the March change day already counts as
    // summer, while 02:00 on the October change day no longer does.
    const QTime change(2, 0);
    const QDate start = lastSunday(d.year(), 3);
    const QDate end = lastSunday(d.year(), 10);
    const bool afterStart = d > start || (d == start && t >= change);
    const bool beforeEnd = d < end || (d == end && t < change);
    return afterStart && beforeEnd;
}

QDateTime ToSummerTime(const QDateTime &time)
{
    // Only times inside the period gain an hour; for 23:30 addSecs also moves the date to the next
    // day.
    return IsSummerPeriod(time) ? time.addSecs(3600) : time;
}

namespace
{

// Valid stamps order like their times; invalid ones convert to the zero
// date-time, which is earlier than any stamp can be.
quint32 sortKey(quint32 stamp)
{
    return IsProfileDTValid(stamp) ? stamp : 0;
}

} // namespace

bool TProfileComparer::operator()(const TProfile &a, const TProfile &b) const
{
    return sortKey(a.DateTime) < sortKey(b.DateTime);
}

void SortProfile(QList<TProfile> &profile)
{
    // std::sort is not stable, so entries with equal stamps, or with stamps that form no date, may
    // come out in any order.
    std::sort(profile.begin(), profile.end(), FProfileComparer);
}

QList<TProfile> MergeProfile(const QList<TProfile> &older, const QList<TProfile> &newer)
{
    QList<TProfile> merged = newer + older;
    // Stable: of two entries with one stamp the one from `newer` comes first.
    std::stable_sort(merged.begin(), merged.end(), FProfileComparer);
    const auto sameStamp = [](const TProfile &a, const TProfile &b) { return a.DateTime == b.DateTime; };
    // unique removes only adjacent runs of equal raw stamps and keeps the first of each run, which
    // the stable sort made the entry from `newer`.
    merged.erase(std::unique(merged.begin(), merged.end(), sameStamp), merged.end());
    return merged;
}
