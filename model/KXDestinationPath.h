#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXDestinationPathProperties.h"

class KPAttributedString;

// The library entity "DestinationPath".
class KXDestinationPath : public KXDestinationPathProperties
{
    KP_OBJECT(KXDestinationPath)
public:
    // The volume's mount path with relativePath appended; null without a volume or mount path.
    QString absolutePath() const;
    QString volumeName() const;
    // NO only when the volume is offline (YES without a volume).
    bool isOnline() const;

    // KXDestinationPath(XMExtensions). Something exists at the path without the default
    // wildcards (a final symbolic link followed); NO without a volume.
    bool existsInFilesystem() const;
    bool isOnlineAndNotMissing() const { return existsInFilesystem(); }
    // YES when the volume is not offline and nothing exists at the path.
    bool isMissing() const;
    QString relativePathWithoutDefaultWildcards() const;
    QString absolutePathWithoutDefaultWildcards() const;
    // "$sourceFolderName%u%$/$sourceFolderStructure$".
    static QString defaultWildcards();
    // The default pattern appended to the path as a component, then "/".
    static QString defaultWildcardPathForRelativePath(const QString& relativePath);
    // The path in LucidaGrande 12 followed by "   (Preserving Folder Structure)" in LucidaGrande 10.
    static KPAttributedString defaultAttributedPathForRelativePath(const QString& relativePath);
    // Every default pattern removed, then every "//" made "/" (one pass).
    static QString stringByRemovingDefaultWildcards(const QString& path);

    QVariant valueForKey(const QString& key) const override;
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;
};
