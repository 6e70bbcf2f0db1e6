/*
 * Main window of the program. The constructor builds the designed widgets, then sets up icons, the
 * status bar and signal wiring, then resolves the program, configuration and documents paths and
 * loads the stored settings (or fills in defaults). The first show fits and centres the window,
 * and closing saves the settings unless the mayClose hook refuses. Operations call LockControls
 * and UnlockControls around their work; linkPossible (a port is chosen, or Ethernet is in use)
 * decides which device commands come back enabled. The port list, port device view and button
 * enabling refresh each other through RefreshComPorts and cbCOMPortDropDown.
 */
#include "app/ui/mainform.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QValidator>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>

#include "app/appinfo.h"
#include "app/comports.h"
#include "app/ipv4.h"
#include "app/sequencertexts.h"
#include "app/ui/comboutils.h"
#include "app/ui/imagelist.h"
#include "app/ui/messagebox.h"
#include "app/ui/modalwatch.h"
#include "app/ui/portdeviceview.h"
#include "app/ui/progressform.h"
#include "device/onlinetext.h"
#include "device/ui/numberedit.h"
#include "modbus/documentsfolder.h"
#include "modbus/inifile.h"
#include "modbus/serialportnames.h"
#include "ui_mainform.h"

namespace
{

// Designed client size of the window.
constexpr int kWidth = 674;
constexpr int kHeight = 636;

// Designed length of the power guard edits.
constexpr int kGuardEditLength = 7;

// Without detection the list offers this many ports.
constexpr int kFixedPortCount = 16;

// Only a complete address is acceptable; part of one may stand while it is
// typed (an operation started then says so and sends nothing).
class TIPv4Validator : public QValidator
{
public:
    using QValidator::QValidator;
    // A complete address is Acceptable. Text that IPv4Typing matches is Intermediate, so the edit
    // keeps it while it is typed. Any other text is refused as it is typed.
    State validate(QString &input, int &) const override
    {
        if (IsIPv4Address(input))
            return Acceptable;
        return IPv4Typing().match(input).hasMatch() ? Intermediate : Invalid;
    }
};

} // namespace

// An empty environment makes FormCreate use the running program's path, the system documents
// folder and real disk write checks.
TMainForm::TMainForm(QWidget *parent) : TMainForm(TEnvironment{}, parent)
{
}

TMainForm::TMainForm(const TEnvironment &environment, QWidget *parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::TMainForm>())
{
    // setupUi must run first, because setupControls and FormCreate reach every designed widget
    // through ui.
    ui->setupUi(this);
    setupControls();
    FormCreate(environment);
}

TMainForm::~TMainForm()
{
    // Hidden first, so that no edit's leave handler runs on freed controls.
    hide();
    // Deletes any open progress dialog and clears the guarded pointer.
    CloseProgress();
}

