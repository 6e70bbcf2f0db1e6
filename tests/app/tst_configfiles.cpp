// "Odczyt konf. z pliku" and "Zapis konf. do pliku" on the real window,
// offscreen, with real files: golden round trips through every control,
// the dialogs' settings and every way a file operation can fail.

#include <QtTest>

#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>

#include <cstring>

#include "app/sequencer.h"
#include "app/sequencertexts.h"
#include "app/ui/configeditor.h"
#include "app/ui/configfiles.h"
#include "app/ui/mainform.h"
#include "app/ui/messagebox.h"
#include "device/atomicsave.h"
#include "device/configfile.h"
#include "device/ui/numberedit.h"
#include "device/ui/radiogroup.h"
#include "modbus/modbusdevice.h"
#include "support/testhost.h"
#include "ui_mainform.h"

namespace
{

// A record the editor shows exactly: tg and cos agree, the hysteresis fits
// firmware 1.2.0, the clock is a date; the words the editor never touches
// carry marks of their own.
TConfig sampleConfig()
{
    // Outputs not set below are off with defaults; output 12 carries the raw mode code 5, which
    // must also come back byte for byte.
    TConfig c{};
    c.UnlockWrite = 0x1234;
    c.Control = {-484, 900, 150, 123, 400};
    c.DateTime = {2023, 4, 5, 6, 7, 8, 1};
    c.Connection = {17, 2, 1};
    c.Mode = 1;
    c.AutoConfig = 0xA5A5;
    c.DeleteCntr = {0x0FFF, 0x0003, 0x5A5A};
    c.FactorySettings = 0x1111;
    c.Reset = 0x2222;
    c.Language = 1;
    c.Display = {1, 7, 30};
    for (TOutputCfg &o : c.Outputs)
        o = {omOff, 10, 10, 10, 10, 0};
    c.Outputs[0] = {omStage3Phase, 20, 21, 22, 23, -125};
    c.Outputs[1] = {omPowerGuard, 0, 0, 10, 10, 500};
    c.Outputs[11] = {5, 1, 2, 3, 4, 5};
    c.Special = {123, 4567890, 1, 2, {2019, 12, 31}};
    return c;
}

TOutputStates sampleStates()
{
    // Output 1 has only its change-state flag set; output 6 has both flags.
    TOutputStates s{};
    s[0] = {true, false};
    s[5] = {true, true};
    return s;
}

QByteArray fileBytes(const TConfig &cfg, const TOutputStates &states)
{
    // A file is the configuration image followed by the output states, 238 bytes for the sample.
    return ConfigToFileBytes(cfg) + OutputStatesToFileBytes(states);
}

QByteArray readAll(const QString &name)
{
    QFile f(name);
    // Gives an empty array when the file cannot be opened.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString &name, const QByteArray &bytes)
{
    QFile f(name);
    // True only when the file opened and every byte was written.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace

// Builds the real window with the editor and the file actions, replacing message boxes and file
// dialogs by recorders. Loading and saving then run end to end on files in a temporary folder.
class tst_ConfigFiles : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void loadShowsEveryField();
    void editedFieldIsTheOnlyChange_data();
    void editedFieldIsTheOnlyChange();
    void dialogsStartInConfigurationFolder();
    void nameWithoutExtensionGetsQzm_data();
    void nameWithoutExtensionGetsQzm();
    void failedLoadChangesNothing_data();
    void failedLoadChangesNothing();
    void editsAreNotDiscardedUnasked();
    void failedSaveShowsMessage();
    void badValueStopsSaveBeforeDialog();
    void shortFileKeepsFlags();
    void noDateKeepsDatePicker();

private:
    Ui::TMainForm *ui() const { return form->widgets(); }
    QString path(const QString &name) const { return dir->filePath(name); }
    void load(const QString &name);
    void save(const QString &name);
    // What saving would write now, without a dialog.
    QByteArray collected();

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<TestHost> host;
    std::unique_ptr<TModbusDevice> device;
    std::unique_ptr<TSequencer> seq;
    std::unique_ptr<TMainForm> form;
    TConfigEditor *editor = nullptr;
    TConfigFiles *files = nullptr;
    QStringList messages;
    QList<TConfigFiles::TFileDialog> dialogs;
    QString answer;
    // The answer to "discard the edits?".
    bool discard = true;
    bool dialogOverUnlocked = false;
};

void tst_ConfigFiles::init()
{
    messages.clear();
    dialogs.clear();
    dialogOverUnlocked = false;
    discard = true;
    // Any question with a Yes button is the discard question and gets the answer in discard; other
    // messages get Ok.
    MessageBox::setHandler([this](const QString &text, QMessageBox::Icon, QMessageBox::StandardButtons buttons) {
        messages << text;
        if (buttons & QMessageBox::Yes)
            return discard ? QMessageBox::Yes : QMessageBox::No;
        return QMessageBox::Ok;
    });
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    TMainForm::TEnvironment env;
    env.executablePath = path(QStringLiteral("QZMCfg"));
    env.isWritableDir = [](const QString &) { return true; };
    form = std::make_unique<TMainForm>(env);
    host = std::make_unique<TestHost>();
    device = std::make_unique<TModbusDevice>();
    seq = std::make_unique<TSequencer>(device.get(), host.get());
    editor = new TConfigEditor(form.get(), seq.get());
    files = new TConfigFiles(form.get(), seq.get(), editor);
    // The file chooser records each dialog's settings and returns answer, where an empty answer
    // cancels. It also notes whether the window was still unlocked while the dialog was open.
    files->setFileChooser([this](const TConfigFiles::TFileDialog &d) {
        dialogs << d;
        // The window is locked while a dialog is open.
        if (ui()->btnLoadFile->isEnabled() || ui()->tshConfig->isEnabled())
            dialogOverUnlocked = true;
        return answer;
    });
}

void tst_ConfigFiles::cleanup()
{
    // Closed first, as the program closes it: the edit that has the focus
    // reacts to losing it while the window is still whole.
    form->hide();
    form.reset();
    seq.reset();
    device.reset();
    host.reset();
    MessageBox::setHandler({});
}

// After a load the window must be unlocked again and no longer loading, whatever the outcome.
void tst_ConfigFiles::load(const QString &name)
{
    answer = name;
    ui()->btnLoadFile->click();
    QVERIFY(!dialogOverUnlocked);
    QVERIFY(!seq->FLoading);
    QVERIFY(ui()->btnSaveFile->isEnabled());
    QVERIFY(ui()->tshOutputs->isEnabled());
}

void tst_ConfigFiles::save(const QString &name)
{
    answer = name;
    ui()->btnSaveFile->click();
    QVERIFY(!dialogOverUnlocked);
    QVERIFY(ui()->btnLoadFile->isEnabled());
    QVERIFY(ui()->tshConfig->isEnabled());
}

// FormToConfig writes the shown output's state boxes into seq->FOutputStates. Swapping a copy in,
// collecting, and swapping back leaves the collected states in states while the sequencer keeps
// its own. cfg starts from the stored record, so words the editor never touches keep their stored
// values.
QByteArray tst_ConfigFiles::collected()
{
    TConfig cfg = seq->DeviceCfg;
    TOutputStates states = seq->FOutputStates;
    std::swap(states, seq->FOutputStates);
    editor->FormToConfig(cfg);
    std::swap(states, seq->FOutputStates);
    return fileBytes(cfg, states);
}

void tst_ConfigFiles::loadShowsEveryField()
{
    // The sample file is 238 bytes long.
    const QByteArray original = fileBytes(sampleConfig(), sampleStates());
    QCOMPARE(original.size(), 238);
    QVERIFY(writeAll(path("a.qzm"), original));
    load(path("a.qzm"));
    QVERIFY(messages.isEmpty());

    // No device read since start: edited as 1.2.0.
    QCOMPARE(ui()->cbDeviceVersion->currentText(), QStringLiteral("1.2.0"));
    QVERIFY(editor->tgSelected());
    QCOMPARE(ui()->nedPowerFactor->text(), QStringLiteral("-0.484"));
    QCOMPARE(ui()->rgNetworkNature->ItemIndex(), 1);
    QCOMPARE(ui()->nedHysteresis->text(), QStringLiteral("0.15"));
    // The stored 150 shows as 0.15, the multiplier 123 as 12.3, and the fifth parameter -125 as
    // -12.5.
    QCOMPARE(ui()->nedCurrentMultiplier->text(), QStringLiteral("12.3"));
    QCOMPARE(ui()->speRatedVoltage->value(), 400);
    QCOMPARE(ui()->dtpDate->date(), QDate(2023, 4, 5));
    QCOMPARE(ui()->dtpTime->time(), QTime(6, 7, 8));
    QVERIFY(ui()->chbAutoTimeChange->isChecked());
    QCOMPARE(ui()->speAddress->value(), 17);
    QCOMPARE(ui()->cbSpeed->currentText(), QStringLiteral("9600"));
    QCOMPARE(ui()->cbFrame->currentText(), QStringLiteral("8E1"));
    QCOMPARE(ui()->cbLanguage->currentText(), QStringLiteral("English"));
    QCOMPARE(ui()->rgDisplayMode->ItemIndex(), 1);
    QCOMPARE(ui()->speScreenChangeTime->value(), 7);
    QCOMPARE(ui()->rgScreenBacklight->ItemIndex(), 1);
    QCOMPARE(ui()->speScreenBacklightTime->value(), 30);
    QCOMPARE(ui()->rgWorkMode->ItemIndex(), 1);

    QCOMPARE(ui()->cbOutput->currentText(), QStringLiteral("1"));
    QCOMPARE(ui()->cbOutputMode->currentText(), QStringLiteral("Kompensacja trójfazowa"));
    QCOMPARE(ui()->speParameter1->value(), 20);
    QCOMPARE(ui()->speParameter4->value(), 23);
    QCOMPARE(ui()->nedParameter5->text(), QStringLiteral("-12.5"));
    QVERIFY(ui()->chbChangeState->isChecked());
    QVERIFY(!ui()->chbState->isChecked());

    // Every output as written, and a whole save gives the file back.
    ui()->cbOutput->setCurrentIndex(1);
    QCOMPARE(ui()->cbOutputMode->currentText(), QStringLiteral("Strażnik mocy"));
    QVERIFY(ui()->speParameter3->isHidden());
    QCOMPARE(ui()->speParameter5->value(), 500);
    ui()->cbOutput->setCurrentIndex(5);
    QVERIFY(ui()->chbChangeState->isChecked());
    QVERIFY(ui()->chbState->isChecked());
    ui()->cbOutput->setCurrentIndex(0);

    save(path("b.qzm"));
    QVERIFY(messages.isEmpty());
    QCOMPARE(readAll(path("b.qzm")), original);
}

// Each row gives the byte offset of one field in the file and the value typed into its control.
void tst_ConfigFiles::editedFieldIsTheOnlyChange_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("value");

    QTest::newRow("rated voltage") << 10 << 231;
    // The offset is built as 54, plus one 12-byte output, plus 10 bytes into output 2.
    QTest::newRow("output 2, parameter 5") << 54 + 12 + 10 << 600;
    // Past the image there are two bytes per output; output 6's state byte is at 214 + 10 + 1.
    QTest::newRow("output 6, state") << 214 + 2 * 5 + 1 << 0;
}

void tst_ConfigFiles::editedFieldIsTheOnlyChange()
{
    QFETCH(int, offset);
    QFETCH(int, value);

    const QByteArray original = fileBytes(sampleConfig(), sampleStates());
    QVERIFY(writeAll(path("a.qzm"), original));
    load(path("a.qzm"));

    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    if (tag == QLatin1String("rated voltage")) {
        ui()->speRatedVoltage->setValue(value);
    } else if (tag.startsWith(QLatin1String("output 2"))) {
        ui()->cbOutput->setCurrentIndex(1);
        ui()->speParameter5->setValue(value);
    } else {
        ui()->cbOutput->setCurrentIndex(5);
        ui()->chbState->setChecked(value != 0);
    }
    save(path("b.qzm"));

    const QByteArray saved = readAll(path("b.qzm"));
    QCOMPARE(saved.size(), 238);
    QByteArray expected = original;
    // Image fields are two bytes written low byte first, so 600 becomes 0x58 then 0x02. The state
    // bytes past the image are single bytes.
    if (offset >= ConfigImageSize) {
        expected[offset] = char(value);
    } else {
        expected[offset] = char(value & 0xFF);
        expected[offset + 1] = char(value >> 8);
    }
    QCOMPARE(saved, expected);

    // Reloading brings the same values back.
    ui()->speRatedVoltage->setValue(100);
    load(path("b.qzm"));
    QCOMPARE(collected(), expected);
}

// An empty answer cancels both dialogs. Both start in the Konfiguracje folder next to the
// executable, with the QZM filter and qzm as the default suffix.
void tst_ConfigFiles::dialogsStartInConfigurationFolder()
{
    answer.clear();
    ui()->btnLoadFile->click();
    ui()->btnSaveFile->click();
    QCOMPARE(dialogs.size(), 2);
    const QString folder = QDir(dir->path()).filePath(QStringLiteral("Konfiguracje"));
    QCOMPARE(dialogs[0].kind, TConfigFiles::TDialogKind::dkOpen);
    QCOMPARE(dialogs[1].kind, TConfigFiles::TDialogKind::dkSave);
    for (const auto &d : dialogs) {
        QCOMPARE(QDir::cleanPath(d.directory), folder);
        QCOMPARE(d.filter, QStringLiteral("Pliki konfiguracyjne QZM-1 (*.qzm)"));
        QCOMPARE(d.defaultSuffix, QStringLiteral("qzm"));
    }
    // Cancelled both: nothing written, nothing shown, the window free.
    QVERIFY(messages.isEmpty());
    QVERIFY(!seq->FLoading);
    QVERIFY(ui()->btnLoadFile->isEnabled());
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList());
}

