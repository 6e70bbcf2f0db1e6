/*
 * Runs a bus scan from the command line and prints what it finds. RunScanCommand builds the target
 * from the options and connects TBusScan's probing, found and finished signals. It then prints the
 * header, starts the scan and spins a local event loop until finished. Found devices go to the
 * output stream as ScanLine formats them. A one-line progress display is redrawn in place on the
 * error stream and wiped before each result and at the end, so the two never share a line.
 */
#include "cli/scancommand.h"

#include <QEventLoop>

#include <algorithm>

#include "app/busscan.h"
#include "app/scantexts.h"
#include "modbus/serialportnames.h"

namespace
{

// Text table: each column as wide as its header.
QString cell(const QString &text, const QString &header, bool right)
{
    // Pads to the header's width; longer text is not cut, so it pushes the following columns
    // right.
    return right ? text.rightJustified(header.size()) : text.leftJustified(header.size());
}

QString deviceText(const TScanFound &f)
{
    return f.controller ? f.serialNumber : ScanText::OtherDevice.arg(f.exceptionCode);
}

QString jsonString(const QString &text)
{
    // Puts a backslash before double quotes and backslashes; every other character is copied as
    // is.
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out + QLatin1Char('"');
}

} // namespace

QString ScanHeader(TOnlineFormat format)
{
    switch (format) {
    case TOnlineFormat::ofText:
        return QStringList{ScanText::ColumnAddress, ScanText::ColumnSpeed, ScanText::ColumnFrame,
                           ScanText::ColumnSerial, ScanText::ColumnFirmware}
                   .join(QStringLiteral("  ")) +
               QLatin1Char('\n');
    case TOnlineFormat::ofCsv:
        return QStringLiteral("address,speed,frame,kind,serial,firmware,exception\n");
    case TOnlineFormat::ofJson:
        // JSON output has no header line, so the empty string is returned.
        break;
    }
    return {};
}

QString ScanLine(TOnlineFormat format, const TScanFound &f)
{
    // A speed of 0 or less marks a link without one: the text table shows TCP, CSV leaves the
    // field empty, and JSON omits both speed and frame.
    const QString speed = f.line.speed > 0 ? QString::number(f.line.speed) : QString();
    switch (format) {
    case TOnlineFormat::ofText: {
        const QString firmware = f.controller ? f.firmware : QStringLiteral("-");
        const QString serial = deviceText(f);
        return QStringList{cell(QString::number(f.address), ScanText::ColumnAddress, true),
                           cell(speed.isEmpty() ? QStringLiteral("TCP") : speed, ScanText::ColumnSpeed, true),
                           cell(f.line.frame.isEmpty() ? QStringLiteral("-") : f.line.frame, ScanText::ColumnFrame,
                                false),
                           cell(serial, ScanText::ColumnSerial, false), firmware}
                   .join(QStringLiteral("  ")) +
               QLatin1Char('\n');
    }
    case TOnlineFormat::ofCsv:
        return QStringList{QString::number(f.address),
                           speed,
                           f.line.frame,
                           f.controller ? QStringLiteral("controller") : QStringLiteral("other"),
                           f.serialNumber,
                           f.firmware,
                           f.controller ? QString() : QString::number(f.exceptionCode)}
                   .join(QLatin1Char(',')) +
               QLatin1Char('\n');
    case TOnlineFormat::ofJson: {
        QStringList fields = {QStringLiteral("\"address\":%1").arg(f.address)};
        if (f.line.speed > 0)
            fields << QStringLiteral("\"speed\":%1").arg(f.line.speed)
                   << QStringLiteral("\"frame\":") + jsonString(f.line.frame);
        if (f.controller)
            fields << QStringLiteral("\"kind\":\"controller\"") << QStringLiteral("\"serial\":") + jsonString(f.serialNumber)
                   << QStringLiteral("\"firmware\":") + jsonString(f.firmware);
        else
            fields << QStringLiteral("\"kind\":\"other\"") << QStringLiteral("\"exception\":%1").arg(f.exceptionCode);
        return QLatin1Char('{') + fields.join(QLatin1Char(',')) + QStringLiteral("}\n");
    }
    }
    return {};
}

int RunScanCommand(const TCliOptions &options, TCliIo &io)
{
    TScanTarget target;
    target.interface = options.interface;
    target.ethIP = options.tcpHost;
    target.ethPort = options.tcpPort;
    if (target.serial())
        target.comNumber = SerialPortNames::parsePortArgument(options.port);

    TBusScan scan;
    qsizetype drawn = 0;
    // drawn is the length of the progress line now on screen; clearing overwrites it with as many
    // spaces and returns the cursor to the line start.
    const auto clearProgress = [&] {
        if (drawn > 0)
            io.err(QLatin1Char('\r') + QString(drawn, QLatin1Char(' ')) + QLatin1Char('\r'));
        drawn = 0;
    };
    QObject::connect(&scan, &TBusScan::probing, [&](const TScanProgress &p) {
        // Progress is drawn only on a terminal, so redirected error output gets only the final
        // line.
        if (!io.errIsTerminal)
            return;
        const QString line = ScanText::Trying.arg(p.address).arg(ScanPlan::LineText(p.line)) +
                             QStringLiteral(" — ") + ScanText::Probes.arg(p.done + 1).arg(p.total) +
                             QStringLiteral(", ") + ScanText::TimeLeft.arg(ScanPlan::DurationText(p.left));
        // Spaces cover the tail of a longer previous line: after 60 characters, a 52-character
        // line is padded with 8.
        io.err(QLatin1Char('\r') + line + QString(std::max<qsizetype>(0, drawn - line.size()), QLatin1Char(' ')));
        drawn = line.size();
    });
    QObject::connect(&scan, &TBusScan::found, [&](const TScanFound &f) {
        clearProgress();
        io.out(ScanLine(options.format, f));
    });
    QEventLoop loop;
    QObject::connect(&scan, &TBusScan::finished, &loop, &QEventLoop::quit);
    io.out(ScanHeader(options.format));
    // The header is already out when start fails; the exit status is then ceUsage.
    if (!scan.start(target, options.scan)) {
        io.err(CliText::CannotStart + QLatin1Char('\n'));
        return ceUsage;
    }
    loop.exec();
    clearProgress();
    io.err(scan.endText() + QLatin1Char('\n'));
    // Success needs at least one controller; other devices alone give ceDevice.
    const bool controller = std::any_of(scan.results().cbegin(), scan.results().cend(),
                                        [](const TScanFound &f) { return f.controller; });
    return controller ? ceOk : ceDevice;
}
