#pragma once

#include <QObject>
#include <QPointer>
#include <QList>

#include <optional>

class QWidget;
class TMainForm;

// While a question, a message or any other modal dialog is open, the
// progress dialog (always on top) steps aside and the cursor is the normal
// arrow, so that what is asked is in front and can be answered; both come
// back when the last one closes. Watches every window the program shows.
class TModalWatch : public QObject
{
    Q_OBJECT
public:
    explicit TModalWatch(TMainForm *form);
    ~TModalWatch() override;

    // A modal window is open now.
    bool modalOpen() const { return !FOpen.isEmpty(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void opened();
    void closed();
    void forget(QObject *window);

    TMainForm *form;
    QList<QPointer<QWidget>> FOpen;
    bool FProgressHidden = false;
    std::optional<Qt::CursorShape> FCursor;
};
