/*
 * Holds the operator texts of device operations as C++17 inline constants, so each text is a
 * single object shared by every file that includes it, and declares the functions that build
 * longer messages from them. Texts holding %1, %2 or %3 are patterns filled with QString::arg at
 * the call site, in placeholder order; the profile download fills ProfilePointers,
 * ProfileEntriesRead, ProfileAppended and ProfileAppendGap this way. Questions and profile
 * messages break lines with \r\n, while writeStoppedText and the two-argument errorMessage join
 * lines with \n.
 */
#pragma once

#include <QString>

struct TWriteStopped;

// Operator texts of the device operations, in one place.
namespace SeqText {

// Status bar, panel 5
inline const QString Connecting = QStringLiteral("Łączenie...");
inline const QString Disconnecting = QStringLiteral("Rozłączanie...");
inline const QString PortClosed = QStringLiteral("Port zamknięty.");
inline const QString Reading = QStringLiteral("Odczyt...");
inline const QString Writing = QStringLiteral("Zapis...");
inline const QString ReadingVersion = QStringLiteral("Odczyt wersji...");
// Set by profileIdentified once the version block has arrived, and kept while the clock, the
// pointers and the records are read.
inline const QString ReadingProfile = QStringLiteral("Odczyt profilu...");
inline const QString ReadingOnline = QStringLiteral("Odczyt online...");
inline const QString ReadingOnlineN = QStringLiteral("Odczyt online (%1)...");
inline const QString ReadingWorkMode = QStringLiteral("Odczyt trybu pracy...");
inline const QString AutoConfiguring = QStringLiteral("Autokonfiguracja...");
inline const QString RestoringFactory = QStringLiteral("Przywracanie ustawień fabrycznych...");
inline const QString Resetting = QStringLiteral("Resetowanie urządzenia...");
inline const QString ClearingCounters = QStringLiteral("Kasowanie liczników...");
inline const QString ChangingWorkMode = QStringLiteral("Zmiana trybu pracy...");
inline const QString ChangingOutput = QStringLiteral("Zmiana stanu wyjścia...");

// Status bar, panels 1 to 3 (patterns; the texts come from the identification)
inline const QString SerialNumber = QStringLiteral("Nr: %1-%2");
// These two have one placeholder each, and SerialNumber above has two parts joined by a hyphen;
// the values come from the identification.
inline const QString Firmware = QStringLiteral("Fw.: %1");
inline const QString ProductionDate = QStringLiteral("Data produkcji: %1");

// Confirmation questions
inline const QString AskWriteConfig =
    QStringLiteral("Czy na pewno zapisać konfigurację do urządzenia?\r\nSpowoduje to zmianę ustawień!");
inline const QString AskWriteDateTime = QStringLiteral("Czy na pewno ustawić datę i czas w urządzeniu?");
inline const QString AskAutoConfig = QStringLiteral("Czy na pewno wykonać autokonfigurację urządzenia?");
inline const QString AskFactorySettings =
    QStringLiteral("Czy na pewno przywrócić ustawienia fabryczne?\r\nSpowoduje to zmianę wszystkich ustawień!");
inline const QString AskReset = QStringLiteral("Czy na pewno wykonać reset urządzenia?");
inline const QString AskDiscardEdits =
    QStringLiteral("Konfiguracja na formularzu została zmieniona i nie została zapisana.\r\nCzy odrzucić zmiany?");
inline const QString AskDeleteCounters = QStringLiteral("Czy na pewno wykonać kasowanie liczników?");
inline const QString AskSaveBeforeClose = QStringLiteral("Zapisać zmiany w konfiguracji przed zamknięciem?");

// Progress dialog
inline const QString CaptionRead = QStringLiteral("Odczyt");
inline const QString CaptionWrite = QStringLiteral("Zapis");
inline const QString CaptionAutoConfig = QStringLiteral("Autokonfiguracja");
inline const QString CaptionWaiting = QStringLiteral("Oczekiwanie");
inline const QString WaitingForDevice = QStringLiteral("Oczekiwanie na odpowiedź urządzenia...");
inline const QString ProgressReadConfig = QStringLiteral("Postęp odczytu konfiguracji:");
inline const QString ProgressWriteConfig = QStringLiteral("Postęp zapisu konfiguracji:");
// %1 is the output being written; the total of twelve is written into the text itself, so only the
// output number changes from call to call.
inline const QString ProgressWriteOutput = QStringLiteral("Postęp zapisu konfiguracji: wyjście %1 z 12...");
// Shown under CaptionRead by startProfileDownload; the download then moves the dialog's position
// by percent as records arrive.
inline const QString ProgressReadProfile = QStringLiteral("Postęp odczytu profilu:");
inline const QString ProgressAutoConfig = QStringLiteral("Postęp autokonfiguracji:");
inline const QString ProgressAutoConfigOutput = QStringLiteral("Postęp autokonfiguracji: wyjście %1 z 12...");

// Configuration writes and comparisons
inline const QString ConfigWritten = QStringLiteral("Zapisano konfigurację do urządzenia.");
// The same as ConfigWritten, with %1 naming where the backup went.
inline const QString ConfigWrittenWithBackup = QStringLiteral("Zapisano konfigurację do urządzenia; kopia: %1");
inline const QString WriteCancelled = QStringLiteral("Zapis konfiguracji anulowany: do urządzenia nic nie zapisano.");
inline const QString BackupSaved = QStringLiteral("Kopia konfiguracji urządzenia: %1");

// Auto-configuration
// A configuration write that stopped part-way: what the device has, where
// the configuration from before the write is, and how to put it back.
inline const QString PartControl = QStringLiteral("regulacja");
inline const QString PartPowerFactorTg = QStringLiteral("współczynnik mocy (tg)");
inline const QString PartControlRest = QStringLiteral("pozostałe parametry regulacji");
inline const QString PartDisplay = QStringLiteral("wyświetlacz");
inline const QString PartOutput = QStringLiteral("wyjście %1");
// A range of outputs, with %1 the first and %2 the last, joined by an en dash as in RefusedValues.
inline const QString PartOutputs = QStringLiteral("wyjścia %1–%2");
inline const QString PartConnection = QStringLiteral("parametry RS485");
inline const QString PartsWritten = QStringLiteral("Zapisano: %1.");
inline const QString PartsNotWritten = QStringLiteral("Nie zapisano: %1.");
inline const QString NothingWritten = QStringLiteral("Do urządzenia nic nie zapisano.");
// writeStoppedText picks exactly one of these two, depending on whether the stop record has a
// backup path, and fills %1 with the name the host shows.
inline const QString WriteStoppedBackup = QStringLiteral("Kopia konfiguracji sprzed zapisu: %1");
inline const QString WriteStoppedNoBackup = QStringLiteral("Kopii konfiguracji sprzed zapisu nie wykonano.");
inline const QString WriteCancelledPartway = QStringLiteral("Zapis konfiguracji przerwany.");
inline const QString RestoreButton = QStringLiteral("Przywróć z kopii");
// Quotes the label of RestoreButton word for word, so the two must change together.
inline const QString RestoreHint =
    QStringLiteral("Aby przywrócić konfigurację sprzed zapisu, wybierz „Przywróć z kopii”.");
// An alternative restore hint for writeStoppedText that names a command instead of the button; %1
// and %2 go into the command in that order.
inline const QString RestoreHintCli = QStringLiteral("Aby przywrócić konfigurację sprzed zapisu: qzm-cli %1 write-config %2");
inline const QString RestoreUnreadable = QStringLiteral("Nie można odczytać kopii konfiguracji %1.");

// A value the device refused (exception 3) in a write.
inline const QString RefusedValue =
    QStringLiteral("Przyczyna: urządzenie odrzuciło wartość %1 rejestru %2 (wyjątek 3: wartość spoza zakresu "
                   "urządzenia)%3.");
// %1–%2 is the register range and %3 the values listed. RefusedItem and RefusedItemField below
// give one item as %1 = %2, and the second adds a field label in quotes.
inline const QString RefusedValues =
    QStringLiteral("Przyczyna: urządzenie odrzuciło jedną z wartości rejestrów %1–%2 (wyjątek 3: wartość spoza "
                   "zakresu urządzenia): %3.");
// Starts with its own space and dash, matching the %3 of RefusedValue, which sits directly after
// the closing parenthesis and before the full stop.
inline const QString RefusedField = QStringLiteral(" – pole „%1”");
inline const QString RefusedItem = QStringLiteral("%1 = %2");
inline const QString RefusedItemField = QStringLiteral("%1 = %2 („%3”)");

// What a finished operation did, beside the status panels.
inline const QString ConfigRead = QStringLiteral("Odczytano konfigurację z urządzenia %1.");
inline const QString ConfigReadNoSerial = QStringLiteral("Odczytano konfigurację z urządzenia.");
inline const QString ClockRead = QStringLiteral("Odczytano datę i czas z urządzenia.");
inline const QString ClockWritten = QStringLiteral("Ustawiono datę i czas w urządzeniu.");
inline const QString AutoConfigDone = QStringLiteral("Autokonfiguracja zakończona.");
inline const QString AutoConfigStopped = QStringLiteral("Autokonfiguracja przerwana.");
inline const QString FactorySettingsDone = QStringLiteral("Przywrócono ustawienia fabryczne urządzenia.");
inline const QString ResetDone = QStringLiteral("Urządzenie zostało zresetowane.");
inline const QString CountersCleared = QStringLiteral("Skasowano wybrane liczniki.");
inline const QString WorkModeSet = QStringLiteral("Zmieniono tryb pracy wyjść.");
inline const QString OutputSwitched = QStringLiteral("Zmieniono stan wyjścia %1.");
inline const QString OperationCancelled = QStringLiteral("Przerwano: połączenie z urządzeniem zostało zamknięte.");

// Profile entries added to a file
inline const QString AskProfileAppend =
    QStringLiteral("Dopisanie nowych wpisów do pliku:\r\n%1\r\nNajnowszy wpis w pliku: %2\r\nUrządzenie: %3"
                   "\r\nCzy to profil tego urządzenia?");
// Filled as arg(added).arg(file).arg(total) by completeProfileFile and profileResultText.
// profileResultText may put ProfileAppendGap and \r\n in front of it.
inline const QString ProfileAppended =
    QStringLiteral("Odczytano %1 nowych wpisów profilowych; plik %2 zawiera teraz %3 wpisów.");
// %1 appears twice; one multi-argument arg(fileNewest, ringOldest) replaces every %1 and the %2.
// Used only when the download did not reach the file's newest entry in the ring.
inline const QString ProfileAppendGap =
    QStringLiteral("Urządzenie nie przechowuje już najnowszego wpisu pliku (%1): odczytano cały profil, a wpisów "
                   "między %1 a %2 brakuje.");
// Added after \r\n to the profile messages whenever a download leaves its file as it was:
// declined, interrupted before saving, or ended with nothing read.
inline const QString ProfileFileUnchanged = QStringLiteral("Plik %1 nie został zmieniony.");

// Results
inline const QString ProfileEntriesRead = QStringLiteral("Odczytano %1 wpisów profilowych.");
// Written to the progress log and the trace when the pointer block arrives, with the last and the
// highest profile address in that order.
inline const QString ProfilePointers = QStringLiteral("LastProfileAddress: %1, HighestProfileAddress: %2");

// Connection panel, checked before anything is sent
inline const QString IncompleteIPAddress =
    QStringLiteral("Niepełny adres w polu „Adres IP:”! Wpisz cztery liczby od 0 do 255 oddzielone kropkami.");

// The whole message of a configuration write that stopped part-way: the
// reason, the parts, where the backup is (`backupShown`, as the host names
// it) and, when the host has one, how to restore it.
QString writeStoppedText(const TWriteStopped &stopped, const QString &backupShown, const QString &restoreHint);

// Message of a Modbus error code, with the code inserted; empty for a code
// without an entry.
QString errorMessage(int code);
// The same followed by a line with the cause the link gave, when there is one.
QString errorMessage(int code, const QString &cause);

} // namespace SeqText
