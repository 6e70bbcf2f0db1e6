#include "sim/writelog.h"

namespace qzm::sim
{

bool WriteLog::open(const QString &path, QString *error)
{
    file_.setFileName(path);
    // A log, not a document: appended line by line while the simulator runs,
    // so it is written in place rather than through a save-and-rename.
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text | QIODevice::Unbuffered)) {
        if (error)
            *error = file_.errorString();
        return false;
    }
    return true;
}

void WriteLog::write(const QString &line)
{
    if (!file_.isOpen() || line.isEmpty())
        return;
    file_.write((line + QLatin1Char('\n')).toUtf8());
    file_.flush();
}

} // namespace qzm::sim
