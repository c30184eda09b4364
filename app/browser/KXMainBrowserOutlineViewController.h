#pragma once

#include "app/shell/KXTableHeaderMenuController.h"
#include "model/KXModelForward.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPNotificationCenter.h"
#include "utilities/operations/ui/KUViewController.h"

#include <QFont>
#include <QHash>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class KPOperation;
class KPTreeModel;
class KPTreeNode;
class KXEmptyViewPlaceholderController;
class KXLibraryActionsController;
class KXMainBrowserOutlineView;
class KXMainBrowserToolbarViewController;
class KXMainBrowserViewController;
class KXOutlineColumnController;
class KXSelectionController;
class KXVersionStacksController;
class QMenu;
class QMimeData;
class QModelIndex;

// Posted after a clip's or version's displayed information was changed from the browser or an
// edit panel (object: the changed object; user info {"keyPath": the changed key path}); the
// general information outline reloads on it.
inline const QString KXGeneralClipInfoDidChangeNotification = QStringLiteral("KXGeneralClipInfoDidChangeNotification");

// The clip table, the table tab of the centre browser: a row per version stack (its first
// version) with the stack's other versions as child rows, read from the stacks controller's tree
// controller. Columns show "version.<identifier>" of each row ("-" where a key does not apply);
// the label, comment and plain editable columns write through key-value coding, the colour
// space, flip and anamorphic pop-ups in a transaction with a change notification. Rows grow with
// multi-line comments while the comment column shows; dragging writes versions and grades,
// dropping applies one grade or (with Alt, in a bin) copies versions.
class KXMainBrowserOutlineViewController : public KUViewController, public KXTableHeaderMenuControllerDelegate
{
    KP_OBJECT(KXMainBrowserOutlineViewController)
public:
    static constexpr int kMinimumRowHeight = 27;
    static constexpr qreal kCommentFontPixelSize = 14.0;
    static constexpr int kCommentLayoutWidth = 2000;
    static constexpr int kHeaderHeight = 20;
    static constexpr quint32 kDragOperationNone = 0;
    static constexpr quint32 kDragOperationCopy = 1;
    static constexpr quint32 kDragOperationMove = 16;

    static inline const QString kPosterColumn = QStringLiteral("poster");
    static inline const QString kNameColumn = QStringLiteral("owner.name");
    static inline const QString kLabelColumn = QStringLiteral("owner.userInfo.label");
    static inline const QString kCommentColumn = QStringLiteral("owner.userInfo.comment");
    static inline const QString kDurationColumn = QStringLiteral("videoClip.durationInSeconds");
    static inline const QString kFileSizeColumn = QStringLiteral("owner.fileSize");
    static inline const QString kPlayStatusColumn = QStringLiteral("owner.playStatusIconName");
    static inline const QString kColorSpaceColumn = QStringLiteral("videoClip.colorSpace");
    static inline const QString kFlipColumn = QStringLiteral("videoClip.processingInfo.flip");
    static inline const QString kAnamorphicColumn = QStringLiteral("videoClip.processingInfo.anamorphic");

    struct Services
    {
        std::shared_ptr<KXSelectionController> selection;
        KXVersionStacksController* stacks = nullptr;
        // The double action's target; none: the shared centre browser.
        KXMainBrowserViewController* browser = nullptr;
        std::shared_ptr<KXLibraryActionsController> libraryActions;
        // The main operation queue (thumbnail operations after a grade drop).
        std::function<void(const std::shared_ptr<KPOperation>&)> addOperation;
        // Versions dropped on the current bin: KXDragHelper unless replaced.
        std::function<bool(const QList<KXVersionRef>&, quint32, const KXMediaBinInfoRef&)> dragVersions;
        // Selects the library side tab before a reveal.
        std::function<void()> selectLibraryTab;
    };

    // A column of the table's layout.
    struct Column
    {
        QString identifier;
        QString title;
        int width = 100;
        bool editable = false;
    };
    static const QList<Column>& layoutColumns();

    // What a pop-up cell shows before it is displayed.
    struct PopUpCellState
    {
        bool enabled = false;
        bool showsTriangle = false;
        QString title;
        int selectedIndex = -1;
    };

    // The answer to a proposed drop: the operation and the target it was moved to.
    struct DropProposal
    {
        quint32 operation = kDragOperationNone;
        KPTreeNode* item = nullptr;
        int childIndex = -1;
    };

    // Over the shared services, or a test's; the view is loaded and set up at once.
    KXMainBrowserOutlineViewController();
    explicit KXMainBrowserOutlineViewController(Services services);
    ~KXMainBrowserOutlineViewController() override;

    QString nibName() const override { return QStringLiteral("KXMainBrowserOutlineView"); }