// The qzm suffix is added only when the file name itself has no extension; a dot in a folder name
// does not count.
void tst_ConfigFiles::nameWithoutExtensionGetsQzm_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");

    QTest::newRow("no extension") << "plain"
                                  << "plain.qzm";
    QTest::newRow("own extension") << "copy.bak"
                                   << "copy.bak";
    QTest::newRow("dotted folder") << "v1.2/plain"
                                   << "v1.2/plain.qzm";
}

void tst_ConfigFiles::nameWithoutExtensionGetsQzm()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);

    // The folder is made first so that the dotted-folder row has somewhere to write.
    QVERIFY(QDir(dir->path()).mkpath(QStringLiteral("v1.2")));
    save(path(typed));
    QVERIFY(messages.isEmpty());
    QCOMPARE(QFileInfo(path(written)).size(), qint64(238));
}

void tst_ConfigFiles::failedLoadChangesNothing_data()
{
    QTest::addColumn<QString>("name");
    // The empty row's QByteArray("") is empty but not null, so a zero-length file is written for
    // it.
    QTest::addColumn<QByteArray>("bytes"); // null: none written
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing file") << "missing.qzm" << QByteArray() << ConfigFileText::CannotOpen;
    QTest::newRow("folder") << "folder.qzm" << QByteArray() << ConfigFileText::CannotOpen;
    QTest::newRow("empty") << "empty.qzm" << QByteArray("") << ConfigFileText::WrongSize.arg(0);
    QTest::newRow("truncated") << "cut.qzm" << fileBytes(sampleConfig(), sampleStates()).left(120)
                               << ConfigFileText::WrongSize.arg(120);
    // 238 bytes of text have the right size but fail on the flags.
    QTest::newRow("text") << "text.qzm" << QByteArray(238, 'T') << ConfigFileText::BadFlags;
    QTest::newRow("10 MB") << "big.qzm" << QByteArray(10 * 1024 * 1024, '\0')
                           << ConfigFileText::WrongSize.arg(10 * 1024 * 1024);
}

