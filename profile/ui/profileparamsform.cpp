/*
 * Builds the read-range dialog: four radio buttons in a button group, whose ids 0..3 are what
 * ItemIndex returns and what the ProfileKind, NewEntriesOnly and ResumeFromFile helpers test, plus
 * a cycles-back spin box shown only while id 1 is checked. A click and SetItemIndex both end in
 * rgProfileKindClick, which shows or hides the spin box. The constructor also runs it once at its
 * end, so the first layout already matches the default choice.
 */
#include "profile/ui/profileparamsform.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace
{

const QString Caption = QStringLiteral("Zakres odczytu danych");
const QString KindCaption = QStringLiteral("Rodzaj odczytu:");
const QString KindFull = QStringLiteral("Pełny profil");
const QString KindCyclesBack = QStringLiteral("Ilość cykli profilu wstecz");
const QString KindNewEntries = QStringLiteral("Nowe wpisy (dopisz do pliku…)");
const QString KindResume = QStringLiteral("Dokończenie przerwanego odczytu (z pliku częściowego…)");
const QString CyclesBackLabel = QStringLiteral("Cykli wstecz:");
const QString Ok = QStringLiteral("OK");
const QString Cancel = QStringLiteral("Anuluj");
constexpr int CyclesBackMaxChars = 5;

} // namespace

// The widgets and layouts are created without parents; installing the layouts reparents them to
// the dialog, which then owns and deletes them.
TProfileParamsForm::TProfileParamsForm(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("ProfileParamsForm"));
    setWindowTitle(Caption);

    rgProfileKind = new QGroupBox(KindCaption);
    rgProfileKind->setObjectName(QStringLiteral("rgProfileKind"));
    FKindButtons = new QButtonGroup(this);
    auto *kindLayout = new QVBoxLayout(rgProfileKind);
    // Ids follow the list order, so id 0 is the whole profile and id 3 the resume item; the button
    // group keeps the four exclusive.
    int id = 0;
    for (const QString &item : {KindFull, KindCyclesBack, KindNewEntries, KindResume}) {
        auto *radio = new QRadioButton(item);
        radio->setObjectName(QStringLiteral("rgProfileKindItem%1").arg(id));
        FKindButtons->addButton(radio, id++);
        kindLayout->addWidget(radio);
    }
    // setChecked does not emit idClicked, so this default does not reach rgProfileKindClick; the
    // call at the end of the constructor sets the first visibility instead.
    FKindButtons->button(0)->setChecked(true);
    connect(FKindButtons, &QButtonGroup::idClicked, this, &TProfileParamsForm::rgProfileKindClick);

    lblCyclesBack = new QLabel(CyclesBackLabel);
    lblCyclesBack->setObjectName(QStringLiteral("lblCyclesBack"));
    speCyclesBack = new QSpinBox;
    speCyclesBack->setObjectName(QStringLiteral("speCyclesBack"));
    // The lower bound of 1 matches SetCyclesBack, which ignores smaller values; QSpinBox clamps
    // values above the maximum.
    speCyclesBack->setRange(1, ProfileMaxCyclesBack);
    speCyclesBack->setValue(1);
    // Limits typing in the spin box's inner line editor to five characters.
    speCyclesBack->findChild<QLineEdit *>()->setMaxLength(CyclesBackMaxChars);
    lblCyclesBack->setBuddy(speCyclesBack);
    auto *cycles = new QHBoxLayout;
    cycles->addWidget(lblCyclesBack);
    cycles->addWidget(speCyclesBack);
    cycles->addStretch();

    auto *ok = new QPushButton(Ok);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto *cancel = new QPushButton(Cancel);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto *main = new QVBoxLayout(this);
    main->addWidget(rgProfileKind);
    main->addLayout(cycles);
    main->addLayout(buttons);
    // A fixed dialog border: the size follows the contents only. Hidden
    // widgets still take their room so that the dialog does not jump.
    for (QWidget *w : {static_cast<QWidget *>(lblCyclesBack), static_cast<QWidget *>(speCyclesBack)}) {
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
    }
    // SetFixedSize holds the dialog at its layout's size hint, so the user cannot resize it.
    main->setSizeConstraint(QLayout::SetFixedSize);
    rgProfileKindClick();
}

void TProfileParamsForm::SetCyclesBack(int cycles)
{
    // Zero and negative counts keep the current value.
    if (cycles > 0)
        speCyclesBack->setValue(cycles);
}

int TProfileParamsForm::CyclesBack() const
{
    return speCyclesBack->value();
}

int TProfileParamsForm::ItemIndex() const
{
    return FKindButtons->checkedId();
}

void TProfileParamsForm::SetItemIndex(int index)
{
    // An id with no button changes nothing, but the visibility is still refreshed.
    if (QAbstractButton *button = FKindButtons->button(index))
        button->setChecked(true);
    rgProfileKindClick();
}

void TProfileParamsForm::rgProfileKindClick()
{
    // Goes through ItemIndex, so with no button checked (id -1) the cycles widgets are hidden.
    const bool cyclesBack = ItemIndex() == 1;
    lblCyclesBack->setVisible(cyclesBack);
    speCyclesBack->setVisible(cyclesBack);
}
