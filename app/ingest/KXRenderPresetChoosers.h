#pragma once

#include "model/KXModelForward.h"
#include "platform/core/KPAttributedString.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPNotificationCenter.h"
#include "utilities/operations/ui/KUViewController.h"

#include <QIcon>
#include <QPointer>
#include <QSet>
#include <map>
#include <memory>

class KDManagedObjectContext;
class KPArrayController;
class KPPasteboard;
class KXSelectionController;
class QTabWidget;
class QTableWidget;
class QVBoxLayout;

inline const QString KXRenderPresetDragType = QStringLiteral("KXRenderPresetDragType");

// The project's render presets: add ("Untitled n", ProRes 422 at Full HD), delete, and drags of
// one preset at a time. Main thread; library changes in the main context inside transactions.
class KXRenderPresetChooserViewController : public KUViewController
{
    KP_OBJECT(KXRenderPresetChooserViewController)
public:
    static inline const QString selectionIsNotEmptyKey = QStringLiteral("selectionIsNotEmpty");

    explicit KXRenderPresetChooserViewController(std::shared_ptr<KXSelectionController> selection = nullptr);
    ~KXRenderPresetChooserViewController() override;

    KPArrayController* presetArrayController() const { return mPresetArrayController.get(); }
    KXProjectInfoRef currentProject() const;
    QTableWidget* tableView() const { return mTable; }
    // Reads the current project's presets into the list (oldest first).
    void reloadPresets();

    void addRenderPreset(QObject* sender = nullptr);
    void deleteRenderPreset(QObject* sender = nullptr);
    // One row only: the preset's object URI under the drag type.
    bool tableViewWriteRowsWithIndexesToPasteboard(const QList<qsizetype>& rows, KPPasteboard& pasteboard);
    bool selectionIsNotEmpty() const;

    void viewDidLoad() override;
    QVariant valueForKey(const QString& key) const override;

private:
    KDManagedObjectContext* context() const;
    void updateTable();

    std::shared_ptr<KXSelectionController> mSelection;
    std::shared_ptr<KPArrayController> mPresetArrayController;
    QPointer<QTableWidget> mTable;
    KPKeyValueObservation mSelectionObservation;
};

// One item of a configuration's preset menu.
struct KXRenderPresetMenuItem
{
    QString title;
    KPAttributedString attributedTitle;
    QIcon icon;
    QVariantMap representedObject; // {"configuration", "preset"}
};

class KXRenderPresetDetailViewController;

// The render configurations of the project: add (a folder), remove, tick, a preset pop-up per
// row (each configuration keeps a private copy of the chosen preset) and the live list of
// usable ones (online, enabled, with a preset), followed on volume changes.
class KXRenderConfigurationChooserViewController : public KUViewController
{
    KP_OBJECT(KXRenderConfigurationChooserViewController)
public:
    static inline const QString enabledExportConfigurationsKey = QStringLiteral("enabledExportConfigurations");
    static inline const QString selectionIsNotEmptyKey = QStringLiteral("selectionIsNotEmpty");
    static inline const QString lastSelectionIndexKey = QStringLiteral("lastRenderConfigurationSelectionIndex");

    explicit KXRenderConfigurationChooserViewController(std::shared_ptr<KXSelectionController> selection = nullptr);
    ~KXRenderConfigurationChooserViewController() override;

    KPArrayController* configurationArrayController() const { return mConfigurationArrayController.get(); }
    QList<KXRenderConfigurationRef> enabledExportConfigurations() const { return mEnabledExportConfigurations; }
    std::shared_ptr<KXRenderPresetDetailViewController> presetDetailViewController() const { return mDetail; }
    QWidget* tableView() const { return mRowsView; }
    bool worksWhenModal() const { return true; }

    // The set-up: the project's configurations listed, the remembered row selected, every
    // configuration and the mounted volumes followed.
    void awakeFromNib();
    void reloadConfigurations();
    void addRenderConfiguration(QObject* sender = nullptr);
    void addRenderConfigurationWithPath(const QString& path);
    void removeRenderConfiguration(QObject* sender = nullptr);
    void updateEnabledExportConfigurations();
    void mountedVolumesDidChange();
    QList<KXRenderPresetMenuItem> presetMenuForConfiguration(const KXRenderConfigurationRef& configuration,
                                                             int* selectedItem) const;
    void choosePresetFromMenu(const QVariantMap& representedObject);
    static KPAttributedString twoLinerWithFirstLine(const QString& first, const QString& second);
    void setConfigurationEnabled(const KXRenderConfigurationRef& configuration, bool enabled);
    void selectRow(qsizetype row);
    // The rows shown again (after presets changed).
    void updateRows();
    bool selectionIsNotEmpty() const;

    void viewDidLoad() override;
    QVariant valueForKey(const QString& key) const override;

private:
    KDManagedObjectContext* context() const;
    KXProjectInfoRef currentProject() const;
    void observeConfiguration(const KXRenderConfigurationRef& configuration);
    void stopObservingConfiguration(const KXRenderConfiguration* configuration);
    QList<KXRenderConfigurationRef> listedConfigurations() const;

    std::shared_ptr<KXSelectionController> mSelection;
    std::shared_ptr<KPArrayController> mConfigurationArrayController;
    QList<KXRenderConfigurationRef> mEnabledExportConfigurations;
    std::shared_ptr<KXRenderPresetDetailViewController> mDetail;
    QPointer<QWidget> mRowsView;
    QPointer<QVBoxLayout> mRowsLayout;
    std::map<const KXRenderConfiguration*, std::vector<KPKeyValueObservation>> mConfigurationObservations;
    std::map<const KXRenderConfiguration*, QPointer<QWidget>> mRows;
    KPKeyValueObservation mSelectionObservation;
    KPNotificationCenter::Token mVolumesObserver = 0;
    bool mSetUp = false;
};

// The selected configuration's preset settings in tabs: the movie settings (codec, size) and
// the raw formats' decoding settings, of which only the formats among the clips stay.
class KXRenderPresetDetailViewController : public KUViewController
{
    KP_OBJECT(KXRenderPresetDetailViewController)
public:
    KXRenderPresetDetailViewController();
    ~KXRenderPresetDetailViewController() override;

    KPArrayController* configurationArrayController() const { return mConfigurationArrayController.get(); }
    void setConfigurationArrayController(const std::shared_ptr<KPArrayController>& controller);
    QSet<QString> clipInputDeviceIdentifiers() const
    {
        return mClipInputDeviceIdentifiers ? *mClipInputDeviceIdentifiers : QSet<QString>();
    }
    // A different set object hides the raw tabs of formats it does not hold (never shown again).
    void setClipInputDeviceIdentifiers(const std::shared_ptr<const QSet<QString>>& identifiers);
    void hideTabWithIdentifier(const QString& identifier);
    QStringList tabIdentifiers() const;
    QTabWidget* tabView() const { return mTabView; }
    // The tabs show the selected configuration's preset again.
    void updateFromSelection();

    void viewDidLoad() override;

private:
    std::shared_ptr<KPArrayController> mConfigurationArrayController;
    std::shared_ptr<const QSet<QString>> mClipInputDeviceIdentifiers;
    QPointer<QTabWidget> mTabView;
    KPKeyValueObservation mSelectionObservation;
    bool mUpdating = false;
};
