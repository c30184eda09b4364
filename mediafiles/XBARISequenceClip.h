#pragma once

#include "mediafiles/XBARIHeaderLayout.h"
#include "mediafiles/XBSequenceClip.h"

#include <cstdint>
#include <optional>

// One 16-byte timecode record of an ARRIRAW header, its words assembled little-endian: the
// BCD time code (hours in the low byte), a word not read, the drop flag (bit 31) with the frames
// per second times 1000 (bits 0 to 30), and a word not read.
struct XBARITimecodeRecord
{
    uint32_t timecode = 0;
    uint32_t reserved1 = 0;
    uint32_t rateAndDrop = 0;
    uint32_t reserved2 = 0;
};

// One ARRIRAW frame header, its fields read straight from the bytes on request; the dictionary
// of the ARRIRAW information is built only when asked for.
class XBARIHeader
{
public:
    const QByteArray& data() const { return mData; }

    int32_t version() const;
    // The time code record at the index (0 master, 1 LTC, 2 VITC, 3 time of day, 4 user, 5 edge,
    // 6 clip, 7 run); a version 1 header has the master time code word only, and every other
    // record or index answers zeros.
    XBARITimecodeRecord timecodeRecord(int index) const;

    // The ARRIRAW information (only the version for versions other than 1 and 3).
    QVariantMap dictionary() const;
    // This frame's dictionary, given the frame before it in the same sequence and that frame's
    // dictionary: when the two headers differ only in their time codes, the previous dictionary
    // with the time codes read anew, else dictionary().
    QVariantMap dictionaryAfter(const XBARIHeader& previous, const QVariantMap& previousDictionary) const;

private:
    friend class XBARISequenceClip;
    explicit XBARIHeader(const QByteArray& data) : mData(data) {}

    QByteArray mData;
};

// A sequence of ARRIRAW ".ari" frame files. Its header info is an XBARISequenceHeaderInfo made
// from the first frame's header; the middle and last frames are not read.
class XBARISequenceClip : public XBSequenceClip
{
    KP_OBJECT(XBARISequenceClip)
public:
    // As for DPX clips: only the first of the frames at 0, (last − first) / 2 and last − first
    // is read.
    void createHeaderInfo() override;

    // Up to the first 4096 bytes of the file, read with the per-file cache control; a null
    // QByteArray (and "file open failed for %@" logged) when it cannot be opened.
    static QByteArray headerDataForPath(const QString& path);
    // The ARRIRAW information of a header: none for data shorter than the 4096 header bytes, an
    // empty dictionary for a wrong magic, only the version for versions other than 1 and 3.
    static std::optional<QVariantMap> sequenceInfoForData(const QByteArray& data);
    // The header itself: none (with the same messages) for short data and a wrong magic.
    static std::optional<XBARIHeader> headerForData(const QByteArray& data);

    // The text of a field of that width: up to a NUL within it, untrimmed; without one, all its
    // bytes trimmed of white space. "?" when the bytes are not UTF-8 (or, without a NUL, empty).
    static QString stringForChars(const unsigned char* chars, qint32 length);
    // The value in the base (2 to 36); "Base %u unsupported" for other bases.
    static QString stringWithNumber(quint32 number, quint32 base);
    static QString timecodeStringWithTCStruct(const XBARITimecodeRecord& record);
    // The word's bytes in file order, assembled little-endian (hours in the low byte).
    static QString timecodeStringWithTimecodeInt(quint32 timecode);
    static QString dropStringWithTCStruct(const XBARITimecodeRecord& record);

    static constexpr int kARIHeaderSize = XBARILayout::kHeaderSize;
};
