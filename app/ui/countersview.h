#pragma once

#include <QObject>
#include <QString>

class QCheckBox;
class TMainForm;

// The page "Kasowanie liczników": twelve work-time and twelve switch-on
// boxes, "Energii", and the three-state "Wszystkie" box under each column.
class TCountersView : public QObject
{
    Q_OBJECT
public:
    explicit TCountersView(TMainForm *form);

    // Bit k-1 set for every ticked check box named prefix + k (k = 1..count).
    quint16 CheckedMask(const QString &prefix, int count = 12) const;
    int CheckedCount(const QString &prefix, int count = 12) const;
    // 0 ticked: unticked; all: ticked; anything else: grayed. Set quietly.
    void SetCheckAllState(QCheckBox *box, int count);

    quint16 workTimeMask() const { return CheckedMask(WorkTimePrefix); }
    quint16 switchOnMask() const { return CheckedMask(SwitchOnPrefix); }
    bool energyTicked() const;

    // A "Wszystkie" box clicked: ticks or clears its whole column.
    void chbCheckAllWTCClick(QCheckBox *allBox);
    // A counter box or "Energii" clicked.
    void chbWorkTimeCntr1Click();

    static inline const QString WorkTimePrefix = QStringLiteral("chbWorkTimeCntr");
    static inline const QString SwitchOnPrefix = QStringLiteral("chbOnCntr");

private:
    QCheckBox *box(const QString &name) const;

    TMainForm *form;
};
