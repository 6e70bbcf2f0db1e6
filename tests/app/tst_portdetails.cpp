/*
 * Checks how a numbered serial port is turned into a device and described. A real pseudo-terminal
 * pinned to a port number serves as an existing device that no enumeration lists. The access check
 * and the system port source are replaced with lambdas, and each test reads back the TPortDetails
 * fields and the one-line summary. The last test builds the main window from a temporary settings
 * file and follows the same text into the port list's tooltip and into the elided label under the
 * list.
 */
#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "app/comports.h"
#include "app/portdetails.h"
#include "app/ui/mainform.h"
#include "app/ui/portdeviceview.h"
#include "modbus/serialportnames.h"

namespace
{

// A real pseudo-terminal: a device that exists but that no system
// enumeration reports, as a pinned port is.
class TPty
{
public:
    // Opens a master with no controlling terminal, then grants and unlocks its slave; path gets
    // the slave's name only when all three steps succeed, so an empty path means no device could
    // be made.
    TPty()
    {
        fd = posix_openpt(O_RDWR | O_NOCTTY);
        if (fd >= 0 && grantpt(fd) == 0 && unlockpt(fd) == 0)
            path = QString::fromLocal8Bit(ptsname(fd));
    }
    // fd stays -1 when posix_openpt failed, so only an opened master is closed.
    ~TPty()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int fd = -1;
    QString path;
};

} // namespace

class tst_PortDetails : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test slot: empty arguments restore the default access check, pinned ports
    // and system port source, so one test's pins or refusals never reach the next.
    void cleanup()
    {
        PortDetails::setAccessCheck({});
        SerialPortNames::setPinnedPorts({});
        ComPorts::setSystemPortSource({});
    }

    void pinnedDevice()
    {
        TPty pty;
        QVERIFY(!pty.path.isEmpty());
        // Port 40 is known only through this pin, because no system enumeration reports a pty.
        SerialPortNames::setPinnedPorts({{40, pty.path}});
        const TPortDetails d = PortDetails::forNumber(40);
        QCOMPARE(d.number, 40);
        QCOMPARE(d.device, pty.path);
        QVERIFY(d.exists);
        QVERIFY(d.accessible);
        // A pinned pty has no adapter description, so the summary is the bare device path.
        QVERIFY(d.description.isEmpty());
        QCOMPARE(PortDetails::summary(d), pty.path);
    }

    void refusedDeviceNamesItsGroup()
    {
        TPty pty;
        SerialPortNames::setPinnedPorts({{40, pty.path}});
        QString asked;
        // Records the device it was asked about and refuses it, so the test sees both that
        // forNumber checks the pinned path and how a refusal is reported.
        PortDetails::setAccessCheck([&](const QString &device) {
            asked = device;
            return false;
        });
        const TPortDetails d = PortDetails::forNumber(40);
        QCOMPARE(asked, pty.path);
        QVERIFY(d.exists);
        QVERIFY(!d.accessible);
        // The group cannot be predicted here, but it must be filled, because the summary embeds it
        // in the refusal suffix.
        QVERIFY(!d.group.isEmpty());
        QCOMPARE(PortDetails::summary(d), pty.path + QStringLiteral(" (brak uprawnień: grupa „%1”)").arg(d.group));
    }

    void missingDevice()
    {
        SerialPortNames::setPinnedPorts({{41, QStringLiteral("/dev/pts/nie-ma-takiego")}});
        const TPortDetails d = PortDetails::forNumber(41);
        QVERIFY(!d.exists);
        QCOMPARE(PortDetails::summary(d), QStringLiteral("/dev/pts/nie-ma-takiego (brak urządzenia)"));
    }

    void describedAdapter()
    {
        // Filled by hand rather than through forNumber, so only summary's formatting is tested:
        // with a description, path and description are joined by a dash.
        TPortDetails d;
        d.device = QStringLiteral("/dev/ttyUSB0");
        d.description = QStringLiteral("FT232R USB UART");
        d.exists = d.accessible = true;
        QCOMPARE(PortDetails::summary(d), QStringLiteral("/dev/ttyUSB0 — FT232R USB UART"));
    }

    void presentFollowsTheList()
    {
        TPty pty;
        SerialPortNames::setPinnedPorts({{40, pty.path}});
        // The source reports the name COM40 while the pin is keyed by 40; present() must map the
        // name to the pinned path, and exactly one entry means the pin adds no second entry for
        // the same port.
        ComPorts::setSystemPortSource([] { return QStringList{QStringLiteral("COM40")}; });
        const QList<TPortDetails> list = PortDetails::present();
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().device, pty.path);
    }

    // The window shows the selected port's device under the list and as its
    // hint; a refused device is marked once the list is opened again.
    void windowShowsSelectedDevice()
    {
        TPty pty;
        QTemporaryDir dir;
        QFile ini(dir.filePath(QStringLiteral("QZMCfg.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // Selects port 'COM 40' with detection on and maps that spaced name to the pty path, which
        // is how the window learns the pinned device.
        ini.write(
            QStringLiteral("[Main]\nDetectCOM=1\nComPort='COM 40'\n[SerialPorts]\nCOM 40=%1\n").arg(pty.path).toUtf8());
        ini.close();
        ComPorts::setSystemPortSource([] { return QStringList{QStringLiteral("COM40")}; });

        TMainForm::TEnvironment env;
        env.executablePath = dir.filePath(QStringLiteral("QZMCfg"));
        // Every directory counts as writable, so the result does not depend on the test machine's
        // permissions.
        env.isWritableDir = [](const QString &) { return true; };
        TMainForm form(env);
        auto *list = form.findChild<QComboBox *>(QStringLiteral("cbCOMPort"));
        auto *label = form.findChild<TElidedLabel *>(QStringLiteral("lblCOMDevice"));
        QVERIFY(list && label);
        QCOMPARE(list->currentText(), QStringLiteral("COM 40"));
        const QString expected = QStringLiteral("COM 40: ") + pty.path;
        QCOMPARE(list->toolTip(), expected);
        QCOMPARE(label->fullText(), expected);
        QCOMPARE(label->toolTip(), expected);

        // Refuse every device from now on; activated is emitted by hand so that the list refreshes
        // as if it were opened again.
        PortDetails::setAccessCheck([](const QString &) { return false; });
        emit list->activated(list->currentIndex());
        QVERIFY(list->toolTip().startsWith(expected + QStringLiteral(" (brak uprawnień: grupa „")));
        QCOMPARE(label->fullText(), list->toolTip());

        // Ethernet hides the list and the label with it.
        list->setVisible(false);
        QVERIFY(label->isHidden());
        list->setVisible(true);
        QVERIFY(!label->isHidden());
        form.close();
    }
};

QTEST_MAIN(tst_PortDetails)
#include "tst_portdetails.moc"
