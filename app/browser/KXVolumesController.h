#pragma once

#include "model/KXModelForward.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPObject.h"

#include <QMap>
#include <QString>
#include <memory>

class KDManagedObjectContext;
class KPArrayController;
class KPKeyValueObservation;
class KPPredicate;
class KXSelectionController;
class QObject;

// The names of the two filters and the user default of the online filter's identifier.
inline const QString KXVolumesSearchStringFilter = QStringLiteral("searchString");
inline const QString KXVolumesViewOnlineFilter = QStringLiteral("volumesViewOnlineFilter");

// The one list behind the volumes pane, the report's volume list and the main action button
// enabler: the library's volumes ("Volume" of the main context, sorted by "label"), or those of
// the current project while a project's volumes folder was chosen last, filtered by a search
// text and an online filter, with a selection that stays on a volume while any is listed.
// The content follows the current folder only when it becomes a volumes folder (a project's or
// the library's root) and every KXMountedVolumesChangedNotification; the filters stay across
// content changes. Main thread only.
class KXVolumesController : public KPObject
{
    KP_OBJECT(KXVolumesController)

public:
    // Over the shared model manager's main context and the shared selection controller, made and
    // started on the first call; never destroyed.
    static KXVolumesController& sharedController();
    // A controller over a main context and a selection controller, not started.
    KXVolumesController(std::shared_ptr<KDManagedObjectContext> context, std::shared_ptr<KXSelectionController> selection);
    ~KXVolumesController() override;
    KXVolumesController(const KXVolumesController&) = delete;
    KXVolumesController& operator=(const KXVolumesController&) = delete;

    // The mount notification, the empty filters, the array controller, the observation of the
    // current folder (its value at once) and of the list's selection.
    void initSingleton();
    void setupArrayController();

    KPArrayController* arrayController() const { return mArrayController.get(); }
    QMap<QString, std::shared_ptr<const KPPredicate>> filterPredicates() const { return mFilterPredicates; }
    // The first selected volume, null for none.
    KXVolumeRef selectedVolume() const;
    // The project info whose volumes are the content; null while the content is every volume.
    KXProjectInfoRef contentProjectInfo() const { return mContentProjectInfo; }

    // Chooses the content for the current folder (the project's volumes inside a project, else
    // every volume of the library, fetched afresh) and re-arranges it.
    void updateVolumes();
    // Selects the first arranged volume when nothing is selected.
    void updateVolumesSelection();
    // The search field's action: the field's "text" (a line edit's) is the search text.
    void updateVolumesSearchPredicate(const QObject* searchField);
    // A label containing the text, or a mount path beginning with it, case and diacritics
    // ignored; an empty text removes the filter.
    void updateVolumesSearchText(const QString& text);
    // Stores the identifier under "volumesViewOnlineFilter" whatever it is; "Online" and
    // "Offline" filter on isOffline, anything else removes the filter.
    void updateVolumesOnlineFilterWithIdentifier(const QString& identifier);
    // The stored filters joined with AND as the list's filter predicate (none: no filter), the
    // online filter first.
    void updateFilterPredicate();

    void observeValueForKeyPath(const QString& keyPath, KPObject* object, const KPKeyValueChange& change) override;

private:
    void currentFolderDidChange();
    void showProjectVolumes(const KXProjectInfoRef& projectInfo);
    void showLibraryVolumes();
    void setFilter(const QString& name, std::shared_ptr<const KPPredicate> predicate);

    std::shared_ptr<KDManagedObjectContext> mContext;
    std::shared_ptr<KXSelectionController> mSelection;
    std::shared_ptr<KPArrayController> mArrayController;
    QMap<QString, std::shared_ptr<const KPPredicate>> mFilterPredicates;
    KXProjectInfoRef mContentProjectInfo;
    std::unique_ptr<KPKeyValueObservation> mContentObservation;
    KPNotificationObservation mMountObservation;
    bool mStarted = false;
};
