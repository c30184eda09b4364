#pragma once

#include "model/KXEntityValues.h"
#include "model/KXModelForward.h"
#include "model/generated/KXGradeBinInfoProperties.h"

// The library entity "GradeBinInfo".
class KXGradeBinInfo : public KXGradeBinInfoProperties
{
    KP_OBJECT(KXGradeBinInfo)
public:
    // The folder's name; announced when "folder" or "folder.name" changes.
    QString name() const;
    QVariant valueForKey(const QString& key) const override;
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;
};
