#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

// One atom inside a buffer: its type and its payload [begin, end) after the header.
struct KPAtomBox
{
    quint32 type = 0;
    qint64 begin = 0;
    qint64 end = 0;

    qint64 size() const { return end - begin; }
};

// Big-endian reads inside [begin, end) of a buffer. A read past the end sets the failure flag
// and yields 0, so a parser checks ok() once after a group of reads.
class KPByteReader
{
public:
    KPByteReader(const QByteArray& data, qint64 begin, qint64 end);
    explicit KPByteReader(const QByteArray& data) : KPByteReader(data, 0, data.size()) {}
    KPByteReader(const QByteArray& data, const KPAtomBox& box) : KPByteReader(data, box.begin, box.end) {}

    bool ok() const { return mOk; }
    qint64 position() const { return mPos; }
    qint64 remaining() const { return mOk ? mEnd - mPos : 0; }
    bool atEnd() const { return remaining() <= 0; }

    quint8 u8();
    quint16 u16();
    quint32 u32();
    quint64 u64();
    qint32 s32() { return qint32(u32()); }
    qint64 s64() { return qint64(u64()); }
    QByteArray bytes(qint64 count);
    void skip(qint64 count);
    // Fails unless at least count × itemSize bytes remain (counts read from files go through
    // this before anything is reserved).
    bool canHold(quint64 count, quint64 itemSize);

private:
    bool take(qint64 count);

    const QByteArray& mData;
    qint64 mPos;
    qint64 mEnd;
    bool mOk = true;
};

// The children of [begin, end). False when a child's size is 0 or 1 without room for it, smaller
// than its header or beyond the parent. Trailing zero bytes (QuickTime's 32-bit terminator of
// user-data lists) end the list.
bool kpAtomChildren(const QByteArray& data, qint64 begin, qint64 end, QList<KPAtomBox>& children);
inline bool kpAtomChildren(const QByteArray& data, const KPAtomBox& parent, QList<KPAtomBox>& children)
{
    return kpAtomChildren(data, parent.begin, parent.end, children);
}
// The first child of a type, or an empty box with type 0.
KPAtomBox kpFirstAtom(const QList<KPAtomBox>& atoms, quint32 type);
