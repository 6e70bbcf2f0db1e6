/*
 * Builds the scan options, runs a TBusScan held as a member with them, and turns the scan's
 * probing, found and finished signals into the progress label and bar, the table of devices found
 * and the end text. FFound keeps every device found in the same order as the table rows, so a row
 * index picks its TScanFound, and only rows whose controller flag is set can be used. setRunning
 * switches between editing the options and watching a scan, and selectionChanged keeps "Use"
 * enabled only on a controller row. Destruction, Close and Use each cancel the scan first.
 */
#include "app/ui/scandialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "app/linesettings.h"
#include "app/scantexts.h"
#include "device/configconv.h"

namespace
{

// Column indices into tblFound. colCount sizes the header list and the cells array in addFound, so
// a new column needs an entry in both.
enum Column { colAddress, colSpeed, colFrame, colSerial, colFirmware, colCount };

} // namespace

TScanDialog::TScanDialog(const TScanTarget &target, const QString &targetText, QWidget *parent)
    : QDialog(parent), FTarget(target)
{
    setWindowTitle(ScanText::Caption);
    buildControls(targetText);
    // The connections are made after buildControls, because the slots write to the widgets it
    // creates.
    connect(&FScan, &TBusScan::probing, this, &TScanDialog::showProgress);
    connect(&FScan, &TBusScan::found, this, &TScanDialog::addFound);
    connect(&FScan, &TBusScan::finished, this, &TScanDialog::scanFinished);
    // Puts the buttons in the idle state and, through selectionChanged, disables Use while the
    // table is empty.
    setRunning(false);
}

TScanDialog::~TScanDialog()
{
    // Stops the scan also for a dialog that is destroyed without being closed.
    FScan.cancel();
}

