/*
 * Prints the serial ports that PortDetails::present reports as a tab-separated table, one row per
 * port under a header. An empty description or serial number becomes a dash, and the access column
 * comes from the exists and accessible flags.
 */
#include "cli/portscommand.h"

#include <QStringList>

#include "app/portdetails.h"
#include "cli/cliargs.h"

namespace
{

QString orDash(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
}

QString accessText(const TPortDetails &port)
{
    if (!port.exists)
        return QStringLiteral("brak urządzenia");
    if (!port.accessible)
        return QStringLiteral("brak uprawnień (grupa %1)").arg(port.group);
    return QStringLiteral("tak");
}

} // namespace

int RunPortsCommand(TCliIo &io)
{
    const QList<TPortDetails> ports = PortDetails::present();
    if (ports.isEmpty()) {
        io.err(QStringLiteral("Nie znaleziono portów szeregowych.\n"));
        // No ports is not a failure: the notice goes to the error stream and the exit status stays
        // ceOk.
        return ceOk;
    }
    QString text = QStringLiteral("PORT\tURZĄDZENIE\tOPIS\tNUMER SERYJNY\tDOSTĘP\n");
    for (const TPortDetails &p : ports) {
        text += QStringList{QStringLiteral("COM %1").arg(p.number), p.device, orDash(p.description),
                            orDash(p.serialNumber), accessText(p)}
                    .join(QLatin1Char('\t')) +
                QLatin1Char('\n');
    }
    io.out(text);
    return ceOk;
}
