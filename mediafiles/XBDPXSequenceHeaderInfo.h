#pragma once

#include "mediafiles/XBTimecodedSequenceHeaderInfo.h"

// The reel-name modes of a DPX header info: where reelName() takes the reel from.
enum KXDPXSequenceInfoReelNameMode : qint32 {
    KXDPXSequenceInfoReelNameModeAuto = 0,
    KXDPXSequenceInfoReelNameModeDefault = 1,
    KXDPXSequenceInfoReelNameModeInputDevice = 2,
    KXDPXSequenceInfoReelNameModeCodex = 3,
};

// The header info of a DPX sequence: the DPX image information of its first (and, restored from
// data, middle and last) frame, the 45 listed keys, the virtual time-code and key-code keys of
// the first and last frame, and the time codes of the first and last frame.
class XBDPXSequenceHeaderInfo : public XBTimecodedSequenceHeaderInfo
{
    KP_OBJECT(XBDPXSequenceHeaderInfo)
public:
    static QString subclassName() { return staticClassName(); }
    QString instanceSubclassName() const override { return subclassName(); }
    qint32 headerType() const override { return 2; }

    // The TV frame rate, or the integer 24 when it is 0 or missing.
    QVariant clipFps() const override;
    // By the reel-name mode; none (and the mode's message logged) without a usable value.
    QVariant reelName() const override;
    // "%@bit %@" of the bit depth and the element descriptor.
    QVariant codec() const override;
    QVariant scene() const override { return valueForKey(QStringLiteral("CodexScene")); }
    QVariant take() const override { return valueForKey(QStringLiteral("CodexTake")); }
    QVariant camera() const override { return valueForKey(QStringLiteral("CodexCameraId")); }
    // Numbers or none: an undefined size ("undef" in the image information) gives none.
    QVariant pixelWidth() const override;
    QVariant pixelHeight() const override;
    QVariant asa() const override { return QVariant(); }
    QVariant whitepointKelvin() const override { return QVariant(); }

    // Only the image information answers: the virtual keys from the first and last frame, the
    // Codex reel from the middle frame for an "S2:ARRIRAWSlate" first frame, else the first
    // frame's value.
    QVariant valueForKey(const QString& key) const override;
    // "dynamic.dpx" and "aa:bb:cc.dd" for the two dynamic keys, else valueForKey().
    QVariant headerValueForKey(const QString& key, qint32 index) const override;
    using XBTimecodedSequenceHeaderInfo::headerValueForKey;

    qint32 reelNameMode() const;
    void setReelNameMode(qint32 mode);

    QStringList keys() const override { return dpxKeys(); }
    QVariantMap niceKeys() const override { return dpxNiceKeys(); }
    QStringList dynamicKeys() const override { return dpxDynamicKeys(); }
    // The class-level lists, built once for the process by updateKeyInfo().
    static const QStringList& dpxKeys();
    static const QVariantMap& dpxNiceKeys();
    static const QStringList& dpxDynamicKeys();
    static void updateKeyInfo();

protected:
    const XBSequenceTimecodeKeys& timecodeKeys() const override;

private:
    qint32 mReelNameMode = KXDPXSequenceInfoReelNameModeAuto;
};
