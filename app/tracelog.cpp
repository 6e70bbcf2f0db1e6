/*
 * Writes each trace entry to an XML file that is reopened for reading and writing on every call.
 * Each entry is stamped with the local date and time to the millisecond and placed just before the
 * closing root tag, so the file always ends as a complete document. An empty file gets the
 * declaration and the root tags first.
 */
#include "app/tracelog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace
{

const QByteArray kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TraceLog>\n";
const QByteArray kFooter = "</TraceLog>\n";

// XML 1.0 has no way to carry most control characters, even escaped.
QString xmlText(const QString &text)
{
    // Characters below 0x20 other than tab, LF and CR become U+FFFD, and toHtmlEscaped then
    // escapes the markup characters.
    QString clean = text;
    for (QChar &c : clean) {
        if (c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            c = QChar::ReplacementCharacter;
    }
    return clean.toHtmlEscaped();
}

} // namespace

void TTraceLog::send(const QString &text)
{
    if (FFileName.isEmpty())
        return;
    // The result is not checked; if the folder is missing, open fails and the entry is dropped.
    QDir().mkpath(QFileInfo(FFileName).absolutePath());
    QFile file(FFileName);
    // ReadWrite creates a missing file and does not truncate an existing one, so a size of zero
    // means the file is new or empty.
    if (!file.open(QIODevice::ReadWrite))
        return;

    const QDateTime now = QDateTime::currentDateTime();
    const QByteArray entry = QStringLiteral("<Trace Date=\"%1\" Time=\"%2\">%3</Trace>\n")
                                 .arg(now.toString(QStringLiteral("yyyy-MM-dd")),
                                      now.toString(QStringLiteral("HH:mm:ss.zzz")), xmlText(text))
                                 .toUtf8();

    const qint64 size = file.size();
    if (size == 0) {
        file.write(kHeader + entry + kFooter);
        return;
    }
    // Insert before the closing tag; a file that lacks it is appended to.
    qint64 at = size;
    // When the file ends with the 12-byte footer, the entry overwrites it and a new footer
    // follows. Otherwise at stays at size, and entry plus footer are appended.
    if (size >= kFooter.size() && file.seek(size - kFooter.size()) && file.read(kFooter.size()) == kFooter)
        at = size - kFooter.size();
    file.seek(at);
    file.write(entry + kFooter);
}
