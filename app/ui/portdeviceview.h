#pragma once

#include <QLabel>
#include <QObject>

class QComboBox;
class QGridLayout;

// A label that shows as much of its text as fits and the whole in its hint;
// it never widens the window, which has a fixed size.
class TElidedLabel : public QLabel
{
public:
    explicit TElidedLabel(QWidget *parent = nullptr);
    void setFullText(const QString &text);
    QString fullText() const { return FFullText; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void elide();
    QString FFullText;
};

// Shows for the selected "COM n" item of the port list the device it stands
// for (e.g. "/dev/ttyUSB0 — FT232R USB UART", or that this user may not open
// it): as the list's hint and in a small label under the connection fields,
// shown whenever the list is.
class TPortDeviceView : public QObject
{
public:
    TPortDeviceView(QComboBox *ports, QGridLayout *fields, QObject *parent = nullptr);

    // Asks the system again (a device plugged in, a group joined).
    void refresh();

    TElidedLabel *label() const { return FLabel; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QComboBox *FPorts;
    TElidedLabel *FLabel;
};
