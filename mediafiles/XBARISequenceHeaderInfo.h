#pragma once

#include "mediafiles/XBTimecodedSequenceHeaderInfo.h"

// The header info of an ARRIRAW sequence: the ARRIRAW information of its first (and, restored
// from data, middle and last) frame, the 79 listed keys with their display names, and the
// master time codes of the first and last frame.
class XBARISequenceHeaderInfo : public XBTimecodedSequenceHeaderInfo
{
    KP_OBJECT(XBARISequenceHeaderInfo)
public:
    static QString subclassName() { return staticClassName(); }
    QString instanceSubclassName() const override { return subclassName(); }
    qint32 headerType() const override { return 3; }

    QVariant clipFps() const override;
    QVariant reelName() const override;
    QVariant codec() const override { return QStringLiteral("ARRIRAW"); }
    QVariant scene() const override;
    QVariant take() const override;
    QVariant camera() const override;
    QVariant pixelWidth() const override;
    QVariant pixelHeight() const override;
    QVariant asa() const override;
    QVariant whitepointKelvin() const override;

    QStringList keys() const override { return ariKeys(); }
    QVariantMap niceKeys() const override { return ariNiceKeys(); }
    QStringList dynamicKeys() const override { return ariDynamicKeys(); }
    // The class-level lists, built once for the process by updateKeyInfo().
    static const QStringList& ariKeys();
    static const QVariantMap& ariNiceKeys();
    static const QStringList& ariDynamicKeys();
    static void updateKeyInfo();

protected:
    const XBSequenceTimecodeKeys& timecodeKeys() const override;

private:
    QVariant ariValue(const char* key) const { return firstInfoValue(QString::fromLatin1(key)); }
};
