#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <vector>

// What the writers of binary property lists ("bplist00") share: the property lists of the
// platform core and the local service messages of platform/ipc.

// The value's low `size` bytes, big-endian.
void kpBinaryPropertyListAppendSized(QByteArray& to, quint64 value, int size);
// The offset table (each offset in `offsetSize` bytes) and the trailer after the objects: the
// table starts where `to` ends, the top object is the first one.
void kpBinaryPropertyListAppendOffsetsAndTrailer(QByteArray& to, const std::vector<quint64>& offsets, int offsetSize, int refSize);
