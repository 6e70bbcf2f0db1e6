#pragma once

#include <QString>

// Diagnostic trace log: an XML file of entries stamped with date and time,
// kept well-formed after every entry so that it can be opened at any moment.
class TTraceLog
{
public:
    // Starts logging to the file (its folder is created on the first entry);
    // an empty name stops logging.
    void setFileName(const QString &fileName) { FFileName = fileName; }
    QString fileName() const { return FFileName; }
    bool isEnabled() const { return !FFileName.isEmpty(); }

    // Appends one entry; failures to write are ignored, as a log must never
    // stop the program.
    void send(const QString &text);

private:
    QString FFileName;
};
