#pragma once

#include "platform/core/KPAttributedString.h"

#include <QList>

class KUPathIconCache;
class KUPathShortener;

// The labels of a path shortener (createBeautifiedPaths): per path, the volume's icon and name,
// the distinguishing folder's icon and name, and the item's icon and name, as its switches
// say, joined by " — ". Text in the system font at 13 points; each 16 × 16 icon an attachment
// moved 3 points down, followed by a no-break space. Built on the main thread.
class KUPathLabels
{
public:
    explicit KUPathLabels(const KUPathShortener& shortener);
    KUPathLabels(const KUPathShortener& shortener, KUPathIconCache& icons);

    const QList<KPAttributedString>& beautifiedPaths() const { return mBeautifiedPaths; }

    static QList<KPAttributedString> createBeautifiedPaths(const KUPathShortener& shortener, KUPathIconCache& icons);

    static const QString& separator();

private:
    QList<KPAttributedString> mBeautifiedPaths;
};
