/*
 * Exercises the main window TMainForm under Qt Test by building real windows in a fresh temporary
 * folder and checking their child widgets by object name. init and cleanup run around every test
 * function. init gives each test a new folder, an empty port list that ComPorts reads through a
 * lambda, and a message-box handler that only warns. cleanup removes both hooks and restores the C
 * locale that some tests change. Each test optionally seeds an ini file with writeIni, then builds
 * the window with makeForm or a hand-filled TEnvironment. The only shared state is dir and ports,
 * so ports must be set before makeForm for the window's first port list to contain them.
 */
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>

#include "app/comports.h"
#include "app/ui/mainform.h"
#include "app/ui/messagebox.h"
#include "device/ui/numberedit.h"
#include "device/ui/radiogroup.h"
#include "modbus/inifile.h"

// The window offscreen, with its files in a temporary folder and the
// system's serial ports replaced by a list the test sets.
class tst_MainForm : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function, including each data row, so every row starts from an empty
    // folder and an empty port list.
    void init();
    void cleanup();

    // Each _data function declares columns and rows; Qt Test then calls the matching body once per
    // row, which reads the row with QFETCH.
    void settingsFileNamedAfterProgram_data();
    void settingsFileNamedAfterProgram();
    void installedProgramKeepsSettingsInUserFolder();
    void missingSpeedAndAddress();
    void detectionOffListsSixteenPorts();
    void detectionOnSelectsPresentPort_data();
    void detectionOnSelectsPresentPort();
    void powerGuardValues_data();
    void powerGuardValues();
    void captionWithFullStopUnderCommaLocale();
    void closingWritesKeysAndDropsDetectKey();
    void pinnedPortsCountWhenPresent();
    void withoutSettingsOnlyPortListIsBuilt();
    void debugTraceNamesCaller();
    void placedOnScreenWithoutMaximize();
    void storedIPAddress_data();
    void storedIPAddress();
    void ipAddressAcceptsOnlyWholeAddresses_data();
    void ipAddressAcceptsOnlyWholeAddresses();

    void visibilityPerInterface_data();
    void visibilityPerInterface();
    void ethernetEnablesCommandsWithoutPorts();
    void disappearingPortClearsSelection();
    void detectionOffKeepsLowPortOnly_data();
    void detectionOffKeepsLowPortOnly();
    void lockAndUnlockRules();

    void buttonsAsDesigned_data();
    void buttonsAsDesigned();
    void onlinePictures();
    void textsFitAtDesignedSize_data();
    void textsFitAtDesignedSize();

private:
    // Default settings path used by writeIni; it matches the name the window derives from
    // makeForm's default executable name, as the "no extension" row of
    // settingsFileNamedAfterProgram shows.
    QString iniPath() const { return dir->filePath(QStringLiteral("QZMCfg.ini")); }
    // Replaces the whole file with the UTF-8 bytes of text; an empty path writes to iniPath().
    void writeIni(const QString &text, const QString &path = {});
    // The executable file itself need not exist; the window only derives names and folders from
    // its path.
    std::unique_ptr<TMainForm> makeForm(const QString &exeName = QStringLiteral("QZMCfg"));
    // Stops the whole run with qFatal when the control is missing, so callers can dereference the
    // result without a null check.
    template <class T> T *child(TMainForm &form, const char *name)
    {
        T *w = form.findChild<T *>(QLatin1String(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }
    // Collects item texts in index order so a whole port list can be compared in one QCOMPARE.
    static QStringList items(const QComboBox *combo)
    {
        QStringList list;
        for (int i = 0; i < combo->count(); ++i)
            list << combo->itemText(i);
        return list;
    }

    // Replaced in init; resetting the unique_ptr destroys the previous QTemporaryDir, which
    // removes that folder and its files by default.
    std::unique_ptr<QTemporaryDir> dir;
    // Read by the lambda installed in init on every call, so changing it after makeForm shows up
    // the next time the window rebuilds its list, as disappearingPortClearsSelection relies on.
    QStringList ports;
};

void tst_MainForm::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    ports.clear();
    // The lambda captures this, not a copy of ports, so it returns whatever the list holds at the
    // moment of the call.
    ComPorts::setSystemPortSource([this] { return ports; });
    // Any message box during a test becomes a warning and answers NoButton, so no dialog can block
    // the offscreen run.
    MessageBox::setHandler([](const QString &text, QMessageBox::Icon, QMessageBox::StandardButtons) {
        qWarning("unexpected message box: %s", qPrintable(text));
        return QMessageBox::NoButton;
    });
}

void tst_MainForm::cleanup()
{
    // An empty source makes ComPorts fall back to the system's own enumeration, which
    // pinnedPortsCountWhenPresent uses deliberately.
    ComPorts::setSystemPortSource({});
    MessageBox::setHandler({});
    // Tests that switch to the Polish locale would otherwise leave comma decimals in place for
    // every later test.
    QLocale::setDefault(QLocale::c());
}

