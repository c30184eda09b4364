#pragma once

#include <QSizeF>
#include <QTableView>

class KXMainAction;

// The hover-select table of a main action's popover: no background and no grid of its own; the
// row under the pointer is the selection, painted with the theme's selection gradient under cells
// that draw without their selected state. Rows are tableRowHeight() plus the intercell spacing high.
class KXMainActionsTableView : public QTableView
{
public:
    explicit KXMainActionsTableView(QWidget* parent = nullptr);

    qreal tableRowHeight() const { return mRowHeight; }
    void setTableRowHeight(qreal height);
    QSizeF intercellSpacing() const { return mIntercellSpacing; }
    void setIntercellSpacing(const QSizeF& spacing);
    int numberOfRows() const;
    // 65 plus every row's height with its spacing: the popover's height for the rows.
    qreal preferredHeight() const;

    int mouseOverRow() const { return mMouseOverRow; }
    int mouseOverColumn() const { return mMouseOverColumn; }
    int lastOverRow() const { return mLastOverRow; }
    bool isMouseOverView() const { return mMouseOverView; }

    // The action asked about every cell before it is drawn (not owned).
    KXMainAction* cellDelegate() const { return mCellDelegate; }
    void setCellDelegate(KXMainAction* action) { mCellDelegate = action; }
    // The identifier of a column ("unmount" for the eject column).
    QString columnIdentifier(int column) const;
    void setColumnIdentifiers(const QStringList& identifiers) { mColumnIdentifiers = identifiers; }

    // Replaces the selection with the row (none for -1) and redraws the whole table.
    void selectOnlyRow(int row);
    void deselectAll();

protected:
    // Redraws one row's rectangle; nothing for -1.
    virtual void setNeedsDisplayInRow(int row);

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void pointerMovedTo(const QPoint& position);

    qreal mRowHeight = 17;
    QSizeF mIntercellSpacing{0, 6};
    bool mMouseOverView = false;
    int mMouseOverRow = -1;
    int mMouseOverColumn = -1;
    int mLastOverRow = -1;
    int mLastOverColumn = -1;
    KXMainAction* mCellDelegate = nullptr;
    QStringList mColumnIdentifiers;
};
