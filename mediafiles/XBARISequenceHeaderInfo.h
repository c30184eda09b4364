#pragma once

#include "mediafiles/XBSequenceHeaderInfo.h"

// The header info of an ARRIRAW sequence: the ARRIRAW information of its first (and, restored
// from data, middle and last) frame, the 79 listed keys with their display names, and the
// master time codes of the first and last frame.
class XBARISequenceHeaderInfo : public XBSequenceHeaderInfo
{
    KP_OBJECT(XBARISequenceHeaderInfo)
public:
    ~XBARISequenceHeaderInfo() override;

    static QString subclassName() { return staticClassName(); }
    QString instanceSubclassName() const override { return subclassName(); }
    qint32 headerType() const override { return 3; }

    // The sequence header info's initialisers, then createTimecodes().
    bool initWithFirstInfo(const std::optional<QVariantMap>& firstInfo, const std::optional<QStringList>& paths);
    bool initWithFirstInfo(const std::optional<QVariantMap>& firstInfo, const std::optional<QVariantMap>& lastInfo,
                           const std::optional<QStringList>& paths);
    bool initWithData(const QByteArray& data) override;

    QVariant clipFps() const override;
    bool validTimecodeInfo() const override { return true; }
    QVariant reelName() const override;
    QVariant codec() const override { return QStringLiteral("ARRIRAW"); }
    QVariant scene() const override;
    QVariant take() const override;
    QVariant camera() const override;
    QVariant pixelWidth() const override;
    QVariant pixelHeight() const override;
    QVariant asa() const override;
    QVariant whitepointKelvin() const override;

    // Both master time codes from the first and last frame; none when a value is missing or the
    // frame rate is 0 (the cause is logged).
    void createTimecodes();
    std::shared_ptr<KUTimecode> startTimecode() const override;
    void setStartTimecode(const std::shared_ptr<KUTimecode>& timecode);
    std::shared_ptr<KUTimecode> endTimecodeInclusive() const override;
    void setEndTimecodeInclusive(const std::shared_ptr<KUTimecode>& timecode);

    QStringList keys() const override { return ariKeys(); }
    QVariantMap niceKeys() const override { return ariNiceKeys(); }
    QStringList dynamicKeys() const override { return ariDynamicKeys(); }
    // The class-level lists, built once for the process by updateKeyInfo().
    static const QStringList& ariKeys();
    static const QVariantMap& ariNiceKeys();
    static const QStringList& ariDynamicKeys();
    static void updateKeyInfo();

private:
    QVariant firstInfoValue(const char* key) const;

    std::shared_ptr<KUTimecode> mStartTimecode;
    std::shared_ptr<KUTimecode> mEndTimecodeInclusive;
};
