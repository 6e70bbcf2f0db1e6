#pragma once

#include <QDialog>

#include <memory>

#include "app/notifications.h"

namespace Ui
{
class TProgressForm;
}
class QPlainTextEdit;
class TModbusDevice;

// Progress of one device operation, in front of the main window. Its cancel
// button notifies the subscribers of its provider; the dialog itself never
// closes: the window destroys it when the link has closed.
class TProgressForm : public QDialog
{
    Q_OBJECT

public:
    // In diagnostic mode the dialog grows by this much for the traffic view
    // and the log.
    static constexpr int kDiagnosticGrowth = 448;

    // modbusDevice (not owned) echoes its serial traffic into the traffic
    // view in diagnostic mode.
    TProgressForm(QWidget *owner, bool withDebug, TModbusDevice *modbusDevice);
    ~TProgressForm() override;

    QString Description() const;
    void setDescription(const QString &text);
    int Position() const;
    // Percentage; above 100 gives 100.
    void setPosition(int percent);
    // Adds to the bar, stopping at 100.
    void IncPosition(int percent);
    // A bar that moves without a percentage: waiting, no progress to show.
    void setIndeterminate(bool indeterminate);
    bool VisibleCancelButton() const;
    void setVisibleCancelButton(bool visible);
    std::shared_ptr<IProviderInterface> Provider() const { return FProvider; }
    bool WithDebug() const { return FWithDebug; }

    // Diagnostic views; null outside diagnostic mode.
    QPlainTextEdit *adtMonitor = nullptr;
    QPlainTextEdit *memMonitor = nullptr;

public slots:
    // Bytes sent or received, as hex.
    void appendTraffic(const QByteArray &bytes, bool sent);
    // One diagnostic line in the log.
    void log(const QString &line);

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void btnCancelClick();

    std::unique_ptr<Ui::TProgressForm> ui;
    std::shared_ptr<IProviderInterface> FProvider;
    bool FWithDebug = false;
    TModbusDevice *ModbusDevice = nullptr;
};
