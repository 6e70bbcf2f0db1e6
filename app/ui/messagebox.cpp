/*
 * Keeps the program's message boxes in one place. A replaceable handler and the caption title live
 * in function-local statics, and each helper below ends in the four-argument ShowMessageBox. When
 * a handler is set, it answers in place of any box; otherwise a modal QMessageBox is shown over
 * the active window, with Polish texts on the standard buttons.
 */
#include "app/ui/messagebox.h"

#include <QAbstractButton>
#include <QApplication>

namespace MessageBox
{

namespace
{

THandler &handler()
{
    // Built on first use, so a handler can be set before any box is shown, whatever the order of
    // static initialisation.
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
const QString kSaveToFile = QStringLiteral("Zapisz do pliku");
const QString kCloseWithoutSaving = QStringLiteral("Zamknij bez zapisu");
const QString kCancel = QStringLiteral("Anuluj");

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
    return ShowMessageBox(text, icon, buttons, {});
}

QMessageBox::StandardButton ShowMessageBox(const QString &text, QMessageBox::Icon icon,
                                           QMessageBox::StandardButtons buttons,
                                           const QList<std::pair<QMessageBox::StandardButton, QString>> &captions)
{
    // The handler sees only the text, icon and standard buttons, never the captions.
    if (MessageBox::handler())
        return MessageBox::handler()(text, icon, buttons);

    QMessageBox box(icon, MessageBox::applicationTitle(), text, buttons, QApplication::activeWindow());
    box.setObjectName(QStringLiteral("MessageBox"));
    // The operator's texts are Polish, the standard buttons' too.
    const QList<std::pair<QMessageBox::StandardButton, QString>> polish = {
        {QMessageBox::Yes, MessageBox::kYes}, {QMessageBox::No, MessageBox::kNo}, {QMessageBox::Ok, MessageBox::kOk}};
    // The Polish defaults go first and the caller's captions after them, so a caption for the same
    // button wins; buttons the box lacks are skipped because button() returns null for them.
    for (const auto &list : {polish, captions})
        for (const auto &[button, caption] : list)
            if (auto *b = box.button(button))
                b->setText(caption);
    // exec returns the value of the clicked standard button, which is cast back here.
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

bool ShowErrorWithAction(const QString &text, const QString &action)
{
    return ShowMessageBox(text, QMessageBox::Critical, QMessageBox::Ok | QMessageBox::Retry,
                          {{QMessageBox::Retry, action}}) == QMessageBox::Retry;
}

QMessageBox::StandardButton AskSaveBeforeClose(const QString &text)
{
    return ShowMessageBox(text, QMessageBox::Warning, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                          {{QMessageBox::Save, MessageBox::kSaveToFile},
                           {QMessageBox::Discard, MessageBox::kCloseWithoutSaving},
                           {QMessageBox::Cancel, MessageBox::kCancel}});
}
