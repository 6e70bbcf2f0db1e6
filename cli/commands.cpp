#include "cli/commands.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

#include <functional>

#include "app/appinfo.h"
#include "app/appsettings.h"
#include "app/configbackup.h"
#include "app/configtowrite.h"
#include "app/sequencer.h"
#include "app/sequencertexts.h"
#include "cli/deferredsignals.h"
#include "cli/exportcommands.h"
#include "cli/onlineoutput.h"
#include "cli/portscommand.h"
#include "cli/readprofilecommand.h"
#include "cli/scancommand.h"
#include "device/configconv.h"
#include "device/configfile.h"
#include "device/identification.h"
#include "modbus/documentsfolder.h"
#include "modbus/inifile.h"
#include "modbus/modbusdevice.h"
#include "modbus/serialportnames.h"
#include "profile/profilefile.h"
#include "profile/profiletexts.h"

using S = TMachineState;

namespace
{

const QString SummerTimeLine = QStringLiteral("summer-time %1\n");

// The window's executable, whose settings file pins port numbers to devices.
QString windowExecutable()
{
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("QZMCfg.exe");
#else
    const QString name = QStringLiteral("QZMCfg");
#endif
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}

// Ports pinned in the window's settings file ("COM 40=/dev/pts/3"), so that a
// number means the same port here as in the window. Read only, never written.
void loadPinnedPorts()
{
    // The window's own configuration folder when its folder is not writable.
    const QString configDir =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/QZMCfg");
    const AppInfo::TAppFiles files = AppInfo::appFiles(
        windowExecutable(), [](const QString &dir) { return QFileInfo(dir).isWritable(); }, configDir);
    const TIniFile ini(files.FIniFileName);
    SerialPortNames::setPinnedPorts(AppSettings::pinnedPorts(ini));
}

// The window's Kopie: the window lies in this program's folder and both
// follow the one rule for the user's documents.
QString windowBackupRoot()
{
    return QDir(DocumentsFolder::folder(QCoreApplication::applicationDirPath())).filePath(ConfigBackupText::Folder);
}

// Errors that mean the device did not answer, rather than answered "no".
bool isLinkError(int code)
{
    switch (code) {
    case ModbusError::PortUnavailable:
    case ModbusError::PortOpenFailed:
    case ModbusError::NoReply:
    case ModbusError::NoValidConfirmation:
    case ModbusError::SystemError:
    case ModbusError::ConnectionLost:
        return true;
    default:
        return false;
    }
}

QString clockText(const TDateTimeCfg &dt)
{
    // The words as the device holds them, also when they are no valid date.
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d\n", int(dt.Year), int(dt.Month), int(dt.Day), int(dt.Hour),
                             int(dt.Minute), int(dt.Second));
}

bool outputFolderExists(const QString &fileName)
{
    return QFileInfo(fileName).absoluteDir().exists();
}

// One device session: the engine, the host and the sequencer, and the
// outcome of the operation last run.
class TCliSession
{
public:
    TCliSession(const TCliOptions &options, TCliIo &io) : options(options), io(io), host(io), seq(&device, &host)
    {
        QObject::connect(&seq, &TSequencer::errorRaised, [this](int code) {
            lastError = code;
            errorState = seq.FState;
            host.errorCode = code;
        });
        QObject::connect(&seq, &TSequencer::operationSucceeded, [this](TMachineState) { succeeded = true; });
        // The engine takes the time-out from service.ini at every Connect;
        // the option replaces it for this run once the link is open, before
        // the first reply is awaited.
        if (options.timeoutMs) {
            const quint32 ms = quint32(*options.timeoutMs);
            QObject::connect(&device, &TModbusDevice::OnConnect, [this, ms] { device.setTimeout(ms); });
        }
        host.settings = connectionSettings();
        host.answer = true; // the four commands that ask were checked for --yes
    }

