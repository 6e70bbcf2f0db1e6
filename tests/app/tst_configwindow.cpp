// The configuration in the real window against the simulator: the comparison
// uses everything the form holds, commands are no edits, and a value the
// device would refuse sends nothing.

#include <QtTest>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "app/sequencertexts.h"
#include "app/ui/configfiles.h"
#include "device/configcheck.h"
#include "device/configfile.h"
#include "device/ui/numberedit.h"
#include "support/windowsim.h"
#include "ui_mainform.h"

class tst_ConfigWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<WindowSim> w;

    Ui::TMainForm *ui() const { return w->ui(); }

private slots:
    void init() { w = std::make_unique<WindowSim>(); }
    void cleanup() { w.reset(); }

    // Read, compare: nothing. Two fields of two outputs edited: exactly
    // those. Written, compared again: nothing.
    void comparisonUsesTheWholeForm()
    {
        QVERIFY(w->connectToSim({QStringLiteral("--fw"), QStringLiteral("1.3.0")}));
        QVERIFY(w->press(ui()->btnReadDevice));
        QVERIFY2(w->errors.isEmpty(), qPrintable(w->errors.join(';')));

        QVERIFY(w->press(ui()->btnCompareDevice));
        QCOMPARE(w->changeLists, 1);
        QCOMPARE(w->changeRows, QStringList());

        ui()->cbOutput->setCurrentIndex(1);
        ui()->speParameter2->setValue(33);
        ui()->cbOutput->setCurrentIndex(4);
        ui()->nedParameter5->setText(QStringLiteral("-7.5"));
        const QStringList edits = {
            QStringLiteral("Wyjście 2: Czas zwłoki załączania stopnia [s]: 20 → 33"),
            QStringLiteral("Wyjście 5: Moc zainstalowanego kondensatora (-)/dławika (+) [kvar]: -15.0 → -7.5"),
        };
        QVERIFY(w->press(ui()->btnCompareDevice));
        QCOMPARE(w->changeLists, 2);
        QCOMPARE(w->changeRows, edits);
        QVERIFY(w->sim.writes().isEmpty());

        QVERIFY(w->press(ui()->btnWriteDevice));
        QVERIFY2(w->errors.isEmpty(), qPrintable(w->errors.join(';')));
        QCOMPARE(w->changeRows, edits);
        QCOMPARE(w->sim.writes().size(), 16);

        QVERIFY(w->press(ui()->btnCompareDevice));
        QCOMPARE(w->changeLists, 4);
        QCOMPARE(w->changeRows, QStringList());
    }

    // Clearing counters leaves its masks in the record: no edit to ask about.
    void commandsAreNoEdits()
    {
        QVERIFY(w->connectToSim());
        QVERIFY(w->press(ui()->btnReadDevice));
        ui()->chbWorkTimeCntr1->click();
        ui()->chbOnCntr2->click();
        QVERIFY(w->press(ui()->btnDeleteCounters));
        QVERIFY(w->sim.writes().last().startsWith(QStringLiteral("16 19 1 2 ")));
        w->questions.clear();
        QVERIFY(w->press(ui()->btnReadDevice));
        QVERIFY2(!w->questions.contains(SeqText::AskDiscardEdits), qPrintable(w->questions.join(';')));

        // A real edit still asks.
        ui()->speRatedVoltage->setValue(ui()->speRatedVoltage->value() == 230 ? 231 : 230);
        QVERIFY(w->press(ui()->btnReadDevice));
        QVERIFY(w->questions.contains(SeqText::AskDiscardEdits));
        QVERIFY(w->errors.isEmpty());
    }

    // A file whose language and a parameter of a hidden output the device
    // would refuse: the write says which field and what is allowed, and
    // sends nothing.
    void refusedValueSendsNothing()
    {
        QVERIFY(w->connectToSim());
        TConfig cfg{};
        TOutputStates states{};
        cfg.Control = {300, 958, 200, 10, 400};
        cfg.Connection = {1, 3, 0};
        cfg.Language = 2;
        cfg.Outputs[8] = {omStageL1, 60, 1200, 20, 10, -50};
        const QString file = w->dir->filePath(QStringLiteral("bad.qzm"));
        QVERIFY(SaveConfigFile(file, cfg, states));
        w->session->configFiles()->setFileChooser([&file](const TConfigFiles::TFileDialog &) { return file; });
        ui()->btnLoadFile->click();
        QVERIFY2(w->errors.isEmpty(), qPrintable(w->errors.join(';')));

        QVERIFY(w->press(ui()->btnWriteDevice));
        QCOMPARE(w->errors, QStringList{ConfigCheckText::OutOfRange.arg(QStringLiteral("Język"),
                                                                         QStringLiteral("2 (spoza listy)"),
                                                                         QStringLiteral("Polski, English"))});
        QCOMPARE(w->changeLists, 0);
        QVERIFY(w->sim.writes().isEmpty());
        QVERIFY(ui()->btnWriteDevice->isEnabled());

        // The language mended, the output's delay is next.
        ui()->cbLanguage->setCurrentIndex(0);
        w->errors.clear();
        QVERIFY(w->press(ui()->btnWriteDevice));
        QCOMPARE(w->errors, QStringList{ConfigCheckText::OutOfRange.arg(
                                QStringLiteral("Wyjście 9: Czas zwłoki załączania stopnia [s]"), QStringLiteral("1200"),
                                QStringLiteral("od 0 do 999"))});
        QVERIFY(w->sim.writes().isEmpty());
    }
};

QTEST_MAIN(tst_ConfigWindow)
#include "tst_configwindow.moc"