    KXMainBrowserOutlineView* outlineView() const;
    void setOutlineView(KXMainBrowserOutlineView* view);
    KPTreeModel* treeModel() const;
    KXTableHeaderMenuController* tableHeaderMenuController() const { return mHeaderMenuController.get(); }
    KXOutlineColumnController* outlineColumnController() const { return mOutlineColumnController.get(); }
    KXLibraryActionsController* libraryActionsController() const { return mServices.libraryActions.get(); }
    KXEmptyViewPlaceholderController* emptyPlaceholderController() const { return mPlaceholder.get(); }
    KXMainBrowserToolbarViewController* toolbarViewController() const { return mToolbar; }
    void setToolbarViewController(KXMainBrowserToolbarViewController* toolbar);
    QMenu* tableMenu() const;

    void awakeFromNib();
    void viewDidLoad() override { awakeFromNib(); }

    // The identifiers of every column sorted by title, less the poster and the name; none when
    // two columns share a title.
    QStringList hideableColumnIdentifiers() const;
    void showTableHeaderMenuFromView(QWidget* view);
    void updateOutlineTableColumnToFirstColumn();

    // The display row of the selection's current version; -1 without one, inside a folded stack
    // or not listed.
    int rowIndexOfActiveObject() const;
    KXVersionRef clickedVersion() const { return mClickedVersion; }
    void setClickedVersion(const KXVersionRef& version) { mClickedVersion = version; }
    KXVersionRef versionForIndex(const QModelIndex& index) const;
    KPTreeNode* nodeForIndex(const QModelIndex& index) const;

    // Row heights: 27, or the comment's height in 14 px of the system font when that is more and
    // the comment column shows. Kept per row until its version's comment or the column changes.
    int heightOfRowByItem(const KPTreeNode* node) const;
    bool isCommentColumnShown() const;
    void invalidateRowHeights();

    PopUpCellState popUpCellState(const QString& identifier, const KPTreeNode* node) const;
    // Stores a pop-up's choice (colour space, flip, anamorphic) of a clip version.
    void setObjectValue(const QVariant& value, const QString& identifier, const KPTreeNode* node);

    // Context menu.
    void revealInProjectTree();
    void duplicate();

    // Dragging and dropping.
    QMimeData* writeItems(const QList<KPTreeNode*>& items);
    DropProposal validateDrop(const QMimeData* data, KPTreeNode* item, int childIndex, bool optionKey);
    bool acceptDrop(const QMimeData* data, KPTreeNode* item, int childIndex, quint32 sourceOperationMask);

    // The system font the comment heights are measured in.
    static QFont commentFont();
    // The empty table's picture: a card outline.
    static QImage noVersionPlaceholderImage();

    void tableHeaderMenuControllerDidChangeTableColumn(KXTableHeaderMenuController& controller, KPTableColumn* column,
                                                       bool isHidden, qint64 oldColumnIndex, qint64 newColumnIndex) override;
    void tableHeaderMenuControllerLayoutDidChange(KXTableHeaderMenuController& controller) override;

private:
    void setupTableViewMenu();
    void setupTableHeaderMenuController();
    void configureTableView();
    void registerForNotifications();
    void outlineViewItemDidExpand(const QModelIndex& index);
    void outlineViewItemDidCollapse(const QModelIndex& index);
    void stacksControllerDidFoldStack(const KPNotification& notification, bool folded);
    bool acceptGradeDrop(const KXGradeRef& grade, KPTreeNode* item);
    QList<KXVideoVersionRef> gradeTargets(const KXVideoVersionRef& target) const;
    int commentHeight(const QString& comment) const;
    // Measures again the kept heights of rows whose objects changed, and lays the rows out again
    // when one is no longer right.
    void followRowHeights();
    void scheduleMeasureReset() const;
    void pushSelectionToTreeController();
    void syncSelectionFromTreeController();

    Services mServices;
    QPointer<KXMainBrowserOutlineView> mOutlineView;
    // Row heights by row, each kept while the objects it was read from keep their values, and
    // the measured height of each comment text; it outlives the model, which tells it of rows
    // rearranged.
    struct RowHeights;
    std::unique_ptr<RowHeights> mRowHeights;
    std::unique_ptr<KPTreeModel> mModel;
    std::unique_ptr<KXOutlineColumnController> mOutlineColumnController;
    std::shared_ptr<KXTableHeaderMenuController> mHeaderMenuController;
    std::unique_ptr<KXEmptyViewPlaceholderController> mPlaceholder;
    KXMainBrowserToolbarViewController* mToolbar = nullptr;
    QPointer<QMenu> mTableMenu;
    KXVersionRef mClickedVersion;
    KPKeyValueObservation mTreeSelectionObservation;
    bool mSyncingSelection = false;
    bool mDidAwakeFromNib = false;
    bool mFollowingStacks = false;
    // Whether the comments show, kept for one turn of the event loop: the view asks every
    // column of every row.
    mutable int mCommentShown = -1;
    mutable bool mMeasureResetScheduled = false;
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
    KPKeyValueObservation mCurrentVersionObservation;
    KPKeyValueObservation mLabelValuesObservation;
    std::vector<KPNotificationObservation> mNotifications;
};