void tst_MainForm::writeIni(const QString &text, const QString &path)
{
    // Truncate clears any earlier content, so a shorter text never leaves old keys behind.
    QFile f(path.isEmpty() ? iniPath() : path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

std::unique_ptr<TMainForm> tst_MainForm::makeForm(const QString &exeName)
{
    TMainForm::TEnvironment env;
    env.executablePath = dir->filePath(exeName);
    // Every folder reports as writable, so the window keeps its settings beside the executable in
    // the temporary folder.
    env.isWritableDir = [](const QString &) { return true; };
    env.configDir = dir->filePath(QStringLiteral("config"));
    return std::make_unique<TMainForm>(env);
}

void tst_MainForm::settingsFileNamedAfterProgram_data()
{
    QTest::addColumn<QString>("exe");
    QTest::addColumn<QString>("ini");

    // The extension is dropped whatever its case: "Tool.EXE" gives "Tool.ini"; without an
    // extension ".ini" is simply appended.
    QTest::newRow("upper-case extension") << "Tool.EXE"
                                          << "Tool.ini";
    QTest::newRow("no extension") << "QZMCfg"
                                  << "QZMCfg.ini";
}

void tst_MainForm::settingsFileNamedAfterProgram()
{
    QFETCH(QString, exe);
    QFETCH(QString, ini);

    // The program itself lies beside its settings and must survive a close.
    const QByteArray program = "\x7f"
                               "ELF program";
    QFile bin(dir->filePath(exe));
    QVERIFY(bin.open(QIODevice::WriteOnly));
    bin.write(program);
    bin.close();
    // ComPort is stored with single quotes and read back without them, as the final check shows
    // ("COM 7").
    writeIni("[Main]\nComPort='COM 7'\nDetectCOM=0\n[Connection]\nAddress=17\n", dir->filePath(ini));

    auto form = makeForm(exe);
    QCOMPARE(form->FIniFileName, dir->filePath(ini));
    // The log goes into a Logs folder beside the settings, named by the settings' complete base
    // name: "Tool.ini" gives "Logs/Tool.xml".
    QCOMPARE(form->FLogFileName, dir->filePath("Logs/" + QFileInfo(ini).completeBaseName() + ".xml"));
    // Proves the settings file was actually read, not just named.
    QCOMPARE(child<QSpinBox>(*form, "speConnectionAddress")->value(), 17);
    form->close();

    // Rereading the program bytes after close confirms that saving the settings did not write over
    // the executable.
    QVERIFY(bin.open(QIODevice::ReadOnly));
    QCOMPARE(bin.readAll(), program);
    // Closing the window must keep the port that was loaded, in its unquoted form.
    QCOMPARE(TIniFile(dir->filePath(ini)).readString("Main", "ComPort"), QStringLiteral("COM 7"));
}

void tst_MainForm::installedProgramKeepsSettingsInUserFolder()
{
    TMainForm::TEnvironment env;
    env.executablePath = dir->filePath("bin/QZMCfg");
    // With no writable folder anywhere, the window must move its settings into configDir instead
    // of beside the executable.
    env.isWritableDir = [](const QString &) { return false; };
    env.configDir = dir->filePath("home/.config/QZMCfg");
    env.documentsDir = dir->filePath("home/Dokumenty");
    const QString userIni = dir->filePath("home/.config/QZMCfg/QZMCfg.ini");
    {
        TMainForm form(env);
        QCOMPARE(form.FIniFileName, userIni);
        // Konfiguracje, Profile and Kopie go to the user's documents too.
        QCOMPARE(form.DocumentsPath, dir->filePath("home/Dokumenty/QZM konfigurator"));
        // A changed value gives the second window something to prove it read the user's file.
        child<QSpinBox>(form, "speTCPPort")->setValue(1502);
        form.close();
    }
    QVERIFY(QFileInfo::exists(userIni));
    // Nothing may be written beside the executable in this case.
    QVERIFY(!QFileInfo::exists(dir->filePath("bin/QZMCfg.ini")));
    TMainForm again(env);
    QCOMPARE(child<QSpinBox>(again, "speTCPPort")->value(), 1502);
}

void tst_MainForm::missingSpeedAndAddress()
{
    writeIni("[Main]\n");
    auto form = makeForm();
    // Defaults when the keys are missing: speed 1200, address 1, TCP port 502.
    QCOMPARE(child<QComboBox>(*form, "cbConnectionSpeed")->currentText(), QStringLiteral("1200"));
    QCOMPARE(child<QSpinBox>(*form, "speConnectionAddress")->value(), 1);
    QCOMPARE(child<QSpinBox>(*form, "speTCPPort")->value(), 502);
}

void tst_MainForm::detectionOffListsSixteenPorts()
{
    // System ports that differ from the fixed list show that detection off ignores the system
    // entirely.
    ports = {"COM3", "COM40"};
    writeIni("[Main]\nDetectCOM=0\nComPort='COM 7'\n");
    auto form = makeForm();
    QVERIFY(!child<QCheckBox>(*form, "chbDetectCOMs")->isChecked());
    const auto *list = child<QComboBox>(*form, "cbCOMPort");
    // The fixed list runs "COM 1" to "COM 16", so index 15 is "COM 16"; the stored "COM 7" lies
    // inside it and is selected.
    QCOMPARE(list->count(), 16);
    QCOMPARE(list->itemText(15), QStringLiteral("COM 16"));
    QCOMPARE(list->currentText(), QStringLiteral("COM 7"));
    // GetComNumber takes the number from the selected text: "COM 7" gives 7.
    QCOMPARE(form->GetComNumber(), 7);
}

void tst_MainForm::detectionOnSelectsPresentPort_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("selected");

    // Second row: the stored port is gone and "COM 3" is selected even though the system lists
    // COM5 first; with no ports at all, nothing is selected.
    QTest::newRow("port present") << QStringList{"COM3", "COM7"} << "COM 7";
    QTest::newRow("port gone: first") << QStringList{"COM5", "COM3"} << "COM 3";
    QTest::newRow("no ports: nothing") << QStringList{} << "";
}

void tst_MainForm::detectionOnSelectsPresentPort()
{
    QFETCH(QStringList, present);
    QFETCH(QString, selected);

    ports = present;
    // No DetectCOM key, so detection is on and the list comes from ports.
    writeIni("[Main]\nComPort='COM 7'\n");
    auto form = makeForm();
    const auto *list = child<QComboBox>(*form, "cbCOMPort");
    // An index of -1 counts as an empty selection, matching the third row's empty expectation.
    QCOMPARE(list->currentIndex() < 0 ? QString() : list->currentText(), selected);
    // The read button is enabled exactly when some port is selected.
    QCOMPARE(child<QPushButton>(*form, "btnReadDevice")->isEnabled(), !selected.isEmpty());
}

void tst_MainForm::powerGuardValues_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("threshold");
    QTest::addColumn<QString>("multiplier");
    QTest::addColumn<double>("multiplierValue");
    QTest::addColumn<int>("thresholdValue");

    // ThresholdPower is stored as a whole number and shown divided by 1000: 12345 gives "12.345";
    // a missing threshold gives 10000, shown as "10".
    QTest::newRow("threshold in kW") << "ThresholdPower=12345\nMultiplier=2.5\n"
                                     << "12.345"
                                     << "2.5" << 2.5 << 12345;
    // A multiplier of zero is replaced by 1 both in the edit and in FMultiplier.
    QTest::newRow("multiplier 0") << "Multiplier=0\n"
                                  << "10"
                                  << "1" << 1.0 << 10000;
    // A negative multiplier is replaced by 1 the same way.
    QTest::newRow("multiplier negative") << "Multiplier=-3\n"
                                         << "10"
                                         << "1" << 1.0 << 10000;
    // Longer than the edit's designed seven characters: shown whole.
    QTest::newRow("threshold of eight characters") << "ThresholdPower=1234567\nMultiplier=1234.125\n"
                                                   << "1234.567"
                                                   << "1234.125" << 1234.125 << 1234567;
}

