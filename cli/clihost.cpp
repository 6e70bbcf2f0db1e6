/*
 * Stands in for the window as the sequencer's host: answers are fixed in advance from the command
 * line's options, messages go to stderr through io.err, and results go to stdout through io.out.
 * The progress dialog becomes one stderr line, redrawn with a carriage return and only on a
 * terminal; message() ends that line first so text never lands mid-bar. The free helpers format
 * the change list and rebuild the connection options and a quoted path for the restore hint.
 */
#include "cli/clihost.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "app/sequencertexts.h"
#include "cli/cliargs.h"
#include "device/configconv.h"

bool TCliHost::checkAndCollectConfig(TConfig &cfg)
{
    // The file was checked and collected before the operation started.
    cfg = configToWrite;
    return true;
}

QString ConfigChangesText(const QList<TConfigChange> &changes)
{
    // An empty list prints the no-changes line; either way the text ends with one newline.
    return (changes.isEmpty() ? ConfigDiffText::NoChanges : FormatConfigChanges(changes)) + QLatin1Char('\n');
}

bool TCliHost::confirmConfigChanges(const QList<TConfigChange> &changes)
{
    // Printed before the first write, so a write that fails still shows
    // what it was about to change.
    endProgressLine();
    io.out(ConfigChangesText(changes));
    changesListed = true;
    // Returning false on a dry run stops the sequence after the list, before anything is written.
    return !dryRun;
}

bool TCliHost::configToCompare(TConfig &cfg)
{
    // The diff compares against the same record write-config would send.
    cfg = configToWrite;
    return true;
}

void TCliHost::showConfigComparison(const QList<TConfigChange> &changes)
{
    // Only stored here; the diff command prints it once the operation has ended successfully.
    comparison = changes;
    changesListed = true;
}

void TCliHost::dateTimeToConfig(TConfig &cfg)
{
    // "now" is taken when the chain needs it, as the window's system clock.
    const QDateTime t = clockNow ? QDateTime::currentDateTime() : clockValue;
    // summerTime is set beforehand, either from --summer-time or from the device's current
    // setting.
    DateTimeToConfig(t.date(), t.time(), summerTime, cfg.DateTime);
}

void TCliHost::message(const QString &text)
{
    endProgressLine();
    io.err(text + QLatin1Char('\n'));
}

void TCliHost::showProgress(const QString &, const QString &description, bool)
{
    progressOpen = true;
    progressText = description;
    // A new dialog always starts at zero.
    progressPos = 0;
    drawProgress();
}

void TCliHost::setProgressPosition(int percent)
{
    // Clamped, so 130 shows as 100 and -5 as 0.
    progressPos = qBound(0, percent, 100);
    drawProgress();
}

void TCliHost::incProgressPosition(int percent)
{
    // Steps add up but stop at 100, e.g. 95 plus 10 gives 100.
    progressPos = qBound(0, progressPos + percent, 100);
    drawProgress();
}

void TCliHost::setProgressDescription(const QString &text)
{
    progressText = text;
    drawProgress();
}

void TCliHost::closeProgress()
{
    endProgressLine();
    progressOpen = false;
}

void TCliHost::drawProgress()
{
    // When nothing is drawn, drawnLength stays 0, so endProgressLine adds no empty line.
    if (!io.errIsTerminal || !progressOpen)
        return;
    const QString line = QStringLiteral("%1 %2%").arg(progressText).arg(progressPos);
    // Polls repeat the same position many times a second.
    if (drawnLength > 0 && line == drawnLine)
        return;
    // Spaces over what a longer previous line left behind.
    const QString pad(qMax<qsizetype>(0, drawnLength - line.size()), QLatin1Char(' '));
    // Example: "Odczyt 100%" (11 characters) followed by "Odczyt 5%" (9) gets 2 spaces of padding.
    io.err(QLatin1Char('\r') + line + pad);
    drawnLength = line.size();
    drawnLine = line;
}

void TCliHost::endProgressLine()
{
    if (drawnLength > 0)
        io.err(QStringLiteral("\n"));
    drawnLength = 0;
}

void TCliHost::showError(const QString &text)
{
    message(text.isEmpty() ? CliText::UnknownError.arg(errorCode) : text);
}

void TCliHost::refuseConfig(const TConfigValueCheck &check)
{
    // The flag lets the command return the invalid-configuration exit status instead of the
    // generic start failure.
    configRefused = true;
    message(check.message);
}

void TCliHost::showWriteStopped(const TWriteStopped &stopped)
{
    // The backup by its full name, and the command that writes it back.
    const QString backup = QDir::toNativeSeparators(QFileInfo(stopped.backupPath).absoluteFilePath());
    const QString hint = SeqText::RestoreHintCli.arg(ConnectionArguments(settings), ShellQuoted(backup));
    message(SeqText::writeStoppedText(stopped, backup, hint));
}

QString ConnectionArguments(const TConnectionSettings &c)
{
    switch (c.interface) {
    case itEthernet:
        return QStringLiteral("--tcp %1:%2 --address %3").arg(c.ethIP).arg(c.ethPort).arg(c.modbusAddress);
    case itUSB:
        return QStringLiteral("--usb %1").arg(c.comNumber);
    case itRS485:
        return QStringLiteral("--rs485 %1 --address %2 --speed %3 --frame %4")
            .arg(c.comNumber)
            .arg(c.modbusAddress)
            .arg(c.speed)
            .arg(c.frame);
    }
    // Reached only for an interface value outside the three cases.
    return {};
}

QString ShellQuoted(const QString &text)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9/._-]+$"));
    if (plain.match(text).hasMatch())
        return text;
    QString quoted = text;
    // Each quote closes the quoting, adds an escaped quote and reopens it: a b's becomes 'a
    // b'\''s'.
    quoted.replace(QStringLiteral("'"), QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

bool TCliHost::confirmProfileAppend(const QString &file, const QString &newest, const QString &serial)
{
    // Nobody to ask: say what was matched, so a wrong file is noticed.
    message(CliText::AppendingTo.arg(file, newest, serial));
    // Always consents, since the user cannot be asked.
    return true;
}

TProfileFileChoice TCliHost::profileFileMismatch(const QString &text)
{
    message(text);
    // mergeAnyway comes from --yes; without it the file is left unchanged and the hint names it.
    if (mergeAnyway)
        return TProfileFileChoice::MergeAnyway;
    message(CliText::MismatchHint.arg(profileFile));
    return TProfileFileChoice::Stop;
}

bool TCliHost::showInformation(const QString &text)
{
    message(text);
    return true;
}

void TCliHost::onlineCycleDone()
{
    // Only called when a command has set a cycle handler.
    if (onCycle)
        onCycle();
}
