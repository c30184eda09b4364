/*
 * Reads big-endian numbers from a byte range and splits such a range into sibling atoms. Each read
 * passes through take(), whose failure flag is never cleared, so one short read makes the later
 * ones fail too. Box offsets count from the start of the buffer, not of the parent, so a child can
 * be handed back to kpAtomChildren() or to a reader to go one level down. The reader keeps a
 * reference to the array, which must outlive it.
 */
#include "platform/media/KPAtom.h"

KPByteReader::KPByteReader(const QByteArray& data, qint64 begin, qint64 end) : mData(data), mPos(begin), mEnd(end)
{
    if (begin < 0 || end < begin || end > data.size())
        mOk = false;
}

bool KPByteReader::take(qint64 count)
{
    // Comparing with the bytes left, instead of adding count to mPos, cannot overflow for a huge
    // count.
    if (!mOk || count < 0 || count > mEnd - mPos) {
        mOk = false;
        return false;
    }
    return true;
}

quint8 KPByteReader::u8()
{
    if (!take(1))
        return 0;
    return quint8(mData.constData()[mPos++]);
}

quint16 KPByteReader::u16()
{
    if (!take(2))
        return 0;
    const auto* p = reinterpret_cast<const uchar*>(mData.constData() + mPos);
    mPos += 2;
    return quint16((p[0] << 8) | p[1]);
}

quint32 KPByteReader::u32()
{
    if (!take(4))
        return 0;
    const auto* p = reinterpret_cast<const uchar*>(mData.constData() + mPos);
    mPos += 4;
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

quint64 KPByteReader::u64()
{
    // Read in its own statement because C++ does not fix the order in which the operands of | are
    // evaluated.
    const quint64 high = u32();
    return (high << 32) | u32();
}

QByteArray KPByteReader::bytes(qint64 count)
{
    if (!take(count))
        return {};
    QByteArray result = mData.mid(mPos, count);
    mPos += count;
    return result;
}

void KPByteReader::skip(qint64 count)
{
    if (take(count))
        mPos += count;
}

bool KPByteReader::canHold(quint64 count, quint64 itemSize)
{
    if (!mOk)
        return false;
    const quint64 room = quint64(mEnd - mPos);
    // Dividing avoids an overflowing product: with 10 bytes left and items of 4, room is 2, so a
    // count of 3 fails.
    if (itemSize != 0 && count > room / itemSize)
        mOk = false;
    return mOk;
}

bool kpAtomChildren(const QByteArray& data, qint64 begin, qint64 end, QList<KPAtomBox>& children)
{
    children.clear();
    if (begin < 0 || end > data.size() || begin > end)
        return false;
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    qint64 pos = begin;
    while (pos < end) {
        const qint64 left = end - pos;
        bool zeros = true;
        for (qint64 i = pos; i < end && i < pos + 8 && zeros; ++i)
            zeros = bytes[i] == 0;
        if (zeros && left <= 8)
            return true;
        if (left < 8)
            return false;
        KPByteReader reader(data, pos, end);
        quint64 size = reader.u32();
        const quint32 type = reader.u32();
        qint64 header = 8;
        if (size == 1) {
            size = reader.u64();
            header = 16;
            if (!reader.ok())
                return false;
        } else if (size == 0) {
            // Eight zero bytes with more data behind them end the list as well; a size of 0 with a
            // real type is refused.
            if (type == 0)
                return true;
            return false;
        }
        // The lower bound makes pos advance on every pass, so the loop ends.
        if (size < quint64(header) || size > quint64(left))
            return false;
        children.append(KPAtomBox{type, pos + header, pos + qint64(size)});
        pos += qint64(size);
    }
    return true;
}

KPAtomBox kpFirstAtom(const QList<KPAtomBox>& atoms, quint32 type)
{
    for (const KPAtomBox& box : atoms)
        if (box.type == type)
            return box;
    return {};
}
