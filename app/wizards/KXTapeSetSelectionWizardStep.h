#pragma once

#include "app/wizards/KXOutlineWizardStepController.h"
#include "app/wizards/KXTapeSelectionWizard.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/store/KPManagedObjectID.h"

#include <QPointer>
#include <optional>
#include <unordered_map>

class KXTapeSetPlaceholder;

// The archive wizard's step of tape sets (layout "KXTapeSetSelectionView"): every set of the
// library with its tapes below it. Marking a set tests it against dataByteCount and refuses a
// set too small with an alert; the sheet of tapes makes a set or adds tapes to the edited one;
// sets are deleted and tapes removed from sets after a confirmation. Output "tapeSets", the
// marked sets that are listed. Main thread.
class KXTapeSetSelectionWizardStep : public KXOutlineWizardStepController, public KXTapeSelectionWizardDelegate
{
    KP_OBJECT(KXTapeSetSelectionWizardStep)

public:
    static inline const QString tapeSetsKey = QStringLiteral("tapeSets");
    // The share of a set's free capacity that an archive may fill (the single-precision 0.8).
    static constexpr double usableShare = double(0.8f);

    // Null when the layout cannot be loaded. The sets and the project info belong to the context
    // (the model manager's main context unless one is given).
    static std::shared_ptr<KXTapeSetSelectionWizardStep> create(const QList<KXTapeSetRef>& tapeSets,
                                                                const KPManagedObjectID& projectInfoID,
                                                                KXChangerSource source = KXChangerSource::jobEngine(),
                                                                KDManagedObjectContext* context = nullptr);
    KXTapeSetSelectionWizardStep();
    ~KXTapeSetSelectionWizardStep() override;

    void createNewTapeSet(QObject* sender = nullptr);
    // Also the outline's double-click action; a tape row edits its set.
    void editTapeSet(QObject* sender = nullptr);
    // Deletes the selected set, or removes the selected tape from its set, once confirmed.
    void deleteSelectedItem(QObject* sender = nullptr);
    void reload(QObject* sender = nullptr);
    void tapeSelectionWizardDidFinish(KXTapeSelectionWizard& wizard) override;

    void addTapeSet(const KXTapeSetRef& tapeSet);
    void updateChildrenOfTapeSetPlaceholder(const std::shared_ptr<KXTapeSetPlaceholder>& row);
    void showTapeSelectionPanel();
    void managedObjectContextObjectsDidChange(const KPNotification& notification);
    void updateOutput() override;
    void updateSearchString() override;
    // Tests every marked set against the current total again and unmarks those too small.
    void retestMarkedTapeSets();
    // (1 - mean fill of the available tapes) x their capacity x usableShare.
    static double usableCapacityOfTapeSet(const KXTapeSet& tapeSet);

    QList<std::shared_ptr<KXTapeSetPlaceholder>> tapeSetRows() const;
    QList<KXTapeSetRef> tapeSets() const;
    std::optional<qint64> dataByteCount() const { return mDataByteCount; }
    void setDataByteCount(std::optional<qint64> count) { mDataByteCount = count; }
    KXProjectInfoRef projectInfo() const { return mProjectInfo; }
    std::shared_ptr<KXTapeSelectionWizard> tapeSelectionWizardPanelController() const { return mSheetWizard; }
    std::shared_ptr<KXTapeSetPlaceholder> editedTapeSetPlaceholder() const { return mEditedRow; }
    QWidget* updateOverlayView() const { return mUpdateOverlayView; }
    void setUpdateOverlayView(QWidget* overlay) { mUpdateOverlayView = overlay; }

private:
    bool initialize(const QList<KXTapeSetRef>& tapeSets, const KPManagedObjectID& projectInfoID, KXChangerSource source,
                    KDManagedObjectContext* context);
    void rowDidChange(const std::shared_ptr<KXTapeSetPlaceholder>& row);
    // NO (after the alert) when the total does not fit the set.
    bool checkCapacity(const KXTapeSet& tapeSet);
    void removeRow(const std::shared_ptr<KXTapeSetPlaceholder>& row);
    void updatingDidChange();
    XBPlaceholderRef selectedItem() const;

    KXChangerSource mSource;
    KDManagedObjectContext* mContext = nullptr;
    std::shared_ptr<KDManagedObjectContext> mContextHold;
    std::optional<qint64> mDataByteCount;
    KXProjectInfoRef mProjectInfo;
    std::shared_ptr<KXTapeSelectionWizard> mSheetWizard;
    std::shared_ptr<KXTapeSetPlaceholder> mEditedRow;
    QPointer<QWidget> mUpdateOverlayView;
    KPNotificationObservation mContextObservation;
    KPKeyValueObservation mUpdatingObservation;
    struct RowObservations
    {
        KPKeyValueObservation enabled;
        KPKeyValueObservation tapes;
    };
    std::unordered_map<const XBPlaceholder*, RowObservations> mRowObservations;
};
