#pragma once

#include "app/wizards/KXOutlineWizardStepController.h"
#include "model/KXModelForward.h"

#include <QHash>
#include <QPointer>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

class KDManagedObjectContext;
class KUWhiteIntermProgIndicatorView;
class KXChanger;
class KXChangerPlaceholder;
class KXTapePlaceholder;
class XBPlaceholder;
using XBPlaceholderRef = std::shared_ptr<XBPlaceholder>;

// What the tape steps read of the tape libraries: an object announcing "changers" and
// "isUpdatingLibraries" on the main thread, its changers and flag, and its two requests. The
// job engine's changer controller unless a test gives another.
struct KXChangerSource
{
    KPObject* observable = nullptr;
    std::function<QList<std::shared_ptr<KXChanger>>()> changers;
    std::function<bool()> isUpdatingLibraries;
    std::function<void()> updateLibraries;
    std::function<void(const std::shared_ptr<KXChanger>&)> resetChanger;

    static KXChangerSource jobEngine();
};

// The step of the tape selection sheet (layout "KXChangerTapeSelectionView"): the changers with
// their occupied drives and slots and the tapes in them, ticked to join a tape set. A changer's
// tick ticks its free identified tapes and unticks all of them; a tape's tick makes its changer
// on, mixed or off. A change of the changers or of a changer's slots rebuilds the rows and drops
// every tick. The overlay with the spinner covers the outline while the libraries are read.
// Output "tapes". Main thread.
class KXTapeSelectionWizardStep : public KXOutlineWizardStepController
{
    KP_OBJECT(KXTapeSelectionWizardStep)

public:
    static inline const QString tapesKey = QStringLiteral("tapes");

    // Null when the layout cannot be loaded. The tapes are looked up in the context (the model
    // manager's main context unless one is given).
    static std::shared_ptr<KXTapeSelectionWizardStep> create(KXChangerSource source = KXChangerSource::jobEngine(),
                                                             KDManagedObjectContext* context = nullptr);
    KXTapeSelectionWizardStep();
    ~KXTapeSelectionWizardStep() override;

    void reloadChangers(QObject* sender = nullptr);
    void resetChanger(QObject* sender = nullptr);
    void reloadPlaceholders();
    void addChanger(const std::shared_ptr<KXChanger>& changer);
    void updateButtonStates() override;
    void updateOutput() override;

    QList<std::shared_ptr<KXChangerPlaceholder>> changerRows() const;
    QList<KXTapeRef> tapes() const;
    QWidget* updateOverlayView() const { return mUpdateOverlayView; }
    KUWhiteIntermProgIndicatorView* progressIndicatorView() const;
    void setOverlayViews(QWidget* overlay, KUWhiteIntermProgIndicatorView* spinner);
    // The number of fetches of tapes made by rebuilds (one per rebuild).
    quint64 tapeFetchCount() const { return mTapeFetchCount; }

private:
    bool initialize(KXChangerSource source, KDManagedObjectContext* context);
    void observeRow(const std::shared_ptr<XBPlaceholder>& row);
    void rowDidChange(const std::shared_ptr<XBPlaceholder>& row);
    void changerRowDidChange(const std::shared_ptr<KXChangerPlaceholder>& row);
    void tapeRowDidChange(const std::shared_ptr<KXTapePlaceholder>& row);
    // Writes the state without the step hearing of it.
    void silentlySetEnabled(const std::shared_ptr<XBPlaceholder>& row, qint32 state);
    void updatingDidChange();
    void finishChange();
    void fetchTapes();

    KXChangerSource mSource;
    KDManagedObjectContext* mContext = nullptr;
    std::shared_ptr<KDManagedObjectContext> mContextHold;
    QPointer<QWidget> mUpdateOverlayView;
    QPointer<KUWhiteIntermProgIndicatorView> mProgressIndicatorView;
    KPKeyValueObservation mChangersObservation;
    KPKeyValueObservation mUpdatingObservation;
    std::unordered_map<const XBPlaceholder*, KPKeyValueObservation> mRowObservations;
    std::vector<KPKeyValueObservation> mSlotObservations;
    QSet<const XBPlaceholder*> mSilent;
    quint64 mTapeFetchCount = 0;
    std::optional<QList<XBPlaceholderRef>> mPendingRows;
    QHash<QString, KXTapeRef> mTapes;
    bool mTapesFetched = false;
    // The rebuild count; observations of earlier rebuilds (or of a step gone) stay mute.
    std::shared_ptr<quint64> mGeneration = std::make_shared<quint64>(0);
};
