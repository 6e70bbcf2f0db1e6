/*
 * Shows a one-line description of the device behind the COM item selected in the port list, both
 * as the list's tooltip and in an eliding label placed in a new row across the whole connection
 * grid. The text is recomputed whenever the list's current text changes, and an event filter on
 * the list keeps the label's visibility matched to it. TElidedLabel stores the full text and
 * elides it again on every resize.
 */
#include "app/ui/portdeviceview.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>

#include "app/comports.h"
#include "app/portdetails.h"

TElidedLabel::TElidedLabel(QWidget *parent) : QLabel(parent)
{
    // An ignored horizontal policy keeps a long text from widening the layout.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setTextFormat(Qt::PlainText);
}

void TElidedLabel::setFullText(const QString &text)
{
    FFullText = text;
    setToolTip(text);
    elide();
}

void TElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void TElidedLabel::elide()
{
    // qMax keeps the available width from going below zero when the contents rectangle is empty or
    // collapsed.
    setText(fontMetrics().elidedText(FFullText, Qt::ElideMiddle, qMax(0, contentsRect().width())));
}

TPortDeviceView::TPortDeviceView(QComboBox *ports, QGridLayout *fields, QObject *parent)
    : QObject(parent), FPorts(ports), FLabel(new TElidedLabel)
{
    FLabel->setObjectName(QStringLiteral("lblCOMDevice"));
    QFont small = FLabel->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    FLabel->setFont(small);
    // The label goes into a new row after the last one, spanning every column of the grid.
    fields->addWidget(FLabel, fields->rowCount(), 0, 1, fields->columnCount());
    FLabel->setVisible(!ports->isHidden());
    ports->installEventFilter(this);
    connect(ports, &QComboBox::currentTextChanged, this, [this] { refresh(); });
    refresh();
}

void TPortDeviceView::refresh()
{
    const QString item = FPorts->currentText();
    const int number = ComPorts::GetComNumber(item);
    // An item without a positive COM number gives an empty text, which clears both the tooltip and
    // the label.
    const QString text =
        number > 0 ? item + QStringLiteral(": ") + PortDetails::summary(PortDetails::forNumber(number)) : QString();
    FPorts->setToolTip(text);
    FLabel->setFullText(text);
}

bool TPortDeviceView::eventFilter(QObject *watched, QEvent *event)
{
    // The label belongs to the list: hidden with it for Ethernet.
    if (watched == FPorts) {
        // These events follow the list's own show and hide calls, not changes in the visibility of
        // its parents.
        if (event->type() == QEvent::ShowToParent)
            FLabel->setVisible(true);
        else if (event->type() == QEvent::HideToParent)
            FLabel->setVisible(false);
    }
    return QObject::eventFilter(watched, event);
}