void TMainForm::setupControls()
{
    // The designed font; where it is missing the system's sans serif stands in.
    QFont designed = font();
    // Tahoma first, and the default family after it as the fallback.
    designed.setFamilies({QStringLiteral("Tahoma"), designed.family()});
    designed.setPointSize(8);
    setFont(designed);

    // Each button's enabled picture index; its disabled picture is always the next index.
    const struct {
        QPushButton *button;
        int picture;
    } pictures[] = {
        {ui->btnReadDT, 0},
        {ui->btnWriteDT, 2},
        {ui->btnAutoConfig, 4},
        {ui->btnFactorySettings, 6},
        {ui->btnReset, 8},
        {ui->btnDeleteCounters, 10},
        {ui->btnLoadFile, 12},
        {ui->btnSaveFile, 14},
        {ui->btnReadDevice, 16},
        {ui->btnWriteDevice, 18},
        {ui->btnOnline, kOnlineIdlePicture},
        {ui->btnLoadProfile, 24},
        {ui->btnSaveProfile, 26},
        {ui->btnReadProfile, 28},
    };
    for (const auto &p : pictures) {
        // Example: btnLoadFile uses picture 12 as its normal icon and 13 as its disabled icon.
        p.button->setIcon(ImageList::icon(p.picture, p.picture + 1));
        p.button->setIconSize(QSize(16, 16));
    }

    // The validator is parented to the edit, so it is deleted with the edit.
    ui->jipaIPAddress->setValidator(new TIPv4Validator(ui->jipaIPAddress));

    setupStatusBar();
    // The USB fields stay shown until another interface is chosen.
    setInterfaceVisibility(itUSB);
    // Questions and messages in front of the progress dialog.
    new TModalWatch(this);

    // Before the settings fill the power guard edits, so that what they show
    // is what is used.
    connect(ui->nedThresholdPower, &TNumberEdit::changed, this, &TMainForm::nedThresholdPowerChange);
    connect(ui->nedMultiplier, &TNumberEdit::changed, this, &TMainForm::nedMultiplierChange);
    ui->nedThresholdPower->setExitHandler([this] { nedThresholdPowerExit(); });
    ui->nedMultiplier->setExitHandler([this] { nedMultiplierExit(); });

    connect(ui->rgInterface, &TRadioGroup::itemClicked, this, &TMainForm::rgInterfaceClick);
    connect(ui->chbDetectCOMs, &QCheckBox::toggled, this, &TMainForm::chbDetectCOMsClick);
    connect(ui->cbCOMPort, &TDropDownComboBox::dropDown, this, &TMainForm::cbCOMPortDropDown);
    // Picking an entry also runs the refresh, so button enabling follows the chosen port at once.
    connect(ui->cbCOMPort, &QComboBox::activated, this, &TMainForm::cbCOMPortDropDown);
    // Must exist before FormCreate runs, because LoadSettings and RefreshComPorts call
    // cbCOMPortDropDown, which uses FPortDevice.
    FPortDevice = new TPortDeviceView(ui->cbCOMPort, ui->layConnectionFields, this);

    // This is the designed size; fitWindow may enlarge it at the first show, but never shrinks it.
    setFixedSize(kWidth, kHeight);
    // Fixed border: minimize and close, no maximize.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
}

void TMainForm::setupStatusBar()
{
    // Each identification panel is as wide as its longest text; the
    // operation state takes the rest. One point smaller than the window, so
    // that the five panels show their longest texts in the window's width.
    QFont small = font();
    small.setPointSize(font().pointSize() - 1);
    ui->stbStatus->setFont(small);
    // Sample texts for the identification panels, used only to measure their widths; the last
    // panel has no entry and stretches instead.
    const QString widest[kStatusPanels - 1] = {
        SeqText::SerialNumber.arg(QStringLiteral("000"), QStringLiteral("0000000")),
        SeqText::Firmware.arg(QStringLiteral("0.0.0")),
        SeqText::ProductionDate.arg(QStringLiteral("0000-00-00")),
        QStringLiteral("Synch.: 0000-00-00 00:00"),
    };
    for (int i = 0; i < kStatusPanels; ++i) {
        auto *panel = new QLabel(ui->stbStatus);
        panel->setObjectName(QStringLiteral("stbStatusPanel%1").arg(i + 1));
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setFrameShadow(QFrame::Sunken);
        if (i < kStatusPanels - 1) {
            panel->setText(widest[i]);
            // The width is measured with the sample text in place, plus 2 pixels, and then the
            // panel is emptied again.
            panel->setFixedWidth(panel->sizeHint().width() + 2);
            panel->clear();
            ui->stbStatus->addWidget(panel);
        } else {
            ui->stbStatus->addWidget(panel, 1);
        }
        FStatusPanels.append(panel);
    }

    // Results have a line of their own, so that the panels stay in view.
    FResult = new QLabel(ui->centralWidget);
    FResult->setObjectName(QStringLiteral("lblResult"));
    FResult->setFont(small);
    FResult->setIndent(4);
    FResult->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FResult->setMinimumWidth(1);
    ui->layCentral->addWidget(FResult);
    // Single shot: ShowResult starts it, and on timeout the result line is cleared.
    FResultTimer = new QTimer(this);
    FResultTimer->setSingleShot(true);
    connect(FResultTimer, &QTimer::timeout, FResult, &QLabel::clear);
}

