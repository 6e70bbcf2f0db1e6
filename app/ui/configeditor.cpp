/*
 * Moves the configuration between the sequencer's record and the widgets of two tabs. Widgets are
 * read into plain value structs (formValues, editorValues), and the device/configconv functions
 * turn those into the record or back into texts and indices for the controls. The outputs editor
 * holds one output at a time, the one at the form's FOutputIdx, and writes it back into
 * DeviceCfg.Outputs before another is shown unless a load runs. FSavedForm keeps the collection at
 * the last read, load, save or write.
 */
#include "app/ui/configeditor.h"

#include <cstring>

#include <QSignalBlocker>

#include "app/sequencer.h"
#include "app/ui/comboutils.h"
#include "app/ui/mainform.h"
#include "app/ui/messagebox.h"
#include "device/identification.h"
#include "device/ui/numberedit.h"
#include "device/ui/radiogroup.h"
#include "ui_mainform.h"

namespace
{

constexpr int TgMaxLength = 6;
constexpr int CosMaxLength = 5;
constexpr int NatureInductive = 0;
constexpr int NatureCapacitive = 1;
constexpr int DisplayStatic = 0;
constexpr int DisplayDynamic = 1;
constexpr int BacklightDimming = 1;

// Status bar panels of the identification (index = panel less one).
enum : int { PanelSerial = 0, PanelFirmware = 1, PanelProductionDate = 2, PanelLastSync = 3 };

// Starts from 0 and lets ParseInteger fill in the value; its result is not checked.
int spinText(const QString &text)
{
    int v = 0;
    ParseInteger(text, v);
    return v;
}

} // namespace

TConfigEditor::TConfigEditor(TMainForm *form, TSequencer *seq)
    : QObject(form), form(form), ui(form->widgets()), seq(seq)
{
    // toggled, not clicked: a click on the entry already chosen converts nothing.
    connect(ui->rbTg, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            rbTgClick();
    });
    connect(ui->rbCos, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            rbCosClick();
    });
    connect(ui->rgNetworkNature, &TRadioGroup::itemClicked, this, &TConfigEditor::rgNetworkNatureClick);
    connect(ui->rgDisplayMode, &TRadioGroup::itemClicked, this, &TConfigEditor::rgDisplayModeClick);
    connect(ui->rgScreenBacklight, &TRadioGroup::itemClicked, this, &TConfigEditor::rgScreenBacklightClick);
    connect(ui->nedCurrentMultiplier, &TNumberEdit::changed, this, &TConfigEditor::nedCurrentMultiplierChange);
    ui->nedCurrentMultiplier->setExitHandler([this] { nedCurrentMultiplierExit(); });
    // currentIndexChanged fires on every change, including ones made from code, and only marks it;
    // activated fires on the operator's pick, even of the same entry, and the mark tells the two
    // apart.
    connect(ui->cbDeviceVersion, &QComboBox::currentIndexChanged, this, &TConfigEditor::cbDeviceVersionChange);
    connect(ui->cbDeviceVersion, &QComboBox::activated, this, &TConfigEditor::cbDeviceVersionSelect);
    connect(ui->cbOutput, &QComboBox::currentIndexChanged, this, &TConfigEditor::cbOutputChange);
    connect(ui->cbOutputMode, &QComboBox::currentIndexChanged, this, [this] { OutputModeReaction(true); });

    // The state of a fresh window: output 1 in the editor, the presentation
    // of the version selected.
    form->FOutputIdx = 0;
    // FOutputIdx is set before any collection reads it; markFormSaved runs last, so a fresh window
    // counts as unedited.
    FwVersionPresentation();
    OutputModeReaction(true);
    rgDisplayModeClick();
    rgScreenBacklightClick();
    markFormSaved();
}

// ---------------------------------------------------------------- form values

int TConfigEditor::fwIndex() const
{
    return FwVersionIndex(GetSelectedText(ui->cbDeviceVersion));
}

