#pragma once

#include "mediafiles/XBHeaderInfo.h"

// The header info of a sidecar file: the values that its import plug-in read, kept in the
// data dictionary (metadata stays none). Every key-value read answers from that dictionary.
class XBSidecarHeaderInfo : public XBHeaderInfo
{
    KP_OBJECT(XBSidecarHeaderInfo)
public:
    static QString subclassName() { return staticClassName(); }
    QString instanceSubclassName() const override { return subclassName(); }

    void initWithDictionary(const QVariantMap& dictionary) override;
    bool initWithData(const QByteArray& data) override;
    QString description() const override;
    // "Couldn't serialze metadata: %@" logged without a data dictionary.
    QByteArray data() const override;
    virtual bool canReferenceMultipleClips() const { return false; }
    virtual bool isClipCompanionSidecar() const { return false; }
    QVariantMap displayDictionary() const override;
    QVariant valueForKey(const QString& key) const override;

    std::optional<QVariantMap> dataDict() const;
    void setDataDict(const std::optional<QVariantMap>& dataDict);

private:
    std::optional<QVariantMap> mDataDict;
};
