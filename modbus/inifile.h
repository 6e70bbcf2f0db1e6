#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A small INI file in the manner of the Windows profile functions: section
// and key names match case-insensitively, values come back as written
// (trimmed, one pair of enclosing quotes stripped), lines keep their order
// and comments survive a save. Nothing touches the disk until load() or save().
class TIniFile
{
public:
    TIniFile() = default;
    // Loads the file at once; a missing file reads as empty.
    explicit TIniFile(const QString &fileName);

    QString fileName() const { return FFileName; }
    void setFileName(const QString &fileName) { FFileName = fileName; }

    // Replaces the contents with the file's. A missing file gives empty
    // contents and true; false when the file exists but cannot be read.
    bool load();
    // Writes the contents atomically (the old file survives a failed save).
    bool save() const;

    // Replaces the contents with INI text (for tests and for files read elsewhere).
    void setText(const QString &text);
    QString text() const;

    bool sectionExists(const QString &section) const;
    bool valueExists(const QString &section, const QString &key) const;
    // Section names in file order, first spelling of each.
    QStringList sections() const;
    // Key names of a section in file order.
    QStringList keys(const QString &section) const;

    QString readString(const QString &section, const QString &key, const QString &defaultValue = {}) const;
    // Decimal, or hexadecimal with "0x" or "$"; the default when missing or not a number.
    int readInteger(const QString &section, const QString &key, int defaultValue) const;
    // An integer other than 0 is true, as written by writeBool.
    bool readBool(const QString &section, const QString &key, bool defaultValue) const;
    // '.' as decimal separator, whatever the locale.
    double readDouble(const QString &section, const QString &key, double defaultValue) const;

    // Replaces the value in place, or adds the key at the end of its section
    // (the section at the end of the file).
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value);
    void writeDouble(const QString &section, const QString &key, double value);

    void deleteKey(const QString &section, const QString &key);
    void eraseSection(const QString &section);
    void clear();

    // Integer in the notation readInteger accepts; false when it is not one.
    static bool parseInteger(const QString &text, qint64 &value);

private:
    enum class TLineKind { lkOther, lkSection, lkKey };
    struct TLine {
        TLineKind kind = TLineKind::lkOther;
        QString raw;
        QString name; // section or key name, trimmed
    };

    static TLine parseLine(const QString &raw);
    qsizetype findSection(const QString &section) const;
    // End of the section starting at `header`: the index of the next section header.
    qsizetype sectionEnd(qsizetype header) const;
    qsizetype findKey(const QString &section, const QString &key) const;
    static QString valueOf(const TLine &line);

    QString FFileName;
    QList<TLine> FLines;
    QString FLineBreak = QStringLiteral("\n");
};
