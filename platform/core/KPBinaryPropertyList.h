#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <vector>

// What the writers of binary property lists ("bplist00") share: the property lists of the
// platform core and the local service messages of platform/ipc.

// The value's low `size` bytes, big-endian.
void kpBinaryPropertyListAppendSized(QByteArray& to, quint64 value, int size);
// An integer object: the value in the fewest of one, two, four or eight bytes (a negative
// value, taken as unsigned, in eight).
void kpBinaryPropertyListAppendInteger(QByteArray& to, quint64 value);
// An object's marker with its count: in the low four bits, or 0xF and an integer object after it.
void kpBinaryPropertyListAppendMarker(QByteArray& to, int kind, quint64 count);
// A text object: ASCII as ASCII, any other text as UTF-16 (big-endian).
void kpBinaryPropertyListAppendText(QByteArray& to, const QString& text);
// The offset table (each offset in `offsetSize` bytes) and the trailer after the objects: the
// table starts where `to` ends, the top object is the first one.
void kpBinaryPropertyListAppendOffsetsAndTrailer(QByteArray& to, const std::vector<quint64>& offsets, int offsetSize, int refSize);
