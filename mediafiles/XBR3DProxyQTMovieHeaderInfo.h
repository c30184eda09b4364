#pragma once

#include "mediafiles/XBQTMovieHeaderInfo.h"

// The header info of a QuickTime proxy of an R3D clip: the QuickTime keys and the path of the
// R3D clip the proxy refers to. The library stores it under the import plug-in's name.
class XBR3DProxyQTMovieHeaderInfo : public XBQTMovieHeaderInfo
{
    KP_OBJECT(XBR3DProxyQTMovieHeaderInfo)
public:
    static QString subclassName() { return QStringLiteral("com.korvane.importPlugin.r3d.headerInfo.quicktimeProxy"); }
    QString instanceSubclassName() const override { return subclassName(); }

    QVariant referencedMovieFilePath() const { return metadataValue(QStringLiteral("QTReferencedMovieFilePath")); }
    QVariantMap displayDictionary() const override { return metadata().value_or(QVariantMap()); }
    bool canReferenceMultipleClips() const { return false; }

    // The QuickTime keys followed by "QTReferencedMovieFilePath".
    QStringList keys() const override { return r3dProxyKeys(); }
    QStringList dynamicKeys() const override { return {}; }
    QVariantMap niceKeys() const override { return r3dProxyNiceKeys(); }
    static QStringList r3dProxyKeys();
    static QVariantMap r3dProxyNiceKeys();
    // The R3D-proxy key table, built once on first use, safely from any thread.
    static void updateAdditionalKeyInfo();
    static const QVariantMap& r3dProxyKeyTable();
};
