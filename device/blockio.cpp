/*
 * Converts between Modbus register words and the bytes of a device record for one TRegisterBlock.
 * Reads take each register from the record, splitting a 32-bit field into its high word, then its
 * low word. Stores load the current registers, overwrite the first n from the reply or word list,
 * and write them back in register order. They then call swapHalves to rebuild each 32-bit field in
 * host order. fits guards every BlockIo entry point.
 */
#include "device/blockio.h"

#include <QVarLengthArray>
#include <QtEndian>

#include <cstring>

namespace
{

bool fits(std::size_t size, const TRegisterBlock &b)
{
    // The block must end inside the record, and each 32-bit field's four bytes must lie inside the
    // block: with offset 10 and 8 bytes, a field at 14 fits and one at 16 does not.
    if (b.offset + std::size_t(b.byteCount()) > size)
        return false;
    for (quint16 w : b.wideFields)
        if (w < b.offset || w + 4 > b.offset + b.byteCount())
            return false;
    return true;
}

quint16 loadWord(const unsigned char *p)
{
    quint16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

quint32 loadWide(const unsigned char *p)
{
    quint32 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Register k of the block as the device holds it: a 32-bit field gives its
// high word first.
quint16 registerValue(const unsigned char *record, const TRegisterBlock &b, int k)
{
    const int at = b.offset + 2 * k;
    for (quint16 w : b.wideFields) {
        if (at == w)
            return quint16(loadWide(record + w) >> 16);
        if (at == w + 2)
            return quint16(loadWide(record + w) & 0xFFFF);
    }
    return loadWord(record + at);
}

using TRegs = QVarLengthArray<quint16, 128>;

void readRegisters(const unsigned char *record, const TRegisterBlock &b, TRegs &regs)
{
    regs.resize(b.count);
    for (int k = 0; k < b.count; ++k)
        regs[k] = registerValue(record, b, k);
}

// Writes the block's registers back in register order, then composes the
// 32-bit fields.
void writeRegisters(unsigned char *record, std::size_t size, const TRegisterBlock &b, const TRegs &regs)
{
    for (int k = 0; k < b.count; ++k)
        std::memcpy(record + b.offset + 2 * k, &regs[k], sizeof(quint16));
    BlockIo::swapHalves(record, size, b);
}

} // namespace

QByteArray RegsToBytes(const QByteArray &data)
{
    // The size is rounded down to even, so a 5-byte reply yields 4 bytes and its last byte is
    // dropped.
    QByteArray image(data.size() & ~qsizetype(1), Qt::Uninitialized);
    for (qsizetype i = 0; i + 1 < data.size(); i += 2) {
        image[i] = data[i + 1];
        image[i + 1] = data[i];
    }
    return image;
}

QByteArray WordsToRegs(const QList<quint16> &words)
{
    QByteArray data(words.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < words.size(); ++i)
        qToBigEndian(words[i], data.data() + 2 * i);
    return data;
}

int ReplyRegister(const QByteArray &data, int index)
{
    // Register 2 needs bytes 4 and 5, so a 5-byte reply is too short and gives -1.
    if (index < 0 || 2 * qsizetype(index) + 1 >= data.size())
        return -1;
    return qFromBigEndian<quint16>(data.constData() + 2 * index);
}

namespace BlockIo
{

void swapHalves(unsigned char *record, std::size_t size, const TRegisterBlock &block)
{
    if (!fits(size, block))
        return;
    for (quint16 w : block.wideFields) {
        // Reads the two words as they were stored in register order, high register first, and
        // replaces them with the one host-order value. It must run once after such a store.
        const quint32 value = quint32(loadWord(record + w)) << 16 | loadWord(record + w + 2);
        std::memcpy(record + w, &value, sizeof value);
    }
}

int storeReply(unsigned char *record, std::size_t size, const TRegisterBlock &block, const QByteArray &data)
{
    if (!fits(size, block))
        return -1;
    const QByteArray image = RegsToBytes(data);
    // A short reply stores only what it carries: 6 bytes for a 5-register block give n = 3, and
    // the other two registers are rewritten with the values just read.
    const int n = int(qMin<qsizetype>(image.size() / 2, block.count));
    TRegs regs;
    readRegisters(record, block, regs);
    for (int k = 0; k < n; ++k)
        regs[k] = qFromLittleEndian<quint16>(image.constData() + 2 * k);
    writeRegisters(record, size, block, regs);
    return n;
}

int storeWords(unsigned char *record, std::size_t size, const TRegisterBlock &block, const QList<quint16> &words)
{
    if (!fits(size, block))
        return -1;
    const int n = int(qMin<qsizetype>(words.size(), block.count));
    TRegs regs;
    readRegisters(record, block, regs);
    for (int k = 0; k < n; ++k)
        regs[k] = words[k];
    writeRegisters(record, size, block, regs);
    return n;
}

QList<quint16> blockWords(const unsigned char *record, std::size_t size, const TRegisterBlock &block)
{
    if (!fits(size, block))
        return {};
    QList<quint16> words;
    words.reserve(block.count);
    for (int k = 0; k < block.count; ++k)
        words.append(registerValue(record, block, k));
    return words;
}

} // namespace BlockIo
