#pragma once

// Texts of the online page, computed on demand from TOnline: the nine tables
// (headers, widths, hints and cell texts, so a table model only asks), and
// the power guard page.

#include <QList>
#include <QString>

#include "device/records.h"

// In the order the tables are refreshed at the end of an online cycle.
enum TOnlineTable : int {
    otPower,     // "Moce"
    otFactor,    // "Współczynniki"
    otVoltage,   // "Napięcia"
    otCurrent,   // "Prądy"
    otTHD,       // "THD i kąty"
    otHarmonic,  // "Harmoniczne"
    otCounter,   // "Liczydła"
    otOperation, // "Eksploatacyjne"
    otOther,     // "Pozostałe"
};
inline constexpr int OnlineTableCount = otOther + 1;

struct TOnlineColumn {
    QString header;
    int width; // pixels
    QString hint;
};

struct TOnlineTableDef {
    QString objectName; // "vstPower", ...
    QString page;       // tab caption
    int rows;
    QList<TOnlineColumn> columns;
};

const TOnlineTableDef &OnlineTableDef(TOnlineTable table);

// Text of one cell; empty outside the table.
QString OnlineCellText(const TOnline &online, TOnlineTable table, int row, int column);

namespace OnlineText
{

inline const QString PowerGuardPage = QStringLiteral("Strażnik mocy");
inline const QString ThresholdCaption = QStringLiteral("Próg mocy [kW]:");
inline const QString MultiplierCaption = QStringLiteral("Mnożna:");
inline const QString P15Caption = QStringLiteral("Moc 15-minutowa krocząca [kW]:");
inline const QString P15Initial = QStringLiteral("0.000");
inline const QString TemperatureBadCrc = QStringLiteral("Błąd CRC czujnika!");
inline const QString TemperatureNoSensor = QStringLiteral("Brak czujnika!");

} // namespace OnlineText

// The 15-minute power as the value label shows it (with the multiplier).
QString P15Text(qint32 p15, double multiplier);
// The label turns red at or above the threshold; the power is compared as
// read, without the multiplier.
bool P15Alarm(qint32 p15, qint32 thresholdPower);

// Power guard edits: threshold typed in kW, kept in W (10 kW for a text that
// is not a number); multiplier 1 for a text that is not a number.
inline constexpr double DefaultThresholdKW = 10;
inline constexpr double DefaultMultiplier = 1;
qint32 ThresholdFromText(const QString &text);
double MultiplierFromText(const QString &text);
QString ThresholdText(qint32 thresholdPower);
QString MultiplierText(double multiplier);
