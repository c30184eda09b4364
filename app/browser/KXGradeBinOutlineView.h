#pragma once

#include <QImage>
#include <QModelIndexList>
#include <QSizeF>
#include <QTreeView>

// The outline of the grade bin browser: rows 2 points apart, no selection highlight, a dark
// grey background and, while showHint is set, the image "draghere_creategrades.png" at its
// bottom left inviting the user to drag grades in.
class KXGradeBinOutlineView : public QTreeView
{
public:
    static constexpr qreal kHintX = 5.0;
    static constexpr qreal kHintFraction = 0.8;

    explicit KXGradeBinOutlineView(QWidget* parent = nullptr);

    bool showHint() const { return mShowHint; }
    // Redraws at once when it changes.
    void setShowHint(bool showHint);
    static QSizeF intercellSpacing() { return QSizeF(0.0, 2.0); }
    static QImage hintImage();
    // Where the hint is drawn in the viewport: x 5, its bottom on the viewport's bottom.
    QRectF hintRect() const;

    // One dragged grade node: a copy of its thumbnail at half its width and height. Anything
    // else: the standard picture of the dragged rows.
    QImage dragImageForRows(const QModelIndexList& rows) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    QImage standardDragImage(const QModelIndexList& rows) const;

    bool mShowHint = false;
};
