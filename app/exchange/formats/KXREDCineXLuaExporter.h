#pragma once

#include "platform/store/KPManagedObjectID.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

class KDManagedObjectContext;

// The Lua script that adds media files, in order, to the active bin of a REDCINE-X session and,
// with "createTimeline" set in the options, to a new timeline that it then shows. Main thread.
class KXREDCineXLuaExporter
{
public:
    // The context the records are read from; the model manager's main context unless set.
    void setManagedObjectContext(KDManagedObjectContext* context) { mContext = context; }

    // The script, or nothing after logging why (lastErrorMessage()): no identifiers or no folder
    // ("can't create lua from nothing"), or a media file that no longer exists.
    std::optional<QString> luaScriptForVideoResourceIDs(const std::optional<QList<KPManagedObjectID>>& videoResourceIDs,
                                                        const KPManagedObjectID& folderID, const QVariantMap& options);
    QString lastErrorMessage() const { return mLastErrorMessage; }

    // A Lua string literal of the text's bytes (its UTF-8, a file name's kept bytes restored) in
    // double quotes: backslash, double quote,
    // line feed, carriage return and tab as Lua writes them, other bytes below 0x20 and 0x7F as
    // three-digit decimal escapes, every other byte as it is.
    static QByteArray luaStringLiteral(const QString& text);
    // The script for the paths, in order.
    static QString luaScriptForPaths(const QStringList& paths, bool createTimeline);

private:
    void fail(const QString& message);

    KDManagedObjectContext* mContext = nullptr;
    QString mLastErrorMessage;
};
