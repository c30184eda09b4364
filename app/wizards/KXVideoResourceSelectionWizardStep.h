#pragma once

#include "app/wizards/KXResourceMenuItem.h"
#include "app/wizards/KXTableWizardStepController.h"
#include "model/KXModelForward.h"
#include "platform/core/KPNotificationCenter.h"

#include <QPointer>
#include <unordered_map>
#include <vector>

class KPPredicate;
class KXResourceSelectionPlaceholder;
class QComboBox;
class QLabel;

// The step that chooses the clips a wizard works on and, per clip, the media file to use (layout
// "KXVideoResourceSelectionWizardStep": the table with the pop-up column "videoResources", the
// volume menu that switches every row to its file on one volume, the search field and the status
// line). One row per clip; files on offline volumes are marked and, unless allowed, not chosen.
// Output "videoVersions" and the parallel "videoResources" of the marked rows the table lists.
// Main thread.
class KXVideoResourceSelectionWizardStep : public KXTableWizardStepController
{
    KP_OBJECT(KXVideoResourceSelectionWizardStep)

public:
    static inline const QString videoVersionsKey = QStringLiteral("videoVersions");
    static inline const QString videoResourcesKey = QStringLiteral("videoResources");
    static inline const QString resourcesColumnIdentifier = QStringLiteral("videoResources");

    // Null when the layout cannot be loaded.
    static std::shared_ptr<KXVideoResourceSelectionWizardStep> create();
    KXVideoResourceSelectionWizardStep();
    ~KXVideoResourceSelectionWizardStep() override;

    // Marks the rows of the given versions' clips (the selectable ones) and unmarks the others;
    // with none given, every selectable row.
    void enableVideoVersions(const QList<KXVersionRef>& versions);
    QList<KXVideoVersionRef> videoVersions() const { return mVideoVersions; }
    // One version per clip, the later one of a clip winning.
    void setVideoVersions(const QList<KXVersionRef>& versions);

    void reactOnMountEvents();
    void updateSearchString() override;
    void updateArrayController();
    void updateSelectability();
    void updateStatusMessage();
    void updateVolumeSelectionMenu();
    void updateOutput() override;
    // The total size of the chosen files in the output (a size below zero counts as none), and
    // their number in `count` when given.
    qint64 selectedByteCount(qsizetype* count = nullptr) const;
    // Chooses, in every listed row, its file on the volume at the menu item's tag.
    void changeVolumeSelection(int tag);
    std::optional<QStringList> hideableColumnIdentifiers() const override;

    // The pop-up items of a row, computed anew at each call (the cell draws with them): the short
    // distinguishing path, with " (Offline)" or " (Missing)" for a file that cannot be read now.
    QList<KXResourceMenuItem> menuItemsForRow(const KXResourceSelectionPlaceholder& row) const;
    QList<std::shared_ptr<KXResourceSelectionPlaceholder>> rows() const;

    QComboBox* volumeSelectionPopUpButton() const;
    QList<KXVolumeRef> volumeInfos() const { return mVolumeInfos; }
    bool canSelectOfflineResources() const { return mCanSelectOfflineResources; }
    void setCanSelectOfflineResources(bool value) { mCanSelectOfflineResources = value; }
    std::shared_ptr<const KPPredicate> filterPredicate() const { return mFilterPredicate; }
    void setFilterPredicate(const std::shared_ptr<const KPPredicate>& predicate) { mFilterPredicate = predicate; }
    QLabel* statusMessageLabel() const;
    QWidget* statusMessageBox() const { return mStatusMessageBox; }
    QString statusMessageSuffix() const { return mStatusMessageSuffix; }
    void setStatusMessageSuffix(const QString& suffix) { mStatusMessageSuffix = suffix; }
    // Outlets, set by the layout.
    void setStatusViews(QWidget* box, QLabel* label, QComboBox* volumeMenu);

protected:
    void arrangedObjectsDidChange() override;

private:
    bool initialize();
    void rowDidChange(const std::shared_ptr<KXResourceSelectionPlaceholder>& row, const QString& key);
    void sortDescriptorsDidChange();

    QList<KXVideoVersionRef> mVideoVersions;
    QList<KXVersionRef> mOfferedVersions;
    QPointer<QComboBox> mVolumeSelectionPopUpButton;
    QList<KXVolumeRef> mVolumeInfos;
    bool mCanSelectOfflineResources = false;
    std::shared_ptr<const KPPredicate> mFilterPredicate;
    QPointer<QLabel> mStatusMessageLabel;
    QPointer<QWidget> mStatusMessageBox;
    QString mStatusMessageSuffix;
    std::unordered_map<const KXResourceSelectionPlaceholder*, std::vector<KPKeyValueObservation>> mRowObservations;
    KPKeyValueObservation mSortObservation;
    KPNotificationCenter::Token mMountObserver = 0;
};