bool TConfigEditor::tgSelected() const
{
    return ui->rbTg->isChecked();
}

TOutputEditorValues TConfigEditor::editorValues() const
{
    TOutputEditorValues e;
    e.modeItem = ui->cbOutputMode->currentIndex();
    const QSpinBox *spins[OutputParamCount] = {ui->speParameter1, ui->speParameter2, ui->speParameter3,
                                               ui->speParameter4, ui->speParameter5};
    for (int i = 0; i < OutputParamCount; ++i)
        e.paramSpin[i] = spins[i]->cleanText();
    e.param5Edit = ui->nedParameter5->text();
    e.changeState = ui->chbChangeState->isChecked();
    e.state = ui->chbState->isChecked();
    return e;
}

TConfigFormValues TConfigEditor::formValues() const
{
    TConfigFormValues f;
    f.tgEntry = tgSelected();
    f.powerFactor = ui->nedPowerFactor->text();
    f.capacitive = ui->rgNetworkNature->ItemIndex() == NatureCapacitive;
    f.fwIndex = fwIndex();
    f.hysteresisSpin = ui->speHysteresis->cleanText();
    f.hysteresisEdit = ui->nedHysteresis->text();
    f.currentMultiplier = ui->nedCurrentMultiplier->text();
    f.ratedVoltage = ui->speRatedVoltage->cleanText();
    f.date = ui->dtpDate->date();
    f.time = ui->dtpTime->time();
    f.autoTimeChange = ui->chbAutoTimeChange->isChecked();
    f.address = ui->speAddress->cleanText();
    f.speedIndex = ui->cbSpeed->currentIndex();
    f.frameIndex = ui->cbFrame->currentIndex();
    f.languageIndex = ui->cbLanguage->currentIndex();
    f.displayMode = ui->rgDisplayMode->ItemIndex();
    f.screenIndex = ui->cbScreen->currentIndex();
    f.screenChangeTime = ui->speScreenChangeTime->cleanText();
    f.backlightDimming = ui->rgScreenBacklight->ItemIndex() == BacklightDimming;
    f.backlightTime = ui->speScreenBacklightTime->cleanText();
    f.workMode = ui->rgWorkMode->ItemIndex();
    f.outputIdx = form->FOutputIdx;
    f.output = editorValues();
    return f;
}

// ---------------------------------------------------------------- record <-> form

TConfig TConfigEditor::formConfig() const
{
    // Works on copies of DeviceCfg and FOutputStates, so the sequencer is untouched; clearing the
    // clock and command fields makes two collections differ only in what the operator can edit.
    TConfig cfg = seq->DeviceCfg;
    TOutputStates states = seq->FOutputStates;
    const TConfigFormValues values = formValues();
    const int idx = values.outputIdx;
    // Param5 is taken before collecting so keepHiddenParam5 can restore it; an index outside 0 to
    // OutputCount-1 touches no output.
    const qint16 param5 = idx >= 0 && idx < OutputCount ? cfg.Outputs[idx].Param5 : 0;
    ::FormToConfig(values, cfg, states);
    if (idx >= 0 && idx < OutputCount)
        keepHiddenParam5(values.output.modeItem, param5, cfg.Outputs[idx]);
    // The clock follows the system time; the unlock and the commands
    // (auto-configuration, counter clearing, factory settings, reset) are
    // what the last operation left in the record, never an edit.
    cfg.DateTime = {};
    cfg.UnlockWrite = 0;
    cfg.AutoConfig = 0;
    cfg.DeleteCntr = {};
    cfg.FactorySettings = 0;
    cfg.Reset = 0;
    return cfg;
}

void TConfigEditor::markFormSaved()
{
    FSavedForm = formConfig();
}

bool TConfigEditor::formEdited() const
{
    const TConfig now = formConfig();
    // Byte comparison of whole records; both come from formConfig, so the cleared fields match.
    return std::memcmp(&now, &FSavedForm, sizeof now) != 0;
}

