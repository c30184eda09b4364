/*
 * Works out how many bytes a video resource takes up, alone or with its clip's companion files,
 * and phrases the result as text. The public functions share one path: the anonymous helpers clamp
 * the resource's size and gather the companions' sizes, then the text functions format the sum. A
 * text function returns a null string when its wording does not fit the resource, and the summary
 * relies on that to move on to the next wording. The same functions are registered as computed
 * keys while the program's globals are initialised, so the sizes can also be read by key name.
 */
#include "shared/library/KXVideoResourceDisplay.h"

#include "extensions/strings/KUStringSequenceCompare.h"
#include "model/KXSidecar.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "platform/core/KPKeyExtensions.h"
#include "utilities/text/KUStringFileSize.h"

namespace {

quint64 kxBytes(const KXFileResource& resource)
{
    // A missing size counts as 0. The clamp comes before the cast because a negative number turned
    // unsigned would be huge: -1 would become 18446744073709551615.
    return quint64(std::max<qint64>(0, resource.fileSize().value_or(0)));
}

// The byte count of a companion: its resource on the volume, else its oldest resource.
quint64 kxCompanionBytes(const KXSidecar& sidecar, const KXVolumeRef& volume)
{
    // Holds the oldest resource met so far. It is used when the loop ends without finding a
    // resource on the wanted volume, which would have returned at once.
    KXFileResourceRef chosen;
    for (const KXFileResourceRef& resource : sidecar.resources()) {
        if (!resource)
            continue;
        const auto video = std::dynamic_pointer_cast<KXVideoResource>(resource);
        if (volume && video && video->volume() == volume)
            return kxBytes(*resource);
        // The strict comparison keeps the earlier listed resource when two dates are equal.
        if (!chosen || resource->creationDate() < chosen->creationDate())
            chosen = resource;
    }
    return chosen ? kxBytes(*chosen) : 0;
}

struct KXCompanions
{
    quint64 bytes = 0;
    quint64 count = 0;
};

// A sidecar whose companion flag is unset is left out. A companion without resources adds 0 bytes
// but still raises the count.
KXCompanions kxCompanions(const KXVideoClip& clip, const KXVolumeRef& volume)
{
    KXCompanions companions;
    for (const KXSidecarRef& sidecar : clip.sidecars())
        if (sidecar && sidecar->companionSidecar().value_or(false)) {
            companions.bytes += kxCompanionBytes(*sidecar, volume);
            ++companions.count;
        }
    return companions;
}

// The constant exists for the side effect of its initialiser, which registers the keys.
[[maybe_unused]] const bool gKXVideoResourceDisplayKeys = [] {
    const QString entity = QStringLiteral("KXVideoResource");
    // Wraps a text function as a key getter, turning a null string into an invalid QVariant so
    // that "no text" differs from an empty one. The unchecked cast relies on the getter being
    // registered for this entity alone.
    const auto text = [](QString (*function)(const KXVideoResource&)) {
        return [function](const KPObject& object) {
            const QString value = function(static_cast<const KXVideoResource&>(object));
            return value.isNull() ? QVariant() : QVariant(value);
        };
    };
    KPKeyExtensions::registerKey(entity, QStringLiteral("fileSizeSummary"), text(KXVideoResourceDisplay::fileSizeSummary),
                                 {QStringLiteral("fileSize"), QStringLiteral("owner")});
    KPKeyExtensions::registerKey(entity, QStringLiteral("companionsIncludedFileSizeSummary"),
                                 text(KXVideoResourceDisplay::companionsIncludedFileSizeSummary),
                                 {QStringLiteral("fileSize"), QStringLiteral("owner")});
    KPKeyExtensions::registerKey(entity, QStringLiteral("sequenceFileSizeSummary"),
                                 text(KXVideoResourceDisplay::sequenceFileSizeSummary), {QStringLiteral("fileSize")});
    KPKeyExtensions::registerKey(entity, QStringLiteral("singleFileSizeSummary"),
                                 text(KXVideoResourceDisplay::singleFileSizeSummary), {QStringLiteral("fileSize")});
    KPKeyExtensions::registerKey(entity, QStringLiteral("companionsIncludedFileSize"),
                                 [](const KPObject& object) {
                                     return QVariant(qulonglong(KXVideoResourceDisplay::companionsIncludedFileSize(
                                         static_cast<const KXVideoResource&>(object))));
                                 },
                                 {QStringLiteral("fileSize"), QStringLiteral("owner")});
    return true;
}();

} // namespace

QString KXVideoResourceDisplay::companionKindWord(const QString& importPluginIdentifier)
{
    if (importPluginIdentifier == QLatin1String("com.korvane.importPlugin.r3d"))
        return QStringLiteral("R3D");
    if (importPluginIdentifier == QLatin1String("com.korvane.importPlugin.canon.c300"))
        return QStringLiteral("MXF");
    return QStringLiteral("Companion");
}

QString KXVideoResourceDisplay::fileSizeSummary(const KXVideoResource& resource)
{
    // The order decides: a resource owned by a clip gets the companion wording even when it is a
    // sequence.
    for (QString (*text)(const KXVideoResource&) :
         {companionsIncludedFileSizeSummary, sequenceFileSizeSummary, singleFileSizeSummary})
        if (QString value = text(resource); !value.isNull())
            return value;
    return QStringLiteral("?");
}

QString KXVideoResourceDisplay::companionsIncludedFileSizeSummary(const KXVideoResource& resource)
{
    // The cast gives null both for a missing owner and for an owner that is no clip.
    const auto clip = std::dynamic_pointer_cast<KXVideoClip>(resource.owner());
    if (!clip)
        return {};
    const KXCompanions companions = kxCompanions(*clip, resource.volume());
    // The resource itself is counted too, so one companion gives 2 files. Passing the three texts
    // in one call keeps a percent sign inside one of them from being taken for a placeholder.
    return QStringLiteral(" %1 in %2 %3 files")
        .arg(KUStringFileSize::humanReadableFileSizeStringFromByteCount(kxBytes(resource) + companions.bytes),
             KUStringSequenceCompare::fullySpelledStringForUnsignedInteger(companions.count + 1),
             companionKindWord(clip->importPluginIdentifier()));
}

QString KXVideoResourceDisplay::sequenceFileSizeSummary(const KXVideoResource& resource)
{
    if (!resource.isSequence())
        return {};
    return QStringLiteral("About %1 in %2 files")
        .arg(KUStringFileSize::humanReadableFileSizeStringFromByteCount(kxBytes(resource)))
        .arg(resource.numberOfFiles());
}

QString KXVideoResourceDisplay::singleFileSizeSummary(const KXVideoResource& resource)
{
    if (resource.isSequence())
        return {};
    const quint64 bytes = kxBytes(resource);
    // The cast back to qint64 loses nothing, since kxBytes starts from a qint64 and only raises
    // negatives to 0.
    return QStringLiteral("%1 (%2 bytes)")
        .arg(KUStringFileSize::humanReadableFileSizeStringFromByteCount(bytes),
             KUStringSequenceCompare::dotSeparatedInteger(qint64(bytes)));
}

quint64 KXVideoResourceDisplay::companionsIncludedFileSize(const KXVideoResource& resource)
{
    // Without a clip the result is the resource's own size, so this number has no null case,
    // unlike the text.
    const auto clip = std::dynamic_pointer_cast<KXVideoClip>(resource.owner());
    return kxBytes(resource) + (clip ? kxCompanions(*clip, resource.volume()).bytes : 0);
}
