/*
 * Converts TConfig and the per-output switching flags to and from the configuration file's bytes,
 * and reads and writes such files. The record is serialised word by word in little-endian, with
 * the one 32-bit serial field handled as a unit, followed by two flag bytes per output. Every load
 * goes through readFile, which checks the extension, the size and the flag bytes before any record
 * is touched. Writes go through SaveFileAtomically.
 */
#include "device/configfile.h"

#include "device/atomicsave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cstring>

namespace
{

// The one 32-bit field of the record; every other field is a 16-bit word.
constexpr std::size_t WideField = offsetof(TConfig, Special.SN);

// The bytes of a configuration file, or false with the operator's message.
bool readFile(const QString &fileName, QByteArray &bytes, QString *error)
{
    // Fills error only when the caller passed one, and always returns false.
    const auto fail = [&](const QString &why) {
        if (error)
            *error = ConfigFileText::LoadFailedBecause.arg(QDir::toNativeSeparators(fileName), why);
        return false;
    };
    const QFileInfo info(fileName);
    // A .pro name is refused by its extension alone, before the file is opened.
    if (info.suffix().compare(QLatin1String("pro"), Qt::CaseInsensitive) == 0)
        return fail(ConfigFileText::ProfileFile);
    QFile file(fileName);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return fail(ConfigFileText::CannotOpen);
    // Never more than a configuration: a large file is not read at all.
    const qint64 size = file.size();
    // Only two sizes pass: the full file, or a record image without flags.
    if (size != ConfigFileSize && size != ConfigImageSize)
        return fail(ConfigFileText::WrongSize.arg(size));
    // Reads at most one byte more than a full file, so a file that grew after its size was taken
    // shows up as a size mismatch below.
    bytes = file.read(ConfigFileSize + 1);
    if (file.error() != QFileDevice::NoError)
        return fail(ConfigFileText::CannotOpen);
    // It may have changed since its size was taken.
    if (bytes.size() != size)
        return fail(ConfigFileText::WrongSize.arg(bytes.size()));
    // Only bytes past the record are flags; a record-only file skips this loop.
    for (qsizetype i = ConfigImageSize; i < bytes.size(); ++i)
        if (bytes[i] != 0 && bytes[i] != 1)
            return fail(ConfigFileText::BadFlags);
    return true;
}

bool writeFile(const QString &fileName, const QByteArray &bytes, QString *reason = nullptr)
{
    return SaveFileAtomically(fileName, bytes, reason);
}

} // namespace

QByteArray ConfigToFileBytes(const TConfig &cfg)
{
    const auto *rec = reinterpret_cast<const unsigned char *>(&cfg);
    // Every byte is written by the loop below, so the buffer needs no initial fill.
    QByteArray image(ConfigImageSize, Qt::Uninitialized);
    // Steps two bytes at a time except at WideField, which takes four. This relies on every other
    // field being a 16-bit word.
    for (std::size_t o = 0; o < sizeof(TConfig);) {
        if (o == WideField) {
            quint32 v;
            std::memcpy(&v, rec + o, sizeof v);
            // Little-endian whatever the host's byte order.
            qToLittleEndian(v, image.data() + o);
            o += sizeof v;
        } else {
            quint16 v;
            std::memcpy(&v, rec + o, sizeof v);
            qToLittleEndian(v, image.data() + o);
            o += sizeof v;
        }
    }
    return image;
}

void ConfigFromFileBytes(const QByteArray &bytes, TConfig &cfg)
{
    // Overlay the file on the record's own image, so that even a file ending
    // inside a field changes only the bytes it holds.
    QByteArray image = ConfigToFileBytes(cfg);
    // Copies at most the record's size, so trailing flag bytes are ignored; a shorter input leaves
    // the rest of the current values.
    std::memcpy(image.data(), bytes.constData(), qMin<qsizetype>(bytes.size(), ConfigImageSize));
    auto *rec = reinterpret_cast<unsigned char *>(&cfg);
    for (std::size_t o = 0; o < sizeof(TConfig);) {
        if (o == WideField) {
            const quint32 v = qFromLittleEndian<quint32>(image.constData() + o);
            std::memcpy(rec + o, &v, sizeof v);
            o += sizeof v;
        } else {
            const quint16 v = qFromLittleEndian<quint16>(image.constData() + o);
            std::memcpy(rec + o, &v, sizeof v);
            o += sizeof v;
        }
    }
}

QByteArray OutputStatesToFileBytes(const TOutputStates &states)
{
    QByteArray bytes;
    bytes.reserve(OutputStatesImageSize);
    // Per output, ChangeState first and then State, as OutputStatesFromFileBytes reads them back.
    for (const TOutputState &s : states) {
        bytes.append(char(s.ChangeState ? 1 : 0));
        bytes.append(char(s.State ? 1 : 0));
    }
    return bytes;
}

void OutputStatesFromFileBytes(const QByteArray &bytes, TOutputStates &states)
{
    // n may be odd; the last output then gets only its ChangeState.
    const qsizetype n = qMin<qsizetype>(bytes.size(), OutputStatesImageSize);
    for (qsizetype i = 0; i < n; ++i) {
        // i/2 picks the output: an even byte sets ChangeState and an odd byte sets State.
        TOutputState &s = states[i / 2];
        (i % 2 == 0 ? s.ChangeState : s.State) = bytes[i] != 0;
    }
}

bool SaveConfigFile(const QString &fileName, const TConfig &cfg, const TOutputStates &states, QString *reason)
{
    // The record image followed by the flags, written as one file.
    return writeFile(fileName, ConfigToFileBytes(cfg) + OutputStatesToFileBytes(states), reason);
}

bool SaveOutputStates(const QString &fileName, const TOutputStates &states)
{
    QByteArray bytes;
    QFile file(fileName);
    // The file must exist; a missing file returns false without one being created.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    file.close();
    // A short file is padded with zeros so that the flags land right after the record.
    if (bytes.size() < ConfigImageSize)
        bytes.append(ConfigImageSize - bytes.size(), '\0');
    const QByteArray flags = OutputStatesToFileBytes(states);
    // Overwrites the existing flags, or appends them when the file ended at the record.
    bytes.replace(ConfigImageSize, flags.size(), flags);
    return writeFile(fileName, bytes);
}

bool LoadConfigFile(const QString &fileName, TConfig &cfg, QString *error)
{
    QByteArray bytes;
    if (!readFile(fileName, bytes, error))
        return false;
    ConfigFromFileBytes(bytes, cfg);
    return true;
}

bool LoadOutputStates(const QString &fileName, TOutputStates &states, QString *error)
{
    QByteArray bytes;
    if (!readFile(fileName, bytes, error))
        return false;
    // For a record-only file, mid gives an empty array and the flags stay as they were.
    OutputStatesFromFileBytes(bytes.mid(ConfigImageSize), states);
    return true;
}

bool LoadConfigFile(const QString &fileName, TConfig &cfg, TOutputStates &states, QString *error)
{
    QByteArray bytes;
    if (!readFile(fileName, bytes, error))
        return false;
    ConfigFromFileBytes(bytes, cfg);
    OutputStatesFromFileBytes(bytes.mid(ConfigImageSize), states);
    return true;
}

QString WithConfigExtension(const QString &fileName)
{
    // Only the last name component is checked, so "a.b" is kept as it is while "dir.x/name" gets
    // ".qzm".
    if (QFileInfo(fileName).fileName().contains(QLatin1Char('.')))
        return fileName;
    return fileName + QLatin1Char('.') + ConfigFileText::Extension;
}
