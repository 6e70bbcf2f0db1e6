#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>
#include <utility>

// Every message of the program goes through ShowMessageBox: modal, the
// application title as caption. Tests install a handler so that no box ever
// waits for a click.
namespace MessageBox
{

using THandler = std::function<QMessageBox::StandardButton(const QString &text, QMessageBox::Icon icon,
                                                           QMessageBox::StandardButtons buttons)>;

// An empty handler restores the real box.
void setHandler(THandler handler);

void setApplicationTitle(const QString &title);
QString applicationTitle();

} // namespace MessageBox

QMessageBox::StandardButton ShowMessageBox(const QString &text, QMessageBox::Icon icon,
                                           QMessageBox::StandardButtons buttons);
// The same with buttons that say what they do; the handler sees the
// standard buttons they stand on.
QMessageBox::StandardButton ShowMessageBox(const QString &text, QMessageBox::Icon icon,
                                           QMessageBox::StandardButtons buttons,
                                           const QList<std::pair<QMessageBox::StandardButton, QString>> &captions);

// Confirmation question: warning icon, Yes and No; true only for Yes.
bool AskQuestion(const QString &text);
// Error icon, OK.
void ShowErrorBox(const QString &text);
// Result: information icon, OK; true when closed with OK.
bool ShowInformationBox(const QString &text);
// Error icon, OK and one more way out (on the Retry button); true when that
// was chosen.
bool ShowErrorWithAction(const QString &text, const QString &action);
// Unsaved work before the window closes: Save, Discard or Cancel, named
// "Zapisz do pliku", "Zamknij bez zapisu" and "Anuluj".
QMessageBox::StandardButton AskSaveBeforeClose(const QString &text);
