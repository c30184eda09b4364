/*
 * Extends the inherited QuickTime key list and display names by the path of the movie a proxy
 * refers to.
 */
#include "mediafiles/XBR3DProxyQTMovieHeaderInfo.h"

XB_REGISTER_HEADER_INFO(XBR3DProxyQTMovieHeaderInfo);

void XBR3DProxyQTMovieHeaderInfo::updateAdditionalKeyInfo()
{
    // Calling the accessor is enough to build its static table.
    r3dProxyKeyTable();
}

const QVariantMap& XBR3DProxyQTMovieHeaderInfo::r3dProxyKeyTable()
{
    static const QVariantMap table{{QStringLiteral("QTReferencedMovieFilePath"), QStringLiteral("Referenced movie file")}};
    return table;
}

QStringList XBR3DProxyQTMovieHeaderInfo::r3dProxyKeys()
{
    return qtKeys() + r3dProxyKeyTable().keys();
}

QVariantMap XBR3DProxyQTMovieHeaderInfo::r3dProxyNiceKeys()
{
    QVariantMap out = qtNiceKeys();
    out.insert(r3dProxyKeyTable());
    return out;
}
