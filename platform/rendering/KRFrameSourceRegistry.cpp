#include "platform/rendering/KRFrameSourceRegistry.h"

#include "platform/rendering/KRFrameRate.h"
#include "platform/rendering/KRFrameSource.h"
#include "platform/rendering/KRPlayable.h"
#include "platform/rendering/sources/KRImageSequenceFrameSource.h"
#include "platform/rendering/sources/KRMovieFrameSource.h"

#include <QList>
#include <malloc.h>
#include <mutex>

namespace {

// Decoders take zeroed buffers of a frame or more from pools they make afresh each time one
// opens, and the frame sources keep decoded frames: with malloc's defaults such blocks are mapped
// and unmapped each time, or returned to the system by a thread's arena, so every new buffer is
// faulted in page by page (the dearer the busier the machine). Blocks up to 32 MB (a 4K frame of
// 8-bit 4:2:0 is 12 MB) come from the heap instead, and up to 64 MB of free space at a heap's top
// is kept for reuse. Set once, before the first source opens.
void krKeepFrameSizedBlocks()
{
    static const bool done = [] {
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
        return true;
    }();
    (void)done;
}

} // namespace

struct KRFrameSourceRegistry::Impl
{
    mutable std::mutex mutex;
    QList<Format> formats;
};

KRFrameSourceRegistry::KRFrameSourceRegistry() : d(std::make_unique<Impl>())
{
    krKeepFrameSizedBlocks();
    d->formats = {
        {QStringLiteral("movie"), KRMovieFrameSource::takesPlayable,
         [](const KRPlayable& playable, const std::shared_ptr<KRImportSettings>&, KPError* error) {
             return KRMovieFrameSource::open(playable, error);
         }},
        {QStringLiteral("imageSequence"), KRImageSequenceFrameSource::takesPlayable,
         [](const KRPlayable& playable, const std::shared_ptr<KRImportSettings>&, KPError* error) {
             return KRImageSequenceFrameSource::open(playable, error);
         }},
    };
}

KRFrameSourceRegistry& KRFrameSourceRegistry::shared()
{
    static KRFrameSourceRegistry* registry = new KRFrameSourceRegistry();
    return *registry;
}

QStringList KRFrameSourceRegistry::formatNames() const
{
    std::lock_guard lock(d->mutex);
    QStringList names;
    for (const Format& format : d->formats)
        names.append(format.name);
    return names;
}

void KRFrameSourceRegistry::registerFormat(const Format& format)
{
    std::lock_guard lock(d->mutex);
    d->formats.prepend(format);
}

void KRFrameSourceRegistry::unregisterFormat(const QString& name)
{
    std::lock_guard lock(d->mutex);
    d->formats.removeIf([&](const Format& format) { return format.name == name; });
}

std::unique_ptr<KRFrameSource>
KRFrameSourceRegistry::frameSourceForPlayable(const KRPlayable& playable,
                                              const std::shared_ptr<KRImportSettings>& importSettings, KPError* error) const
{
    QList<Format> formats;
    {
        std::lock_guard lock(d->mutex);
        formats = d->formats;
    }
    for (const Format& format : formats) {
        if (format.takesPlayable(playable))
            return format.open(playable, importSettings, error);
    }
    const QString path = playable.playingCateogory == 1 ? playable.movieFilePath : playable.prefix + playable.postfix;
    kpSetError(error, krRenderingError(KRRenderingErrorNoDecoder, QStringLiteral("No decoder for %1").arg(path)));
    return nullptr;
}
