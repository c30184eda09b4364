/*
 * Makes the header info of a frame sequence from its first and last frames, using a reader
 * function registered for the whole process. The reader sits behind a mutex and must be set before
 * createHeaderInfo() runs; each dictionary it returns is extended by imageInfoWithMetadata()
 * before the header info gets it.
 */
#include "mediafiles/XBDNGSequenceClip.h"

#include "mediafiles/XBDNGSequenceHeaderInfo.h"
#include "mediafiles/XBLog.h"
#include "mediafiles/internal/XBHeaderReaderSupport.h"
#include "platform/core/KPFormat.h"

#include <mutex>

namespace {

std::mutex gXBDNGReaderMutex;
XBDNGSequenceClip::MetadataReader gXBDNGReader;

} // namespace

void XBDNGSequenceClip::setMetadataReader(MetadataReader reader)
{
    std::lock_guard lock(gXBDNGReaderMutex);
    gXBDNGReader = std::move(reader);
}

bool XBDNGSequenceClip::hasMetadataReader()
{
    std::lock_guard lock(gXBDNGReaderMutex);
    return bool(gXBDNGReader);
}

void XBDNGSequenceClip::createHeaderInfo()
{
    MetadataReader reader;
    {
        // Copied under the lock and called after it, so reading a file does not block other clips
        // or setMetadataReader().
        std::lock_guard lock(gXBDNGReaderMutex);
        reader = gXBDNGReader;
    }
    if (!reader) {
        XB_LOG_ERROR_FUNCTION(QStringLiteral("No CinemaDNG reader: the clip has no header values"));
        return;
    }
    const QStringList paths = xbSequenceHeaderPaths(*this);
    if (paths.size() != 3)
        return;
    const auto read = [&](const QString& path) -> std::optional<QVariantMap> {
        QString error;
        const std::optional<QVariantMap> metadata = reader(path, &error);
        if (!metadata) {
            XB_LOG_ERROR_FUNCTION(kpFormat("CinemaDNG frame %@ has no metadata: %@", path, error));
            return std::nullopt;
        }
        return XBDNGSequenceHeaderInfo::imageInfoWithMetadata(*metadata);
    };
    const std::optional<QVariantMap> first = read(paths.first());
    if (!first)
        return;
    // A sequence whose first and last paths are equal is read once. An unreadable last frame does
    // not end the work: none is passed on, and initWithFirstInfo() decides.
    const std::optional<QVariantMap> last = paths.last() == paths.first() ? first : read(paths.last());
    auto headerInfo = std::make_shared<XBDNGSequenceHeaderInfo>();
    setHeaderInfo(headerInfo->initWithFirstInfo(first, last, paths) ? headerInfo : nullptr);
}
