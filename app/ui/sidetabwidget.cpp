/*
 * Makes a tab widget with its tabs on the west side whose captions read across rather than up the
 * edge. tabSizeHint swaps the width and height of the base hint. paintEvent draws each tab's shape
 * in place, then rotates the painter 90 degrees about the tab's centre to draw the label in a
 * rectangle of transposed size, so the text comes out upright.
 */
#include "app/ui/sidetabwidget.h"

#include <QStyleOptionTab>
#include <QStylePainter>

QSize TSideTabBar::tabSizeHint(int index) const
{
    // The base measures a side tab standing up; ours lies down.
    QSize size = QTabBar::tabSizeHint(index);
    // A base hint of 30x100 for a west tab becomes 100x30, wide enough for the caption lying
    // across.
    size.transpose();
    return size;
}

void TSideTabBar::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionTab option;
    for (int i = 0; i < count(); ++i) {
        initStyleOption(&option, i);
        painter.drawControl(QStyle::CE_TabBarTabShape, option);
        // save and restore keep each tab's rotation from carrying over to the next tab.
        painter.save();
        // Draw the label as a standing tab turned back upright.
        QSize size = option.rect.size();
        size.transpose();
        // The label rectangle has the tab's size swapped and the same centre, so after the 90
        // degree turn it covers the tab again.
        QRect label(QPoint(), size);
        label.moveCenter(option.rect.center());
        option.rect = label;
        const QPoint centre = tabRect(i).center();
        painter.translate(centre);
        painter.rotate(90);
        painter.translate(-centre);
        painter.drawControl(QStyle::CE_TabBarTabLabel, option);
        painter.restore();
    }
}

TSideTabWidget::TSideTabWidget(QWidget *parent) : QTabWidget(parent)
{
    setTabBar(new TSideTabBar(this));
    setTabPosition(QTabWidget::West);
}
