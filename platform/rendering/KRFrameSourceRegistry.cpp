/*
 * Chooses the decoder for a playable from an ordered list of formats. Each format pairs a test
 * with an opening function, and the first whose test accepts the playable opens it. The list
 * starts with movies and image sequences, and registered formats go in front of them. A mutex
 * guards the list, but tests and openings run on a copy outside the lock.
 */
#include "platform/rendering/KRFrameSourceRegistry.h"

#include "platform/rendering/KRFrameRate.h"
#include "platform/rendering/KRFrameSource.h"
#include "platform/rendering/KRPlayable.h"
#include "platform/rendering/sources/KRImageSequenceFrameSource.h"
#include "platform/rendering/sources/KRMovieFrameSource.h"
#include "platform/core/KPHeapPolicy.h"

#include <QList>
#include <mutex>

struct KRFrameSourceRegistry::Impl
{
    mutable std::mutex mutex;
    QList<Format> formats;
};

KRFrameSourceRegistry::KRFrameSourceRegistry() : d(std::make_unique<Impl>())
{
    // Decoders take zeroed buffers of a frame or more from pools they make afresh each time one
    // opens, and the frame sources keep decoded frames (a 4K frame of 8-bit 4:2:0 is 12 MB):
    // set before the first source opens.
    kpKeepFreedHeapSpace();
    // The order of this list is the order of the tests. Neither built-in format uses the import
    // settings; they are passed for formats that do.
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
    // Created once, thread-safely, by the static initialisation, and deliberately not deleted, so
    // it remains usable while other static objects are destroyed at exit.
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
    // Being in front, a new format can take playables from the built-in ones. Names are not
    // checked for duplicates: the latest of two with the same name is tried first.
    d->formats.prepend(format);
}

void KRFrameSourceRegistry::unregisterFormat(const QString& name)
{
    std::lock_guard lock(d->mutex);
    // Removes every format with this name, built-in ones included; an unknown name changes
    // nothing.
    d->formats.removeIf([&](const Format& format) { return format.name == name; });
}

std::unique_ptr<KRFrameSource>
KRFrameSourceRegistry::frameSourceForPlayable(const KRPlayable& playable,
                                              const std::shared_ptr<KRImportSettings>& importSettings, KPError* error) const
{
    // Copying under the lock lets a slow opening run without blocking other threads, and lets a
    // format call the registry itself without deadlocking on the non-recursive mutex. A format
    // unregistered meanwhile may still be used from this copy.
    QList<Format> formats;
    {
        std::lock_guard lock(d->mutex);
        formats = d->formats;
    }
    for (const Format& format : formats) {
        // The first acceptance is final: if its opening fails, the null result is returned and no
        // later format is tried.
        if (format.takesPlayable(playable))
            return format.open(playable, importSettings, error);
    }
    // Only the error text uses this path: the movie file for category 1, otherwise the sequence's
    // prefix and postfix joined.
    const QString path = playable.playingCateogory == 1 ? playable.movieFilePath : playable.prefix + playable.postfix;
    kpSetError(error, krRenderingError(KRRenderingErrorNoDecoder, QStringLiteral("No decoder for %1").arg(path)));
    return nullptr;
}
