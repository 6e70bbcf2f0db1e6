#pragma once

#include <QString>

class TMainForm;

// A picture of the scan dialog at work: the window's "Szukaj urządzenia" on
// COM 1 standing for `device` (a simulator's pseudo-terminal), taken once
// two controllers have been found while the scan still runs. 0 on success.
int ScanScreenshot(TMainForm &form, const QString &fileName, const QString &device);