void tst_ConfigFiles::failedLoadChangesNothing()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    // A folder named folder.qzm exists for every row; loading it fails to open.
    QVERIFY(QDir(dir->path()).mkpath(QStringLiteral("folder.qzm")));
    if (!bytes.isNull())
        QVERIFY(writeAll(path(name), bytes));

    QVERIFY(writeAll(path("a.qzm"), fileBytes(sampleConfig(), sampleStates())));
    load(path("a.qzm"));
    ui()->speRatedVoltage->setValue(321);
    ui()->cbOutput->setCurrentIndex(1);
    ui()->speParameter5->setValue(700);
    // The stored record and the form are both captured after the edits, so the failed load can be
    // shown to leave each of them untouched.
    const QByteArray record = fileBytes(seq->DeviceCfg, seq->FOutputStates);
    const QByteArray form = collected();

    load(path(name));
    // The pending edits first raise the discard question, answered Yes. The failure then names the
    // file in native separators with its reason.
    QCOMPARE(messages, (QStringList{SeqText::AskDiscardEdits,
                                    ConfigFileText::LoadFailedBecause.arg(QDir::toNativeSeparators(path(name)), reason)}));
    QVERIFY(!this->form->resultText().contains(path(name)));
    QCOMPARE(fileBytes(seq->DeviceCfg, seq->FOutputStates), record);
    QCOMPARE(collected(), form);
    // The selected output and its unsaved value are still shown.
    QCOMPARE(ui()->cbOutput->currentIndex(), 1);
    QCOMPARE(ui()->speParameter5->value(), 700);
}

