#pragma once

// Header writers for the DPX and ARRIRAW reader tests and benchmarks: each field is placed at
// the offset the readers read it from, in the chosen byte order.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <cstring>

class XBByteHeaderWriter
{
public:
    XBByteHeaderWriter(int size, bool bigEndian) : mBytes(size, '\0'), mBigEndian(bigEndian) {}

    void u8(int offset, uint8_t value) { mBytes[offset] = char(value); }
    void u16(int offset, uint16_t value)
    {
        for (int i = 0; i < 2; ++i)
            mBytes[offset + i] = char(mBigEndian ? value >> (8 * (1 - i)) : value >> (8 * i));
    }
    void u32(int offset, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            mBytes[offset + i] = char(mBigEndian ? value >> (8 * (3 - i)) : value >> (8 * i));
    }
    void s32(int offset, int32_t value) { u32(offset, uint32_t(value)); }
    // A float in the header's byte order.
    void f32(int offset, float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        u32(offset, bits);
    }
    // A float in the given byte order, whatever the header's.
    void f32Ordered(int offset, float value, bool bigEndian)
    {
        const bool saved = mBigEndian;
        mBigEndian = bigEndian;
        f32(offset, value);
        mBigEndian = saved;
    }
    // The bytes as they are; nothing is added after them.
    void raw(int offset, const QByteArray& bytes) { mBytes.replace(offset, bytes.size(), bytes); }
    void fill(int offset, int length, char value) { mBytes.replace(offset, length, QByteArray(length, value)); }
    // A NUL-terminated text (the NUL is written when it fits in the width).
    void text(int offset, const QByteArray& text, int width)
    {
        fill(offset, width, '\0');
        raw(offset, text.left(width));
    }

    bool bigEndian() const { return mBigEndian; }
    const QByteArray& data() const { return mBytes; }
    bool writeFile(const QString& path, const QByteArray& payload = QByteArray()) const
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(mBytes + payload) == mBytes.size() + payload.size();
    }

protected:
    QByteArray mBytes;
    bool mBigEndian;
};

// A DPX header of 2048 bytes: the magic of the byte order, the rest zero.
class DPXHeaderWriter : public XBByteHeaderWriter
{
public:
    explicit DPXHeaderWriter(bool bigEndian) : XBByteHeaderWriter(2048, bigEndian)
    {
        raw(0, bigEndian ? QByteArray("SDPX") : QByteArray("XPDS"));
    }
    // The four time-code bytes hours, minutes, seconds, frames in the file's order.
    void timecodeBytes(uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t frames)
    {
        u32(1920, (uint32_t(hours) << 24) | (uint32_t(minutes) << 16) | (uint32_t(seconds) << 8) | frames);
    }
    void keyCode(const QByteArray& manufacturer, const QByteArray& filmType, const QByteArray& perfOffset,
                 const QByteArray& prefix, const QByteArray& count)
    {
        raw(1664, manufacturer.leftJustified(2, '\0', true));
        raw(1666, filmType.leftJustified(2, '\0', true));
        raw(1668, perfOffset.leftJustified(2, '\0', true));
        raw(1670, prefix.leftJustified(6, '\0', true));
        raw(1676, count.leftJustified(4, '\0', true));
    }
};

// An ARRIRAW header of 4096 bytes, little-endian: the magic and the version, the rest zero.
class ARIHeaderWriter : public XBByteHeaderWriter
{
public:
    explicit ARIHeaderWriter(int32_t version) : XBByteHeaderWriter(4096, false)
    {
        raw(0, QByteArray("ARRI"));
        s32(12, version);
    }
    // A 16-byte timecode record: the BCD bytes in file order, the rate times 1000, the drop bit.
    void timecodeRecord(int offset, uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t frames,
                        uint32_t fpsTimes1000, bool drop)
    {
        const char bytes[] = {char(hours), char(minutes), char(seconds), char(frames)};
        raw(offset, QByteArray(bytes, 4));
        u32(offset + 8, (fpsTimes1000 & 0x7FFFFFFFu) | (drop ? 0x80000000u : 0u));
    }
};
