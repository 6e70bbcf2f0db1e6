#pragma once

// Moving register data between Modbus replies or writes and the records, for
// any block of the register map. Values in the records are in host order; the
// wire carries each register high byte first and a 32-bit value high word
// first. Correct on hosts of either byte order.

#include <QByteArray>
#include <QList>

#include <cstddef>

#include "device/registerblocks.h"

// Wire bytes (each register high byte first) to the little-endian image of the
// same words. A trailing odd byte is dropped.
QByteArray RegsToBytes(const QByteArray &data);

// Register values to wire bytes (each high byte first).
QByteArray WordsToRegs(const QList<quint16> &words);

// Register `index` (0-based) of a reply, or -1 when the reply is too short.
int ReplyRegister(const QByteArray &data, int index);

namespace BlockIo
{

// Untyped cores; `record`/`size` is the whole record the block belongs to.
// Each returns the registers handled, or -1 (record untouched) when the block
// does not fit the record.
int storeReply(unsigned char *record, std::size_t size, const TRegisterBlock &block, const QByteArray &data);
int storeWords(unsigned char *record, std::size_t size, const TRegisterBlock &block, const QList<quint16> &words);
QList<quint16> blockWords(const unsigned char *record, std::size_t size, const TRegisterBlock &block);
void swapHalves(unsigned char *record, std::size_t size, const TRegisterBlock &block);

template <class R> constexpr bool matches(const TRegisterBlock &block)
{
    return block.record == TRecordTraits<R>::kind;
}

} // namespace BlockIo

// After the words of a block have been stored in register order, makes each of
// its 32-bit fields the value register(a) x 65536 + register(a+1). On a
// little-endian host this exchanges the two halves.
template <class R> void SwapHalves(R &record, const TRegisterBlock &block)
{
    if (BlockIo::matches<R>(block))
        BlockIo::swapHalves(reinterpret_cast<unsigned char *>(&record), sizeof(R), block);
}

// Stores a read reply (wire bytes) into the block's part of the record. Never
// writes beyond the block; a short reply fills only the registers it carries
// and the rest keep their values. Returns the registers stored, -1 when the
// block belongs to another record.
template <class R> int StoreReply(R &record, const TRegisterBlock &block, const QByteArray &data)
{
    if (!BlockIo::matches<R>(block))
        return -1;
    return BlockIo::storeReply(reinterpret_cast<unsigned char *>(&record), sizeof(R), block, data);
}

// The same from register values (as a write request carries them): at most
// `block.count` words, from the block's first register.
template <class R> int StoreWords(R &record, const TRegisterBlock &block, const QList<quint16> &words)
{
    if (!BlockIo::matches<R>(block))
        return -1;
    return BlockIo::storeWords(reinterpret_cast<unsigned char *>(&record), sizeof(R), block, words);
}

// The register values of the block, for registers start..start+count-1, as a
// write sends them (empty when the block belongs to another record).
template <class R> QList<quint16> BlockWords(const R &record, const TRegisterBlock &block)
{
    if (!BlockIo::matches<R>(block))
        return {};
    return BlockIo::blockWords(reinterpret_cast<const unsigned char *>(&record), sizeof(R), block);
}