    int run()
    {
        switch (options.command) {
        case TCliCommand::ccReadConfig:
            return readConfig();
        case TCliCommand::ccWriteConfig:
            return writeConfig();
        case TCliCommand::ccOnline:
            return online();
        case TCliCommand::ccClock:
            return clock();
        case TCliCommand::ccReadProfile:
            return readProfile();
        case TCliCommand::ccAutoConfig:
            return operation([this] { return seq.autoConfig(); });
        case TCliCommand::ccFactorySettings:
            return operation([this] { return seq.factorySettings(); });
        case TCliCommand::ccReset:
            return operation([this] { return seq.reset(); });
        case TCliCommand::ccClearCounters:
            return operation(
                [this] { return seq.deleteCounters(options.workTimeMask, options.onMask, options.energy); });
        case TCliCommand::ccWorkMode:
            host.workMode = options.workMode;
            return operation([this] { return seq.setWorkMode(); });
        case TCliCommand::ccOutput:
            host.output = options.outputIndex;
            host.outputOn = options.outputOn;
            return operation([this] { return seq.switchOutput(); });
        case TCliCommand::ccInfo:
            return info();
        case TCliCommand::ccDiff:
            return diff();
        case TCliCommand::ccReport:
            return report();
        case TCliCommand::ccConvertProfile:
        case TCliCommand::ccScan:
        case TCliCommand::ccNone:
            break;
        }
        return ceUsage;
    }

private:
    TConnectionSettings connectionSettings() const
    {
        TConnectionSettings c;
        c.interface = options.interface;
        c.modbusAddress = options.address;
        c.speed = options.speed;
        c.frame = options.frame;
        c.ethIP = options.tcpHost;
        c.ethPort = options.tcpPort;
        if (options.interface != itEthernet)
            c.comNumber = SerialPortNames::parsePortArgument(options.port);
        return c;
    }

    // Starts one operation and runs the event loop until the link has closed.
    int operation(const std::function<bool()> &start)
    {
        lastError = -1;
        host.errorCode = -1;
        succeeded = false;
        bool ended = false;
        QEventLoop loop;
        const auto connection = QObject::connect(&seq, &TSequencer::operationEnded, &loop, [&] {
            ended = true;
            loop.quit();
        });
        const bool started = start();
        if (started && !ended)
            loop.exec();
        QObject::disconnect(connection);
        if (!started) {
            // A configuration refused has said why.
            if (host.configRefused)
                return ceInvalidConfig;
            host.message(CliText::CannotStart);
            return ceUsage;
        }
        return outcome();
    }

    int outcome()
    {
        if (lastError < 0)
            return succeeded ? ceOk : ceDevice;
        // The window keeps quiet about these; here the exit status must
        // still tell a refused command from a device that restarted at once.
        const bool silent = errorState == S::msWaitForFactorySettings || errorState == S::msWaitForReset;
        if (silent) {
            if (isLinkError(lastError))
                return ceOk;
            const QString text = SeqText::errorMessage(lastError);
            host.message(text.isEmpty() ? CliText::UnknownError.arg(lastError) : text);
        }
        return ceDevice;
    }

    int readConfig()
    {
        TConfig base{};
        TOutputStates states{};
        // As in the window: a file loaded before the read keeps its flags
        // and the factory block the device does not send.
        QString error;
        if (!options.mergeFile.isEmpty() && !LoadConfigFile(options.mergeFile, base, states, &error)) {
            host.message(error);
            return ceUsage;
        }
        if (!outputFolderExists(options.outputFile)) {
            host.message(CliText::OutputFolderMissing.arg(options.outputFile));
            return ceUsage;
        }
        seq.DeviceCfg = base;
        const int rc = operation([this] { return seq.readConfig(); });
        if (rc != ceOk)
            return rc;
        QString why;
        if (!SaveConfigFile(options.outputFile, seq.DeviceCfg, states, &why)) {
            host.message(ConfigFileText::SaveFailed + u'\n' + why);
            return ceUsage;
        }
        return ceOk;
    }

