/*
 * Reads curve text files into curve images and publishes the loaders as class operations. The
 * 10-bit and 8-bit loaders differ only in the entry count, top value and image side they give to
 * kvCurveImageFromText. The S-curve goes through the 10-bit loader and stays cached for the
 * process once it has loaded; curves asked for by path are not kept here. Both loaders pass the
 * same read counter.
 */
#include "plugins/filters/KorvaneCineStyleLumbrel/KVLUTLoaderLumbrel.h"

#include "platform/core/KPKeyValueCoding.h"
#include "platform/image/KPFilterRegistry.h"
#include "plugins/filters/common/KVFilterSupport.h"
#include "plugins/filters/common/KVLUTFiles.h"

#include <QDir>
#include <mutex>

namespace {

// Atomic because the path loaders take no lock and may run on several threads at once.
std::atomic<int> gLumbrelReadCount{0};

} // namespace

std::shared_ptr<KPImage> KVLUTLoaderLumbrel::lut1DImageForCineStyleLumbrel()
{
    static std::mutex mutex;
    static std::shared_ptr<KPImage> cached; // "S-curve_for_CineStyle"
    std::lock_guard lock(mutex);
    // The lock is held through the load, so threads that arrive together share one image. A failed
    // load leaves the pointer null, and the next call tries again.
    if (!cached) {
        const QString path = QDir(kvUnitResourcesFolder(reinterpret_cast<const void*>(&lut1DImageForCineStyleLumbrel)))
                                 .filePath(QStringLiteral("S-Curve_for_CineStyle_1024.txt"));
        cached = imageForRAWLut10bitFromPath(path);
    }
    return cached;
}

std::shared_ptr<KPImage> KVLUTLoaderLumbrel::imageForRAWLut10bitFromPath(const QString& path)
{
    return kvCurveImageFromText(kvReadLUTFile(path, gLumbrelReadCount), path, 1024, 1023.0, 32);
}

std::shared_ptr<KPImage> KVLUTLoaderLumbrel::imageForRAWLut8bitFromPath(const QString& path)
{
    return kvCurveImageFromText(kvReadLUTFile(path, gLumbrelReadCount), path, 256, 255.0, 16);
}

int KVLUTLoaderLumbrel::fileReadCount()
{
    return gLumbrelReadCount.load();
}

void KVLUTLoaderLumbrel::registerClassOperations(KPFilterRegistry* registry)
{
    const QString name = QStringLiteral("KVLUTLoaderLumbrel");
    // A null image becomes an invalid QVariant, so callers get no value instead of a wrapped null
    // pointer.
    auto image = [](const std::shared_ptr<KPImage>& made) { return made ? kpObjectValue(made) : QVariant(); };
    registry->registerClassOperation(name, QStringLiteral("lut1DImageForCineStyleLumbrel"),
                                     [image](const QVariantList&) { return image(lut1DImageForCineStyleLumbrel()); });
    registry->registerClassOperation(name, QStringLiteral("imageForRAWLut10bitFromPath:"), [image](const QVariantList& a) {
        // For a missing argument value(0) yields an invalid QVariant, so the path is an empty
        // string and not an index out of range.
        return image(imageForRAWLut10bitFromPath(a.value(0).toString()));
    });
    registry->registerClassOperation(name, QStringLiteral("imageForRAWLut8bitFromPath:"), [image](const QVariantList& a) {
        return image(imageForRAWLut8bitFromPath(a.value(0).toString()));
    });
    registry->registerClassOperation(name, QStringLiteral("fileReadCount"),
                                     [](const QVariantList&) { return QVariant(fileReadCount()); });
}
