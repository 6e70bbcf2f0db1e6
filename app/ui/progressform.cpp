/*
 * Builds the progress dialog: a fixed-size, always-on-top window with a description label, a
 * percentage bar and a cancel button, plus, in diagnostic mode, two read-only text views for hex
 * serial traffic and log lines. The cancel button closes nothing; it sends a break-reading
 * notification through the dialog's provider. Close events and reject are swallowed, so the dialog
 * stays open until its owner destroys it.
 */
#include "app/ui/progressform.h"

#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>

#include "modbus/modbusdevice.h"
#include "ui_progressform.h"

namespace
{

// Smallest size of the dialog; the layout's own minimum wins where it is larger.
constexpr int kBaseWidth = 369;
constexpr int kBaseHeight = 129;
constexpr int kMonitorHeight = 200;
constexpr int kMonitorGap = 8;

QPlainTextEdit *monitor(QWidget *parent, const QString &name)
{
    auto *view = new QPlainTextEdit(parent);
    view->setObjectName(name);
    view->setReadOnly(true);
    view->setFixedHeight(kMonitorHeight);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // At most 5000 lines are kept; the oldest are dropped as new ones arrive.
    view->setMaximumBlockCount(5000);
    return view;
}

} // namespace

TProgressForm::TProgressForm(QWidget *owner, bool withDebug, TModbusDevice *modbusDevice)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      ui(std::make_unique<Ui::TProgressForm>()), FProvider(CreateProvider()), FWithDebug(withDebug),
      ModbusDevice(modbusDevice)
{
    ui->setupUi(this);
    // The row keeps its height whether the button shows or not.
    QSizePolicy keep = ui->btnCancel->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    ui->btnCancel->setSizePolicy(keep);
    connect(ui->btnCancel, &QPushButton::clicked, this, &TProgressForm::btnCancelClick);

    // A font wider than the designed one may need a little more room.
    const QSize base = layout()->minimumSize().expandedTo(QSize(kBaseWidth, kBaseHeight));
    if (FWithDebug) {
        auto *box = qobject_cast<QVBoxLayout *>(layout());
        adtMonitor = monitor(this, QStringLiteral("adtMonitor"));
        memMonitor = monitor(this, QStringLiteral("memMonitor"));
        // Below the progress group and the button, in place of the spacer.
        box->insertWidget(box->count() - 1, adtMonitor);
        box->insertSpacing(box->count() - 1, kMonitorGap);
        box->insertWidget(box->count() - 1, memMonitor);
        // Echoes the serial traffic from now on; the connection ends with the dialog.
        if (ModbusDevice)
            connect(ModbusDevice, &TModbusDevice::traffic, this, &TProgressForm::appendTraffic);
    }
    // The designed base of 369 by 129 becomes 369 by 577 in diagnostic mode (129 + 448).
    setFixedSize(base.width(), base.height() + (FWithDebug ? kDiagnosticGrowth : 0));
}

TProgressForm::~TProgressForm() = default;

QString TProgressForm::Description() const
{
    return ui->lblProgress->text();
}

void TProgressForm::setDescription(const QString &text)
{
    ui->lblProgress->setText(text);
}

int TProgressForm::Position() const
{
    return ui->lmdprProgress->value();
}

void TProgressForm::setPosition(int percent)
{
    // Out-of-range values are clamped: -5 gives 0 and 130 gives 100.
    ui->lmdprProgress->setValue(qBound(0, percent, 100));
}

void TProgressForm::IncPosition(int percent)
{
    // Zero or negative steps are ignored, so the bar never moves back through this call.
    if (percent <= 0)
        return;
    setPosition(qMin(100, Position() + percent));
}

void TProgressForm::setIndeterminate(bool indeterminate)
{
    // A 0 to 0 range makes the bar show a busy indicator; turning it off restores 0 to 100.
    ui->lmdprProgress->setRange(0, indeterminate ? 0 : 100);
}

bool TProgressForm::VisibleCancelButton() const
{
    return !ui->btnCancel->isHidden();
}

void TProgressForm::setVisibleCancelButton(bool visible)
{
    ui->btnCancel->setVisible(visible);
}

void TProgressForm::appendTraffic(const QByteArray &bytes, bool sent)
{
    // Outside diagnostic mode there is no view and the bytes are dropped.
    if (!adtMonitor)
        return;
    // Bytes are shown as spaced upper-case hex after a direction mark: sent 0x0a 0xff gives "> 0A
    // FF".
    adtMonitor->appendPlainText((sent ? QStringLiteral("> ") : QStringLiteral("< ")) +
                                QString::fromLatin1(bytes.toHex(' ').toUpper()));
}

void TProgressForm::log(const QString &line)
{
    if (memMonitor)
        memMonitor->appendPlainText(line);
}

void TProgressForm::closeEvent(QCloseEvent *event)
{
    // Only the window ends the dialog, when the link has closed.
    event->ignore();
}

void TProgressForm::reject()
{
    // Escape does not close the dialog either.
}

void TProgressForm::btnCancelClick()
{
    TNotificationClass note;
    // The notification carries actBreakProfileReading; without a provider the click does nothing.
    note.setActions(actBreakProfileReading);
    if (FProvider)
        FProvider->NotifySubscribers(note);
}
