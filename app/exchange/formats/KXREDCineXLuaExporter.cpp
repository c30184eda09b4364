/*
 * Produces a Lua script that loads media files into a REDCINE-X bin.
 * luaScriptForVideoResourceIDs() resolves the identifiers to records, collects their file paths
 * and passes them to luaScriptForPaths(), which quotes each one with luaStringLiteral(). Failures
 * go through fail(), which stores and logs the message; the stored one is cleared at the start of
 * the next request. The two static functions need no records and touch no state.
 */
#include "app/exchange/formats/KXREDCineXLuaExporter.h"

#include "app/exchange/formats/KXExchangeRecords.h"
#include "logging/KULogger.h"
#include "platform/core/KPFileNames.h"
#include "model/KXVideoResource.h"

#include <QStringList>

void KXREDCineXLuaExporter::fail(const QString& message)
{
    mLastErrorMessage = message;
    KU_LOG_FUNCTION(0, "error", QStringLiteral("xandorack"), message);
}

QByteArray KXREDCineXLuaExporter::luaStringLiteral(const QString& text)
{
    QByteArray out("\"");
    // The name's bytes as the file system holds them (bytes kept from a name that is not UTF-8
    // included), so that the script opens that very file.
    for (const char byte : KPFileNames::encode(text)) {
        // Plain char may be signed; without this conversion bytes from 0x80 up would be negative,
        // pass the test for control bytes below and be escaped.
        const unsigned char code = static_cast<unsigned char>(byte);
        switch (code) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        // Byte 7 before the digit 1 gives \0071; the short form \71 would be read as byte 71.
        default:
            // Three digits always, so that a digit after the escape is never read as part of it.
            if (code < 0x20 || code == 0x7F)
                out += QByteArray("\\") + QByteArray::number(code).rightJustified(3, '0');
            else
                out += byte;
        }
    }
    out += '"';
    return out;
}

// The script reuses one variable for the clips, adding each before the next replaces it. The
// timeline has to be created before the first clip and is shown after the last, so the three tests
// of the flag belong together.
QString KXREDCineXLuaExporter::luaScriptForPaths(const QStringList& paths, bool createTimeline)
{
    QByteArray script("-- REDCINE-X lua script, created by Korvane Xandorack\n\n");
    script += "activeBin = REDX.active_bin()\n";
    if (createTimeline)
        script += "newTimeline = REDX.timeline()\n";
    script += "\n";
    for (const QString& path : paths) {
        script += "oneClip = REDX.clip(" + luaStringLiteral(path) + ")\n";
        script += "activeBin:addClip(oneClip)\n";
        if (createTimeline)
            script += "newTimeline:addClip(oneClip)\n";
        script += "\n";
    }
    if (createTimeline) {
        script += "timelineWindow = REDX.timeline_win()\n";
        script += "timelineWindow:setTimeLine(newTimeline)\n";
    }
    return QString::fromUtf8(script);
}

std::optional<QString>
KXREDCineXLuaExporter::luaScriptForVideoResourceIDs(const std::optional<QList<KPManagedObjectID>>& videoResourceIDs,
                                                    const KPManagedObjectID& folderID, const QVariantMap& options)
{
    mLastErrorMessage.clear();
    // An absent list is refused here, but an empty one passes. The folder is only tested for null
    // and has no effect on the script.
    if (!videoResourceIDs || folderID.isNull()) {
        fail(QStringLiteral("can't create lua from nothing"));
        return std::nullopt;
    }
    // The context set by the caller goes first; the main context is only the fallback.
    KDManagedObjectContext* context = mContext ? mContext : KXExchangeRecords::mainContext();
    QString missing;
    const std::optional<QList<KPManagedObjectRef>> resources =
        KXExchangeRecords::objectsWithIDs(context, *videoResourceIDs, &missing);
    if (!resources) {
        fail(missing);
        return std::nullopt;
    }
    QStringList paths;
    for (const KPManagedObjectRef& object : *resources) {
        const auto resource = std::dynamic_pointer_cast<KXVideoResource>(object);
        // One object of another kind refuses the whole request, so no partial script is returned.
        if (!resource) {
            fail(QStringLiteral("Some objects are no media files"));
            return std::nullopt;
        }
        paths.append(resource->absoluteFilePath());
    }
    // A missing option counts as false, and the clips then go to the bin alone.
    const bool timeline =
        options.contains(QStringLiteral("createTimeline")) && options.value(QStringLiteral("createTimeline")).toBool();
    return luaScriptForPaths(paths, timeline);
}