void tst_MainForm::powerGuardValues()
{
    QFETCH(QString, section);
    QFETCH(QString, threshold);
    QFETCH(QString, multiplier);
    QFETCH(double, multiplierValue);
    QFETCH(int, thresholdValue);

    // Formatting must not follow a comma locale.
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    // The empty [Main] section comes first so that the row's keys land in [PowerGuard].
    writeIni("[Main]\n[PowerGuard]\n" + section);
    auto form = makeForm();
    QCOMPARE(child<TNumberEdit>(*form, "nedThresholdPower")->text(), threshold);
    QCOMPARE(child<TNumberEdit>(*form, "nedMultiplier")->text(), multiplier);
    QCOMPARE(form->FMultiplier, multiplierValue);
    QCOMPARE(form->FThresholdPower, thresholdValue);
    // What is shown is what is used, also once the edits have been through
    // their change handlers.
    auto *edit = child<TNumberEdit>(*form, "nedThresholdPower");
    // Setting the same text fires the change handlers, which must parse "12.345" back to 12345
    // rather than to 12 or 12345000.
    edit->setText(edit->text());
    QCOMPARE(form->FThresholdPower, thresholdValue);
    auto *multiplierEdit = child<TNumberEdit>(*form, "nedMultiplier");
    multiplierEdit->setText(multiplierEdit->text());
    QCOMPARE(form->FMultiplier, multiplierValue);
}

void tst_MainForm::captionWithFullStopUnderCommaLocale()
{
    // Under this locale the caption and the default power factor must still use a full stop.
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    auto form = makeForm();
    QCOMPARE(form->windowTitle(), QStringLiteral("QZM konfigurator v. 1.03"));
    // The message boxes take their title from the window's caption.
    QCOMPARE(MessageBox::applicationTitle(), form->windowTitle());
    QCOMPARE(child<TNumberEdit>(*form, "nedPowerFactor")->text(), QStringLiteral("0.3"));
    // Status panel 4 starts with the closed-port text.
    QCOMPARE(form->statusText(4), QStringLiteral("Port zamknięty."));
}

