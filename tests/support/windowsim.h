#pragma once

// The real main window, offscreen, with its session, connected over TCP to a
// qzm-sim of its own: buttons are pressed as the operator presses them, the
// message boxes are answered and recorded, and the list of changes (or the
// comparison) is read and closed with the button asked for.

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

#include "app/sequencer.h"
#include "app/ui/mainform.h"
#include "app/ui/mainformsession.h"
#include "app/ui/messagebox.h"
#include "device/ui/radiogroup.h"
#include "modbus/modbusdevice.h"
#include "support/simprocess.h"
// The test that includes this names "ui_mainform.h" itself, so that the
// form's class is generated for it.
#include "ui_mainform.h"

class WindowSim : public QObject
{
public:
    SimProcess sim;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<TMainForm> form;
    TMainFormSession *session = nullptr;
    // Message boxes by kind; questions are answered "Yes".
    QStringList errors, infos, questions;
    // Rows of the last list of changes or comparison ("field: before → after").
    QStringList changeRows;
    int changeLists = 0;
    // Pressed in the list of changes: "btnWrite", "btnCancel" or "btnClose".
    QString changesButton = QStringLiteral("btnWrite");

    WindowSim()
    {
        MessageBox::setHandler([this](const QString &text, QMessageBox::Icon icon, QMessageBox::StandardButtons) {
            if (icon == QMessageBox::Critical)
                errors << text;
            else if (icon == QMessageBox::Information)
                infos << text;
            else
                questions << text;
            return icon == QMessageBox::Warning ? QMessageBox::Yes : QMessageBox::Ok;
        });
        dir = std::make_unique<QTemporaryDir>();
        TMainForm::TEnvironment env;
        env.executablePath = dir->filePath(QStringLiteral("QZMCfg"));
        env.isWritableDir = [](const QString &) { return true; };
        form = std::make_unique<TMainForm>(env);
        session = new TMainFormSession(form.get());
        form->show();
        answerer.setInterval(20);
        connect(&answerer, &QTimer::timeout, this, &WindowSim::answerChangesDialog);
        answerer.start();
    }
    ~WindowSim() override
    {
        answerer.stop();
        form.reset();
        sim.stop();
        MessageBox::setHandler({});
    }

    Ui::TMainForm *ui() const { return form->widgets(); }
    TSequencer *seq() const { return session->sequencer(); }

    bool connectToSim(const QStringList &args = {})
    {
        if (!sim.start(args))
            return false;
        ui()->rgInterface->setItemIndex(itEthernet);
        ui()->jipaIPAddress->setText(QStringLiteral("127.0.0.1"));
        ui()->speTCPPort->setValue(sim.port);
        ui()->speConnectionAddress->setValue(1);
        return form->FInterface == itEthernet;
    }

    // Presses a button and waits until the window is idle again: the
    // operation over, the link closed, no dialog open.
    bool press(QPushButton *button, int ms = 20000)
    {
        if (!button->isEnabled())
            return false;
        changeRows.clear();
        button->click();
        const auto idle = [this] {
            return seq()->isIdle() && !seq()->device()->Connected() && !QApplication::activeModalWidget();
        };
        QDeadlineTimer deadline(ms);
        while (!idle() && !deadline.hasExpired())
            QTest::qWait(5);
        return idle();
    }

private:
    void answerChangesDialog()
    {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != QStringLiteral("ConfigChangesDialog"))
            return;
        ++changeLists;
        if (auto *table = dialog->findChild<QTableWidget *>(QStringLiteral("tblChanges")))
            for (int row = 0; row < table->rowCount(); ++row)
                changeRows << table->item(row, 0)->text() + QStringLiteral(": ") + table->item(row, 1)->text() +
                                  QStringLiteral(" → ") + table->item(row, 2)->text();
        const QString name = dialog->findChild<QPushButton *>(changesButton) ? changesButton
                                                                              : QStringLiteral("btnClose");
        if (auto *button = dialog->findChild<QPushButton *>(name))
            QTest::mouseClick(button, Qt::LeftButton);
    }

    QTimer answerer;
};
