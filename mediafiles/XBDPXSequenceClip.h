#pragma once

#include "mediafiles/XBDPXHeaderLayout.h"
#include "mediafiles/XBSequenceClip.h"

#include <cstdint>
#include <optional>

// One DPX frame header, its fields read straight from the bytes on request; the dictionary of
// the DPX image information is built only when asked for.
class XBDPXHeader
{
public:
    bool isBigEndian() const { return mBigEndian; }
    const QByteArray& data() const { return mData; }

    int32_t framePosition() const;
    // The BCD time code ("HH:MM:SS.FF", frames after a full stop), its drop flag and its word.
    QString smpteTimecode() const;
    bool isDropFrame() const;
    int32_t smpteTimecodeValue() const;
    float tvFrameRate() const;
    float frameRateOfOriginal() const;
    // None when the field is undefined (all bits set).
    std::optional<int32_t> pixelsPerLine() const;
    std::optional<int32_t> linesPerImage() const;

    // The DPX image information.
    QVariantMap dictionary() const;
    // This frame's dictionary, given the frame before it in the same sequence and that frame's
    // dictionary: when the two headers differ only in the fields that change from frame to frame
    // (file name, creation time, file size, frame position, time code, key code perforation,
    // prefix and count), the previous dictionary with those fields read anew, else dictionary().
    QVariantMap dictionaryAfter(const XBDPXHeader& previous, const QVariantMap& previousDictionary) const;

private:
    friend class XBDPXSequenceClip;
    XBDPXHeader(const QByteArray& data, bool bigEndian) : mData(data), mBigEndian(bigEndian) {}

    QByteArray mData;
    bool mBigEndian;
};

// A sequence of DPX frame files. Its header info is an XBDPXSequenceHeaderInfo made from the
// first frame's header; the middle and last frames are not read.
class XBDPXSequenceClip : public XBSequenceClip
{
    KP_OBJECT(XBDPXSequenceClip)
public:
    XBDPXSequenceClip();

    // The frames at the indexes 0, (last − first) / 2 and last − first; only the first header is
    // read. No header info when that header is unreadable or no DPX header.
    void createHeaderInfo() override;

    // Up to the first 2048 bytes of the file, read with the per-file cache control; a null
    // QByteArray (and "file open failed for %@" logged) when it cannot be opened.
    static QByteArray headerDataForPath(const QString& path);
    // The DPX image information of a header; none (and the cause logged) for data shorter than
    // the 2048 header bytes or a magic other than "SDPX" and "XPDS".
    static std::optional<QVariantMap> sequenceInfoForData(const QByteArray& data);
    // The header itself, for the same data (and with the same messages) as sequenceInfoForData.
    static std::optional<XBDPXHeader> headerForData(const QByteArray& data);
    // The film code and the stock name of a "manufacturer-type" key, such as "2-79".
    static QString filmInfoForCodes(const QString& codes);
    static QString filmStockForCodes(const QString& codes);
    // Builds both film tables once for the process; every lookup does it first.
    static void setFilmInfo();

    static constexpr int kDPXHeaderSize = XBDPXLayout::kHeaderSize;
};