void tst_MainForm::closingWritesKeysAndDropsDetectKey()
{
    ports = {"COM3"};
    // Detection starts off with COM 3 stored; the SerialPorts entry names a path that must survive
    // a close unchanged.
    writeIni("[MAIN]\nDetectCOM=0\nComPort='COM 3'\nWithDebug=0\n\n[SerialPorts]\nCOM 40=/dev/null-port\n");
    auto form = makeForm();
    // Turning detection on here is what removes the DetectCOM key on close.
    child<QCheckBox>(*form, "chbDetectCOMs")->setChecked(true);
    // Ethernet is saved as Interface=2.
    child<TRadioGroup>(*form, "rgInterface")->setItemIndex(itEthernet);
    form->close();

    TIniFile ini(iniPath());
    QVERIFY(!ini.valueExists("Main", "DetectCOM"));
    // ComPort is written back in its quoted form.
    QVERIFY(ini.text().contains("ComPort='COM 3'"));
    QCOMPARE(ini.readInteger("Connection", "Interface", -1), 2);
    QCOMPARE(ini.readString("SerialPorts", "COM 40"), QStringLiteral("/dev/null-port"));
    // The Connection and PowerGuard keys are written in this fixed order, even when the file held
    // none of them.
    QCOMPARE(ini.keys("Connection"), QStringList({"Interface", "Address", "Speed", "Frame", "IPAddress", "TCPPort"}));
    QCOMPARE(ini.keys("PowerGuard"), QStringList({"ThresholdPower", "Multiplier"}));
    // An empty address is saved as 0.0.0.0.
    QCOMPARE(ini.readString("Connection", "IPAddress"), QStringLiteral("0.0.0.0"));
}

void tst_MainForm::pinnedPortsCountWhenPresent()
{
    // The system's own enumeration, with one pinned device present and one not.
    ComPorts::setSystemPortSource({});
    // An existing file named in SerialPorts counts as a present port; a path never created does
    // not.
    const QString present = dir->filePath("pty-present");
    QFile pty(present);
    QVERIFY(pty.open(QIODevice::WriteOnly));
    pty.close();
    // COM 240 points at the file just created, COM 241 at a path that is never created.
    writeIni(QStringLiteral("[Main]\nComPort='COM 240'\n[SerialPorts]\nCOM 240=%1\nCOM 241=%2\n")
                 .arg(present, dir->filePath("pty-missing")));
    auto form = makeForm();
    const QStringList list = items(child<QComboBox>(*form, "cbCOMPort"));
    QVERIFY(list.contains("COM 240"));
    QVERIFY(!list.contains("COM 241"));
    // The stored COM 240 is selected because its path exists.
    QCOMPARE(form->GetComNumber(), 240);
}

void tst_MainForm::withoutSettingsOnlyPortListIsBuilt()
{
    {
        // No ini file and an empty port list.
        auto form = makeForm();
        // An empty list leaves the buttons as designed.
        QVERIFY(!child<QPushButton>(*form, "btnReadDevice")->isEnabled());
        QVERIFY(child<QPushButton>(*form, "btnOnline")->isEnabled());
        QCOMPARE(child<QTabWidget>(*form, "pcMain")->count(), 4);
    }
    // A list that is built runs the panel's rule; "COM 1" is chosen when present.
    ports = {"COM4"};
    {
        auto form = makeForm();
        // With only COM4 present and nothing stored, no port is selected and both read and online
        // are off.
        QCOMPARE(child<QComboBox>(*form, "cbCOMPort")->currentIndex(), -1);
        QVERIFY(!child<QPushButton>(*form, "btnReadDevice")->isEnabled());
        QVERIFY(!child<QPushButton>(*form, "btnOnline")->isEnabled());
    }
    ports = {"COM4", "COM1"};
    auto form = makeForm();
    QCOMPARE(child<QComboBox>(*form, "cbCOMPort")->currentText(), QStringLiteral("COM 1"));
    QVERIFY(child<QPushButton>(*form, "btnReadDevice")->isEnabled());
    // Without settings the power guard edits show the defaults, threshold 10 and multiplier 1.
    QCOMPARE(child<TNumberEdit>(*form, "nedThresholdPower")->text(), QStringLiteral("10"));
    QCOMPARE(child<TNumberEdit>(*form, "nedMultiplier")->text(), QStringLiteral("1"));
}

