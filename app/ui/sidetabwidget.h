#pragma once

#include <QTabBar>
#include <QTabWidget>

// Tabs down the left edge with their captions written across, so that many
// pages show all their captions at once in a narrow window.
class TSideTabBar : public QTabBar
{
    Q_OBJECT
public:
    using QTabBar::QTabBar;

protected:
    QSize tabSizeHint(int index) const override;
    void paintEvent(QPaintEvent *event) override;
};

class TSideTabWidget : public QTabWidget
{
    Q_OBJECT
public:
    explicit TSideTabWidget(QWidget *parent = nullptr);
};