void TMainForm::fitWindow()
{
    // Fixed size as designed; should a font need more room (with the most
    // fields of the connection panel shown), the window grows rather than
    // clip its texts. Sizes are known once the window is on screen.
    QSize needed;
    // Each interface is shown in turn to find the largest minimum size, and then the interface
    // that was shown is restored.
    const TInterfaceType shown = FInterface;
    for (TInterfaceType type : {itUSB, itRS485, itEthernet}) {
        setInterfaceVisibility(type);
        // Processes pending layout requests so that totalMinimumSize reflects the visibility just
        // changed rather than the previous layout.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        needed = needed.expandedTo(layout()->totalMinimumSize());
    }
    setInterfaceVisibility(shown);
    // Example: if a font needs 700 pixels of width, the window becomes 700 × 636; smaller needs
    // keep 674 × 636.
    setFixedSize(qMax(kWidth, needed.width()), qMax(kHeight, needed.height()));
}

void TMainForm::FormCreate(const TEnvironment &environment)
{
    FOutputIdx = 0;

    setWindowTitle(AppInfo::caption(windowTitle()));
    MessageBox::setApplicationTitle(windowTitle());

    // An empty executablePath falls back to the running program's own file.
    const QString exe =
        environment.executablePath.isEmpty() ? QCoreApplication::applicationFilePath() : environment.executablePath;
    AppInfo::TAppFiles files;
    // With either override given, the write check (the supplied one or QFileInfo::isWritable) and
    // the config folder are passed on; otherwise appFiles decides everything from the executable.
    if (environment.isWritableDir || !environment.configDir.isEmpty()) {
        const auto writable = environment.isWritableDir ? environment.isWritableDir : [](const QString &dir) {
            return QFileInfo(dir).isWritable();
        };
        files = AppInfo::appFiles(exe, writable, environment.configDir);
    } else {
        files = AppInfo::appFiles(exe);
    }
    AppPath = files.AppPath;
    // The same write check decides where DocumentsFolder places the documents path; documentsDir,
    // when given, replaces the system documents location.
    const std::function<bool(const QString &)> writable =
        environment.isWritableDir ? environment.isWritableDir
                                  : [](const QString &dir) { return QFileInfo(dir).isWritable(); };
    DocumentsPath = DocumentsFolder::folder(AppPath, writable,
                                            environment.documentsDir.isEmpty()
                                                ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                                                : environment.documentsDir);
    AppName = files.AppName;
    FIniFileName = files.FIniFileName;
    FLogFileName = files.FLogFileName;

    const TIniFile ini(FIniFileName);
    // Pinned ports are set before any port list is built, since RefreshComPorts may run a few
    // lines below.
    SerialPortNames::setPinnedPorts(AppSettings::pinnedPorts(ini));
    // Settings are read only when the file exists and has the main section; otherwise the default
    // port list is built and the default power guard values are shown.
    if (QFileInfo::exists(FIniFileName) && AppSettings::hasMainSection(ini)) {
        LoadSettings(ini);
    } else {
        RefreshComPorts();
        showPowerGuard();
    }

    // The power factor is set on every start; currentSettings does not store it.
    ui->nedPowerFactor->setText(QStringLiteral("0,3"));
    // Index 4 is the panel after the four identification panels.
    SetStatus(SeqText::PortClosed, 4);

    // Notifications from the progress dialog's provider reach HandleNotification through this
    // subscriber; ShowProgress subscribes it.
    FSubscriber = CreateSubscriber();
    FSubscriber->SetUpdateSubscriberMethod([this](const INotificationClass &n) { HandleNotification(n); });

    // The log file is named only when debugging is on, which LoadSettings may have just turned on,
    // so it must run first.
    if (WithDebug)
        FTraceLog.setFileName(FLogFileName);
}

