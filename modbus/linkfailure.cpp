/*
 * Turns a link failure, or a device that never answered, into one operator-facing line that names
 * the link. SerialTarget and TcpTarget build the link names that LinkFailureText and NoAnswerText
 * put in place of %1 or %2. LinkFailureText looks the text up by failure kind and fills only the
 * placeholders that text holds. NoAnswerText chooses its text by line type.
 */
#include "modbus/linkfailure.h"

#include <QHash>

QString LinkFailureText(TLinkFailure failure, const QString &target, const QString &detail)
{
    // Built once, on the first call; each kind has exactly one text.
    static const QHash<TLinkFailure, QString> texts = {
        {TLinkFailure::ConnectionRefused,
         QStringLiteral("Przyczyna: urządzenie pod adresem %1 odrzuciło połączenie (na tym porcie nic nie "
                        "nasłuchuje).")},
        {TLinkFailure::HostUnreachable,
         QStringLiteral("Przyczyna: adres %1 jest nieosiągalny (sprawdź kabel sieciowy, adres IP i sieć).")},
        {TLinkFailure::ConnectTimeout,
         QStringLiteral("Przyczyna: upłynął czas oczekiwania na połączenie z %1 (urządzenie nie odpowiada).")},
        {TLinkFailure::AddressInvalid,
         QStringLiteral("Przyczyna: adres %1 jest nieprawidłowy lub nie można go odnaleźć.")},
        {TLinkFailure::PeerClosed, QStringLiteral("Przyczyna: urządzenie pod adresem %1 zamknęło połączenie.")},
        {TLinkFailure::SerialMissing,
         QStringLiteral("Przyczyna: port %1 nie istnieje (konwerter odłączony lub inny numer portu).")},
        {TLinkFailure::SerialBusy, QStringLiteral("Przyczyna: port %1 jest zajęty przez inny program.")},
        {TLinkFailure::SerialPermission,
         QStringLiteral("Przyczyna: brak uprawnień do portu %1. Użytkownik musi należeć do grupy „%2” "
                        "(np. sudo usermod -aG %2 $USER), a potem zalogować się ponownie.")},
        {TLinkFailure::LineBusy,
         QStringLiteral("Przyczyna: na linii %1 cały czas trwa transmisja (inne urządzenie nadrzędne, zła "
                        "prędkość lub zakłócenia), więc zapytanie nie zostało wysłane.")},
        {TLinkFailure::Other, QStringLiteral("Przyczyna: błąd łącza %1 (komunikat systemu: %2).")},
    };
    QString text = texts.value(failure);
    // Only SerialPermission and Other have a %2; the other texts take only the target.
    if (failure == TLinkFailure::SerialPermission)
        return text.arg(target, detail.isEmpty() ? QStringLiteral("dialout") : detail);
    if (failure == TLinkFailure::Other)
        return text.arg(target, detail);
    return text.arg(target);
}

QString SerialTarget(int comNumber, const QString &device)
{
    const QString com = QStringLiteral("COM %1").arg(comNumber);
    // SerialTarget(3, "/dev/ttyUSB0") gives "COM 3 (/dev/ttyUSB0)", and an empty device gives just
    // "COM 3".
    return device.isEmpty() ? com : QStringLiteral("%1 (%2)").arg(com, device);
}

QString NoAnswerText(const TSilentDevice &d)
{
    switch (d.line) {
    case TSilentDevice::slUsb:
        // The USB text fixes the address, speed and frame, so only the target is used.
        return QStringLiteral("Przyczyna: urządzenie nie odpowiedziało na porcie %1 (USB: adres 1, 115200 b/s, 8N1). "
                              "Sprawdź kabel USB i czy wybrany port należy do tego urządzenia.")
            .arg(d.target);
    case TSilentDevice::slRs485:
        // Each chained arg() fills the lowest placeholder left, so address, target, speed and
        // frame go to %1 to %4 in that order, e.g. address 5 and 9600 fill %1 and %3.
        return QStringLiteral("Przyczyna: urządzenie o adresie %1 nie odpowiedziało na porcie %2 przy %3 b/s i "
                              "ramce %4. Sprawdź adres MODBUS, prędkość i ramkę ustawione w urządzeniu, przewody "
                              "A/B (czy nie są zamienione), terminator linii i port konwertera.")
            .arg(d.address)
            .arg(d.target)
            .arg(d.speed)
            .arg(d.frame);
    case TSilentDevice::slTcp:
        return QStringLiteral("Przyczyna: urządzenie o adresie %1 nie odpowiedziało przez %2. Sprawdź adres MODBUS "
                              "urządzenia, adres IP i port konwertera, prędkość i ramkę linii RS-485 ustawione w "
                              "konwerterze i w urządzeniu, przewody A/B i terminator linii.")
            .arg(d.address)
            .arg(d.target);
    }
    // Reached only for a line value outside the three cases, and returns an empty string.
    return {};
}

QString TcpTarget(const QString &host, quint16 port)
{
    return QStringLiteral("%1:%2").arg(host).arg(port);
}
