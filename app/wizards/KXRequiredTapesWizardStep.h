#pragma once

#include "app/wizards/KXTableWizardStepController.h"
#include "app/wizards/KXTapeSelectionWizardStep.h"

#include <vector>

// The restore wizard's step of the tapes that hold the chosen archives (layout
// "KXRequiredTapesSelectionView": one row per tape with its slot and set, and "Reload", which has
// the tape libraries read again). It may proceed once every tape sits in a changer slot. Output
// "onlineTapes", the tapes in a slot. Main thread.
class KXRequiredTapesWizardStep : public KXTableWizardStepController
{
    KP_OBJECT(KXRequiredTapesWizardStep)

public:
    static inline const QString tapesKey = QStringLiteral("tapes");
    static inline const QString onlineTapesKey = QStringLiteral("onlineTapes");

    // Null when the layout cannot be loaded. Reload goes to the job engine's changers unless
    // another source is given.
    static std::shared_ptr<KXRequiredTapesWizardStep> create(KXChangerSource source = KXChangerSource::jobEngine());
    KXRequiredTapesWizardStep();
    ~KXRequiredTapesWizardStep() override;

    bool respondsToStepOperation(KXWizardStepOperation operation) const override;
    void becomeActive() override;
    void reloadPlaceholders();
    void updateOutput() override;
    void updateButtonStates() override;
    // The tapes of `tapes` that are in a slot, in that order.
    QList<KXTapeRef> onlineTapes() const;
    void reload(QObject* sender = nullptr);

    QList<KXTapeRef> tapes() const { return mTapes; }
    void setTapes(const QList<KXTapeRef>& tapes);

    QVariant valueForKey(const QString& key) const override;

private:
    bool initialize(KXChangerSource source);
    void onlineStateDidChange();

    KXChangerSource mSource;
    QList<KXTapeRef> mTapes;
    KPKeyValueObservation mTapesObservation;
    std::vector<KPKeyValueObservation> mRowObservations;
};
