#pragma once

#include "app/shell/KXFastUserInfoSpecificContentController.h"
#include "model/KXModelForward.h"
#include "platform/core/KPKeyValueObserving.h"

#include <QPointer>
#include <vector>
#include <QLineEdit>

// Scene, shot and take of the current clip, edited as typed, and carried over to the clip the
// player jumps to with the take counted on, when that clip has none of the three (layout
// "FastUserInfoSceneShotTakeView", title "Scene/Shot/Take").
class KXFastUserInfoSceneShotTakeContentController : public KXFastUserInfoSpecificContentController
{
    KP_OBJECT(KXFastUserInfoSceneShotTakeContentController)

public:
    KXFastUserInfoSceneShotTakeContentController();
    ~KXFastUserInfoSceneShotTakeContentController() override;

    QLineEdit* sceneTextField() const { return mScene; }
    QLineEdit* shotTextField() const { return mShot; }
    QLineEdit* takeTextField() const { return mTake; }
    void setTextFields(QLineEdit* scene, QLineEdit* shot, QLineEdit* take);
    QString savedScene() const { return mSavedScene; }
    QString savedShot() const { return mSavedShot; }
    QString nextTake() const { return mNextTake; }

    // Keeps scene and shot and counts the take up (1567) or down (any other direction).
    void savePreviousEntriesAndJumpedToClip(qint64 direction) override;
    void viewDidLoad() override;

private:
    void currentVideoVersionDidChange();
    // The field shows the current clip's value; the operator's edit is written into the clip.
    void followField(QLineEdit* field, const QString& key);

    QPointer<QLineEdit> mScene;
    QPointer<QLineEdit> mShot;
    QPointer<QLineEdit> mTake;
    QString mSavedScene;
    QString mSavedShot;
    QString mNextTake;
    bool mHasSaved = false;
    std::vector<KPKeyValueObservation> mObservations;
};
