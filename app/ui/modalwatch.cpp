/*
 * Watches every widget in the application for modal windows other than the progress dialog. While
 * at least one is open, it hides a visible progress dialog and swaps a non-arrow override cursor
 * for the arrow; once the last one goes, it brings both back. Open windows are held as QPointers,
 * so entries for destroyed windows fall away.
 */
#include "app/ui/modalwatch.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QWidget>

#include "app/ui/mainform.h"
#include "app/ui/progressform.h"

TModalWatch::TModalWatch(TMainForm *form) : QObject(form), form(form)
{
    qApp->installEventFilter(this);
}

TModalWatch::~TModalWatch()
{
    qApp->removeEventFilter(this);
}

bool TModalWatch::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // The filter never consumes an event; it only observes.
    if (type != QEvent::Show && type != QEvent::Hide)
        return false;
    auto *window = qobject_cast<QWidget *>(watched);
    if (!window || !window->isWindow() || qobject_cast<TProgressForm *>(window))
        return false;
    if (type == QEvent::Show && window->isModal()) {
        if (FOpen.contains(window))
            return false;
        FOpen.append(window);
        // Closed without a Hide when it is destroyed while shown.
        connect(window, &QObject::destroyed, this, &TModalWatch::forget, Qt::UniqueConnection);
        // Only the first modal window of a stack triggers opened; nested boxes do not.
        if (FOpen.size() == 1)
            opened();
    } else if (type == QEvent::Hide) {
        forget(window);
    }
    return false;
}

void TModalWatch::forget(QObject *window)
{
    const qsizetype before = FOpen.size();
    // Also drops entries whose window is already gone.
    FOpen.removeIf([window](const QPointer<QWidget> &w) { return !w || w == window; });
    // Checking before > 0 keeps a Hide of a window that was never counted from calling closed.
    if (before > 0 && FOpen.isEmpty())
        closed();
}

void TModalWatch::opened()
{
    if (form->FProgressForm && form->FProgressForm->isVisible()) {
        form->FProgressForm->hide();
        FProgressHidden = true;
    }
    const QCursor *cursor = QGuiApplication::overrideCursor();
    if (cursor && cursor->shape() != Qt::ArrowCursor) {
        FCursor = cursor->shape();
        QGuiApplication::changeOverrideCursor(Qt::ArrowCursor);
    }
}

void TModalWatch::closed()
{
    // The operation may have ended meanwhile: then there is nothing to bring back.
    if (std::exchange(FProgressHidden, false) && form->FProgressForm)
        form->FProgressForm->show();
    const QCursor *cursor = QGuiApplication::overrideCursor();
    // The saved cursor comes back only if the arrow is still showing; a cursor set meanwhile by
    // something else is left alone.
    if (FCursor && cursor && cursor->shape() == Qt::ArrowCursor)
        QGuiApplication::changeOverrideCursor(*FCursor);
    FCursor.reset();
}