void TMainForm::LoadSettings(const TIniFile &ini)
{
    const TStoredSettings s = AppSettings::read(ini);

    // Changing the box rebuilds the list through its handler; a ticked box
    // rebuilds it from the system again.
    ui->chbDetectCOMs->setChecked(s.detectCom);
    if (ui->chbDetectCOMs->isChecked())
        RefreshComPorts();

    // Falls back to the first entry when the stored port is not in the list; cbCOMPortDropDown
    // then refreshes the device view and the button enabling.
    SelectItemByText(ui->cbCOMPort, s.comPort, 0);
    cbCOMPortDropDown();

    // Each optional field that is absent from the file leaves the designed value in place.
    if (s.interfaceIndex)
        ui->rgInterface->setItemIndex(*s.interfaceIndex);
    if (s.address)
        ui->speConnectionAddress->setValue(*s.address);
    if (s.speedIndex)
        ui->cbConnectionSpeed->setCurrentIndex(*s.speedIndex);
    if (s.frameIndex)
        ui->cbConnectionFrame->setCurrentIndex(*s.frameIndex);
    // Kept as stored, also half an address, so that the operator sees it;
    // anything else leaves the field as it was.
    if (IPv4Typing().match(s.ipAddress).hasMatch() && !s.ipAddress.isEmpty())
        ui->jipaIPAddress->setText(s.ipAddress);
    if (s.tcpPort)
        ui->speTCPPort->setValue(*s.tcpPort);

    // Set before showPowerGuard, whose texts then pass back through the change handlers, so the
    // fields and the values agree.
    FThresholdPower = s.thresholdPower;
    FMultiplier = s.multiplier;
    showPowerGuard();

    // Only stored here; FormCreate then reads WithDebug to decide on the trace log.
    WithDebug = s.withDebug;
    BackupBeforeWrite = s.backupBeforeWrite;
}

void TMainForm::showPowerGuard()
{
    showGuardValue(ui->nedThresholdPower, ThresholdText(FThresholdPower));
    showGuardValue(ui->nedMultiplier, MultiplierText(FMultiplier));
}

void TMainForm::showGuardValue(TNumberEdit *edit, const QString &text)
{
    // The designed length limits typing; a stored value is never cut by it.
    edit->setMaxLength(std::max(kGuardEditLength, int(text.size())));
    edit->setText(text);
}

void TMainForm::nedThresholdPowerChange()
{
    // Parsed again on every keystroke, so FThresholdPower always follows the text as typed.
    FThresholdPower = ThresholdFromText(ui->nedThresholdPower->text());
}

void TMainForm::nedMultiplierChange()
{
    FMultiplier = MultiplierFromText(ui->nedMultiplier->text());
}

// Leaving shows the value taken ("0.###"): a text that is no number shows
// the default that is used, never a 0 that is not.
void TMainForm::nedThresholdPowerExit()
{
    // Parses once more, then rewrites the field only when the canonical text differs, so unchanged
    // text emits no further change.
    nedThresholdPowerChange();
    const QString shown = ThresholdText(FThresholdPower);
    if (ui->nedThresholdPower->text() != shown)
        showGuardValue(ui->nedThresholdPower, shown);
}

void TMainForm::nedMultiplierExit()
{
    nedMultiplierChange();
    const QString shown = MultiplierText(FMultiplier);
    if (ui->nedMultiplier->text() != shown)
        showGuardValue(ui->nedMultiplier, shown);
}

// Snapshot written at closing; interfaceIndex comes from FInterface rather than from the radio
// group.
TStoredSettings TMainForm::currentSettings() const
{
    TStoredSettings s;
    s.comPort = GetSelectedText(ui->cbCOMPort);
    s.detectCom = ui->chbDetectCOMs->isChecked();
    s.interfaceIndex = int(FInterface);
    s.address = ui->speConnectionAddress->value();
    s.speedIndex = ui->cbConnectionSpeed->currentIndex();
    s.frameIndex = ui->cbConnectionFrame->currentIndex();
    s.ipAddress = ui->jipaIPAddress->text();
    s.tcpPort = ui->speTCPPort->value();
    s.thresholdPower = FThresholdPower;
    s.multiplier = FMultiplier;
    s.withDebug = WithDebug;
    s.backupBeforeWrite = BackupBeforeWrite;
    return s;
}

