/*
 * Holds the Polish operator texts of the bus scan: progress lines, end messages, result columns,
 * dialog labels and the confirmation after a found device is used. Each is an inline const
 * QString, so every file that includes this header shares one object per text. Texts with %1, %2…
 * are filled in order by QString::arg, and each caller must supply exactly as many arguments as
 * the text has markers.
 */
#pragma once

#include <QString>

// Operator texts of the bus scan (window and command line), in one place.
namespace ScanText
{

// The scan window's title.
inline const QString Caption = QStringLiteral("Szukaj urządzenia");
// %1 is the address being probed, %2 the line setting being tried.
inline const QString Trying = QStringLiteral("Sprawdzane: adres %1, %2");
inline const QString FoundSoFar = QStringLiteral("Znalezione: %1");
// %1 is a duration already formatted for the operator.
inline const QString TimeLeft = QStringLiteral("Pozostało najwyżej: %1");
// %1 is the current probe's number, %2 the number of probes in the plan.
inline const QString Probes = QStringLiteral("Zapytanie %1 z %2");

// How the scan ended.
inline const QString EndFoundFirst = QStringLiteral("Znaleziono urządzenie.");
// %1 is the count of devices found when the scan goes on past the first one.
inline const QString EndFoundCount = QStringLiteral("Wyszukiwanie zakończone, znalezione urządzenia: %1.");
inline const QString EndNothing =
    QStringLiteral("Nie znaleziono urządzenia. Sprawdź zasilanie, port i przewody linii (A i B mogą być "
                   "zamienione) albo zwiększ zapas czasu na odpowiedź.");
inline const QString EndCancelled = QStringLiteral("Wyszukiwanie przerwane.");
// %1 shows the frame that arrived without being asked for. The scan stops so as not to disturb
// another master on the line.
inline const QString EndOtherMaster =
    QStringLiteral("Na linii pracuje inne urządzenie nadrzędne (odebrano ramkę, o którą program nie pytał: %1). "
                   "Wyszukiwanie przerwano, aby nie zakłócać jego transmisji; odłącz je i spróbuj ponownie.");
inline const QString EndLineBusy =
    QStringLiteral("Na linii cały czas trwa transmisja (inne urządzenie nadrzędne, zła prędkość lub zakłócenia), "
                   "więc zapytania nie zostały wysłane. Wyszukiwanie przerwano.");

// What answered.
inline const QString OtherDevice = QStringLiteral("inne urządzenie (wyjątek %1)");

// Results table and the command line's header.
inline const QString ColumnAddress = QStringLiteral("Adres");
// Carries the unit in the header because the column itself holds bare numbers.
inline const QString ColumnSpeed = QStringLiteral("Prędkość [b/s]");
inline const QString ColumnFrame = QStringLiteral("Ramka");
inline const QString ColumnSerial = QStringLiteral("Numer seryjny");
inline const QString ColumnFirmware = QStringLiteral("Wersja firmware");

// The window's dialog.
inline const QString Addresses = QStringLiteral("Adresy MODBUS od:");
inline const QString AddressesTo = QStringLiteral("do:");
inline const QString Speeds = QStringLiteral("Prędkości [b/s]:");
inline const QString Frames = QStringLiteral("Ramki:");
inline const QString Allowance = QStringLiteral("Zapas na odpowiedź [ms]:");
inline const QString AllowanceHint =
    QStringLiteral("Czas, o który urządzenie może spóźnić odpowiedź ponad czas przesłania ramek (z konwerterem "
                   "USB zwykle do 20 ms)");
inline const QString FindAll = QStringLiteral("Szukaj wszystkich urządzeń (nie kończ na pierwszym)");
inline const QString Start = QStringLiteral("Szukaj");
inline const QString Cancel = QStringLiteral("Przerwij");
inline const QString Use = QStringLiteral("Użyj");
inline const QString Close = QStringLiteral("Zamknij");
// %1 is the serial port's name.
inline const QString Where = QStringLiteral("Port: %1");
// %1 is the IP address, %2 the TCP port.
inline const QString WhereTcp = QStringLiteral("Adres IP: %1, port TCP: %2");
inline const QString Ready = QStringLiteral("Wybierz, czego szukać, i naciśnij „Szukaj”.");
inline const QString NoSpeedOrFrame = QStringLiteral("Zaznacz co najmniej jedną prędkość i jedną ramkę.");
inline const QString NoPort = QStringLiteral("Wybierz port, na którym szukać urządzenia.");
// %1 address, %2 line setting, %3 serial number, %4 firmware.
inline const QString Used = QStringLiteral("Połączenie ustawione na znalezione urządzenie: adres %1, %2, nr %3, "
                                           "firmware %4.");
// Has one argument fewer than Used: over TCP there is no line setting to name.
inline const QString UsedTcp = QStringLiteral("Połączenie ustawione na znalezione urządzenie: adres %1, nr %2, "
                                              "firmware %3.");

} // namespace ScanText
