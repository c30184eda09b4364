#pragma once

#include "platform/core/KPObject.h"
#include "platform/store/KPManagedObjectID.h"

#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

class KDManagedObjectContext;

// A Final Cut Pro 7 XML document (xmeml version 4) for versions of one folder, each with one
// chosen media file: the template "fcp7xmlexport_template_v4.xml" split at its one clip
// element, the head and tail once, the clip element once per version with its markers and
// effect filter. Every placeholder is filled in one pass over each piece, every text value
// escaped for XML; control characters of the clip element's own text are removed. Main thread.
class KXFCP7XMLExporter : public KPObject
{
    KP_OBJECT(KXFCP7XMLExporter)

public:
    KXFCP7XMLExporter() = default;

    // Options: "updateBehavior" (1: "replaceoradd", else "add"), "exportCuePoints",
    // "logToVideoConversion", "logToLookConversion", "applyDSLRLumbrel", "applySLumbrel".
    // The document, or nothing after logging why (lastErrorMessage()).
    std::optional<QString> fcpXmlForVideoVersionIDs(const std::optional<QList<KPManagedObjectID>>& videoVersionIDs,
                                                    const std::optional<QList<KPManagedObjectID>>& videoResourceIDs,
                                                    const KPManagedObjectID& folderID,
                                                    const QVariantMap& options = QVariantMap());
    QString lastErrorMessage() const { return mLastErrorMessage; }

    // The context the records are read from; the model manager's main context unless set.
    void setManagedObjectContext(KDManagedObjectContext* context) { mContext = context; }
    // A template text in place of the resource (null: the resource).
    void setTemplateString(const QString& text) { mTemplateString = text; }

private:
    void fail(const QString& message);

    KDManagedObjectContext* mContext = nullptr;
    QString mTemplateString;
    QString mLastErrorMessage;
};
