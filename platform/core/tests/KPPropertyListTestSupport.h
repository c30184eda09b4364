#pragma once

#include <QByteArray>
#include <QtEndian>
#include <vector>

// A binary property list ("bplist00") written byte by byte, so that shapes no writer makes can
// be read: object i is an array of the objects references[i] names, or the integer 0 where that
// list is empty; object 0 is the top. References and offsets take four bytes.
inline QByteArray kpHandWrittenBinaryPropertyList(const std::vector<std::vector<quint32>>& references)
{
    QByteArray out("bplist00");
    std::vector<quint32> offsets;
    const auto append32 = [&out](quint32 value) {
        uchar bytes[4];
        qToBigEndian(value, bytes);
        out.append(reinterpret_cast<const char*>(bytes), 4);
    };
    for (const std::vector<quint32>& members : references) {
        offsets.push_back(quint32(out.size()));
        if (members.empty()) {
            out.append("\x10\x00", 2);
            continue;
        }
        if (members.size() < 15) {
            out.append(char(0xA0 | members.size()));
        } else {
            out.append("\xAF\x12", 2);
            append32(quint32(members.size()));
        }
        for (quint32 member : members)
            append32(member);
    }
    const quint32 table = quint32(out.size());
    for (quint32 offset : offsets)
        append32(offset);
    out.append(QByteArray(6, '\0'));
    out.append(char(4)); // offset size
    out.append(char(4)); // reference size
    uchar bytes[8];
    qToBigEndian(quint64(references.size()), bytes);
    out.append(reinterpret_cast<const char*>(bytes), 8);
    qToBigEndian(quint64(0), bytes);
    out.append(reinterpret_cast<const char*>(bytes), 8);
    qToBigEndian(quint64(table), bytes);
    out.append(reinterpret_cast<const char*>(bytes), 8);
    return out;
}

// levels one-element arrays, each holding the next, around the integer 0.
inline QByteArray kpHandWrittenNestedArrays(quint32 levels)
{
    std::vector<std::vector<quint32>> references(levels + 1);
    for (quint32 i = 0; i < levels; ++i)
        references[i] = {i + 1};
    return kpHandWrittenBinaryPropertyList(references);
}