void tst_ConfigFiles::failedSaveShowsMessage()
{
    // The failure, then why.
    save(path("no such folder/a.qzm"));
    QCOMPARE(messages, QStringList{QStringLiteral("Nie można zapisać pliku z konfiguracją!\n") +
                                   SaveText::FolderMissing.arg(QDir::toNativeSeparators(path("no such folder")))});

    // A folder in the way of the file: the save fails, the folder stays.
    messages.clear();
    QVERIFY(QDir(dir->path()).mkpath(QStringLiteral("taken.qzm")));
    save(path("taken.qzm"));
    QCOMPARE(messages, QStringList{QStringLiteral("Nie można zapisać pliku z konfiguracją!\n") +
                                   SaveText::IsFolder.arg(QDir::toNativeSeparators(path("taken.qzm")))});
    QVERIFY(QFileInfo(path("taken.qzm")).isDir());
}

// A bad value fails the check before any file dialog opens: no dialog is recorded, no file is
// written, and the focus goes to the failing edit on the configuration tab.
void tst_ConfigFiles::badValueStopsSaveBeforeDialog()
{
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    ui()->nedPowerFactor->setText(QStringLiteral("1.5"));
    save(path("a.qzm"));
    QVERIFY(dialogs.isEmpty());
    QCOMPARE(messages, QStringList{QStringLiteral("Współczynnik mocy poza dopuszczlnym zakresem!")});
    QCOMPARE(ui()->pcMain->currentWidget(), ui()->tshConfig);
    QCOMPARE(form->focusWidget(), static_cast<QWidget *>(ui()->nedPowerFactor));
    QVERIFY(!QFile::exists(path("a.qzm")));
}

