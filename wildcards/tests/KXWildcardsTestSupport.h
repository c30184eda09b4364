#pragma once

#include "platform/core/KPObject.h"

#include <QList>
#include <QVariantMap>
#include <memory>

// Registers, once per process and before the shared parser is first made, a "General" and a
// "Clip" category shaped like the application's: "sourceFolderStructure" (type 6, key path
// "version.owner.sourceRelativeFolderStructure"), "sourceFolderName" (type 5), "pathComponents"
// (type 3, "videoResource.absolutePath"), "currentTime" (2), "currentDate" (1); "fileName"
// ("videoResource.fileName"), "reelNameCharacters" (type 4, "version.owner.name"), "scene"
// ("version.owner.scene"), "destinationFolderName" and "shootingDate" (type 1,
// "videoVersion.videoClip.shootingDate").
void kxRegisterTestWildcardCategories();

// A copy item of plain values for the wildcard tests: its keys answer from the map (nested maps
// answer key paths), "fallbackCopyItems" from the list, every other key raises.
class KXWildcardsTestItem : public KPObject
{
public:
    KXWildcardsTestItem(QVariantMap values, QList<std::shared_ptr<KXWildcardsTestItem>> fallbacks = {})
        : mValues(std::move(values)), mFallbacks(std::move(fallbacks))
    {
    }
    QVariant valueForKey(const QString& key) const override;

private:
    QVariantMap mValues;
    QList<std::shared_ptr<KXWildcardsTestItem>> mFallbacks;
};
using KXWildcardsTestItemRef = std::shared_ptr<KXWildcardsTestItem>;
