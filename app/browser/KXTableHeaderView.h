#pragma once

#include <QHeaderView>

// A table header that remembers the display position of the column under the pointer at its last context-menu request
// (-1: none there; 0 until the first request), for the header menu that hides columns.
class KXTableHeaderView : public QHeaderView
{
public:
    explicit KXTableHeaderView(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);
    qint32 lastClickedColumnIndex() const { return mLastClickedColumnIndex; }
    void setLastClickedColumnIndex(qint32 index) { mLastClickedColumnIndex = index; }
    // Stores the column at the position (header coordinates); answers it.
    qint32 recordColumnAt(const QPoint& position);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    qint32 mLastClickedColumnIndex = 0;
};