// A file holding only the configuration image loads the image and leaves the stored output flags
// as they were.
void tst_ConfigFiles::shortFileKeepsFlags()
{
    seq->FOutputStates[3] = {true, true};
    QVERIFY(writeAll(path("short.qzm"), ConfigToFileBytes(sampleConfig())));
    load(path("short.qzm"));
    QVERIFY(messages.isEmpty());
    QCOMPARE(seq->FOutputStates[3], (TOutputState{true, true}));
    QCOMPARE(seq->DeviceCfg.Special.SN, quint32(4567890));
    QCOMPARE(ui()->speAddress->value(), 17);
}

// A record with month 0 has no date, so the date picker keeps its own date while the rest of the
// record loads.
void tst_ConfigFiles::noDateKeepsDatePicker()
{
    ui()->dtpDate->setDate(QDate(2022, 8, 9));
    TConfig cfg = sampleConfig();
    cfg.DateTime.Month = 0;
    QVERIFY(writeAll(path("nodate.qzm"), fileBytes(cfg, sampleStates())));
    load(path("nodate.qzm"));
    QVERIFY(messages.isEmpty());
    QCOMPARE(ui()->dtpDate->date(), QDate(2022, 8, 9));
    QCOMPARE(ui()->speRatedVoltage->value(), 400);
}

// Edits that were neither written nor saved are not lost to a load unasked;
// after a save or a load there is nothing to ask about.
void tst_ConfigFiles::editsAreNotDiscardedUnasked()
{
    QVERIFY(writeAll(path("a.qzm"), fileBytes(sampleConfig(), sampleStates())));
    // Loading twice in a row asks nothing, because there is nothing edited to lose.
    load(path("a.qzm"));
    load(path("a.qzm"));
    QVERIFY(messages.isEmpty());

    ui()->speRatedVoltage->setValue(321);
    // Answering No to the discard question stops the load before its file dialog opens, so the
    // count stays at the two earlier dialogs.
    discard = false;
    answer = path("a.qzm");
    ui()->btnLoadFile->click();
    QCOMPARE(messages, QStringList{SeqText::AskDiscardEdits});
    QVERIFY(dialogs.size() == 2); // the file dialog did not open
    QCOMPARE(ui()->speRatedVoltage->value(), 321);

    // A save leaves nothing unsaved, so the next load asks nothing and reports the file it loaded.
    save(path("b.qzm"));
    messages.clear();
    load(path("a.qzm"));
    QVERIFY(messages.isEmpty());
    QCOMPARE(form->resultText(), QStringLiteral("Wczytano konfigurację z pliku %1").arg(QDir::toNativeSeparators(path("a.qzm"))));
}

QTEST_MAIN(tst_ConfigFiles)
#include "tst_configfiles.moc"