void tst_MainForm::debugTraceNamesCaller()
{
    // WithDebug=1 turns on tracing to FLogFileName.
    writeIni("[Main]\nWithDebug=1\n");
    auto form = makeForm();
    QVERIFY(form->WithDebug);
    form->SetStatus(QStringLiteral("Łączenie..."), 4);
    form->SetStatus(QStringLiteral("Nr: 012-0000345"), 0);

    QFile log(form->FLogFileName);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // Each trace entry names the calling function, here this test; the panel 4 text is logged but
    // the panel 0 text is not.
    QVERIFY(text.contains("debugTraceNamesCaller"));
    QVERIFY(text.contains(QStringLiteral("Łączenie...")));
    QVERIFY(!text.contains("Nr: 012"));
}

void tst_MainForm::placedOnScreenWithoutMaximize()
{
    auto form = makeForm();
    // The window allows minimizing and closing but not maximizing.
    const Qt::WindowFlags flags = form->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    const QPoint screenCentre = form->screen()->availableGeometry().center();
    const QPoint centre = form->frameGeometry().center();
    // The window's frame must be centred on the available screen area within 2 pixels in total.
    QVERIFY2((centre - screenCentre).manhattanLength() <= 2,
             qPrintable(QStringLiteral("window centre %1,%2, screen centre %3,%4")
                            .arg(centre.x())
                            .arg(centre.y())
                            .arg(screenCentre.x())
                            .arg(screenCentre.y())));
}

void tst_MainForm::storedIPAddress_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("whole") << "10.1.2.3"
                           << "10.1.2.3";
    // Kept as typed, so that the operator sees it (a start then says what is missing).
    QTest::newRow("part of one") << "10.1.2"
                                 << "10.1.2";
    QTest::newRow("no address") << "host.example"
                                << "0.0.0.0";
    QTest::newRow("empty") << ""
                           << "0.0.0.0";
}

void tst_MainForm::storedIPAddress()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    writeIni("[Main]\n[Connection]\nIPAddress=" + stored + "\n");
    auto form = makeForm();
    QCOMPARE(child<QLineEdit>(*form, "jipaIPAddress")->text(), shown);
}

void tst_MainForm::ipAddressAcceptsOnlyWholeAddresses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("state");
    // Acceptable only for four numbers of 0 to 255; Intermediate for a shorter address that can
    // still be completed; Invalid for anything that cannot become one.
    QTest::newRow("whole") << "192.168.1.20" << int(QValidator::Acceptable);
    QTest::newRow("zeros") << "0.0.0.0" << int(QValidator::Acceptable);
    QTest::newRow("three numbers") << "10.0.0" << int(QValidator::Intermediate);
    QTest::newRow("trailing dot") << "10.0.0.1." << int(QValidator::Invalid);
    QTest::newRow("number above 255") << "10.0.0.256" << int(QValidator::Invalid);
    QTest::newRow("five numbers") << "1.2.3.4.5" << int(QValidator::Invalid);
    QTest::newRow("letters") << "host" << int(QValidator::Invalid);
}

void tst_MainForm::ipAddressAcceptsOnlyWholeAddresses()
{
    QFETCH(QString, text);
    QFETCH(int, state);
    auto form = makeForm();
    auto *edit = child<QLineEdit>(*form, "jipaIPAddress");
    // validate takes the cursor position by reference; its value does not matter here.
    int pos = 0;
    QCOMPARE(int(edit->validator()->validate(text, pos)), state);
}

void tst_MainForm::visibilityPerInterface_data()
{
    QTest::addColumn<int>("interface");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("hidden");

    // Control names grouped by what each interface shows or hides.
    const QStringList port{"lblCOMPort", "cbCOMPort", "chbDetectCOMs"};
    const QStringList address{"lblConnectionAddress", "speConnectionAddress"};
    const QStringList rs485{"lblConnectionSpeed", "cbConnectionSpeed", "lblConnectionFrame", "cbConnectionFrame"};
    const QStringList ethernet{"lblIPAddress", "jipaIPAddress", "lblTCPPort", "speTCPPort"};
    // USB shows only the port; RS485 adds address, speed and frame; Ethernet shows address, IP
    // address and TCP port but no port.
    QTest::newRow("USB") << int(itUSB) << port << address + rs485 + ethernet;
    QTest::newRow("RS485") << int(itRS485) << port + address + rs485 << ethernet;
    QTest::newRow("Ethernet") << int(itEthernet) << address + ethernet << port + rs485;
}

void tst_MainForm::visibilityPerInterface()
{
    QFETCH(int, interface);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, hidden);

    auto form = makeForm();
    // isVisible is false for every child of a window never shown, so the window must be on screen
    // first.
    form->show();
    // Through RS485 first, so that each case changes the selection.
    child<TRadioGroup>(*form, "rgInterface")->setItemIndex(interface == itRS485 ? itEthernet : itRS485);
    // Clicking the button goes through the same path as a user.
    child<TRadioGroup>(*form, "rgInterface")->button(interface)->click();
    QCOMPARE(int(form->FInterface), interface);
    for (const QString &name : shown)
        QVERIFY2(form->findChild<QWidget *>(name)->isVisible(), qPrintable(name));
    for (const QString &name : hidden)
        QVERIFY2(!form->findChild<QWidget *>(name)->isVisible(), qPrintable(name));
    // The device version list stays visible for every interface.
    QVERIFY(child<QComboBox>(*form, "cbDeviceVersion")->isVisible());
}