    // Loads the file as write-config does; ceOk when the host holds it,
    // ready to be written or compared. The record goes to the device as the
    // file holds it, so that a backup restores exactly; its values are
    // checked by the write itself, before anything is sent.
    int loadConfigToWrite()
    {
        TConfig cfg{};
        bool tg = true;
        QString why;
        switch (LoadConfigToWrite(options.inputFile, FwVersionIndex(options.fwVersion), cfg, tg, why)) {
        case TConfigLoad::clUnreadable:
            host.message(why);
            return ceUsage;
        case TConfigLoad::clInvalid:
            host.message(why);
            return ceInvalidConfig;
        case TConfigLoad::clLoaded:
            break;
        }
        host.configToWrite = cfg;
        host.tg = tg;
        return ceOk;
    }

    int writeConfig()
    {
        if (const int rc = loadConfigToWrite(); rc != ceOk)
            return rc;
        host.dryRun = options.dryRun;
        if (!options.dryRun && !options.noBackup)
            host.backupRoot = options.backupDir.isEmpty() ? windowBackupRoot() : options.backupDir;
        const int rc = operation([this] { return seq.writeConfig(); });
        // A dry run ends where the window's No would: after the list.
        if (options.dryRun)
            return rc == ceDevice && lastError < 0 && host.changesListed ? ceOk : rc;
        if (rc == ceOk) {
            // The backup named as given (or absolute), so a shell can open it.
            io.out((seq.FBackupPath.isEmpty()
                        ? host.doneText
                        : SeqText::ConfigWrittenWithBackup.arg(QDir::toNativeSeparators(seq.FBackupPath))) +
                   QLatin1Char('\n'));
        }
        return rc;
    }

    int diff()
    {
        if (const int rc = loadConfigToWrite(); rc != ceOk)
            return rc;
        const int rc = operation([this] { return seq.compareWithDevice(); });
        if (rc == ceOk)
            io.out(ConfigChangesText(host.comparison));
        return rc;
    }

    int online()
    {
        int cycle = 0;
        const bool csv = options.format == TOnlineFormat::ofCsv;
        const bool single = options.intervalMs > 0;
        host.onCycle = [&] {
            ++cycle;
            const QDateTime now = QDateTime::currentDateTime();
            switch (options.format) {
            case TOnlineFormat::ofText:
                io.out((cycle > 1 ? QStringLiteral("\n") : QString()) + OnlineTextReport(seq.Online, cycle, now));
                break;
            case TOnlineFormat::ofCsv:
                io.out(OnlineCsvLine(seq.Online, cycle, now));
                break;
            case TOnlineFormat::ofJson:
                io.out(OnlineJsonLine(seq.Online, cycle, now));
                break;
            }
            // The chain goes round again only while the button "runs".
            if (single || cycle >= options.count)
                host.running = false;
        };
        if (csv)
            io.out(OnlineCsvHeader());
        if (!single)
            return operation([this] { return seq.toggleOnline(); });

        // With an interval: one cycle per operation, started every interval.
        for (int i = 0; i < options.count; ++i) {
            QDeadlineTimer next(options.intervalMs);
            const int rc = operation([this] { return seq.toggleOnline(); });
            if (rc != ceOk)
                return rc;
            if (i + 1 < options.count && !next.hasExpired()) {
                QEventLoop wait;
                QTimer::singleShot(int(next.remainingTime()), &wait, &QEventLoop::quit);
                wait.exec();
            }
        }
        return ceOk;
    }

