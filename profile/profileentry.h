#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

// One load-profile entry as the controller stores it: 40 registers, 80 bytes.
// The record is only ever filled field by field from register values, so its
// in-memory byte order is the host's.
#pragma pack(push, 1)
struct TPower {
    quint16 PPL1, PPL2, PPL3; // P+ per phase
    quint16 PML1, PML2, PML3; // P-
    quint16 QPL1, QPL2, QPL3; // Q+
    quint16 QML1, QML2, QML3; // Q-
};

struct TProfile {
    quint32 DateTime;   // packed time stamp, see ProfileDTToDateTime
    TPower Power;       // raw; kW or kvar = raw * Multiplier * 0.1 * 0.001
    qint16 Temperature; // degrees C; ProfileTempNoSensor, ProfileTempSensorCrc
    quint16 AttachedOutputs;
    quint16 Status;
    quint16 Errors;
    quint16 HarmonicDistortion[21]; // L1, L2, L3 x (THDu, THDi, IHDu 3, 5, 7, 9, 11), 0.1 %
    quint16 Multiplier;             // tenths; 10 means 1.0
};
#pragma pack(pop)

static_assert(sizeof(TPower) == 24);
static_assert(sizeof(TProfile) == 80);
static_assert(offsetof(TProfile, DateTime) == 0);
static_assert(offsetof(TProfile, Power) == 4);
static_assert(offsetof(TPower, QML3) == 22);
static_assert(offsetof(TProfile, Temperature) == 28);
static_assert(offsetof(TProfile, AttachedOutputs) == 30);
static_assert(offsetof(TProfile, Status) == 32);
static_assert(offsetof(TProfile, Errors) == 34);
static_assert(offsetof(TProfile, HarmonicDistortion) == 36);
static_assert(offsetof(TProfile, Multiplier) == 78);

inline constexpr int ProfilePowerCount = 12;
inline constexpr int ProfileHarmonicCount = 21;
inline constexpr int ProfileHarmonicsPerPhase = 7;
inline constexpr int ProfileRegsWithMultiplier = 40; // firmware "1.3.0"
inline constexpr int ProfileRegsWithoutMultiplier = 39;
inline constexpr quint16 ProfileDefaultMultiplier = 10;
inline constexpr quint32 ProfileEmptyStamp = 0xFFFFFFFFu; // erased slot
inline constexpr qint16 ProfileTempNoSensor = -273;
inline constexpr qint16 ProfileTempSensorCrc = -300;
inline constexpr int ProfileErrorBits = 6;
inline constexpr int ProfileStatusBits = 14;
inline constexpr int ProfileOutputBits = 12;

// The powers in register order (PPL1 ... QML3).
std::array<quint16, ProfilePowerCount> ProfilePowers(const TProfile &entry);
void SetProfilePowers(TProfile &entry, const std::array<quint16, ProfilePowerCount> &powers);

// Record length in registers for a firmware version string ("1.3.0" -> 40).
int ProfileSizeForFirmware(const QString &fwVersion);

// --- registers ------------------------------------------------------------

// The entry as its 40 registers in field order (DateTime high word first).
std::array<quint16, ProfileRegsWithMultiplier> ProfileToRegs(const TProfile &entry);
// Fills an entry from `count` registers (39 leave Multiplier 0).
TProfile ProfileFromRegs(const quint16 *regs, int count);

// Decodes the data of a Read File Record reply (sub-response length,
// reference type, then the registers high byte first). Empty when the record
// length (stated or actual) is not `profileSize` registers.
std::optional<TProfile> DecodeProfileRecord(const QByteArray &data, int profileSize);
// The reply data that DecodeProfileRecord reads, for `profileSize` registers.
QByteArray EncodeProfileRecord(const TProfile &entry, int profileSize);

// --- packed time stamp ----------------------------------------------------
//
// Date-times are wall-clock times without a zone; they are kept in UTC so
// that no local daylight-saving rule shifts or rejects them. The zero
// date-time (an invalid or erased stamp) is 1899-12-30 00:00.

struct TProfileDTParts {
    quint16 Year, Month, Day, Hour, Minute;
};

QDateTime ProfileZeroDateTime();
// Empty when the parts do not form a date and time (seconds are always 0).
std::optional<QDateTime> MakeProfileDateTime(int year, int month, int day, int hour, int minute);
bool IsProfileDTValid(quint32 stamp);
QDateTime ProfileDTToDateTime(quint32 stamp);
// 0 for an invalid date-time, the zero date-time, or a year outside
// 2000..2255 that the stamp cannot hold.
quint32 DateTimeToProfileDT(const QDateTime &dateTime);
TProfileDTParts DecodeProfileDT(quint32 stamp);

// "YYYY-mm-dd hh:nn"
QString ProfileDateTimeToStr(const QDateTime &dateTime);

// --- summer time ----------------------------------------------------------

// From the last Sunday of March 02:00 up to (not including) the last Sunday
// of October 02:00, both in unshifted time.
bool IsSummerPeriod(const QDateTime &time);
QDateTime ToSummerTime(const QDateTime &time);

// --- order ----------------------------------------------------------------

// Oldest first; entries whose stamps do not form a date sort first.
struct TProfileComparer {
    bool operator()(const TProfile &a, const TProfile &b) const;
};
inline constexpr TProfileComparer FProfileComparer{};

void SortProfile(QList<TProfile> &profile);

// The entries of both lists oldest first, each time stamp once: where both
// hold an entry of the same stamp, the one of `newer` (from the device) stays.
QList<TProfile> MergeProfile(const QList<TProfile> &older, const QList<TProfile> &newer);