void tst_MainForm::ethernetEnablesCommandsWithoutPorts()
{
    // Interface=2 is Ethernet, the same value the close test expects to be saved.
    writeIni("[Main]\n[Connection]\nInterface=2\n");
    auto form = makeForm();
    // No system ports, so the list is empty, yet Ethernet needs none.
    QCOMPARE(child<QComboBox>(*form, "cbCOMPort")->count(), 0);
    QCOMPARE(form->FInterface, itEthernet);
    for (const char *name : {"btnReadDevice", "btnWriteDevice", "btnAutoConfig", "btnFactorySettings", "btnReset",
                             "btnOnline", "btnReadProfile", "btnLoadProfile", "btnReadDT", "btnWriteDT"})
        QVERIFY2(child<QPushButton>(*form, name)->isEnabled(), name);
    // Clearing counters stays off until a counter box is ticked, as lockAndUnlockRules shows.
    QVERIFY(!child<QPushButton>(*form, "btnDeleteCounters")->isEnabled());

    // Back to USB with no port: every device command is off.
    child<TRadioGroup>(*form, "rgInterface")->setItemIndex(itUSB);
    // Rebuilding the list reruns the panel's rule for the new interface.
    form->cbCOMPortDropDown();
    for (const char *name : {"btnReadDevice", "btnAutoConfig", "btnOnline", "btnReadProfile", "btnReadDT"})
        QVERIFY2(!child<QPushButton>(*form, name)->isEnabled(), name);
    // The work mode group goes off along with the device commands.
    QVERIFY(!child<TRadioGroup>(*form, "rgWorkMode")->isEnabled());
}

void tst_MainForm::disappearingPortClearsSelection()
{
    ports = {"COM3", "COM5"};
    writeIni("[Main]\nComPort='COM 5'\n");
    auto form = makeForm();
    QCOMPARE(form->GetComNumber(), 5);
    QVERIFY(child<QPushButton>(*form, "btnReadDevice")->isEnabled());

    ports = {"COM3"};
    // The new list lacks COM 5, so the old selection cannot be kept.
    form->cbCOMPortDropDown(); // the list is dropped down again
    const auto *list = child<QComboBox>(*form, "cbCOMPort");
    QCOMPARE(items(list), QStringList{"COM 3"});
    // The selection is cleared rather than moved to the remaining port.
    QCOMPARE(list->currentIndex(), -1);
    QCOMPARE(form->GetComNumber(), -1);
    QVERIFY(!child<QPushButton>(*form, "btnReadDevice")->isEnabled());
    QVERIFY(!child<QPushButton>(*form, "btnOnline")->isEnabled());
}

void tst_MainForm::detectionOffKeepsLowPortOnly_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("kept");

    // Turning detection off rebuilds the 16-port list: "COM 3" is within it and stays (3); "COM
    // 20" is not and is dropped (-1).
    QTest::newRow("COM 3 kept") << "COM 3" << 3;
    QTest::newRow("COM 20 dropped") << "COM 20" << -1;
}

void tst_MainForm::detectionOffKeepsLowPortOnly()
{
    QFETCH(QString, port);
    QFETCH(int, kept);

    ports = {"COM3", "COM20"};
    writeIni("[Main]\nComPort='" + port + "'\n");
    auto form = makeForm();
    // Detection is on by default, so "COM 20" from the system is present and selected at first.
    QCOMPARE(child<QComboBox>(*form, "cbCOMPort")->currentText(), port);
    // The click turns detection off.
    child<QCheckBox>(*form, "chbDetectCOMs")->click();
    QCOMPARE(child<QComboBox>(*form, "cbCOMPort")->count(), 16);
    QCOMPARE(form->GetComNumber(), kept);
}

