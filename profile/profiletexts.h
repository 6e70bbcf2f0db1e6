/*
 * Holds the fixed Polish operator texts of the load profile as inline constants for every file
 * that includes it. Texts with %1, %2, %3 are templates for QString::arg, which fills the
 * lowest-numbered placeholder first, so the order of arg calls must follow the numbers. The letter
 * strings and the legend lists go together: each legend starts with its letter, in the same order.
 */
#pragma once

#include <QString>
#include <QStringList>

// Operator texts of the load profile: flag letters and legends, cell
// messages, file messages and the file dialog filter.
namespace ProfileTexts
{

// One letter per flag bit, bit 0 first.
inline const QString ErrorLetters = QStringLiteral("PZSKOR");
// Fourteen letters, one per status bit; StatusToStr indexes them by bit number, so the string must
// stay at least as long as the status bit count.
inline const QString StatusLetters = QStringLiteral("FMLUTEZRAPDOSC");

// Each line starts with its letter from ErrorLetters, in the same order, so reordering one list
// means reordering the other.
inline const QStringList ErrorLegends = {
    QStringLiteral("P - Błąd przetwornika"),
    QStringLiteral("Z - Przekroczenie zakresu pomiarowego"),
    QStringLiteral("S - Błąd przekaźników sterujących"),
    QStringLiteral("K - Błąd klawiatury"),
    QStringLiteral("O - Błąd kompensacji (brak reakcji sieci)"),
    QStringLiteral("R - Wystąpił reset procesora bez power fail-a)"),
};

// Same pairing with StatusLetters: fourteen lines, F through C in bit order.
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
// Shown in the temperature column instead of a number when the stored temperature equals
// ProfileTempSensorCrc; NoSensor likewise for ProfileTempNoSensor.
inline const QString SensorCrcError = QStringLiteral("Błąd CRC czujnika!");
inline const QString NoSensor = QStringLiteral("Brak czujnika!");

// Profile files.
inline const QString SaveFailed = QStringLiteral("Nie można zapisać pliku z profilem!");
inline const QString LoadFailed = QStringLiteral("Nie można wczytać pliku z profilem!");
// The filter and FileExtension name the same suffix; the extension is kept without its dot.
inline const QString FileFilter = QStringLiteral("Pliki profilu QZM-1 (*.pro)");
inline const QString FileExtension = QStringLiteral("pro");
// Folder under the program's folder where the file dialogs start.
inline const QString FileFolder = QStringLiteral("Profile");
// The header's title that names the device, followed by its serial number,
// as the status bar shows it.
inline const QString SerialTitlePrefix = QStringLiteral("Nr: ");

// Why a file is not loaded: the second line of the load message.
inline const QString LoadProblemAtLine = QStringLiteral("Wiersz %1: %2.");
// Takes only a reason; the reason texts below start in lower case and carry no full stop because
// this template and LoadProblemAtLine add it.
inline const QString LoadProblem = QStringLiteral("%1.");
inline const QString FileEmpty = QStringLiteral("plik jest pusty");
inline const QString ReadError = QStringLiteral("błąd odczytu pliku (%1)");
// %1 is the text found where the newest entry's date should stand, expected as year-month-day
// hour:minute.
inline const QString FirstLineNotADate =
    QStringLiteral("zamiast daty najnowszego wpisu (RRRR-MM-DD GG:MM) jest „%1”");
inline const QString NoHeader = QStringLiteral("brak nagłówka kolumn (pierwsza kolumna „%1”)");
// %1 is the byte limit; LineFieldCount takes the number of fields found, then the number expected.
inline const QString LineTooLong = QStringLiteral("wiersz dłuższy niż %1 bajtów");
inline const QString LineFieldCount = QStringLiteral("pól jest %1 zamiast %2");
// %1 is the column title and %2 the text that could not be read as its value.
inline const QString LineBadField = QStringLiteral("nieprawidłowa wartość w kolumnie „%1”: „%2”");
// A full sentence with the file name as %1, unlike the reason fragments above it.
inline const QString NoEntries = QStringLiteral("Plik %1 nie zawiera wpisów profilowych.");
inline const QString LineMultiplierZero =
    QStringLiteral("Mnożnik jest równy 0, więc mocy nie da się z niego przeliczyć");

// Downloads that end early and continue later.
inline const QString ReadInterrupted = QStringLiteral("Przerwano odczyt: odczytano %1 wpisów profilowych.");
// %1 entries read out of %2; ReadInterrupted above takes only the count.
inline const QString ReadInterruptedOf = QStringLiteral("Odczyt przerwany: odczytano %1 z %2 wpisów.");
// Contains a CR LF pair, so the question and the hint about resuming show on separate lines.
inline const QString OfferPartial =
    QStringLiteral("Zapisać odczytane wpisy jako profil częściowy i pokazać je?\r\nOdczyt można dokończyć później "
                   "z pliku częściowego („Dokończenie przerwanego odczytu” w oknie „Zakres odczytu danych”).");
// %1 is the partial file's name, %2 the number of entries it now holds.
inline const QString PartialUpdated =
    QStringLiteral("Plik częściowy %1 zawiera teraz %2 wpisów; odczyt można dokończyć później.");
// %1 file name, %2 entries the file holds after the resume, %3 entries read from the device in
// this run.
inline const QString ResumeDone =
    QStringLiteral("Dokończono odczyt profilu: plik %1 zawiera %2 wpisów profilowych (z urządzenia odczytano %3).");
// Marks the name of a partial file: "profil.pro" -> "profil_czesciowy.pro".
inline const QString PartialMark = QStringLiteral("_czesciowy");

// What the download checks.
inline const QString EntryNotOlder =
    QStringLiteral("Wpis profilu z gniazda %1 (%2) nie jest starszy od wpisu odczytanego przed nim (%3), także po "
                   "ponownym odczycie. Odczyt zakończono; zachowano tylko wpisy sprawdzone wcześniej.");
// %1 slot, %2 the entry's date, %3 the device's clock; like EntryNotOlder it says that a second
// read gave the same result.
inline const QString EntryInFuture =
    QStringLiteral("Wpis profilu z gniazda %1 ma datę %2, późniejszą niż zegar urządzenia (%3), także po ponownym "
                   "odczycie. Sprawdź zegar urządzenia. Odczyt zakończono; zachowano tylko wpisy sprawdzone wcześniej.");
// %1 file name, %2 serial number stored in the file, %3 serial number of the connected device.
inline const QString SerialMismatch =
    QStringLiteral("Plik %1 zawiera profil urządzenia Nr: %2, a podłączone jest urządzenie Nr: %3.");
// %1 the device's newest entry, %2 the file name, %3 the file's newest entry.
inline const QString NewestOlder =
    QStringLiteral("Najnowszy wpis urządzenia (%1) jest starszy niż najnowszy wpis pliku %2 (%3): zegar urządzenia "
                   "cofnięto albo plik zawiera wpisy z przyszłości.");
// %1 time of the device's entry, %2 file name; the text also covers a file that has no entry of
// that time.
inline const QString EntryDiffers =
    QStringLiteral("Wpis urządzenia z %1 nie zgadza się z wpisem pliku %2 z tego samego czasu (albo plik go nie "
                   "zawiera): plik nie pochodzi z tego urządzenia albo jego dane zmieniono.");
// %1 the partial file's name, %2 the time of the entry whose position did not match.
inline const QString NotContinuous =
    QStringLiteral("Wpisy pliku częściowego %1 nie leżą w pamięci urządzenia tam, gdzie zostały odczytane (wpis z "
                   "%2): tego odczytu nie można dokończyć.");
inline const QString AskFullRead = QStringLiteral("Odczytać cały profil do nowego pliku?");

// Legend of the table window, also in the exports.
inline const QString ErrorsCaption = QStringLiteral("Błędy:");
inline const QString StatusCaption = QStringLiteral("Status:");
// States that power values already include the multiplier, as the power cells built with the
// entry's Multiplier do.
inline const QString PowersInfo = QStringLiteral("Wartości mocy uwzględniają mnożną");

// Exports.
inline const QString SheetName = QStringLiteral("Profil");
inline const QString LegendSheetName = QStringLiteral("Legenda");
inline const QString WorkbookTitle = QStringLiteral("Profil obciążenia");
inline const QString XlsxExportFailed = QStringLiteral("Nie można zapisać profilu do pliku Excela!");
inline const QString CsvExportFailed = QStringLiteral("Nie można zapisać profilu do pliku CSV!");
// Each filter's pattern and the extension after it name the same suffix, the extension without its
// dot.
inline const QString XlsxFilter = QStringLiteral("Skoroszyt programu Excel (*.xlsx)");
inline const QString XlsxExtension = QStringLiteral("xlsx");
inline const QString CsvFilter = QStringLiteral("Plik CSV (*.csv)");
inline const QString CsvExtension = QStringLiteral("csv");

} // namespace ProfileTexts
