#pragma once

#include <QString>
#include <QStringList>

// Operator texts of the load profile: flag letters and legends, cell
// messages, file messages and the file dialog filter.
namespace ProfileTexts
{

// One letter per flag bit, bit 0 first.
inline const QString ErrorLetters = QStringLiteral("PZSKOR");
inline const QString StatusLetters = QStringLiteral("FMLUTEZRAPDOSC");

inline const QStringList ErrorLegends = {
    QStringLiteral("P - Błąd przetwornika"),
    QStringLiteral("Z - Przekroczenie zakresu pomiarowego"),
    QStringLiteral("S - Błąd przekaźników sterujących"),
    QStringLiteral("K - Błąd klawiatury"),
    QStringLiteral("O - Błąd kompensacji (brak reakcji sieci)"),
    QStringLiteral("R - Wystąpił reset procesora bez power fail-a)"),
};

inline const QStringList StatusLegends = {
    QStringLiteral("F - Zanik fazy"),
    QStringLiteral("M - Zmiana parametrów przez MODBUS"),
    QStringLiteral("L - Zmiana parametrów przez LCD"),
    QStringLiteral("U - Uruchomienie urządzenia"),
    QStringLiteral("T - Zmiana czasu"),
    QStringLiteral("E - Kasowanie liczników energii"),
    QStringLiteral("Z - Kasowanie liczników załączeń lub czasu"),
    QStringLiteral("R - Praca w trybie ręcznym"),
    QStringLiteral("A - Uruchomienie Autokonfiguracji"),
    QStringLiteral("P - Programowy reset kompensatora"),
    QStringLiteral("D - Przywrócenie ustawień domyślnych"),
    QStringLiteral("O - Wystąpienie Power Fail-a"),
    QStringLiteral("S - Podłączono kabel USB"),
    QStringLiteral("C - Synchronizacja czasu"),
};

// Table cells.
inline const QString InvalidDate = QStringLiteral("Nieprawidłowa data!");
inline const QString SensorCrcError = QStringLiteral("Błąd CRC czujnika!");
inline const QString NoSensor = QStringLiteral("Brak czujnika!");

// Profile files.
inline const QString SaveFailed = QStringLiteral("Nie można zapisać pliku z profilem!");
inline const QString LoadFailed = QStringLiteral("Nie można wczytać pliku z profilem!");
inline const QString FileFilter = QStringLiteral("Pliki profilu QZM-1 (*.pro)");
inline const QString FileExtension = QStringLiteral("pro");
// Folder under the program's folder where the file dialogs start.
inline const QString FileFolder = QStringLiteral("Profile");

// Legend of the table window, also in the exports.
inline const QString ErrorsCaption = QStringLiteral("Błędy:");
inline const QString StatusCaption = QStringLiteral("Status:");
inline const QString PowersInfo = QStringLiteral("Wartości mocy uwzględniają mnożną");

// Exports.
inline const QString SheetName = QStringLiteral("Profil");
inline const QString LegendSheetName = QStringLiteral("Legenda");
inline const QString WorkbookTitle = QStringLiteral("Profil obciążenia");
inline const QString XlsxExportFailed = QStringLiteral("Nie można zapisać profilu do pliku Excela!");
inline const QString CsvExportFailed = QStringLiteral("Nie można zapisać profilu do pliku CSV!");
inline const QString XlsxFilter = QStringLiteral("Skoroszyt programu Excel (*.xlsx)");
inline const QString XlsxExtension = QStringLiteral("xlsx");
inline const QString CsvFilter = QStringLiteral("Plik CSV (*.csv)");
inline const QString CsvExtension = QStringLiteral("csv");

} // namespace ProfileTexts