    int clock()
    {
        if (!options.setClock) {
            const int rc = operation([this] { return seq.readDateTime(); });
            if (rc == ceOk)
                io.out(clockText(seq.DeviceCfg.DateTime) + SummerTimeLine.arg(seq.DeviceCfg.DateTime.AutoTimeChange
                                                                                  ? QLatin1String("on")
                                                                                  : QLatin1String("off")));
            return rc;
        }
        if (options.summerTime) {
            host.summerTime = *options.summerTime;
        } else {
            // Setting the time must not switch the summer time off behind
            // the operator's back: keep what the device has.
            const int rc = operation([this] { return seq.readDateTime(); });
            if (rc != ceOk)
                return rc;
            host.summerTime = seq.DeviceCfg.DateTime.AutoTimeChange != 0;
        }
        host.clockNow = options.setNow;
        host.clockValue = options.setTime;
        const int rc = operation([this] { return seq.writeDateTime(); });
        if (rc == ceOk)
            io.out(clockText(seq.DeviceCfg.DateTime) +
                   SummerTimeLine.arg(host.summerTime ? QLatin1String("on") : QLatin1String("off")));
        return rc;
    }

    int readProfile()
    {
        // Ctrl+C (or a kill) stops a download as "Przerwij" does, so that
        // what was read is kept in a partial file before the program ends by
        // that signal.
        const TDeferredSignals interruption;
        QTimer watch;
        watch.setInterval(50);
        QObject::connect(&watch, &QTimer::timeout, &seq, [this] {
            if (TDeferredSignals::pending())
                seq.breakReading();
        });
        watch.start();
        return RunReadProfile({options, io, host, seq, [this](const std::function<bool()> &start) {
                                   return operation(start);
                               }});
    }

    // The configuration with the identification, then one online cycle for
    // the readings of the report.
    int report()
    {
        if (!outputFolderExists(options.outputFile)) {
            host.message(CliText::OutputFolderMissing.arg(options.outputFile));
            return ceUsage;
        }
        int rc = operation([this] { return seq.readConfig(); });
        if (rc != ceOk)
            return rc;
        QDateTime onlineTime;
        host.onCycle = [&] {
            onlineTime = QDateTime::currentDateTime();
            host.running = false;
        };
        rc = operation([this] { return seq.toggleOnline(); });
        if (rc != ceOk)
            return rc;
        return SaveDeviceReport(options, io, seq, onlineTime);
    }

    int info()
    {
        const int rc = operation([this] { return seq.readConfig(); });
        if (rc != ceOk)
            return rc;
        io.out(SerialNumberText(seq.Online) + QLatin1Char('\n') + FirmwareText(seq.Online.FirmwareVersion) +
               QLatin1Char('\n') + ProductionDateText(seq.Online.ProductionDate) + QLatin1Char('\n') +
               LastSyncText(seq.Online.LastSyncDateTime) + QLatin1Char('\n'));
        return ceOk;
    }

    const TCliOptions &options;
    TCliIo &io;
    TModbusDevice device;
    TCliHost host;
    TSequencer seq;
    int lastError = -1;
    TMachineState errorState = S::msNone;
    bool succeeded = false;
};

} // namespace

int RunCliCommand(const TCliOptions &options, TCliIo &io)
{
    if (IsFileCommand(options))
        return RunFileCommand(options, io);
    loadPinnedPorts();
    if (options.command == TCliCommand::ccPorts)
        return RunPortsCommand(io);
    if (options.command == TCliCommand::ccScan)
        return RunScanCommand(options, io);
    TCliSession session(options, io);
    return session.run();
}

int CliMain(const QStringList &arguments, TCliIo &io)
{
    const TCliParse parsed = ParseCliArguments(arguments);
    if (!parsed.options) {
        io.err(parsed.error + QLatin1Char('\n'));
        return ceUsage;
    }
    const TCliOptions &o = *parsed.options;
    if (o.help) {
        io.out(CliUsageText());
        return ceOk;
    }
    if (o.version) {
        io.out(QStringLiteral("qzm-cli %1\n").arg(AppInfo::versionText()));
        return ceOk;
    }
    return RunCliCommand(o, io);
}
