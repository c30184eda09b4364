#pragma once

#include "app/browser/KXGradeBinOutlineView.h"
#include "model/KXModelForward.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/ui/KPViewController.h"

#include <QPointer>
#include <QSplitter>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>
#include <vector>

class KDManagedObjectContext;
class KPPasteboard;
class KPTreeController;
class KPTreeNode;
class KXGradeBinOutlinePlaceholder;
class KXSelectionController;
class QMimeData;

// The project's grade bins: three outlines over the library, rebuilt (never patched) whenever
// the current version, its grade, the current folder (while no version is current), the
// current project or a slot's grades change, and after each command:
// - the bins of the project (KXGradeBinOutlinePlaceholder nodes sorted by name, their grades
//   as KXGradeOutlinePlaceholder leaves sorted by name), whose selection the commands read;
// - "Selected version" with the current version's grade and "Other versions" with the graded
//   other versions of its clip;
// - "Slots": one row per slot folder of the current folder's project, holding its one grade.
// Grades are dragged one at a time under KXGradesDragType; dropping a grade on a bin or a slot
// copies it there.
class KXGradeBinViewController : public KPViewController
{
    KP_OBJECT(KXGradeBinViewController)

public:
    // Over a selection controller (the shared one unless given).
    explicit KXGradeBinViewController(std::shared_ptr<KXSelectionController> selection = nullptr);
    ~KXGradeBinViewController() override;
    QString nibName() const override { return QStringLiteral("KXGradeBinView"); }
    void viewDidLoad() override { awakeFromNib(); }
    void awakeFromNib();

    QVariantList gradeBins() const { return mGradeBins; }
    QVariantList versionBins() const { return mVersionBins; }
    QVariantList slotBins() const { return mSlotBins; }
    KPTreeController& gradeBinTreeController() const { return *mGradeBinTree; }
    KPTreeController& versionBinTreeController() const { return *mVersionBinTree; }
    KPTreeController& slotBinTreeController() const { return *mSlotBinTree; }
    KXGradeBinOutlineView* gradeBinOutlineView() const { return mGradeBinOutline; }
    KXGradeBinOutlineView* versionBinOutlineView() const { return mVersionBinOutline; }
    KXGradeBinOutlineView* slotBinOutlineView() const { return mSlotBinOutline; }
    KXGradeBinOutlineView* outlineView() const { return mGradeBinOutline; }
    QSplitter* splitView() const { return mSplitView; }
    KXVideoVersionRef currentVideoVersion() const { return mCurrentVideoVersion; }
    std::shared_ptr<KXGradeBinOutlinePlaceholder> slotsGradeBinPlaceholder() const { return mSlotsPlaceholder; }
    std::shared_ptr<KXGradeBinOutlinePlaceholder> clipVersionsGradeBinPlaceholder() const
    {
        return mClipVersionsPlaceholder;
    }
    std::shared_ptr<KXGradeBinOutlinePlaceholder> currentVersionGradeBinPlaceholder() const
    {
        return mCurrentVersionPlaceholder;
    }

    // Commands.
    void deleteSelection(QObject* sender = nullptr);
    // A bin "Unnamed" in the project of the current version's bin, selected; nothing without a
    // current version or a grade-bin root.
    KXFolderRef createNewGradeBin(QObject* sender = nullptr);
    // Copies the grades of the selected versions into the selected bin (a new one when none is).
    void createNewGrade(QObject* sender = nullptr);
    // Starts the look export wizard by its class name.
    void startExportWizard(QObject* sender = nullptr);
    // The open panel for look files, then their import.
    void importLooks(QObject* sender = nullptr);
    // Imports the look files into the selected bin: read on a worker, the grades made on the main
    // thread in one transaction "importAlexaLook"; done runs afterwards with the number of grades
    // made (also 0 when the import ended before reading). Files that cannot be read are skipped.
    void importLookFromFilesAtURLs(const QStringList& paths, std::function<void(int imported)> done = {});

    // Rebuilding.
    void updateCurrentVideoVersion();
    void updateCurrentVersionGradeBinPlaceholder();
    QVariantList projectGradeBinPlaceholders() const;
    void updateSlotsGradeBinPlaceholder();
    void updateClipVersionsGradeBinPlaceholder();
    void updateVersionBins();
    void updateGradeBins();
    void updateSlotBins();

    // The outlines' drag and drop, by the outline that asks. A drag writes one grade; a drop
    // answers the retargeted item (the represented node) and child index it goes to.
    bool writeItems(KXGradeBinOutlineView* outline, const QList<KPTreeNode*>& nodes, KPPasteboard& pasteboard) const;
    Qt::DropAction validateDrop(KXGradeBinOutlineView* outline, const QMimeData* data, KPTreeNode*& item,
                                int& childIndex) const;
    bool acceptDrop(KXGradeBinOutlineView* outline, const QMimeData* data, KPTreeNode* item, int childIndex);
    // 25 for bins and the groups, 50 for grade rows.
    static int heightOfRowByItem(const QVariant& item);
    bool isSpecialNode(const QVariant& item) const;

private:
    struct OutlineBinding;
    KPTreeController* treeOfOutline(const KXGradeBinOutlineView* outline) const;
    QList<KXGradeRef> draggedGrades(const QMimeData* data) const;
    KXFolderRef projectOfCurrentFolder() const;
    QList<KXFolderRef> slotFoldersOfProject(const KXFolderRef& project) const;
    void observeCurrentProject(const KXFolderRef& previous, const KXFolderRef& project);
    void showContent(KPTreeController& tree, const QVariantList& content);
    void selectBinOfInfo(const KXGradeBinInfoRef& info);
    KXSelectionController& selection() const;
    KDManagedObjectContext* mainContext() const;
    void finishImport(const QList<std::pair<QString, std::shared_ptr<class KIDAlexaLookGradeProxy>>>& looks,
                      const KXGradeBinInfoRef& bin, const std::function<void(int)>& done);

    std::shared_ptr<KXSelectionController> mSelection;
    QVariantList mGradeBins;
    QVariantList mVersionBins;
    QVariantList mSlotBins;
    QPointer<KXGradeBinOutlineView> mGradeBinOutline;
    QPointer<KXGradeBinOutlineView> mVersionBinOutline;
    QPointer<KXGradeBinOutlineView> mSlotBinOutline;
    KXVideoVersionRef mCurrentVideoVersion;
    std::unique_ptr<KPTreeController> mGradeBinTree;
    std::unique_ptr<KPTreeController> mSlotBinTree;
    std::unique_ptr<KPTreeController> mVersionBinTree;
    std::shared_ptr<KXGradeBinOutlinePlaceholder> mSlotsPlaceholder;
    std::shared_ptr<KXGradeBinOutlinePlaceholder> mClipVersionsPlaceholder;
    std::shared_ptr<KXGradeBinOutlinePlaceholder> mCurrentVersionPlaceholder;
    QPointer<QSplitter> mSplitView;

    std::vector<KPKeyValueObservation> mSelectionObservations;
    KPKeyValueObservation mGradeObservation;
    std::vector<KPKeyValueObservation> mSlotObservations;
    std::vector<std::unique_ptr<OutlineBinding>> mBindings;
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};
