#pragma once

#include "app/info/KXEditPanelController.h"
#include "app/info/KXInfoPanelOutlineView.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/ui/KPViewController.h"

#include <QPointer>
#include <QStringList>
#include <memory>
#include <vector>

class KXComboBoxEditPanelController;
class KXDateTimeEditPanelController;
class KXDropDownListEditPanelController;
class KXProductionInfoEditPanelController;
class KXSelectionController;
class KXSimpleEditPanelController;
class KXTimecodeEditPanelController;
class QAbstractItemModel;

// The sections of the general information outline, by the key lists they show.
enum class KXGeneralInfoSection { None, Edit, Clip, Timecode, Exposure, Production, Camera, Format };

// The "General" pane of the clip information: the metadata of the current clip version in an
// outline of two separators ("Version Info", "Clip Info") and seven sections (Edit, Clip,
// Timecode, Exposure, Production, Camera, Format), a row per key with its label, value and edit
// button. Editable rows open the edit panel that fits their key over the selected clips or
// versions; which sections are expanded is kept in the user defaults. Changes of the current
// clip's keys arrive coalesced: all of one event-loop turn reload the outline once and close the
// open panels once. Main thread only.
class KXGeneralInformationViewController : public KPViewController,
                                           public KXInfoPanelOutlineViewDelegate,
                                           public KXEditPanelControllerDelegate
{
    KP_OBJECT(KXGeneralInformationViewController)
public:
    // The clip information view's General pane from now on (at start-up).
    static void install();
    // The four expansion defaults that are on, then the bundle's "preDefinedDefaultValues" over
    // them (nothing more when it is missing or unreadable). Runs once on first use.
    static void registerDefaults();

    // Over the selection controller given (the shared one when null).
    explicit KXGeneralInformationViewController(std::shared_ptr<KXSelectionController> selection = nullptr);
    ~KXGeneralInformationViewController() override;
    QString nibName() const override { return QStringLiteral("KXGeneralInformationView"); }
    void viewDidLoad() override;

    KXInfoPanelOutlineView* outlineView() const;
    void setOutlineView(KXInfoPanelOutlineView* outline);
    QAbstractItemModel* outlineModel() const;

    // Key lists: the shared lists of the information keys (a section is its list's identity).
    void udpateKeyArrays();
    const QStringList& editableKeys() const { return mEditableKeysArray; }
    void updateInfoSectionExpansion();
    KXGeneralInfoSection sectionForItem(const QString& item) const;
    // The section list of a root row (null for separators and rows out of range).
    const QStringList* sectionKeysAtRootRow(int row) const;
    QString niceKeyForItem(const QString& item) const;
    // Relative to a version; null for a key in no section.
    QString videoVersionKeyPathForItem(const QString& item) const;
    // The current version's value for the row; invalid without one.
    QVariant valueForItem(const QString& item) const;
    // The row key (or separator title) of an outline index; invalid for section rows.
    QVariant itemForIndex(const QModelIndex& index) const;
    // The outline's row of a key (column 0); invalid for a key in no section.
    QModelIndex indexForItem(const QString& item, int column = 0) const;

    // Reloads every row's values and redraws.
    void reloadOutline();
    void generalClipInfoDidChange();
    // How often the outline reloaded (tests and benchmarks).
    int reloadCount() const { return mReloadCount; }

    // The edit road: the panel of the selected row's key over the selected clips or versions,
    // placed at the row's edit button; nothing for a row that is not editable.
    void edit();
    void closeAllEditPanelsExceptOfController(const KXEditPanelController* except);
    bool editPanelControllerShouldApply(KXEditPanelController* controller) override;
    // Sets the row's value on the object that holds it (nothing for Format keys), reloads and
    // registers the inverse with the shared undo manager as "Edit <name>".
    void setStringValueForItem(const QVariant& value, const QString& item, bool withUndo);

    // Edit requests from the view: an editable row opens its panel and gets no editor (false).
    bool outlineViewShouldEdit(const QModelIndex& index);
    void outlineViewDoubleAction(const QModelIndex& index);
    void outlineViewButtonClicked(const QModelIndex& index);
    void outlineViewItemDidExpand(const QModelIndex& index);
    void outlineViewItemWillCollapse(const QModelIndex& index);
    // The expansion default of a section row; null for other rows.
    static QString expansionDefaultsKeyAtRootRow(int row);

    QColor outlineViewBackgroundColor(KXInfoPanelOutlineView* outlineView) override;
    QColor outlineViewColorOfRowByItem(KXInfoPanelOutlineView* outlineView, const QModelIndex& item, int rowNumber) override;
    QString outlineViewTitleForSeparator(KXInfoPanelOutlineView* outlineView, const QVariant& separator) override;

    KXSimpleEditPanelController* simpleEditController() const { return mSimpleEditController.get(); }
    KXProductionInfoEditPanelController* productionEditController() const { return mProductionEditController.get(); }
    KXTimecodeEditPanelController* timecodeEditController() const { return mTimecodeEditController.get(); }
    KXComboBoxEditPanelController* comboBoxEditPanelController() const { return mComboBoxEditPanelController.get(); }
    KXDateTimeEditPanelController* dateTimeEditPanelController() const { return mDateTimeEditPanelController.get(); }
    KXDropDownListEditPanelController* dropDownListEditController() const { return mDropDownListEditController.get(); }
    // The panel the last edit showed (null before).
    KXEditPanelController* lastShownPanel() const { return mLastShownPanel; }

private:
    void observeSelection();
    void scheduleClipReload();
    void clipDidChange();
    template <typename Panel> Panel& preparePanel(std::unique_ptr<Panel>& panel, const QString& title);
    void showPanelAtSelectedRow(KXEditPanelController& panel);
    QWidget* panelParentWindow() const;
    QVariantList editedClipsAsList() const;
    QVariantList editedClipsAsSet() const;
    QVariantList editedVersionsAsList() const;
    QVariant primaryClip() const;
    QVariant primaryVersion() const;
    KXSelectionController& selection() const;

    std::shared_ptr<KXSelectionController> mSelection;
    QPointer<KXInfoPanelOutlineView> mOutlineView;
    QPointer<QAbstractItemModel> mModel;
    const QStringList* mCurrentClipIdentificationKeys = nullptr;
    const QStringList* mCurrentClipFormatKeys = nullptr;
    const QStringList* mCurrentTimecodeRangeKeys = nullptr;
    const QStringList* mCurrentExposureParameters = nullptr;
    const QStringList* mCurrentProductionInfoParameters = nullptr;
    const QStringList* mCurrentCameraInfoParameters = nullptr;
    const QStringList* mCurrentEditKeys = nullptr;
    QStringList mEditableKeysArray;
    std::unique_ptr<KXSimpleEditPanelController> mSimpleEditController;
    std::unique_ptr<KXTimecodeEditPanelController> mTimecodeEditController;
    std::unique_ptr<KXDropDownListEditPanelController> mDropDownListEditController;
    std::unique_ptr<KXComboBoxEditPanelController> mComboBoxEditPanelController;
    std::unique_ptr<KXDateTimeEditPanelController> mDateTimeEditPanelController;
    std::unique_ptr<KXProductionInfoEditPanelController> mProductionEditController;
    KXEditPanelController* mLastShownPanel = nullptr;
    std::vector<KPKeyValueObservation> mObservations;
    KPNotificationObservation mClipInfoObservation;
    bool mClipReloadPending = false;
    int mReloadCount = 0;
    // Cleared when the controller goes, so that a reload posted before never runs.
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};
