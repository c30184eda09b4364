#pragma once

#include "mediafiles/XBTimecodedSequenceHeaderInfo.h"

// The header info of a CinemaDNG sequence: the metadata dictionary of its first and last frames
// (as the CinemaDNG reader gives it, with the time code, rate and drop flag added from the
// TimeCodes and FrameRate tags by imageInfoWithMetadata). The as-shot white is already
// a colour temperature ("asShotWhiteBalance") and tint ("asShotCCShift").
class XBDNGSequenceHeaderInfo : public XBTimecodedSequenceHeaderInfo
{
    KP_OBJECT(XBDNGSequenceHeaderInfo)
public:
    static QString subclassName() { return staticClassName(); }
    QString instanceSubclassName() const override { return subclassName(); }

    // The metadata with "DNGTimecode" ("HH:MM:SS:FF", ";" before drop-frame frames),
    // "DNGDropFlag" ("drop" or "nondrop") from the first SMPTE time code of "timeCodes", and
    // "DNGFrameRate" (a number) from "frameRate"; each only when its tag holds a usable value.
    static QVariantMap imageInfoWithMetadata(const QVariantMap& metadata);

    QVariant clipFps() const override;
    QVariant codec() const override { return QStringLiteral("CinemaDNG"); }
    QVariant camera() const override;
    // The camera's serial number (CameraSerialNumber), none when the frames carry none.
    QVariant cameraSerial() const;
    QVariant pixelWidth() const override;
    QVariant pixelHeight() const override;
    QVariant rawPixelWidth() const override;
    QVariant rawPixelHeight() const override;
    QVariant asa() const override;
    QVariant whitepointKelvin() const override;
    QVariant whitepointCCShift() const override;

protected:
    const XBSequenceTimecodeKeys& timecodeKeys() const override;
};
