#include "app/ui/messagebox.h"

#include <QAbstractButton>
#include <QApplication>

namespace MessageBox
{

namespace
{

THandler &handler()
{
    static THandler h;
    return h;
}

QString &title()
{
    static QString t;
    return t;
}

const QString kYes = QStringLiteral("Tak");
const QString kNo = QStringLiteral("Nie");
const QString kOk = QStringLiteral("OK");

} // namespace

void setHandler(THandler h)
{
    handler() = std::move(h);
}

void setApplicationTitle(const QString &t)
{
    title() = t;
}

QString applicationTitle()
{
    return title();
}

} // namespace MessageBox

QMessageBox::StandardButton ShowMessageBox(const QString &text, QMessageBox::Icon icon,
                                           QMessageBox::StandardButtons buttons)
{
    if (MessageBox::handler())
        return MessageBox::handler()(text, icon, buttons);

    QMessageBox box(icon, MessageBox::applicationTitle(), text, buttons, QApplication::activeWindow());
    // The operator's texts are Polish, the standard buttons' too.
    if (auto *b = box.button(QMessageBox::Yes))
        b->setText(MessageBox::kYes);
    if (auto *b = box.button(QMessageBox::No))
        b->setText(MessageBox::kNo);
    if (auto *b = box.button(QMessageBox::Ok))
        b->setText(MessageBox::kOk);
    return QMessageBox::StandardButton(box.exec());
}

bool AskQuestion(const QString &text)
{
    return ShowMessageBox(text, QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void ShowErrorBox(const QString &text)
{
    ShowMessageBox(text, QMessageBox::Critical, QMessageBox::Ok);
}

bool ShowInformationBox(const QString &text)
{
    return ShowMessageBox(text, QMessageBox::Information, QMessageBox::Ok) == QMessageBox::Ok;
}
