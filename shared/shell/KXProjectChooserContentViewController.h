#pragma once

#include "platform/core/KPKeyValueObserving.h"
#include "platform/ui/KPViewController.h"

#include <QPointer>
#include <QTableView>
#include <memory>

class KPArrayController;
class KXProjectChooserContentViewController;
class KXProjectChooserTableRowView;
class QAction;
class QMenu;

inline const QString KXProjectChooserContentViewControllerKeyCurrentProject = QStringLiteral("currentProject");

class KXProjectChooserDelegate
{
public:
    virtual ~KXProjectChooserDelegate() = default;
    virtual void projectChooserDidSelectProjectInfo(KXProjectChooserContentViewController& chooser,
                                                    const KPObjectRef& projectInfo) = 0;
    virtual void deleteProject(const KPObjectRef& projectInfo) = 0;
};

// The chooser's table: one row view per row, hovered by the pointer; names edited in place.
class KXProjectChooserTableView : public QTableView
{
public:
    explicit KXProjectChooserTableView(QWidget* parent = nullptr);

    qreal tableRowHeight() const { return mRowHeight; }
    void setTableRowHeight(qreal height);
    qreal intercellSpacingHeight() const { return mSpacing; }
    void setIntercellSpacingHeight(qreal spacing);
    // Row views, made again on every reload; null outside the rows.
    KXProjectChooserTableRowView* rowView(int row) const;
    int numberOfRowViews() const { return int(mRowViews.size()); }
    // Called for every row view made.
    void setDidAddRowView(std::function<void(KXProjectChooserTableRowView&, int)> didAdd);
    void reloadData();
    void setHoveredRow(int row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    qreal mRowHeight = 20;
    qreal mSpacing = 0;
    std::vector<std::unique_ptr<KXProjectChooserTableRowView>> mRowViews;
    std::function<void(KXProjectChooserTableRowView&, int)> mDidAddRowView;
};

// The table of the library's projects, newest first (by "folder.creationDate"), the current one
// marked; its window grows and shrinks with the rows between three rows and 600 points. The
// layout is named like the class, so a subclass loads its own.
class KXProjectChooserContentViewController : public KPViewController
{
    KP_OBJECT(KXProjectChooserContentViewController)

public:
    KXProjectChooserContentViewController();
    explicit KXProjectChooserContentViewController(const KPObjectRef& project);
    ~KXProjectChooserContentViewController() override;

    KXProjectChooserDelegate* delegate() const { return mDelegate; }
    void setDelegate(KXProjectChooserDelegate* delegate) { mDelegate = delegate; }
    KPArrayController* projectInfos() const { return mProjectInfos.get(); }
    KXProjectChooserTableView* tableView() const { return mTableView; }
    KPObjectRef currentProject() const { return mCurrentProject; }
    void setCurrentProject(const KPObjectRef& project);
    QAction* theNewProjectMenuItem() const { return mNewProjectMenuItem; }
    void setTheNewProjectMenuItem(QAction* item) { mNewProjectMenuItem = item; }

    // Outlets, set by the layout.
    void setTableView(KXProjectChooserTableView* table);

    void updateTableViewHeightAnimated(bool animated);
    virtual qreal otherViewsHeight() const { return 0; }

    // The context menu's items for a clicked row (-1: below the rows) into menu.
    void menuNeedsUpdate(QMenu& menu, int clickedRow);
    void renameProject(const KPObjectRef& project);
    void unregisterProject(const KPObjectRef& project);
    // The row being renamed, -1 when none.
    int renamingRow() const { return mRenamingRow; }

    QVariant valueForKey(const QString& key) const override;

protected:
    void viewDidLoad() override;

private:
    void renameRowAtIndex(int row);
    void tableViewSelectionDidChange();

    std::shared_ptr<KPArrayController> mProjectInfos;
    QPointer<KXProjectChooserTableView> mTableView;
    KPObjectRef mCurrentProject;
    KXProjectChooserDelegate* mDelegate = nullptr;
    QPointer<QAction> mNewProjectMenuItem;
    KPKeyValueObservation mArrangedObservation;
    int mRenamingRow = -1;
};