void tst_MainForm::lockAndUnlockRules()
{
    auto form = makeForm(); // USB, no port
    // The state is set directly so LockControls can be checked without any device traffic.
    form->FState = TMachineState::msReadOnline;
    form->LockControls();
    QVERIFY(!child<QWidget>(*form, "tshConfig")->isEnabled());
    QVERIFY(!child<QWidget>(*form, "gbConnection")->isEnabled());
    QVERIFY(!child<QPushButton>(*form, "btnLoadFile")->isEnabled());
    // The report and the comparison are commands like the others.
    QVERIFY(!child<QPushButton>(*form, "btnReport")->isEnabled());
    QVERIFY(!child<QPushButton>(*form, "btnCompareDevice")->isEnabled());
    // During online reading the online button and page stay usable so the reading can be stopped.
    QVERIFY(child<QPushButton>(*form, "btnOnline")->isEnabled());
    QVERIFY(child<QWidget>(*form, "tshOnline")->isEnabled());

    // In any other reading state the online button is locked too.
    form->FState = TMachineState::msReadConfig;
    form->LockControls();
    QVERIFY(!child<QPushButton>(*form, "btnOnline")->isEnabled());

    // The window's rule enables the clock buttons and decides the profile
    // file button; the panel's rule ties the clock to the link and leaves the
    // profile file button alone.
    form->UnlockControls();
    QVERIFY(child<QWidget>(*form, "tshConfig")->isEnabled());
    QVERIFY(child<QPushButton>(*form, "btnReadDT")->isEnabled());
    QVERIFY(child<QPushButton>(*form, "btnLoadFile")->isEnabled());
    QVERIFY(child<QPushButton>(*form, "btnReport")->isEnabled());
    QVERIFY(!child<QPushButton>(*form, "btnLoadProfile")->isEnabled());
    QVERIFY(!child<QPushButton>(*form, "btnReadDevice")->isEnabled());
    // Enabled by hand to show that the panel's rule below does not touch it.
    child<QPushButton>(*form, "btnLoadProfile")->setEnabled(true);
    // Rebuilding the (empty) USB list turns the clock buttons off again.
    form->cbCOMPortDropDown();
    QVERIFY(!child<QPushButton>(*form, "btnReadDT")->isEnabled());
    QVERIFY(child<QPushButton>(*form, "btnLoadProfile")->isEnabled());

    // A ticked counter box allows clearing once a link is possible.
    child<QCheckBox>(*form, "chbOnCntr12")->setChecked(true);
    // Ethernet makes a link possible, which with a ticked counter box enables clearing.
    child<TRadioGroup>(*form, "rgInterface")->setItemIndex(itEthernet);
    QVERIFY(child<QPushButton>(*form, "btnDeleteCounters")->isEnabled());
    QVERIFY(!child<QPushButton>(*form, "btnSaveProfile")->isEnabled());
    // profileHeld decides the save-profile button at the next UnlockControls.
    form->profileHeld = [] { return true; };
    form->UnlockControls();
    QVERIFY(child<QPushButton>(*form, "btnSaveProfile")->isEnabled());
}

void tst_MainForm::buttonsAsDesigned_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<bool>("enabled");

    // Each row gives caption, tooltip (empty when none) and the enabled state right after
    // creation.
    QTest::newRow("btnReadDT") << "btnReadDT"
                               << "Odczytaj"
                               << "" << false;
    QTest::newRow("btnWriteDT") << "btnWriteDT"
                                << "Ustaw"
                                << "" << false;
    QTest::newRow("btnAutoConfig") << "btnAutoConfig"
                                   << "Autokonfiguracja"
                                   << "" << false;
    QTest::newRow("btnFactorySettings") << "btnFactorySettings"
                                        << "Przywróć ust. fabryczne"
                                        << "Przywróć ustawienia fabryczne" << false;
    QTest::newRow("btnReset") << "btnReset"
                              << "Reset"
                              << "" << false;
    QTest::newRow("btnDeleteCounters") << "btnDeleteCounters"
                                       << "Kasowanie liczników"
                                       << "" << false;
    QTest::newRow("btnLoadFile") << "btnLoadFile"
                                 << "Odczyt konf. z pliku"
                                 << "Odczyt konfiguracji z pliku" << true;
    QTest::newRow("btnSaveFile") << "btnSaveFile"
                                 << "Zapis konf. do pliku"
                                 << "Zapis konfiguracji do pliku" << true;
    QTest::newRow("btnReadDevice") << "btnReadDevice"
                                   << "Odczyt konf. z urządzenia"
                                   << "Odczyt konfiguracji z urządzenia" << false;
    QTest::newRow("btnWriteDevice") << "btnWriteDevice"
                                    << "Zapis konf. do urządzenia"
                                    << "Zapis konfiguracji do urządzenia" << false;
    QTest::newRow("btnOnline") << "btnOnline"
                               << "Odczyt online"
                               << "" << true;
    QTest::newRow("btnLoadProfile") << "btnLoadProfile"
                                    << "Odczyt profilu z pliku"
                                    << "" << true;
    QTest::newRow("btnSaveProfile") << "btnSaveProfile"
                                    << "Zapis profilu do pliku"
                                    << "" << false;
    QTest::newRow("btnReadProfile") << "btnReadProfile"
                                    << "Odczyt profilu z urządzenia"
                                    << "" << false;
}

void tst_MainForm::buttonsAsDesigned()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, hint);
    QFETCH(bool, enabled);

    // With no ports the window's own enabled states are what remain.
    auto form = makeForm(); // no ports: the panel's rule has not run
    auto *b = form->findChild<QPushButton *>(name);
    QVERIFY(b);
    QCOMPARE(b->text(), caption);
    QCOMPARE(b->toolTip(), hint);
    QCOMPARE(b->isEnabled(), enabled);
    // An enabled and a disabled picture of their own.
    const QIcon icon = b->icon();
    QVERIFY(!icon.isNull());
    // The normal and the disabled pixmap must differ, so the disabled look is not just a copy of
    // the enabled one.
    QVERIFY(icon.pixmap(16, QIcon::Normal).toImage() != icon.pixmap(16, QIcon::Disabled).toImage());
}