void TScanDialog::buildControls(const QString &targetText)
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(targetText, this));

    auto *what = new QGroupBox(this);
    auto *form = new QGridLayout(what);
    form->setHorizontalSpacing(6);
    int row = 0;

    auto *addresses = new QHBoxLayout;
    speFirst = new QSpinBox(what);
    speLast = new QSpinBox(what);
    // Both spins share one range, and the defaults span all of it, so an untouched dialog tries
    // every address.
    for (QSpinBox *spin : {speFirst, speLast})
        spin->setRange(AddressMin, AddressMax);
    speFirst->setValue(AddressMin);
    speLast->setValue(AddressMax);
    addresses->addWidget(speFirst);
    addresses->addWidget(new QLabel(ScanText::AddressesTo, what));
    addresses->addWidget(speLast);
    addresses->addStretch(1);
    form->addWidget(new QLabel(ScanText::Addresses, what), row, 0);
    form->addLayout(addresses, row++, 1);

    // Speeds and frames exist only for a serial target; otherwise both box lists stay empty,
    // options() gives empty speeds and frames, and the loops in setOptions do nothing.
    if (FTarget.serial()) {
        auto *speeds = new QHBoxLayout;
        // The box text is the bare number, because options() and setOptions read the speed back
        // from it with toInt().
        for (const int speed : LineSettings::Speeds) {
            auto *box = new QCheckBox(QString::number(speed), what);
            box->setChecked(true);
            speeds->addWidget(box);
            FSpeedBoxes << box;
        }
        speeds->addStretch(1);
        form->addWidget(new QLabel(ScanText::Speeds, what), row, 0);
        form->addLayout(speeds, row++, 1);

        auto *frames = new QHBoxLayout;
        // options() and setOptions compare frames by this text, so the caption is the frame as the
        // scan takes it.
        for (const QString &frame : LineSettings::Frames) {
            auto *box = new QCheckBox(frame, what);
            box->setChecked(true);
            frames->addWidget(box);
            FFrameBoxes << box;
        }
        frames->addStretch(1);
        form->addWidget(new QLabel(ScanText::Frames, what), row, 0);
        form->addLayout(frames, row++, 1);
    }

    speAllowance = new QSpinBox(what);
    speAllowance->setRange(0, ScanPlan::MaxAllowanceMs);
    speAllowance->setValue(ScanPlan::DefaultAllowanceMs);
    speAllowance->setToolTip(ScanText::AllowanceHint);
    auto *allowanceLabel = new QLabel(ScanText::Allowance, what);
    allowanceLabel->setToolTip(ScanText::AllowanceHint);
    auto *allowance = new QHBoxLayout;
    allowance->addWidget(speAllowance);
    allowance->addStretch(1);
    form->addWidget(allowanceLabel, row, 0);
    form->addLayout(allowance, row++, 1);

    chbAll = new QCheckBox(ScanText::FindAll, what);
    form->addWidget(chbAll, row++, 0, 1, 2);
    layout->addWidget(what);
    // Only the group box is listed; disabling it while a scan runs disables every option control
    // inside it.
    FOptionWidgets = {what};

    lblTrying = new QLabel(ScanText::Ready, this);
    barProgress = new QProgressBar(this);
    barProgress->setRange(0, 100);
    barProgress->setValue(0);
    // The count is of controllers only (see addFound), not of every row.
    lblFound = new QLabel(ScanText::FoundSoFar.arg(0), this);
    lblTimeLeft = new QLabel(this);
    auto *counts = new QHBoxLayout;
    counts->addWidget(lblFound);
    counts->addStretch(1);
    counts->addWidget(lblTimeLeft);
    layout->addWidget(lblTrying);
    layout->addWidget(barProgress);
    layout->addLayout(counts);

    tblFound = new QTableWidget(0, colCount, this);
    tblFound->setHorizontalHeaderLabels({ScanText::ColumnAddress, ScanText::ColumnSpeed, ScanText::ColumnFrame,
                                         ScanText::ColumnSerial, ScanText::ColumnFirmware});
    tblFound->verticalHeader()->hide();
    tblFound->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblFound->setSelectionMode(QAbstractItemView::SingleSelection);
    tblFound->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblFound->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tblFound->horizontalHeader()->setStretchLastSection(true);
    tblFound->setMinimumHeight(110);
    connect(tblFound, &QTableWidget::itemSelectionChanged, this, &TScanDialog::selectionChanged);
    // A double-click acts only where Use would, that is, on a controller row.
    connect(tblFound, &QTableWidget::cellDoubleClicked, this, [this] {
        if (btnUse->isEnabled())
            btnUseClick();
    });
    layout->addWidget(tblFound, 1);

    lblEnd = new QLabel(this);
    lblEnd->setWordWrap(true);
    layout->addWidget(lblEnd);

    auto *buttons = new QHBoxLayout;
    btnStart = new QPushButton(ScanText::Start, this);
    btnCancel = new QPushButton(ScanText::Cancel, this);
    btnUse = new QPushButton(ScanText::Use, this);
    btnClose = new QPushButton(ScanText::Close, this);
    buttons->addWidget(btnStart);
    buttons->addWidget(btnCancel);
    buttons->addStretch(1);
    buttons->addWidget(btnUse);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    // Start is the default button while idle; setRunning takes this away during a scan.
    btnStart->setDefault(true);
    connect(btnStart, &QPushButton::clicked, this, &TScanDialog::btnStartClick);
    connect(btnCancel, &QPushButton::clicked, this, &TScanDialog::btnCancelClick);
    connect(btnUse, &QPushButton::clicked, this, &TScanDialog::btnUseClick);
    connect(btnClose, &QPushButton::clicked, this, &TScanDialog::reject);
}

// Reads the controls as they stand. The first address may be above the last, and btnStartClick
// orders them. The speeds and frames are the checked boxes, in box order.
TScanOptions TScanDialog::options() const
{
    TScanOptions o;
    o.firstAddress = speFirst->value();
    o.lastAddress = speLast->value();
    for (QCheckBox *box : FSpeedBoxes)
        if (box->isChecked())
            o.speeds << box->text().toInt();
    for (QCheckBox *box : FFrameBoxes)
        if (box->isChecked())
            o.frames << box->text();
    o.allowanceMs = speAllowance->value();
    o.all = chbAll->isChecked();
    return o;
}

// An empty list checks every box. For example, speeds {19200} checks only a box whose text is
// 19200; if no box matches, none is checked and Start then refuses.
void TScanDialog::setOptions(const TScanOptions &o)
{
    speFirst->setValue(o.firstAddress);
    speLast->setValue(o.lastAddress);
    for (QCheckBox *box : FSpeedBoxes)
        box->setChecked(o.speeds.isEmpty() || o.speeds.contains(box->text().toInt()));
    for (QCheckBox *box : FFrameBoxes)
        box->setChecked(o.frames.isEmpty() || o.frames.contains(box->text()));
    speAllowance->setValue(o.allowanceMs);
    chbAll->setChecked(o.all);
}