void TConfigEditor::FormToConfig(TConfig &cfg)
{
    // Unlike formConfig, this writes straight into cfg and the sequencer's FOutputStates and keeps
    // cfg's clock and command fields.
    const TConfigFormValues values = formValues();
    const int idx = values.outputIdx;
    const qint16 param5 = idx >= 0 && idx < OutputCount ? cfg.Outputs[idx].Param5 : 0;
    ::FormToConfig(values, cfg, seq->FOutputStates);
    if (idx >= 0 && idx < OutputCount)
        keepHiddenParam5(values.output.modeItem, param5, cfg.Outputs[idx]);
}

void TConfigEditor::keepHiddenParam5(int modeItem, qint16 before, TOutputCfg &output) const
{
    // Without a fifth row the editor holds no value of this output there,
    // only what an output shown earlier left: keep the stored one.
    const TOutputModePresentation p = OutputModePresentation(modeItem, fwIndex());
    if (!p.param5EditVisible && !p.param5SpinVisible)
        output.Param5 = before;
}

void TConfigEditor::DateTimeToConfig(TConfig &cfg)
{
    ::DateTimeToConfig(ui->dtpDate->date(), ui->dtpTime->time(), ui->chbAutoTimeChange->isChecked(), cfg.DateTime);
}

void TConfigEditor::showDateTime(const TDateTimeCfg &dt)
{
    // A clock that is no date leaves the date picker as it is; the time
    // picker follows the date picker either way.
    const QDateTime value = ConfigDateTime(dt);
    // A clock that is invalid or outside the date picker's minimum and maximum is never passed to
    // setDateTime.
    if (value.isValid() && value >= ui->dtpDate->minimumDateTime() && value <= ui->dtpDate->maximumDateTime()) {
        ui->dtpDate->setDateTime(value);
        ui->dtpTime->setTime(value.time());
    } else {
        ui->dtpTime->setTime(ui->dtpDate->dateTime().time());
    }
    ui->chbAutoTimeChange->setChecked(dt.AutoTimeChange != 0);
}

void TConfigEditor::ConfigDateTimeToForm()
{
    showDateTime(seq->DeviceCfg.DateTime);
    // Unticking stops TClockView's timer through its toggled handler, so the next tick cannot
    // overwrite the device clock just shown.
    ui->chbSystemDateTime->setChecked(false);
}

