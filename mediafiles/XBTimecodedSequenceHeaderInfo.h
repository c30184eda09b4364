#pragma once

#include "mediafiles/XBSequenceHeaderInfo.h"

struct XBSequenceTimecodeKeys;

// A sequence header info whose first and last frames carry time codes (the DPX and ARRIRAW
// header infos): both initialisers go on with createTimecodes(), which fills the start and end
// time codes from the keys the subclass names.
class XBTimecodedSequenceHeaderInfo : public XBSequenceHeaderInfo
{
    KP_OBJECT(XBTimecodedSequenceHeaderInfo)
public:
    ~XBTimecodedSequenceHeaderInfo() override;

    // The sequence header info's initialisers, then createTimecodes().
    bool initWithFirstInfo(const std::optional<QVariantMap>& firstInfo, const std::optional<QStringList>& paths);
    bool initWithFirstInfo(const std::optional<QVariantMap>& firstInfo, const std::optional<QVariantMap>& lastInfo,
                           const std::optional<QStringList>& paths);
    bool initWithData(const QByteArray& data) override;

    bool validTimecodeInfo() const override { return true; }

    // Both time codes from the first and last frame; none when a value is missing or the frame
    // rate is 0 (each cause is logged).
    void createTimecodes();
    std::shared_ptr<KUTimecode> startTimecode() const override;
    void setStartTimecode(const std::shared_ptr<KUTimecode>& timecode);
    std::shared_ptr<KUTimecode> endTimecodeInclusive() const override;
    void setEndTimecodeInclusive(const std::shared_ptr<KUTimecode>& timecode);

protected:
    virtual const XBSequenceTimecodeKeys& timecodeKeys() const = 0;
    QVariant firstInfoValue(const QString& key) const;

private:
    std::shared_ptr<KUTimecode> mStartTimecode;
    std::shared_ptr<KUTimecode> mEndTimecodeInclusive;
};
