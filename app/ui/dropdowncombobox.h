#pragma once

#include <QComboBox>

// A list that tells when it is about to drop down, so that its items can be
// brought up to date first.
class TDropDownComboBox : public QComboBox
{
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void showPopup() override
    {
        emit dropDown();
        QComboBox::showPopup();
    }

signals:
    void dropDown();
};
