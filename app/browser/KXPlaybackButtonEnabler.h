#pragma once

#include "platform/core/KPKeyValueObserving.h"

#include <QPointer>
#include <memory>

class KXSelectionController;
class QAbstractButton;

// Keeps the open-in-player and Quick Look buttons in step with the selection: the player while
// a selected clip version has an online file, Quick Look while any selected version has one.
class KXPlaybackButtonEnabler
{
public:
    // Over the shared selection controller, or a test's.
    explicit KXPlaybackButtonEnabler(std::shared_ptr<KXSelectionController> selection = {});
    ~KXPlaybackButtonEnabler();

    QAbstractButton* openInPlayerButton() const { return mPlayerButton; }
    void setOpenInPlayerButton(QAbstractButton* button) { mPlayerButton = button; }
    QAbstractButton* openInQuickLookButton() const { return mQuickLookButton; }
    void setOpenInQuickLookButton(QAbstractButton* button) { mQuickLookButton = button; }

    void updateEnablement();

private:
    std::shared_ptr<KXSelectionController> mSelection;
    QPointer<QAbstractButton> mPlayerButton;
    QPointer<QAbstractButton> mQuickLookButton;
    KPKeyValueObservation mSelectionObservation;
};