void TConfigEditor::ConfigToForm()
{
    const TOnline &online = seq->Online;
    // Panels first, then the version from Online, because the conversion below and the output
    // presentation read fwIndex from that selection.
    form->SetStatus(SerialNumberText(online), PanelSerial);
    form->SetStatus(FirmwareText(online.FirmwareVersion), PanelFirmware);
    form->SetStatus(ProductionDateText(online.ProductionDate), PanelProductionDate);
    form->SetStatus(LastSyncText(online.LastSyncDateTime), PanelLastSync);

    SelectFwVersion(FwVersionToStr(online.FirmwareVersion));

    const TConfig &cfg = seq->DeviceCfg;
    const TConfigFormValues f = ConfigToFormValues(cfg, seq->FOutputStates, fwIndex(), formValues());

    // Always shown as tg; setTgEntry blocks the radio signals, so the old text is not converted.
    setTgEntry(true);
    {
        // Blocked so that setting the nature cannot run rgNetworkNatureClick on the old
        // power-factor text.
        const QSignalBlocker quiet(ui->rgNetworkNature);
        ui->rgNetworkNature->setItemIndex(f.capacitive ? NatureCapacitive : NatureInductive);
    }
    ui->nedPowerFactor->setText(f.powerFactor);
    ui->speHysteresis->setValue(spinText(f.hysteresisSpin));
    ui->nedHysteresis->setText(f.hysteresisEdit);
    ui->nedCurrentMultiplier->setText(f.currentMultiplier);
    ui->speRatedVoltage->setValue(spinText(f.ratedVoltage));

    showDateTime(cfg.DateTime);

    ui->speAddress->setValue(spinText(f.address));
    // An index the list does not have leaves it without a selection, so
    // that collecting keeps the field as it came.
    ui->cbSpeed->setCurrentIndex(f.speedIndex);
    ui->cbFrame->setCurrentIndex(f.frameIndex);
    ui->cbLanguage->setCurrentIndex(f.languageIndex);

    // Handlers are called directly to show the matching rows; of each pair, only the field shown
    // takes the record's value.
    ui->rgDisplayMode->setItemIndex(f.displayMode);
    rgDisplayModeClick();
    if (f.displayMode == DisplayDynamic)
        ui->speScreenChangeTime->setValue(spinText(f.screenChangeTime));
    else
        ui->cbScreen->setCurrentIndex(f.screenIndex);
    ui->rgScreenBacklight->setItemIndex(f.backlightDimming ? BacklightDimming : 0);
    rgScreenBacklightClick();
    if (f.backlightDimming)
        ui->speScreenBacklightTime->setValue(spinText(f.backlightTime));

    {
        // Blocked so that cbOutputChange cannot store the editor's previous values into the record
        // just loaded.
        const QSignalBlocker quiet(ui->cbOutput);
        ui->cbOutput->setCurrentIndex(0);
    }
    // The record is being shown: the editor holds nothing to keep.
    showOutput(0, false);

    // Showing the work mode must not switch the device's mode.
    const bool loading = seq->FLoading;
    // Raised only around the work mode and then restored, so a caller that already set it, as
    // loading a file does, keeps it set.
    seq->FLoading = true;
    ui->rgWorkMode->setItemIndex(f.workMode);
    seq->FLoading = loading;
    markFormSaved();
}

// ---------------------------------------------------------------- check

bool TConfigEditor::CheckConfig()
{
    // The failing control is looked up by object name among the form's children; a name that no
    // child has gives null, and then only the message shows.
    const TConfigCheck check = ::CheckConfig(formValues());
    if (check.ok())
        return true;
    ShowError(check.message, form->findChild<QWidget *>(check.control), check.tab);
    return false;
}