void tst_MainForm::onlinePictures()
{
    auto form = makeForm();
    auto *b = child<QPushButton>(*form, "btnOnline");
    // Snapshot of the idle picture to compare against after switching.
    const QImage idle = b->icon().pixmap(16).toImage();
    QVERIFY(!form->onlineRunning());
    form->setOnlineRunning(true);
    QVERIFY(form->onlineRunning());
    QVERIFY(b->icon().pixmap(16).toImage() != idle);
    form->setOnlineRunning(false);
    // Switching back restores exactly the idle picture.
    QCOMPARE(b->icon().pixmap(16).toImage(), idle);
}

void tst_MainForm::textsFitAtDesignedSize_data()
{
    QTest::addColumn<int>("interface");
    QTest::newRow("USB") << int(itUSB);
    QTest::newRow("RS485") << int(itRS485);
    QTest::newRow("Ethernet") << int(itEthernet);
}

void tst_MainForm::textsFitAtDesignedSize()
{
    QFETCH(int, interface);

    // The long second port name widens what the port list must fit.
    ports = {"COM1", "COM115"};
    auto form = makeForm();
    form->show();
    // Run once per interface, since each shows a different set of connection controls.
    child<TRadioGroup>(*form, "rgInterface")->setItemIndex(interface);
    // The states that show the most: firmware 1.0.0 with its long
    // hysteresis caption, a dynamic display that dims, manual switching and
    // the longest parameter captions and status texts.
    for (const char *name : {"lblScreen", "cbScreen", "nedHysteresis"})
        child<QWidget>(*form, name)->hide();
    for (const char *name : {"lblScreenChangeTime", "speScreenChangeTime", "lblScreenBacklightTime",
                             "speScreenBacklightTime", "chbChangeState", "chbState", "speHysteresis", "nedParameter5"})
        child<QWidget>(*form, name)->show();
    child<QLabel>(*form, "lblHysteresis")->setText("Współczynnik przesunięcia strefy nieczułości [%]:");
    child<QLabel>(*form, "lblParameter4")->setText("Czas wyłączania stopnia przy innym charakterze sieci [s]:");
    child<QLabel>(*form, "lblParameter5")->setText("Moc zainstalowanego kondensatora (-)/dławika (+) [kvar]:");
    form->SetStatus(QStringLiteral("Nr: 012-0000345"), 0);
    form->SetStatus(QStringLiteral("Fw.: 1.3.0"), 1);
    form->SetStatus(QStringLiteral("Data produkcji: 2021-12-31"), 2);
    form->SetStatus(QStringLiteral("Synch.: 2021-12-31 23:59"), 3);
    form->SetStatus(QStringLiteral("Przywracanie ustawień fabrycznych..."), 4);
    auto *pages = child<QTabWidget>(*form, "pcMain");
    auto *online = child<QTabWidget>(*form, "pcOnline");
    for (int p = 0; p < pages->count(); ++p) {
        pages->setCurrentIndex(p);
        // Only main page 3 holds the online subpages; every other page is checked once.
        for (int o = 0; o < (p == 3 ? online->count() : 1); ++o) {
            online->setCurrentIndex(o);
            // Lets pending layout updates finish before sizes are read.
            QCoreApplication::processEvents();
            // The window stays at its designed size and cannot be resized.
            QCOMPARE(form->size(), QSize(674, 636));
            QCOMPARE(form->minimumSize(), form->maximumSize());
            // Each visible label without word wrap and with text, each button and each combo box
            // must be at least as wide as its size hint and as tall as its minimum size hint; Qt's
            // internal qt_ children are skipped.
            for (QWidget *w : form->findChildren<QWidget *>()) {
                if (!w->isVisible())
                    continue;
                const auto *label = qobject_cast<QLabel *>(w);
                const bool text = (label && !label->wordWrap() && !label->text().isEmpty()) ||
                                  qobject_cast<QAbstractButton *>(w) || qobject_cast<QComboBox *>(w);
                if (text && !w->objectName().startsWith("qt_"))
                    QVERIFY2(w->width() >= w->sizeHint().width() && w->height() >= w->minimumSizeHint().height(),
                             qPrintable(QStringLiteral("%1 %2x%3 < %4x%5")
                                            .arg(w->objectName())
                                            .arg(w->width())
                                            .arg(w->height())
                                            .arg(w->sizeHint().width())
                                            .arg(w->minimumSizeHint().height())));
            }
        }
    }
    // Tabs of the online page show their captions in full.
    for (int o = 0; o < online->count(); ++o)
        QVERIFY(online->tabBar()->tabRect(o).width() >= online->fontMetrics().horizontalAdvance(online->tabText(o)));
}

QTEST_MAIN(tst_MainForm)
#include "tst_mainform.moc"
