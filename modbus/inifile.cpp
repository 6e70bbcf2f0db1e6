/*
 * Keeps an INI file in memory as a list of lines, each holding its raw text plus a parsed kind
 * (other, section or key) and trimmed name, so a write touches only the lines it must and comments
 * and blank lines survive a save. load() reads the bytes and decodes them, setText() splits them
 * into parsed lines, and text() joins the raw lines again for save(). Lookups go findSection, then
 * sectionEnd, then findKey, all matching names case-insensitively and taking the first match.
 * Readers take the value out of the raw line on each call. Writers change only the list, so the
 * disk changes only through save().
 */
#include "modbus/inifile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <limits>

TIniFile::TIniFile(const QString &fileName) : FFileName(fileName)
{
    // The result of load() is dropped; since load() clears the lines first, an unreadable file
    // leaves the contents empty.
    load();
}

bool TIniFile::load()
{
    FLines.clear();
    // A missing file is not an error: the contents stay empty and the line break chosen before is
    // kept.
    if (!QFileInfo::exists(FFileName))
        return true;
    QFile file(FFileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;

    // Older files may be in the Windows code page; anything not valid UTF-8
    // is read byte for byte rather than turned into replacement characters.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    setText(text);
    return true;
}

bool TIniFile::save() const
{
    QSaveFile file(FFileName);
    // Unbuffered: a write that fails must fail here, not in commit(), which
    // does not report a failed flush and would replace the file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    file.write(text().toUtf8());
    // commit() returns false and leaves the old file in place when it cannot finish the save.
    return file.commit();
}

void TIniFile::setText(const QString &text)
{
    FLines.clear();
    // One CRLF anywhere makes every line end in CRLF on output, e.g. "a\r\nb\nc" is written back
    // with three CRLFs.
    FLineBreak = text.contains(QStringLiteral("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QString body = text;
    // The byte order mark is dropped here, and text() does not add it back.
    if (body.startsWith(QChar(0xFEFF)))
        body.remove(0, 1);
    QStringList raws = body.split(QLatin1Char('\n'));
    // A final line break does not start another line.
    if (!raws.isEmpty() && raws.last().isEmpty())
        raws.removeLast();
    for (QString &raw : raws) {
        // A CR is removed only at the end of a line; one inside a line stays part of its text.
        if (raw.endsWith(QLatin1Char('\r')))
            raw.chop(1);
        FLines.append(parseLine(raw));
    }
}

QString TIniFile::text() const
{
    QString out;
    for (const TLine &line : FLines) {
        out += line.raw;
        // Each line gets a break after it, so non-empty output always ends with one and an empty
        // list gives an empty string.
        out += FLineBreak;
    }
    return out;
}

TIniFile::TLine TIniFile::parseLine(const QString &raw)
{
    TLine line;
    line.raw = raw;
    const QString t = raw.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#')))
        return line;
    if (t.startsWith(QLatin1Char('['))) {
        const qsizetype close = t.indexOf(QLatin1Char(']'));
        // The text starts with '[', so any ']' is found at index 1 or later; "[]" makes a section
        // with an empty name, and a '[' with no ']' stays an other line even if it holds '='.
        if (close > 0) {
            line.kind = TLineKind::lkSection;
            line.name = t.mid(1, close - 1).trimmed();
        }
        return line;
    }
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    // The text is trimmed, so eq > 0 means at least one non-blank character before '=', and a key
    // name is never empty; "=x" stays an other line.
    if (eq > 0) {
        line.kind = TLineKind::lkKey;
        line.name = t.left(eq).trimmed();
    }
    return line;
}

QString TIniFile::valueOf(const TLine &line)
{
    // Called only for key lines, so '=' is always there; the value is everything after the first
    // '=', so "a=b=c" gives "b=c".
    const qsizetype eq = line.raw.indexOf(QLatin1Char('='));
    QString value = line.raw.mid(eq + 1).trimmed();
    if (value.size() >= 2) {
        const QChar first = value.front();
        // Quotes are stripped only when the same kind opens and closes the value: `k = "a b" `
        // gives a b, while "x' stays as it is.
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            value = value.mid(1, value.size() - 2);
    }
    return value;
}

qsizetype TIniFile::findSection(const QString &section) const
{
    const QString name = section.trimmed();
    // Only the first header with the name counts; findKey and keys() never look inside a later
    // section of the same name.
    for (qsizetype i = 0; i < FLines.size(); ++i)
        if (FLines[i].kind == TLineKind::lkSection && FLines[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

qsizetype TIniFile::sectionEnd(qsizetype header) const
{
    // For the last section this returns FLines.size().
    qsizetype i = header + 1;
    while (i < FLines.size() && FLines[i].kind != TLineKind::lkSection)
        ++i;
    return i;
}

qsizetype TIniFile::findKey(const QString &section, const QString &key) const
{
    const qsizetype header = findSection(section);
    if (header < 0)
        return -1;
    const QString name = key.trimmed();
    const qsizetype end = sectionEnd(header);
    // Keys above the first header belong to no section and are never found.
    for (qsizetype i = header + 1; i < end; ++i)
        if (FLines[i].kind == TLineKind::lkKey && FLines[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool TIniFile::sectionExists(const QString &section) const
{
    return findSection(section) >= 0;
}

bool TIniFile::valueExists(const QString &section, const QString &key) const
{
    return findKey(section, key) >= 0;
}

QStringList TIniFile::sections() const
{
    QStringList names;
    for (const TLine &line : FLines)
        if (line.kind == TLineKind::lkSection && !names.contains(line.name, Qt::CaseInsensitive))
            names.append(line.name);
    return names;
}

QStringList TIniFile::keys(const QString &section) const
{
    QStringList names;
    const qsizetype header = findSection(section);
    if (header < 0)
        return names;
    const qsizetype end = sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i)
        if (FLines[i].kind == TLineKind::lkKey && !names.contains(FLines[i].name, Qt::CaseInsensitive))
            names.append(FLines[i].name);
    return names;
}

QString TIniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const qsizetype i = findKey(section, key);
    return i < 0 ? defaultValue : valueOf(FLines[i]);
}

bool TIniFile::parseInteger(const QString &text, qint64 &value)
{
    QString t = text.trimmed();
    bool negative = false;
    // "-$1F" sets negative, then base 16, leaves "1F", and gives -31.
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        negative = t.front() == QLatin1Char('-');
        t.remove(0, 1);
    }
    int base = 10;
    if (t.startsWith(QLatin1Char('$'))) {
        base = 16;
        t.remove(0, 1);
    } else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        t.remove(0, 2);
    }
    // Signs and blanks inside the digits are not numbers.
    if (t.isEmpty() || !t.front().isLetterOrNumber())
        return false;
    bool ok = false;
    // The magnitude must fit in qint64, so the most negative qint64 cannot be read.
    const qint64 magnitude = t.toLongLong(&ok, base);
    if (!ok)
        return false;
    value = negative ? -magnitude : magnitude;
    return true;
}

int TIniFile::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    qint64 value = 0;
    // A missing key reads as an empty string and fails parsing; "3000000000" parses but lies
    // outside int, so both give the default.
    if (!parseInteger(readString(section, key), value) || value < std::numeric_limits<int>::min() ||
        value > std::numeric_limits<int>::max())
        return defaultValue;
    return int(value);
}

bool TIniFile::readBool(const QString &section, const QString &key, bool defaultValue) const
{
    // "2" reads as true, "0x0" as false, and "yes" is not an integer, so it gives the default.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

double TIniFile::readDouble(const QString &section, const QString &key, double defaultValue) const
{
    bool ok = false;
    const double value = readString(section, key).toDouble(&ok); // QString::toDouble uses the C locale
    return ok ? value : defaultValue;
}

void TIniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    const qsizetype i = findKey(section, key);
    if (i >= 0) {
        // The line is rebuilt from the stored name, which keeps the existing spelling but drops
        // the original spacing, quotes and any text after the value; the kind and name stay valid
        // without parsing the line again.
        FLines[i].raw = FLines[i].name + QLatin1Char('=') + value;
        return;
    }
    qsizetype header = findSection(section);
    if (header < 0) {
        // A blank line is added before a new section unless the file is empty or already ends in a
        // blank line.
        if (!FLines.isEmpty() && !FLines.last().raw.trimmed().isEmpty())
            FLines.append(parseLine(QString()));
        FLines.append(parseLine(QLatin1Char('[') + section.trimmed() + QLatin1Char(']')));
        header = FLines.size() - 1;
    }
    // After the section's last non-blank line, so blank separators stay between sections.
    qsizetype at = sectionEnd(header);
    // With the lines [A], x=1, blank and [B], sectionEnd gives 3 and the blank line moves the
    // insertion point to 2, so y=2 comes after x=1 and the blank line stays in front of [B].
    while (at > header + 1 && FLines[at - 1].raw.trimmed().isEmpty())
        --at;
    FLines.insert(at, parseLine(key.trimmed() + QLatin1Char('=') + value));
}

void TIniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void TIniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::writeDouble(const QString &section, const QString &key, double value)
{
    // 15 significant digits, so 0.1 is written as "0.1".
    writeString(section, key, QString::number(value, 'g', 15));
}

void TIniFile::deleteKey(const QString &section, const QString &key)
{
    // Every copy goes: a hand-edited file may hold the key twice, and the
    // second would be read at the next start.
    for (qsizetype i = findKey(section, key); i >= 0; i = findKey(section, key))
        FLines.removeAt(i);
}

void TIniFile::eraseSection(const QString &section)
{
    // Each pass removes one header and every line up to the next header, and the loop runs until
    // no section of that name is left.
    for (qsizetype header = findSection(section); header >= 0; header = findSection(section))
        FLines.remove(header, sectionEnd(header) - header);
}

void TIniFile::clear()
{
    // The file name and the line break are kept, and the file changes only at the next save().
    FLines.clear();
}
