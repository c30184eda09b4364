#pragma once

#include "mediafiles/XBQTMovieHeaderInfo.h"

// The header info of a CineForm QuickTime movie: the QuickTime keys and the CineForm metadata
// tags with their display names.
class XBCineformQTMovieHeaderInfo : public XBQTMovieHeaderInfo
{
    KP_OBJECT(XBCineformQTMovieHeaderInfo)
public:
    static QString subclassName() { return staticClassName(); }
    QString instanceSubclassName() const override { return subclassName(); }
    qint32 headerType() const override { return 5; }

    // The QuickTime keys followed by the 184 distinct CineForm tags.
    QStringList keys() const override { return cineformKeys(); }
    QStringList dynamicKeys() const override { return {}; }
    QVariantMap niceKeys() const override { return cineformNiceKeys(); }
    static QStringList cineformKeys();
    static QVariantMap cineformNiceKeys();
    // The CineForm tag table (tag to display name) and its tags in table order, built once on
    // first use, safely from any thread.
    static void updateAdditionalKeyInfo();
    static const QVariantMap& cineformTagTable();
    static const QStringList& cineformTags();
};
