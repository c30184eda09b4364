#pragma once

#include "shared/shell/KXHUDWindowController.h"
#include "shared/shell/KXMainAbstractViewController.h"

#include <QCursor>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <optional>

class KXPlaybackDragNDropTargetView;
class QMimeData;

// Decides on drops on a target; both optional (none answered: refused).
class KXPlaybackDragNDropDragDelegate
{
public:
    virtual ~KXPlaybackDragNDropDragDelegate() = default;
    virtual std::optional<unsigned> dragNDropTargetViewValidateDrop(KXPlaybackDragNDropTargetView&, const QMimeData*)
    {
        return {};
    }
    virtual std::optional<bool> dragNDropTargetViewAcceptDrop(KXPlaybackDragNDropTargetView&, const QMimeData*)
    {
        return {};
    }
};

// One drop target: a dark rounded card with a title ("Miso" 36) and an image that lights up in
// orange while a drag hovers over it. Leaving pops the cursor its validation pushed.
class KXPlaybackDragNDropTargetView : public QWidget
{
public:
    explicit KXPlaybackDragNDropTargetView(QWidget* parent = nullptr);

    void setTitleAndImageName(const QString& title, const QString& imageName);
    QString title() const { return mTitle; }
    KXPlaybackDragNDropDragDelegate* dragDelegate() const { return mDelegate; }
    void setDragDelegate(KXPlaybackDragNDropDragDelegate* delegate) { mDelegate = delegate; }
    bool mouseInView() const { return mMouseInView; }
    void setMouseInView(bool inView);

    unsigned draggingEntered(const QMimeData* data);
    void draggingExited();
    void draggingEnded();
    bool performDragOperation(const QMimeData* data);

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    KXPlaybackDragNDropDragDelegate* mDelegate = nullptr;
    QString mTitle;
    QPixmap mImage;
    bool mMouseInView = false;
};

// The content of the drop-target heads-up display: the three targets of layout
// "PlaybackDragNDrop", labelled and accepting dragged grades.
class KXPlaybackDragNDropController : public KXMainAbstractViewController
{
    KP_OBJECT(KXPlaybackDragNDropController)
public:
    KXPlaybackDragNDropController();
    ~KXPlaybackDragNDropController() override;

    KXPlaybackDragNDropTargetView* applyToClipTargetView() const { return mClip; }
    KXPlaybackDragNDropTargetView* applyToSelectionTargetView() const { return mSelection; }
    KXPlaybackDragNDropTargetView* applyToAllTargetView() const { return mAll; }
    void setTargetViews(KXPlaybackDragNDropTargetView* clip, KXPlaybackDragNDropTargetView* selection,
                        KXPlaybackDragNDropTargetView* all);

protected:
    void viewDidLoad() override;

private:
    QPointer<KXPlaybackDragNDropTargetView> mClip, mSelection, mAll;
};

// The drop-target heads-up display: 10 points in from the player's sides, 66 % of its height,
// centred vertically, sized again every time it is brought up. Not draggable.
class KXPlaybackDragNDropHUDWindowController : public KXHUDWindowController
{
    KP_OBJECT(KXPlaybackDragNDropHUDWindowController)
public:
    void orderFrontPlaybackViewHUD() override;
    void setInitialPosition();
};

// Drag cursors: the drag-copy arrow with a badge drawn at (3, 3); the grade and forbidden
// cursors are made once and the same object answered afterwards.
namespace KXCustomCursor {
QCursor dragCursorWithDragIcon(const QPixmap& icon);
const QCursor& dragGradeCursor();
const QCursor& dragForbiddenCursor();
} // namespace KXCustomCursor

// Each push replaces the top of the application's override-cursor stack and answers the drag
// operation: none 0, move (a grade) 16, copy 1.
struct KXDragOperationNone
{
    static unsigned push();
};
struct KXDragOperationMoveGrade
{
    static unsigned push();
};
struct KXDragOperationCopy
{
    static unsigned push();
};