void TMainForm::FormClose()
{
    // Closing never fails because the settings could not be written.
    try {
        // Any exception thrown while saving is swallowed, so closing still proceeds.
        AppSettings::save(FIniFileName, currentSettings());
    } catch (...) {
    }
}

void TMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Only the first show fits, centres and fills in the date, because sizes are known only once
    // the window is on screen.
    if (!FShown) {
        FShown = true;
        fitWindow();
        centreOnScreen();
        FormShow();
    }
}

void TMainForm::centreOnScreen()
{
    // screen() may be null before the window is placed; the primary screen stands in, and with no
    // screen at all the window stays where it is.
    const QScreen *shownOn = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!shownOn)
        return;
    QRect frame = frameGeometry();
    frame.moveCenter(shownOn->availableGeometry().center());
    move(frame.topLeft());
}

void TMainForm::FormShow()
{
    const QDateTime now = QDateTime::currentDateTime();
    ui->dtpDate->setDateTime(now);
    ui->dtpTime->setDateTime(now);
    // Selects the last entry of the device version list.
    ui->cbDeviceVersion->setCurrentIndex(ui->cbDeviceVersion->count() - 1);
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // mayClose is an optional hook: unset means the window always closes, and a refusal keeps it
    // open without saving.
    if (mayClose && !mayClose()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

// --- locking ---

void TMainForm::LockControls()
{
    // Disables the pages, the connection group and every command button while an operation runs.
    ui->tshConfig->setEnabled(false);
    ui->tshDeleteCounters->setEnabled(false);
    ui->tshOutputs->setEnabled(false);
    ui->gbConnection->setEnabled(false);
    for (QPushButton *b : {ui->btnReadDT, ui->btnWriteDT, ui->btnAutoConfig, ui->btnFactorySettings, ui->btnReset,
                           ui->btnDeleteCounters, ui->btnLoadFile, ui->btnSaveFile, ui->btnReadDevice,
                           ui->btnWriteDevice, ui->btnCompareDevice, ui->btnLoadProfile, ui->btnSaveProfile,
                           ui->btnReadProfile, ui->btnReport})
        b->setEnabled(false);
    // The online cycle is stopped with its own button.
    if (FState != TMachineState::msReadOnline)
        ui->btnOnline->setEnabled(false);
}

// Pages, the clock buttons, the file buttons and the report come back unconditionally; the device
// commands depend on linkPossible, deleting counters also needs a ticked box, and saving a profile
// also needs held profile data.
void TMainForm::UnlockControls()
{
    ui->tshConfig->setEnabled(true);
    ui->tshDeleteCounters->setEnabled(true);
    ui->tshOutputs->setEnabled(true);
    ui->btnReadDT->setEnabled(true);
    ui->btnWriteDT->setEnabled(true);
    ui->gbConnection->setEnabled(true);

    const bool link = linkPossible();
    ui->btnAutoConfig->setEnabled(link);
    ui->btnFactorySettings->setEnabled(link);
    ui->btnReset->setEnabled(link);
    ui->btnDeleteCounters->setEnabled(link && anyCounterTicked());
    ui->btnLoadFile->setEnabled(true);
    ui->btnSaveFile->setEnabled(true);
    // The report needs no device, like saving to a file.
    ui->btnReport->setEnabled(true);
    ui->btnReadDevice->setEnabled(link);
    ui->btnWriteDevice->setEnabled(link);
    ui->btnCompareDevice->setEnabled(link);
    ui->btnOnline->setEnabled(link);
    ui->btnLoadProfile->setEnabled(link);
    ui->btnSaveProfile->setEnabled(link && hasProfile());
    ui->btnReadProfile->setEnabled(link);
}

bool TMainForm::hasProfile() const
{
    // An unset profileHeld hook counts as no profile.
    return profileHeld && profileHeld();
}

Qt::CursorShape TMainForm::SetBusyCursor()
{
    const QCursor *current = QGuiApplication::overrideCursor();
    // Returns the shape in force, or the arrow when there is no override, so that the caller can
    // pass it back to RestoreCursor.
    const Qt::CursorShape previous = current ? current->shape() : Qt::ArrowCursor;
    RestoreCursor(Qt::WaitCursor);
    return previous;
}

void TMainForm::RestoreCursor(Qt::CursorShape cursor)
{
    // One override at most, so that no save is ever left unrestored.
    if (cursor == Qt::ArrowCursor) {
        // The arrow pops every override; other shapes replace the single override in place or push
        // one, so this code never stacks more than one.
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    } else if (QGuiApplication::overrideCursor()) {
        QGuiApplication::changeOverrideCursor(cursor);
    } else {
        QGuiApplication::setOverrideCursor(cursor);
    }
    // Let the new cursor show before a long step; clicks wait.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// --- connection panel ---

void TMainForm::setInterfaceVisibility(TInterfaceType type)
{
    // USB shows the port and detection; RS485 adds the address, speed and frame; Ethernet shows
    // the address, IP address and TCP port.
    const bool serial = type == itUSB || type == itRS485;
    const bool addressed = type == itRS485 || type == itEthernet;
    const bool rs485 = type == itRS485;
    const bool ethernet = type == itEthernet;
    ui->lblCOMPort->setVisible(serial);
    ui->cbCOMPort->setVisible(serial);
    ui->chbDetectCOMs->setVisible(serial);
    ui->lblConnectionAddress->setVisible(addressed);
    ui->speConnectionAddress->setVisible(addressed);
    ui->lblConnectionSpeed->setVisible(rs485);
    ui->cbConnectionSpeed->setVisible(rs485);
    ui->lblConnectionFrame->setVisible(rs485);
    ui->cbConnectionFrame->setVisible(rs485);
    ui->lblIPAddress->setVisible(ethernet);
    ui->jipaIPAddress->setVisible(ethernet);
    ui->lblTCPPort->setVisible(ethernet);
    ui->speTCPPort->setVisible(ethernet);
}

void TMainForm::rgInterfaceClick()
{
    const int index = ui->rgInterface->ItemIndex();
    // An index outside the three interfaces keeps the previous one, and the fields are still shown
    // again for it.
    if (index >= itUSB && index <= itEthernet)
        FInterface = TInterfaceType(index);
    setInterfaceVisibility(FInterface);
    UnlockControls();
}

bool TMainForm::linkPossible() const
{
    // Serial interfaces need a selected port; Ethernet is always possible here, and the address is
    // checked when an operation starts.
    return ((FInterface == itUSB || FInterface == itRS485) && ui->cbCOMPort->currentIndex() >= 0) ||
           FInterface == itEthernet;
}

bool TMainForm::anyCounterTicked() const
{
    // Uses the same object names as TCountersView, checking both columns and then "Energii".
    for (int k = 1; k <= 12; ++k) {
        for (const QString &prefix : {QStringLiteral("chbWorkTimeCntr"), QStringLiteral("chbOnCntr")}) {
            const auto *box = findChild<QCheckBox *>(prefix + QString::number(k));
            if (box && box->isChecked())
                return true;
        }
    }
    return ui->chbEnergyCntr->isChecked();
}

void TMainForm::RefreshComPorts()
{
    QComboBox *list = ui->cbCOMPort;
    // The first build selects "COM 1"; later builds keep the operator's current choice.
    const QString remembered = list->count() == 0 ? QStringLiteral("COM 1") : GetSelectedText(list);
    // A ticked detection box passes 0; otherwise the fixed count of 16 ports is passed.
    const QStringList ports = ComPorts::GetComPortList(ui->chbDetectCOMs->isChecked() ? 0 : kFixedPortCount);

    QStringList current;
    for (int i = 0; i < list->count(); ++i)
        current.append(list->itemText(i));
    // RefreshComPorts and cbCOMPortDropDown call each other; this early return ends the loop,
    // because the second call finds the list unchanged, and it also keeps the selection untouched.
    if (ports == current)
        return;

    list->clear();
    list->addItems(ports);
    // -1 when the remembered port has gone, leaving no selection, so a serial link is no longer
    // possible.
    SelectItemByText(list, remembered, -1);
    cbCOMPortDropDown();
}

void TMainForm::cbCOMPortDropDown()
{
    RefreshComPorts();
    FPortDevice->refresh();
    const bool link = linkPossible();
    // The work mode group is switched along with the device command buttons.
    for (QWidget *w : std::initializer_list<QWidget *>{ui->btnReadDevice, ui->btnWriteDevice, ui->btnReadDT,
                                                       ui->btnWriteDT, ui->btnAutoConfig, ui->btnFactorySettings,
                                                       ui->btnReset, ui->btnOnline, ui->btnReadProfile, ui->rgWorkMode})
        w->setEnabled(link);
    ui->btnDeleteCounters->setEnabled(link && anyCounterTicked());
}

void TMainForm::chbDetectCOMsClick()
{
    RefreshComPorts();
}

int TMainForm::GetComNumber() const
{
    return ComPorts::GetComNumber(GetSelectedText(ui->cbCOMPort));
}

// --- progress, notifications, status bar ---

void TMainForm::ShowProgress(const QString &caption, const QString &description, bool cancelVisible)
{
    // Created once and reused; hiding it is left to CloseProgress, which deletes it.
    if (!FProgressForm)
        FProgressForm = new TProgressForm(this, WithDebug, mdbsdvcMain);
    FProgressForm->setWindowTitle(caption);
    FProgressForm->setDescription(description);
    FProgressForm->setVisibleCancelButton(cancelVisible);
    FProgressForm->Provider()->Subscribe(FSubscriber);
    // Centred on the window, not modal.
    FProgressForm->move(frameGeometry().center() - FProgressForm->rect().center());
    FProgressForm->show();
}

void TMainForm::CloseProgress()
{
    // Deleting a null pointer does nothing, so this is harmless when no dialog is open.
    delete FProgressForm.data();
    FProgressForm = nullptr;
}

void TMainForm::HandleNotification(const INotificationClass &notifyClass)
{
    // Only a TNotificationClass that carries actBreakProfileReading emits readingBreakRequested;
    // every other notification is ignored.
    const auto *note = dynamic_cast<const TNotificationClass *>(&notifyClass);
    if (note && note->Actions().testFlag(actBreakProfileReading))
        emit readingBreakRequested();
}

void TMainForm::SetStatus(const QString &text, int index, std::source_location caller)
{
    // An index outside the panels is ignored.
    if (index < 0 || index >= FStatusPanels.size())
        return;
    FStatusPanels.at(index)->setText(text);
    // Repaints at once so that the text shows even while a long step blocks the event loop.
    FStatusPanels.at(index)->repaint();
    // With debugging on, only the last panel is traced: first the calling function's name, then
    // the text.
    if (WithDebug && index == kStatusPanels - 1) {
        TraceDebug(QString::fromUtf8(caller.function_name()));
        TraceDebug(text);
    }
}

void TMainForm::ShowResult(const QString &text)
{
    // 15 seconds, restarted by each call, so the newest result always gets the full time.
    constexpr int kShownMs = 15000;
    FResult->setText(text);
    FResult->setToolTip(text);
    FResultTimer->start(kShownMs);
}

QString TMainForm::resultText() const
{
    return FResult->text();
}

QString TMainForm::statusText(int index) const
{
    return index >= 0 && index < FStatusPanels.size() ? FStatusPanels.at(index)->text() : QString();
}

void TMainForm::TraceDebug(const QString &text)
{
    FTraceLog.send(text);
}

void TMainForm::setOnlineRunning(bool running)
{
    // Switches between the idle pair (20/21) and the running pair (22/23) of pictures.
    FOnlinePicture = running ? kOnlineRunningPicture : kOnlineIdlePicture;
    ui->btnOnline->setIcon(ImageList::icon(FOnlinePicture, FOnlinePicture + 1));
}