void TConfigEditor::ShowError(const QString &message, QWidget *control, TConfigTab tab)
{
    ShowErrorBox(message);
    // ctOutputs maps to the outputs page and every other tab to the configuration page; a page not
    // in pcMain is not switched to.
    QWidget *page = tab == TConfigTab::ctOutputs ? ui->tshOutputs : ui->tshConfig;
    // The lock state stays as it is: a check outside an operation finds the
    // window open, and one during an operation must not open it.
    if (!control || ui->pcMain->indexOf(page) < 0)
        return;
    ui->pcMain->setCurrentWidget(page);
    control->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------- firmware version

void TConfigEditor::SelectFwVersion(const QString &version)
{
    // Selecting may run cbDeviceVersionChange and set FVersionChanged; clearing it keeps the
    // operator's next pick of the same entry from loading defaults, and the presentation is
    // reapplied because an unchanged index emits nothing.
    SelectItemByText(ui->cbDeviceVersion, version, fw120);
    FVersionChanged = false;
    FwVersionPresentation();
    // Rows and captions follow the version; the values stay.
    OutputModeReaction(false);
}

void TConfigEditor::FwVersionPresentation()
{
    const int fw = fwIndex();
    ui->lblHysteresis->setText(HysteresisCaptionFor(fw));
    ui->speHysteresis->setVisible(HysteresisInSpin(fw));
    ui->nedHysteresis->setVisible(!HysteresisInSpin(fw));
}

void TConfigEditor::cbDeviceVersionChange()
{
    FwVersionPresentation();
    FVersionChanged = true;
}

void TConfigEditor::cbDeviceVersionSelect()
{
    // Picking the entry already selected changes nothing.
    if (!FVersionChanged)
        return;
    FVersionChanged = false;
    OutputModeReaction(true);
}

// ---------------------------------------------------------------- outputs editor

void TConfigEditor::OutputModeReaction(bool loadDefaults)
{
    // Rows 1 to 4 share one flag for label and spin; row 5 has separate flags for label, edit and
    // spin, because parameter 5 shows in one or the other.
    const TOutputModePresentation p = OutputModePresentation(ui->cbOutputMode->currentIndex(), fwIndex());
    QLabel *labels[OutputParamCount] = {ui->lblParameter1, ui->lblParameter2, ui->lblParameter3, ui->lblParameter4,
                                        ui->lblParameter5};
    QSpinBox *spins[OutputParamCount] = {ui->speParameter1, ui->speParameter2, ui->speParameter3, ui->speParameter4,
                                         ui->speParameter5};
    for (int i = 0; i < 4; ++i) {
        labels[i]->setVisible(p.rowVisible[i]);
        spins[i]->setVisible(p.rowVisible[i]);
    }
    labels[4]->setVisible(p.label5Visible);
    ui->nedParameter5->setVisible(p.param5EditVisible);
    spins[4]->setVisible(p.param5SpinVisible);
    for (int i = 0; i < OutputParamCount; ++i)
        if (!p.labels[i].isNull())
            labels[i]->setText(p.labels[i]);
    // Only when the mode has a default; QSpinBox clamps its value to the new range, so even
    // without defaults a kept value can change here.
    if (p.param5SpinVisible && p.spin5Default >= 0)
        spins[4]->setRange(p.spin5Minimum, p.spin5Maximum);
    if (!loadDefaults)
        return;
    for (int i = 0; i < 4; ++i)
        if (p.spinDefaults[i] >= 0)
            spins[i]->setValue(p.spinDefaults[i]);
    if (p.param5SpinVisible && p.spin5Default >= 0)
        spins[4]->setValue(p.spin5Default);
}

void TConfigEditor::StoreOutput()
{
    // With no output in the editor nothing is stored; otherwise the editor goes straight into
    // DeviceCfg and FOutputStates at FOutputIdx.
    const int idx = form->FOutputIdx;
    if (idx < 0 || idx >= OutputCount)
        return;
    TOutputCfg &output = seq->DeviceCfg.Outputs[idx];
    const TOutputEditorValues values = editorValues();
    const qint16 param5 = output.Param5;
    ::StoreOutput(values, output, seq->FOutputStates[idx]);
    keepHiddenParam5(values.modeItem, param5, output);
}

void TConfigEditor::cbOutputChange()
{
    showOutput(ui->cbOutput->currentIndex(), true);
}

void TConfigEditor::showOutput(int index, bool storeShown)
{
    if (index < 0 || index >= OutputCount)
        return;
    // Stored before FOutputIdx moves; during a load the record already holds the new values, and
    // storing would overwrite them.
    if (storeShown && form->FOutputIdx >= 0 && !seq->FLoading)
        StoreOutput();
    form->FOutputIdx = index;
    const TOutputCfg output = seq->DeviceCfg.Outputs[index];
    {
        // Set silently; the reaction runs once below in every case, because an unchanged index
        // would emit no signal.
        const QSignalBlocker quiet(ui->cbOutputMode);
        ui->cbOutputMode->setCurrentIndex(ModeItemFromCode(output.Mode));
    }
    OutputModeReaction(true);

    // ShowOutput starts from the editor with defaults loaded, and its result sets all five spins,
    // hidden ones too.
    const TOutputEditorValues v = ::ShowOutput(output, seq->FOutputStates[index], fwIndex(), editorValues());
    QSpinBox *spins[OutputParamCount] = {ui->speParameter1, ui->speParameter2, ui->speParameter3, ui->speParameter4,
                                         ui->speParameter5};
    for (int i = 0; i < OutputParamCount; ++i)
        spins[i]->setValue(spinText(v.paramSpin[i]));
    ui->nedParameter5->setText(v.param5Edit);
    ui->chbChangeState->setChecked(v.changeState);
    // Setting the box is no operator's click: no manual switching starts.
    const QSignalBlocker quiet(ui->chbState);
    ui->chbState->setChecked(v.state);
}

// ---------------------------------------------------------------- reactions

void TConfigEditor::setTgEntry(bool tg)
{
    {
        const QSignalBlocker quietTg(ui->rbTg);
        const QSignalBlocker quietCos(ui->rbCos);
        ui->rbTg->setChecked(tg);
        ui->rbCos->setChecked(!tg);
    }
    TNumberEdit *edit = ui->nedPowerFactor;
    // tg accepts a sign and up to 6 characters; cos accepts zero or positive values and up to 5.
    edit->setRangeNumber(
        tg ? TNumberEdit::TRangeTypes(TNumberEdit::rtZero | TNumberEdit::rtNegative | TNumberEdit::rtPositive)
           : TNumberEdit::TRangeTypes(TNumberEdit::rtZero | TNumberEdit::rtPositive));
    edit->setMaxLength(tg ? TgMaxLength : CosMaxLength);
}

void TConfigEditor::rbTgClick()
{
    // The current text is read as cos and rewritten as tg; the network nature goes into the
    // conversion.
    const double cos = NumberOr(ui->nedPowerFactor->text(), 0);
    setTgEntry(true);
    ui->nedPowerFactor->setText(TgTextFromCos(cos, ui->rgNetworkNature->ItemIndex() == NatureCapacitive));
}

void TConfigEditor::rbCosClick()
{
    const double tg = NumberOr(ui->nedPowerFactor->text(), 0);
    setTgEntry(false);
    ui->nedPowerFactor->setText(CosTextFromTg(tg));
}

void TConfigEditor::rgNetworkNatureClick()
{
    // Acts only in tg entry on text that ParseNumber accepts; a null result leaves the edit as it
    // is.
    double tg = 0;
    if (!tgSelected() || !ParseNumber(ui->nedPowerFactor->text(), tg))
        return;
    const QString text = TgTextForNature(tg, ui->rgNetworkNature->ItemIndex() == NatureCapacitive);
    if (!text.isNull())
        ui->nedPowerFactor->setText(text);
}

void TConfigEditor::rgDisplayModeClick()
{
    // Static shows the screen picker, dynamic shows the change time, and any other index hides
    // both.
    const int mode = ui->rgDisplayMode->ItemIndex();
    ui->lblScreen->setVisible(mode == DisplayStatic);
    ui->cbScreen->setVisible(mode == DisplayStatic);
    ui->lblScreenChangeTime->setVisible(mode == DisplayDynamic);
    ui->speScreenChangeTime->setVisible(mode == DisplayDynamic);
}

void TConfigEditor::rgScreenBacklightClick()
{
    const bool dimming = ui->rgScreenBacklight->ItemIndex() == BacklightDimming;
    ui->lblScreenBacklightTime->setVisible(dimming);
    ui->speScreenBacklightTime->setVisible(dimming);
}

void TConfigEditor::nedCurrentMultiplierChange()
{
    TNumberEdit *edit = ui->nedCurrentMultiplier;
    // The rule takes the text and the caret and returns both; an unchanged text is not set again,
    // otherwise the caret goes back where the rule places it.
    const TEditText typed = CurrentMultiplierTyped(edit->text(), edit->cursorPosition());
    if (typed.text == edit->text())
        return;
    edit->setText(typed.text);
    edit->setCursorPosition(typed.caret);
}

void TConfigEditor::nedCurrentMultiplierExit()
{
    TNumberEdit *edit = ui->nedCurrentMultiplier;
    const QString left = CurrentMultiplierLeft(edit->text());
    if (left != edit->text())
        edit->setText(left);
}
