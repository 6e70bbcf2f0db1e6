#pragma once

// The log of every write request the simulator received, one line each,
// flushed at once so that a test can read it while the simulator runs.

#include <QFile>
#include <QString>

namespace qzm::sim
{

class WriteLog
{
public:
    // Creates or empties the file.
    bool open(const QString &path, QString *error);
    bool isOpen() const { return file_.isOpen(); }
    void write(const QString &line);

private:
    QFile file_;
};

} // namespace qzm::sim
