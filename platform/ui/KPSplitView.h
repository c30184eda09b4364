#pragma once

#include <QSplitter>

class KPSplitView;
class QPainter;

// The questions a split view asks its delegate. Positions are divider coordinates along the
// split direction: divider i's position is the extent of the panes before it plus the
// dividers between them. The defaults answer as a split view without delegate.
class KPSplitViewDelegate
{
public:
    virtual ~KPSplitViewDelegate() = default;
    // Whether the user may collapse the pane by dragging its divider past the pane's limit.
    virtual bool splitViewCanCollapseSubview(KPSplitView& splitView, QWidget* subview);
    // The allowed range of a divider while it is dragged.
    virtual double splitViewConstrainMinCoordinate(KPSplitView& splitView, double proposedMinimum, int dividerIndex);
    virtual double splitViewConstrainMaxCoordinate(KPSplitView& splitView, double proposedMaximum, int dividerIndex);
    // The position a dragged divider takes, after the range above.
    virtual double splitViewConstrainSplitPosition(KPSplitView& splitView, double proposedPosition, int dividerIndex);
    // False keeps the pane's size when the split view is resized (the others take the change).
    virtual bool splitViewShouldAdjustSizeOfSubview(KPSplitView& splitView, QWidget* subview);
    // True hides a divider next to a collapsed pane (thickness 0 there).
    virtual bool splitViewShouldHideDividerAtIndex(KPSplitView& splitView, int dividerIndex);
    // After the panes were resized: a divider moved or the split view changed size.
    virtual void splitViewDidResizeSubviews(KPSplitView& splitView);
};

// A QSplitter that asks its delegate the split-view questions (KPSplitViewDelegate, not owned).
// Horizontal orientation puts the panes side by side. setPosition() moves a divider as code
// asks, without the delegate's drag limits; a position at a pane's far edge collapses it.
class KPSplitView : public QSplitter
{
public:
    explicit KPSplitView(Qt::Orientation orientation, QWidget* parent = nullptr);
    ~KPSplitView() override;

    KPSplitViewDelegate* delegate() const { return mDelegate; }
    void setDelegate(KPSplitViewDelegate* delegate);

    // The pane's extent along the split direction, and whether it is collapsed (extent 0).
    double extentOfSubview(const QWidget* subview) const;
    bool isSubviewCollapsed(const QWidget* subview) const;
    // The thickness of a divider when shown.
    double dividerThickness() const { return handleWidth(); }
    // The split view's extent along the split direction.
    double extent() const;
    double positionOfDivider(int dividerIndex) const;
    // The divider's current thickness: 0 while hidden.
    double dividerExtent(int dividerIndex) const;
    void setPosition(double position, int dividerIndex);
    // Applies the delegate's drag limits to a proposed position, as a drag would.
    double constrainedPosition(double proposedPosition, int dividerIndex);
    // Reads the delegate's resize and collapse answers again (after the panes changed).
    void adjustSubviews();

protected:
    QSplitterHandle* createHandle() override;
    void resizeEvent(QResizeEvent* event) override;
    void childEvent(QChildEvent* event) override;
    // Draws a shown divider; false leaves it to the standard handle.
    virtual bool drawDivider(QPainter& painter, QSplitterHandle* handle);

private:
    class Handle;
    void updateDividers();
    void didResize();

    KPSplitViewDelegate* mDelegate = nullptr;
    bool mSettingPosition = false;
};
