/*
 * Declares the content that edits one rating for the selected clips. A change of ratingIndex leads
 * through the base class's observer to writeValueIntoSelectedClips, while resetControl and
 * showValueOfClip carry the selection's state to the indicator.
 */
#pragma once

#include "app/shell/KXFastUserInfoSelectedClipsContentController.h"

#include <QPointer>
#include "platform/ui/KPLevelIndicator.h"

// The rating of the selected clips (layout "FastUserInfoRatingView", title "Rating").
class KXFastUserInfoRatingContentController : public KXFastUserInfoSelectedClipsContentController
{
    KP_OBJECT(KXFastUserInfoRatingContentController)

public:
    KXFastUserInfoRatingContentController();
    ~KXFastUserInfoRatingContentController() override;

    KPLevelIndicator* rating() const { return mRating; }
    void setRating(KPLevelIndicator* indicator) { mRating = indicator; }
    // Observable "ratingIndex"; each change is written into the selected clips.
    quint32 ratingIndex() const { return mRatingIndex; }
    void setRatingIndex(quint32 rating);
    void setRatingOfSelectedVersionsTo(quint64 rating);
    void updateCurrentRatingWithKeypath(const QString& keyPath) { updateControlWithKeyPath(keyPath); }

    void viewDidLoad() override;
    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;

protected:
    // Runs after the new value has been stored, so mRatingIndex is already the one to write.
    void writeValueIntoSelectedClips() override { setRatingOfSelectedVersionsTo(mRatingIndex); }
    void resetControl() override;
    void showValueOfClip(const KXVideoClip& clip) override;

private:
    // The view owns the indicator; this pointer turns null when it is destroyed.
    QPointer<KPLevelIndicator> mRating;
    // Not updated from the selection, so it can differ from what the indicator shows.
    quint32 mRatingIndex = 0;
};
