#pragma once

#include <QString>

// Operator texts of the bus scan (window and command line), in one place.
namespace ScanText
{

inline const QString Caption = QStringLiteral("Szukaj urządzenia");
inline const QString Trying = QStringLiteral("Sprawdzane: adres %1, %2");
inline const QString FoundSoFar = QStringLiteral("Znalezione: %1");
inline const QString TimeLeft = QStringLiteral("Pozostało najwyżej: %1");
inline const QString Probes = QStringLiteral("Zapytanie %1 z %2");

// How the scan ended.
inline const QString EndFoundFirst = QStringLiteral("Znaleziono urządzenie.");
inline const QString EndFoundCount = QStringLiteral("Wyszukiwanie zakończone, znalezione urządzenia: %1.");
inline const QString EndNothing =
    QStringLiteral("Nie znaleziono urządzenia. Sprawdź zasilanie, port i przewody linii (A i B mogą być "
                   "zamienione) albo zwiększ zapas czasu na odpowiedź.");
inline const QString EndCancelled = QStringLiteral("Wyszukiwanie przerwane.");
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
inline const QString ColumnSpeed = QStringLiteral("Prędkość [b/s]");
inline const QString ColumnFrame = QStringLiteral("Ramka");
inline const QString ColumnSerial = QStringLiteral("Numer seryjny");
inline const QString ColumnFirmware = QStringLiteral("Wersja firmware");

} // namespace ScanText
