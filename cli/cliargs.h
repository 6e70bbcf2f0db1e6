#pragma once

// Command line of qzm-cli as a pure function: arguments in, options or the
// reason of a usage error out. No file, port or device is touched here.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

#include "app/linesettings.h"
#include "app/machinestate.h"
#include "app/scanplan.h"

enum class TCliCommand {
    ccNone,
    ccReadConfig,
    ccWriteConfig,
    ccOnline,
    ccClock,
    ccReadProfile,
    ccAutoConfig,
    ccFactorySettings,
    ccReset,
    ccClearCounters,
    ccWorkMode,
    ccOutput,
    ccInfo,
    ccDiff,
    ccConvertProfile,
    ccReport,
    ccPorts,
    ccScan,
};

enum class TOnlineFormat { ofText, ofCsv, ofJson };

// Exit status of the program.
enum TCliExit : int {
    ceOk = 0,
    ceDevice = 1,        // link or device error
    ceUsage = 2,         // usage error or a file that cannot be read or written
    ceInvalidConfig = 3, // a configuration value the device would refuse
};

inline constexpr int CliDefaultTcpPort = 502;
inline constexpr int CliDefaultSpeed = 19200;
// The speeds and frames of the device's RS-485 list.
inline constexpr const auto &CliSpeeds = LineSettings::Speeds;
inline const QStringList &CliFrames = LineSettings::Frames;

struct TCliOptions {
    bool help = false;
    bool version = false;
    TCliCommand command = TCliCommand::ccNone;
    QString commandName;

    // Connection.
    TInterfaceType interface = itEthernet;
    QString tcpHost;
    int tcpPort = CliDefaultTcpPort;
    QString port; // serial port as typed: "COM 3", "3" or a device path
    int address = 1;
    int speed = CliDefaultSpeed;
    QString frame = CliFrames.first();
    std::optional<int> timeoutMs;
    bool yes = false;

    // Files.
    QString outputFile;                          // read-config, read-profile
    QString inputFile;                           // write-config, diff
    QString mergeFile;                           // read-config
    QString appendFile;                          // read-profile: new entries into this .pro
    QString resumeFile;                          // read-profile: continue after this partial .pro
    QString fwVersion = QStringLiteral("1.2.0"); // presentation a file is checked in

    // write-config
    bool dryRun = false;
    bool noBackup = false;
    QString backupDir; // empty: the window's Kopie

    // online
    int count = 1;
    int intervalMs = 0;
    TOnlineFormat format = TOnlineFormat::ofText;

    // clock
    bool setClock = false;
    bool setNow = false;
    QDateTime setTime;
    std::optional<bool> summerTime;

    // read-profile: 0 reads the whole ring
    int cycles = 0;
    // read-profile, convert-profile: exports; decimal '\0' takes the system's
    QString xlsxFile;
    QString csvFile;
    QChar decimal;

    // scan
    TScanOptions scan;

    // clear-counters
    quint16 workTimeMask = 0;
    quint16 onMask = 0;
    bool energy = false;

    // work-mode, output
    int workMode = 0;    // 0 automatic, 1 manual
    int outputIndex = 0; // 0..11
    bool outputOn = false;
};

struct TCliParse {
    std::optional<TCliOptions> options;
    QString error; // Polish, set when options is empty
};

// `arguments` without the program name.
TCliParse ParseCliArguments(const QStringList &arguments);

// "1,3,12", "1-4,7" or "all" as a bit mask of outputs 1..12 (bit n-1);
// empty when the text is not such a list.
std::optional<quint16> ParseOutputList(const QString &text);

// "text", "csv" or "json".
std::optional<TOnlineFormat> ParseOutputFormat(const QString &text);

// The --help text.
QString CliUsageText();

// Texts of the command line's own messages.
namespace CliText
{

inline const QString UnknownOption = QStringLiteral("Nieznana opcja: %1");
inline const QString MissingValue = QStringLiteral("Brak wartości opcji %1");
inline const QString BadValue = QStringLiteral("Nieprawidłowa wartość opcji %1: %2");
inline const QString RepeatedOption = QStringLiteral("Opcja %1 podana więcej niż raz");
inline const QString UnknownCommand = QStringLiteral("Nieznane polecenie: %1");
inline const QString NoCommand = QStringLiteral("Brak polecenia (--help wyświetla pomoc)");
inline const QString ExtraArgument = QStringLiteral("Zbędny argument: %1");
inline const QString AppendingTo = QStringLiteral("Dopisywanie do %1 (najnowszy wpis: %2), urządzenie %3");
inline const QString AppendAlone =
    QStringLiteral("read-profile --append nie łączy się z -o, --xlsx, --csv, --resume ani z --cycles");
inline const QString ResumeWhole = QStringLiteral("read-profile --resume czyta profil do końca: bez --cycles");
inline const QString PartialSaved =
    QStringLiteral("Odczytane wpisy zapisano w pliku częściowym %1; dokończenie odczytu: read-profile --resume %1");
inline const QString MismatchHint = QStringLiteral(
    "Plik %1 nie został zmieniony. Cały profil do nowego pliku: read-profile -o NOWY.pro; dopisanie mimo to: --yes");
inline const QString MissingArgument = QStringLiteral("Polecenie %1 wymaga argumentu %2");
inline const QString BadArgument = QStringLiteral("Nieprawidłowy argument polecenia %1: %2");
inline const QString OptionNotForCommand = QStringLiteral("Opcja %1 nie dotyczy polecenia %2");
inline const QString OptionNotForLink = QStringLiteral("Opcja %1 nie dotyczy połączenia %2");
inline const QString NoConnection = QStringLiteral("Podaj połączenie: --tcp, --usb lub --rs485");
inline const QString TwoConnections = QStringLiteral("Podaj tylko jedno połączenie: --tcp, --usb lub --rs485");
inline const QString SummerTimeNeedsSet = QStringLiteral("Opcja --summer-time wymaga opcji --set");
inline const QString NothingToClear =
    QStringLiteral("Wybierz liczniki do skasowania: --work-time, --switch-ons lub --energy");
inline const QString NeedsYes = QStringLiteral("Polecenie %1 wymaga potwierdzenia opcją --yes");
inline const QString UnknownError = QStringLiteral("Błąd (kod: %1)!");
inline const QString CannotStart = QStringLiteral("Nie można rozpocząć operacji.");
inline const QString OutputFolderMissing = QStringLiteral("Folder pliku %1 nie istnieje");
inline const QString OutputIsInput = QStringLiteral("Plik wynikowy %1 jest plikiem wejściowym");

} // namespace CliText
