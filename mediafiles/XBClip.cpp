/*
 * Holds the metadata and header info of a clip and answers questions about its format by asking
 * the header info. Metadata comes through the shared cache, with createMetadata() as the source on
 * a miss; the header info is either set directly or, once deferred, made by the first headerInfo()
 * call. Where both locks are needed, the creation mutex is taken before the file mutex.
 */
#include "mediafiles/XBClip.h"

#include "mediafiles/XBClipMetadataCache.h"
#include "mediafiles/XBHeaderInfo.h"
#include "platform/core/KPFormat.h"
#include "mediafiles/XBLog.h"

XBClip::XBClip() = default;
XBClip::~XBClip() = default;

void XBClip::init()
{
    setDetectionAccuracy(1);
}

quint64 XBClip::clipSize() const
{
    xbRaiseUnrecognizedSelector(*this, "clipSize");
}

QStringList XBClip::relatedFiles() const
{
    xbRaiseUnrecognizedSelector(*this, "relatedFiles");
}

QString XBClip::identifier() const
{
    xbRaiseUnrecognizedSelector(*this, "identifier");
}

qint32 XBClip::duration() const
{
    xbRaiseUnrecognizedSelector(*this, "duration");
}

qint32 XBClip::headerType() const
{
    // The local shared_ptr serves both the test and the call, so the object stays alive even if
    // another thread replaces the header info in between.
    const auto info = headerInfo();
    return info ? info->headerType() : 0;
}

QString XBClip::codec() const
{
    const auto info = headerInfo();
    return info ? info->codec().toString() : QString();
}

QVariant XBClip::fps() const
{
    const auto info = headerInfo();
    return info ? info->clipFps() : QVariant();
}

QVariant XBClip::pixelWidth() const
{
    const auto info = headerInfo();
    return info ? info->pixelWidth() : QVariant();
}

QVariant XBClip::pixelHeight() const
{
    const auto info = headerInfo();
    return info ? info->pixelHeight() : QVariant();
}

quint32 XBClip::detectionAccuracy() const
{
    std::lock_guard<std::mutex> lock(mFileMutex);
    return mDetectionAccuracy;
}

void XBClip::setDetectionAccuracy(quint32 accuracy)
{
    std::lock_guard<std::mutex> lock(mFileMutex);
    mDetectionAccuracy = accuracy;
}

std::shared_ptr<XBHeaderInfo> XBClip::headerInfo() const
{
    // Once nothing is deferred, calls skip the creation mutex. The acquire pairs with the release
    // stores, so a thread that reads false also sees what was written before the flag was cleared.
    if (mHeaderInfoDeferred.load(std::memory_order_acquire)) {
        std::lock_guard<std::recursive_mutex> creating(mHeaderInfoCreation);
        // A call from inside createHeaderInfo() answers what is set so far.
        if (mHeaderInfoDeferred.load(std::memory_order_relaxed) && !mCreatingHeaderInfo) {
            // The recursive mutex lets the same thread in again, so this flag, not the lock, keeps
            // createHeaderInfo() from being entered again through headerInfo().
            mCreatingHeaderInfo = true;
            const_cast<XBClip*>(this)->createHeaderInfo();
            mCreatingHeaderInfo = false;
            // Cleared even when createHeaderInfo() set nothing: a null header info is then the
            // answer, and later calls do not try again.
            mHeaderInfoDeferred.store(false, std::memory_order_release);
        }
    }
    std::lock_guard<std::mutex> lock(mFileMutex);
    return mHeaderInfo;
}

void XBClip::setHeaderInfo(const std::shared_ptr<XBHeaderInfo>& headerInfo)
{
    // Waits for a deferred header info being made, then replaces it (or keeps it from being made).
    std::lock_guard<std::recursive_mutex> creating(mHeaderInfoCreation);
    {
        std::lock_guard<std::mutex> lock(mFileMutex);
        mHeaderInfo = headerInfo;
    }
    // After the value: a thread that sees nothing deferred reads it.
    mHeaderInfoDeferred.store(false, std::memory_order_release);
}

void XBClip::deferHeaderInfo()
{
    std::lock_guard<std::recursive_mutex> creating(mHeaderInfoCreation);
    mHeaderInfoDeferred.store(true, std::memory_order_release);
}

std::optional<QVariantMap> XBClip::metadata() const
{
    std::lock_guard<std::mutex> lock(mFileMutex);
    return mMetadata;
}

void XBClip::setMetadata(const std::optional<QVariantMap>& metadata)
{
    std::lock_guard<std::mutex> lock(mFileMutex);
    mMetadata = metadata;
}

QString XBClip::cacheName() const
{
    return kpFormat("%@-%@", path(), className());
}

void XBClip::loadMetadata()
{
    const QString key = cacheName();
    // On a hit createMetadata() does not run. On a miss it fills the member, and the copy returned
    // by the lambda is cached and set once more.
    setMetadata(XBClipMetadataCache::sharedCache().metadataForKey(key, [this] {
        createMetadata();
        return metadata();
    }));
}
