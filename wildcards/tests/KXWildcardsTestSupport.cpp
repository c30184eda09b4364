/*
 * Supplies the wildcard tests with a fixed set of wildcards and with a copy item made of plain
 * values. The registration fills the shared registry and then passes its wildcards to the shared
 * parser, which the tests use to make tokens. Those tokens read their values through key paths,
 * which start at the item's valueForKey. The key paths registered here and the nested maps built
 * by the tests therefore have to agree.
 */
#include "wildcards/tests/KXWildcardsTestSupport.h"

#include "platform/core/KPKeyValueCoding.h"
#include "wildcards/KXTokenParser.h"
#include "wildcards/KXWildcardRegistry.h"

#include <mutex>

void kxRegisterTestWildcardCategories()
{
    static std::once_flag once;
    // Blocks other threads until the first run is finished. The callback must not call this
    // function again, since a nested call on the same flag would deadlock.
    std::call_once(once, [] {
        auto general = std::make_shared<KXWildcardCategory>();
        general->setName(QStringLiteral("General"));
        // The number at the end is the wildcard's type, which decides the kind of token made for
        // the key: with 5, "sourceFolderName" becomes a unique token, and with 3, "pathComponents"
        // becomes a path component token. The readable names matter too, because the tests expect
        // them in display strings such as "Submission Date (yy-mm-dd)".
        general->setWildcards({
            KXWildcard::wildcardWithHumanReadableKey(QStringLiteral("Folder Structure"), QStringLiteral("sourceFolderStructure"),
                                                     QStringLiteral("version.owner.sourceRelativeFolderStructure"), 6),
            KXWildcard::wildcardWithHumanReadableKey(QStringLiteral("Source Folder"), QStringLiteral("sourceFolderName"),
                                                     QStringLiteral("sourceFolderName"), 5),
            KXWildcard::wildcardWithHumanReadableKey(QStringLiteral("Path Components"), QStringLiteral("pathComponents"),
                                                     QStringLiteral("videoResource.absolutePath"), 3),
            KXWildcard::wildcardWithHumanReadableKey(QStringLiteral("Submission Time"), QStringLiteral("currentTime"),
                                                     QStringLiteral("currentTime"), 2),
            KXWildcard::wildcardWithHumanReadableKey(QStringLiteral("Submission Date"), QStringLiteral("currentDate"),
                                                     QStringLiteral("currentDate"), 1),
        });
        auto clip = std::make_shared<KXWildcardCategory>();
        clip->setName(QStringLiteral("Clip"));
        // Where no type is given, the default of the factory method applies. The reel characters
        // are read from "version.owner.name" here, unlike in the application's own registration,
        // so a test sets them with a "name" entry in the owner map. Renaming "Scene" would also
        // change the expected placeholder "No Scene".
        clip->setWildcards({
            KXWildcard::wildcardWithHumanReadableKey(QStringLiteral("File name"), QStringLiteral("fileName"),
                                                     QStringLiteral("videoResource.fileName")),
            KXWildcard::wildcardWithHumanReadableKey(QStringLiteral("Reel characters"), QStringLiteral("reelNameCharacters"),
                                                     QStringLiteral("version.owner.name"), 4),
            KXWildcard::wildcardWithHumanReadableKey(QStringLiteral("Scene"), QStringLiteral("scene"),
                                                     QStringLiteral("version.owner.scene")),
            KXWildcard::wildcardWithHumanReadableKey(QStringLiteral("Destination Folder"),
                                                     QStringLiteral("destinationFolderName"),
                                                     QStringLiteral("destinationFolderName")),
            KXWildcard::wildcardWithHumanReadableKey(QStringLiteral("Shooting Date"), QStringLiteral("shootingDate"),
                                                     QStringLiteral("videoVersion.videoClip.shootingDate"), 1),
        });
        KXWildcardRegistry::sharedProvider().registerWildcardCategory(general);
        KXWildcardRegistry::sharedProvider().registerWildcardCategory(clip);
        // The shared parser takes the registry's wildcards when it is made; an earlier case of the
        // same process may have made it before these were registered.
        KXTokenParser::sharedParser().setWildcards(KXWildcardRegistry::sharedProvider().allWildcards());
    });
}

QVariant KXWildcardsTestItem::valueForKey(const QString& key) const
{
    // Tested before the map, so an entry of the same name in the map is never returned. Without
    // fallbacks the answer is an empty list, not an undefined key.
    if (key == QLatin1String("fallbackCopyItems")) {
        QVariantList list;
        for (const KXWildcardsTestItemRef& item : mFallbacks)
            list.append(kpObjectValue(item));
        return list;
    }
    const auto it = mValues.constFind(key);
    // The raise has to leave the function, because the iterator read below would otherwise be the
    // end iterator. A key that is present with a null value does not raise; its value is returned
    // as it is.
    if (it == mValues.constEnd())
        kpRaiseUndefinedKey(*this, key);
    return it.value();
}
