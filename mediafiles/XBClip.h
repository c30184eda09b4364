#pragma once

#include "mediafiles/XBFile.h"

#include <QVariantMap>
#include <atomic>

class XBHeaderInfo;

// A recording on a camera card: a file that also carries its metadata dictionary and its
// header info. clipSize, relatedFiles, identifier and duration are abstract.
class XBClip : public XBFile
{
    KP_OBJECT(XBClip)
public:
    XBClip();
    ~XBClip() override;

    // The plain initialiser: detection accuracy 1. Clips made with fileWithPath() start at 0.
    void init();

    virtual quint64 clipSize() const;
    virtual QStringList relatedFiles() const;
    virtual QString identifier() const;
    virtual qint32 duration() const;

    // The header info's answers; none or 0 without one.
    virtual qint32 headerType() const;
    virtual QString codec() const;
    virtual QVariant fps() const;
    virtual QVariant pixelWidth() const;
    virtual QVariant pixelHeight() const;

    quint32 detectionAccuracy() const;
    void setDetectionAccuracy(quint32 accuracy);
    // A deferred header info (deferHeaderInfo) is made by the first call, on its thread; calls
    // of other threads meanwhile wait for it.
    std::shared_ptr<XBHeaderInfo> headerInfo() const;
    void setHeaderInfo(const std::shared_ptr<XBHeaderInfo>& headerInfo);
    std::optional<QVariantMap> metadata() const;
    void setMetadata(const std::optional<QVariantMap>& metadata);

    // The cache key: "%@-%@" of the path and the class name; subclasses fix the class part.
    virtual QString cacheName() const;
    // Fills the metadata from the shared cache under cacheName(), or by createMetadata() (the
    // result is cached when it is not none).
    virtual void loadMetadata();
    // Hooks of the subclasses that read metadata and choose the header info.
    virtual void createMetadata() {}
    virtual void createHeaderInfo() {}

protected:
    // createHeaderInfo() runs at the first headerInfo() instead of now; a header info set
    // before then takes its place.
    void deferHeaderInfo();

private:
    mutable std::atomic<bool> mHeaderInfoDeferred{false};
    // Held while a deferred header info is made (createHeaderInfo may ask for it again).
    mutable std::recursive_mutex mHeaderInfoCreation;
    mutable bool mCreatingHeaderInfo = false;
    quint32 mDetectionAccuracy = 0;
    std::shared_ptr<XBHeaderInfo> mHeaderInfo;
    std::optional<QVariantMap> mMetadata;
};

using XBClipRef = std::shared_ptr<XBClip>;
