/*
 * Turns Modbus error codes and stopped configuration writes into operator messages built from the
 * SeqText constants. The two-argument errorMessage reuses the one-argument lookup. For a code
 * without a text, it therefore returns just a newline followed by the cause.
 */
#include "app/sequencertexts.h"

#include <QHash>
#include <QStringList>

#include "app/writestopped.h"

namespace SeqText {

QString errorMessage(int code)
{
    // Built once, on the first call. Codes missing here, such as 2 or 11 to 14, give an empty
    // string. Each text has one %1 for the code itself, so code 5 gives the no-answer text ending
    // in "(kod: 5)!".
    static const QHash<int, QString> messages = {
        {0, QStringLiteral("Port niedostępny (kod: %1)!")},
        {1, QStringLiteral("Port zamknięty (kod: %1)!")},
        {3, QStringLiteral("Nie odczytano danych (kod: %1)!")},
        {4, QStringLiteral("Brak danych (kod: %1)!")},
        {5, QStringLiteral("Brak odpowiedzi (kod: %1)!")},
        {6, QStringLiteral("Nieprawidłowe dane (kod: %1)!")},
        {7, QStringLiteral("Nieprawidłowa suma kontrolna (kod: %1)!")},
        {8, QStringLiteral("Błąd krytyczny (kod: %1)!")},
        {9, QStringLiteral("Nieprawidłowy identyfikator urządzenia (kod: %1)!")},
        {10, QStringLiteral("Nieprawidłowy kod funkcji (kod: %1)!")},
        {15, QStringLiteral("Błąd systemowy (kod: %1)!")},
        {16, QStringLiteral("Utracono połączenie (kod: %1)!")},
        {20, QStringLiteral("Nieobsługiwany kod funkcji (kod: %1)!")},
        {21, QStringLiteral("Nieprawidłowy numer rejestru kod: (%1)!")},
        {22, QStringLiteral("Nieprawidłowy adres początkowy lub końcowy (kod: %1)!")},
        {23, QStringLiteral("Błąd odczytu (kod: %1)!")},
        {30, QStringLiteral("Błąd zapisu (kod: %1)!")},
    };
    const auto it = messages.constFind(code);
    return it == messages.constEnd() ? QString() : it.value().arg(code);
}

QString writeStoppedText(const TWriteStopped &stopped, const QString &backupShown, const QString &restoreHint)
{
    QStringList lines{stopped.reason, stopped.parts};
    // The backup's file name in the message comes from backupShown, not from backupPath, so the
    // host decides how it appears. The restore hint is added only when there is a backup to
    // restore from.
    if (stopped.backupPath.isEmpty()) {
        lines << WriteStoppedNoBackup;
    } else {
        lines << WriteStoppedBackup.arg(backupShown);
        if (!restoreHint.isEmpty())
            lines << restoreHint;
    }
    // The reason and the parts always take the first two lines, even when one of them is empty,
    // and no newline follows the last line.
    return lines.join(QLatin1Char('\n'));
}

QString errorMessage(int code, const QString &cause)
{
    const QString message = errorMessage(code);
    return cause.isEmpty() ? message : message + QLatin1Char('\n') + cause;
}

} // namespace SeqText
