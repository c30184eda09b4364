#pragma once

#include "app/info/KXDetailSummaryController.h"
#include "model/KXModelForward.h"

#include <QList>

// The strings of the clip summary ("DIT"): the current version's in and out point timecodes,
// its own points when the restriction is on (the clip's start and end where it has none), the
// clip's start and inclusive end otherwise. Keeps the current clip and the selected clips for
// the views.
class KXClipSummaryController : public KXDetailSummaryController
{
    KP_OBJECT(KXClipSummaryController)
public:
    explicit KXClipSummaryController(std::shared_ptr<KXSelectionController> selection = {});
    ~KXClipSummaryController() override;

    KXVideoClipRef videoClip() const;
    QList<KXResourceOwnerRef> selectedResourceOwners() const;
    QString inPointString() const { return storedString(QStringLiteral("inPointString")); }
    QString outPointString() const { return storedString(QStringLiteral("outPointString")); }

    void updateInOutPointStrings();

protected:
    void selectionDidChange() override;
    void restrictionDidChange() override;
};