void TScanDialog::btnStartClick()
{
    TScanOptions o = options();
    // This check runs before anything is cleared, so a refused start leaves the earlier results on
    // show.
    if (FTarget.serial() && (o.speeds.isEmpty() || o.frames.isEmpty())) {
        lblEnd->setText(ScanText::NoSpeedOrFrame);
        return;
    }
    // With 20 and 5 in the spins the scan covers 5 to 20, while the spins keep showing 20 and 5.
    if (o.firstAddress > o.lastAddress)
        std::swap(o.firstAddress, o.lastAddress);
    // Results are cleared before starting, so table rows and FFound indices stay aligned for the
    // new scan.
    FFound.clear();
    tblFound->setRowCount(0);
    lblEnd->clear();
    lblFound->setText(ScanText::FoundSoFar.arg(0));
    barProgress->setValue(0);
    if (!FScan.start(FTarget, o))
        return;
    // The buttons follow isRunning() rather than assuming a run, so a scan that is not running
    // after start leaves the options editable.
    setRunning(FScan.isRunning());
}

void TScanDialog::btnCancelClick()
{
    FScan.cancel();
    // The idle state and the end text are set at once, without waiting for the finished signal.
    setRunning(false);
    lblEnd->setText(FScan.endText());
}

void TScanDialog::btnUseClick()
{
    // currentRow() is -1 with no current row; the checks match selectionChanged, so only a
    // controller is emitted.
    const int row = tblFound->currentRow();
    if (row < 0 || row >= FFound.size() || !FFound.at(row).controller)
        return;
    // What is found is enough: the rest of the scan is not waited for.
    FScan.cancel();
    // Emitted before accept(), so the receiver gets the entry while the dialog is still open.
    emit useFound(FFound.at(row));
    accept();
}

void TScanDialog::reject()
{
    // Closing stops the scan first: the port must be free for the window.
    FScan.cancel();
    QDialog::reject();
}

void TScanDialog::setRunning(bool running)
{
    for (QWidget *w : std::as_const(FOptionWidgets))
        w->setEnabled(!running);
    btnStart->setEnabled(!running);
    btnCancel->setEnabled(running);
    btnStart->setDefault(!running);
    // Re-evaluates Use, which depends on the row only, not on whether a scan runs.
    selectionChanged();
}

void TScanDialog::showProgress(const TScanProgress &p)
{
    lblTrying->setText(ScanText::Trying.arg(p.address).arg(ScanPlan::LineText(p.line)));
    // Percent done: 37 of 250 probes gives 37*100/250 = 14. A total of 0 shows 0 and so avoids
    // dividing by zero.
    barProgress->setValue(p.total > 0 ? int(p.done * 100 / p.total) : 0);
    lblTimeLeft->setText(ScanText::TimeLeft.arg(ScanPlan::DurationText(p.left)));
}

void TScanDialog::addFound(const TScanFound &f)
{
    FFound << f;
    const int row = tblFound->rowCount();
    tblFound->insertRow(row);
    // A line without a positive speed is shown as TCP, and an empty frame as "-". A device that is
    // not a controller shows OtherDevice with its exception code and no firmware.
    const QString speed = f.line.speed > 0 ? QString::number(f.line.speed) : QStringLiteral("TCP");
    const QString cells[colCount] = {QString::number(f.address), speed,
                                     f.line.frame.isEmpty() ? QStringLiteral("-") : f.line.frame,
                                     f.controller ? f.serialNumber : ScanText::OtherDevice.arg(f.exceptionCode),
                                     f.controller ? f.firmware : QStringLiteral("-")};
    for (int c = 0; c < colCount; ++c) {
        auto *item = new QTableWidgetItem(cells[c]);
        // The numeric columns are right-aligned.
        if (c == colAddress || c == colSpeed)
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        tblFound->setItem(row, c, item);
    }
    // Counted over all of FFound on each find; devices that are not controllers are listed but not
    // counted.
    const int controllers =
        int(std::count_if(FFound.cbegin(), FFound.cend(), [](const TScanFound &x) { return x.controller; }));
    lblFound->setText(ScanText::FoundSoFar.arg(controllers));
    // The first controller is the likely choice.
    if (f.controller && controllers == 1)
        tblFound->selectRow(row);
}

void TScanDialog::scanFinished()
{
    setRunning(false);
    // The bar jumps to 100 only for a scan that ended as seDone; a scan that stopped otherwise
    // keeps the last value.
    barProgress->setValue(FScan.end() == TScanEnd::seDone ? 100 : barProgress->value());
    lblTimeLeft->clear();
    lblEnd->setText(FScan.endText());
}

void TScanDialog::selectionChanged()
{
    const int row = tblFound->currentRow();
    // Use needs a valid row whose device is a controller.
    btnUse->setEnabled(row >= 0 && row < FFound.size() && FFound.at(row).controller);
}
