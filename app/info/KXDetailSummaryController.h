#pragma once

#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPObject.h"

#include <QString>
#include <memory>
#include <vector>

class KXSelectionController;

// The common base of the summary controllers: turns the current selection into the total
// duration of the selected clip versions (optionally within their in and out points) and
// whether several versions are selected. The strings are observable properties; an absent
// string is a null QString. They are computed at once on creation, then once per event-loop
// turn after any number of selection changes in it (with the values after the last one), and
// again after another context's saves were merged (a registration's copies, their files).
class KXDetailSummaryController : public KPObject
{
    KP_OBJECT(KXDetailSummaryController)
public:
    // Over the shared selection controller, or a test's.
    explicit KXDetailSummaryController(std::shared_ptr<KXSelectionController> selection = {});
    ~KXDetailSummaryController() override;

    bool restrictToInOutPoints() const { return mRestrict; }
    // Recomputes the restricted strings at once.
    void setRestrictToInOutPoints(bool restrict);
    bool multipleSelection() const { return storedValue(QStringLiteral("multipleSelection")).toBool(); }
    QString durationString() const { return storedString(QStringLiteral("durationString")); }

    void updateMultipleSelection();
    void updateDurationString();

    // Runs the pending recomputation now (a test's turn of the event loop).
    void flushPendingUpdate();

    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;

protected:
    struct DeferObserving
    {
    };
    // For subclasses, which call startObserving() at the end of their own constructor so that
    // the first computation reaches their overrides.
    KXDetailSummaryController(std::shared_ptr<KXSelectionController> selection, DeferObserving);
    void startObserving();

    // A selection change (all of the subclass's strings, then the base's) and a change of the
    // restriction.
    virtual void selectionDidChange();
    virtual void restrictionDidChange();

    KXSelectionController& selection() const { return *mSelection; }
    QString storedString(const QString& key) const;
    // Absent for a null string.
    void setStoredString(const QString& key, const QString& value);

private:
    void scheduleSelectionUpdate();

    std::shared_ptr<KXSelectionController> mSelection;
    std::vector<KPKeyValueObservation> mObservations;
    KPNotificationObservation mFollowObservation;
    bool mRestrict = false;
    bool mObserving = false;
    bool mUpdatePending = false;
};
