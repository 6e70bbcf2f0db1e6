#pragma once

class QCoreApplication;
class QFileDialog;

// Qt's own dialogs and buttons speak Polish like the rest of the program:
// Qt's Polish translations are installed into the application. False when
// they are not on this system (the dialogs then stay in English).
bool InstallPolishTranslations(QCoreApplication &app);

// A file dialog in detail view whose columns are wide enough to be read.
void PrepareFileDialog(QFileDialog &dialog);
