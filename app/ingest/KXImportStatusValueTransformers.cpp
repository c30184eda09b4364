/*
 * Maps a placeholder's import state to an icon for the file selection step. Each transformer first
 * settles on an image name, where an empty name means that the state does not apply, and a shared
 * helper then turns the name into an image or an invalid variant. Decoded images sit in one cache
 * behind a mutex, and the transformers are registered by name while the file's statics are
 * initialised.
 */
#include "app/ingest/KXImportStatusValueTransformers.h"

#include "mediafiles/XBClip.h"
#include "mediafiles/XBPlaceholder.h"
#include "platform/core/KPKeyValueCoding.h"

#include <QHash>
#include <QImage>
#include <QMutex>

namespace {

QVariant kxImportStatusImage(const QString& name)
{
    // Returning here keeps the empty name away from the image lookup and its cache.
    if (name.isEmpty())
        return {};
    const QImage image = kxFileSelectionImageNamed(name);
    return image.isNull() ? QVariant() : QVariant(image);
}

template <typename T> bool kxRegisterImportStatusTransformer(const char* name)
{
    KPValueTransformer::setValueTransformerForName(std::make_shared<T>(), QString::fromLatin1(name));
    return true;
}

// The constant exists to run the registrations. The && chain reaches the next one only because
// each returns true.
const bool kKXImportStatusTransformersRegistered =
    kxRegisterImportStatusTransformer<KXImportStatusFileDuplicateImageValueTransformer>(
        "KXImportStatusFileDuplicateImageValueTransformer") &&
    kxRegisterImportStatusTransformer<KXImportStatusFileMissingImageValueTransformer>(
        "KXImportStatusFileMissingImageValueTransformer") &&
    kxRegisterImportStatusTransformer<KXImportStatusReferencedBySidecarImageValueTransformer>(
        "KXImportStatusReferencedBySidecarImageValueTransformer");

} // namespace

QImage kxFileSelectionImageNamed(const QString& name)
{
    // The artwork is rasterised from app/wizards/resources into the shell's images, and each
    // image decoded once: the outline asks for the status images of every row it paints.
    static QMutex mutex;
    static QHash<QString, QImage> images;
    // The lock also covers decoding and insertion, so two threads that ask for the same new name
    // cannot both decode it.
    const QMutexLocker lock(&mutex);
    if (const auto found = images.constFind(name); found != images.cend())
        return *found;
    const QImage image(QStringLiteral(":/shell/images/") + name);
    // A null image is stored as well, so an unknown name is tried once and not at each paint.
    images.insert(name, image);
    return image;
}

QString KXImportStatusFileDuplicateImageValueTransformer::imageNameForValue(const QVariant& value)
{
    const auto placeholder = kpObjectFromValue<XBFilePlaceholder>(value);
    return placeholder && placeholder->duplicateProbability() > 0 ? QStringLiteral("file_import_duplicate.png") : QString();
}

QVariant KXImportStatusFileDuplicateImageValueTransformer::transformedValue(const QVariant& value) const
{
    return kxImportStatusImage(imageNameForValue(value));
}

QString KXImportStatusFileMissingImageValueTransformer::imageNameForValue(const QVariant& value)
{
    const auto placeholder = kpObjectFromValue<XBClipPlaceholder>(value);
    // With no clip and two children the name is "file_import_missing.png"; once clip() is set, or
    // with no children, it is empty.
    return placeholder && !placeholder->clip() && placeholder->countOfChildren() > 0
               ? QStringLiteral("file_import_missing.png")
               : QString();
}

QVariant KXImportStatusFileMissingImageValueTransformer::transformedValue(const QVariant& value) const
{
    return kxImportStatusImage(imageNameForValue(value));
}

QString KXImportStatusReferencedBySidecarImageValueTransformer::imageNameForValue(const QVariant& value)
{
    const auto placeholder = kpObjectFromValue<XBClipPlaceholder>(value);
    return placeholder && placeholder->countOfChildren() > 0 ? QStringLiteral("file_import_ok.png") : QString();
}

QVariant KXImportStatusReferencedBySidecarImageValueTransformer::transformedValue(const QVariant& value) const
{
    return kxImportStatusImage(imageNameForValue(value));
}
