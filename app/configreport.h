#pragma once

// The configuration report: one or two A4 pages, each with its number and
// the date of the report at its foot in Polish with the device's
// identification, every configuration field in the form's words and units,
// the twelve outputs as a table and, when read from a device, a summary of
// its last online readings. Widget-free: the window and qzm-cli make the
// same pages, as a PDF or on a printer.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

#include "device/configdiff.h"
#include "device/records.h"

class QPagedPaintDevice;

struct TConfigReport {
    TConfig config{};
    TConfigDiffOptions options; // tg or cos, firmware presentation
    QString serialNumber;       // "021-1234567"; empty when none is known
    QString firmware;           // "1.3.0"; empty when not known
    QString productionDate;     // "2021-03-04"; empty when not known
    QString source;             // where the configuration comes from
    QDateTime created;
    std::optional<TOnline> online; // the readings of the last online cycle
    QDateTime onlineTime;
};

// Identification from the device's identification block.
void SetReportIdentification(TConfigReport &report, const TOnline &identification);
// Identification from the factory block a configuration file carries.
void SetReportIdentification(TConfigReport &report, const TSpecialCfg &special);

// The pages as rich text (what both the PDF and the printer get).
QString ConfigReportHtml(const TConfigReport &report);
// Lays the pages out on any paged device: a PDF writer or a printer.
void PrintConfigReport(const TConfigReport &report, QPagedPaintDevice *device);
QByteArray ConfigReportPdf(const TConfigReport &report);
// Saved whole or not at all; *reason says why not.
bool SaveConfigReportPdf(const QString &fileName, const TConfigReport &report, QString *reason = nullptr);

namespace ConfigReportText
{
inline const QString Title = QStringLiteral("Raport konfiguracji");
inline const QString Subtitle = QStringLiteral("Regulator kompensacji mocy biernej");
inline const QString Identification = QStringLiteral("Identyfikacja urządzenia");
inline const QString SerialNumber = QStringLiteral("Numer seryjny");
inline const QString Firmware = QStringLiteral("Wersja oprogramowania");
inline const QString ProductionDate = QStringLiteral("Data produkcji");
inline const QString Source = QStringLiteral("Źródło konfiguracji");
inline const QString Created = QStringLiteral("Data raportu");
inline const QString Unknown = QStringLiteral("nieznana");
inline const QString UnknownNumber = QStringLiteral("nieznany");
inline const QString Configuration = QStringLiteral("Konfiguracja");
inline const QString Clock = QStringLiteral("Zegar urządzenia");
inline const QString SummerTime = QStringLiteral("Obsługa czasu letniego");
inline const QString Yes = QStringLiteral("tak");
inline const QString No = QStringLiteral("nie");
inline const QString Outputs = QStringLiteral("Wyjścia");
inline const QString Output = QStringLiteral("Wyjście");
inline const QString Mode = QStringLiteral("Tryb pracy");
inline const QString Parameter = QStringLiteral("Parametr");
inline const QString Value = QStringLiteral("Wartość");
inline const QString Online = QStringLiteral("Odczyt online");
inline const QString OnlineAt = QStringLiteral("Odczyt z %1");
inline const QString FromDevice = QStringLiteral("odczyt z urządzenia (%1)");
inline const QString FromFile = QStringLiteral("plik %1");
inline const QString FromForm = QStringLiteral("formularz programu");
inline const QString Footer = QStringLiteral("QZM konfigurator %1");
inline const QString PageNumber = QStringLiteral("Strona %1 z %2");
inline const QString PageFootDate = QStringLiteral("Raport konfiguracji z %1");
inline const QString SaveFailed = QStringLiteral("Nie można zapisać raportu konfiguracji!");
inline const QString PdfFilter = QStringLiteral("Dokument PDF (*.pdf)");
inline const QString PdfExtension = QStringLiteral("pdf");
} // namespace ConfigReportText
