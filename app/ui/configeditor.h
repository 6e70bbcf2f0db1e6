#pragma once

#include <QObject>
#include <QString>

#include "device/configconv.h"

class QWidget;
class TMainForm;
class TSequencer;
namespace Ui
{
class TMainForm;
}

// The "Konfiguracja" and "Wyjścia" tabs: shows the sequencer's
// configuration record in the controls, checks and collects it back, and
// carries the reactions of the controls. The rules themselves live in
// device/configconv.h; this class only moves values between them and the
// widgets.
class TConfigEditor : public QObject
{
    Q_OBJECT

public:
    TConfigEditor(TMainForm *form, TSequencer *seq);

    // Shows DeviceCfg (output 1 in the editor) and the identification of
    // Online on status panels 1 to 4; selects the firmware version from
    // Online. Never stores the editor, never fails, never starts a device
    // operation.
    void ConfigToForm();
    // True when the controls hold a configuration that may be collected;
    // otherwise shows the first failure, switches to its tab and focuses
    // its control.
    bool CheckConfig();
    // Every control of both tabs into cfg, ending with the output in the
    // editor (into cfg and the sequencer's manual-switching flags).
    void FormToConfig(TConfig &cfg);
    void DateTimeToConfig(TConfig &cfg);
    // The clock of DeviceCfg to the pickers (after the clock read).
    void ConfigDateTimeToForm();
    // Selects the version entry equal to the text ("1.2.0" when none is)
    // and applies its presentation, keeping the output's values.
    void SelectFwVersion(const QString &version);
    bool tgSelected() const;

    // The outputs editor into DeviceCfg.Outputs / FOutputStates at FOutputIdx.
    void StoreOutput();
    // Output list changed: keeps the output shown so far (unless a load is
    // in progress) and shows the selected one.
    void cbOutputChange();

    // The configuration the controls hold now; nothing is stored.
    TConfig formConfig() const;
    // The controls count as unchanged from here on (after a read, a load,
    // a save or a write).
    void markFormSaved();
    // The controls hold edits that were neither written nor saved.
    bool formEdited() const;

    // The controls as the widget-free rules see them.
    TConfigFormValues formValues() const;
    TOutputEditorValues editorValues() const;
    int fwIndex() const;

private:
    void ShowError(const QString &message, QWidget *control, TConfigTab tab);
    void showOutput(int index, bool storeShown);
    void showDateTime(const TDateTimeCfg &dt);
    void keepHiddenParam5(int modeItem, qint16 before, TOutputCfg &output) const;
    // Version presentation: hysteresis caption and control.
    void FwVersionPresentation();
    // Rows, captions and ranges of the outputs editor for the mode shown;
    // with defaults also the parameter values of that mode.
    void OutputModeReaction(bool loadDefaults);
    void setTgEntry(bool tg);
    void rbTgClick();
    void rbCosClick();
    void rgNetworkNatureClick();
    void rgDisplayModeClick();
    void rgScreenBacklightClick();
    void nedCurrentMultiplierChange();
    void nedCurrentMultiplierExit();
    void cbDeviceVersionChange();
    void cbDeviceVersionSelect();

    TMainForm *form;
    Ui::TMainForm *ui;
    TSequencer *seq;
    // The version list changed since the operator last picked an entry.
    bool FVersionChanged = false;
    // The controls as last read, loaded, saved or written.
    TConfig FSavedForm{};
};
