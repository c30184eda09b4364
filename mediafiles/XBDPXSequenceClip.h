#pragma once

#include "mediafiles/XBSequenceClip.h"

#include <optional>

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
    // The film code and the stock name of a "manufacturer-type" key, such as "2-79".
    static QString filmInfoForCodes(const QString& codes);
    static QString filmStockForCodes(const QString& codes);
    // Builds both film tables once for the process; every lookup does it first.
    static void setFilmInfo();

    static constexpr int kDPXHeaderSize = 2048;
};
