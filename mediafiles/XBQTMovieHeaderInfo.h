#pragma once

#include "mediafiles/XBHeaderInfo.h"

// The header info of a QuickTime movie: the metadata service's dictionary, the 27 keys of the
// QuickTime key table, the further metadata items as auxiliary keys, and the start and end
// time codes built from the source time-code keys.
class XBQTMovieHeaderInfo : public XBMovieHeaderInfo
{
    KP_OBJECT(XBQTMovieHeaderInfo)
public:
    static QString subclassName() { return staticClassName(); }
    QString instanceSubclassName() const override { return subclassName(); }

    // The base, then createTimecodes().
    void initWithDictionary(const QVariantMap& dictionary) override;
    qint32 headerType() const override { return 4; }
    QVariant reelName() const override { return metadataValue(QStringLiteral("QTSourceReel")); }
    QVariant frameCount() const override { return metadataValue(QStringLiteral("QTDurationFrames")); }
    // The integer value of "QTDurationFrames", 0 when absent.
    qint32 headerDuration() const;
    // Both time codes from start, rate and drop flag; none when a key is missing or the rate
    // is not a finite rate above 0 (the cause is logged).
    void createTimecodes();
    QVariant clipFps() const override { return metadataValue(QStringLiteral("QTMediaFPS")); }
    bool validTimecodeInfo() const override { return true; }
    // The codec's name, else its four-character code (a codec the name table does not know).
    QVariant codec() const override
    {
        const QVariant name = metadataValue(QStringLiteral("QTCodecName"));
        return name.isValid() && !name.toString().isEmpty() ? name : metadataValue(QStringLiteral("QTCodec4Char"));
    }
    QVariant pixelWidth() const override { return metadataValue(QStringLiteral("QTWidth")); }
    QVariant pixelHeight() const override { return metadataValue(QStringLiteral("QTHeight")); }
    // The metadata keys outside the class keys, in the metadata's order; computed once.
    QStringList auxKeys() const override;
    void updateAuxKeyInfo() const;

    std::shared_ptr<KUTimecode> startTimecode() const override;
    void setStartTimecode(const std::shared_ptr<KUTimecode>& timecode);
    std::shared_ptr<KUTimecode> endTimecodeInclusive() const override;
    void setEndTimecodeInclusive(const std::shared_ptr<KUTimecode>& timecode);

    QStringList keys() const override { return qtKeys(); }
    QStringList dynamicKeys() const override { return {}; }
    QVariantMap niceKeys() const override { return qtNiceKeys(); }
    // The key table, in its fixed order, and its display names; built once.
    static const QStringList& qtKeys();
    static const QVariantMap& qtNiceKeys();

private:
    std::shared_ptr<KUTimecode> mStartTimecode;
    std::shared_ptr<KUTimecode> mEndTimecodeInclusive;
    mutable std::optional<QStringList> mAuxKeys;
};
