#pragma once

#include "model/KXModelForward.h"

#include <QIcon>
#include <QStyledItemDelegate>
#include <QTableView>

// The destination step's table: drawn as usual, then, while showHint is set, the image
// "clickhere_copydestination.png" at the lower left (5 points in, 2 above the bottom) at 0.8
// opacity.
class KXDestinationPathsTableView : public QTableView
{
public:
    explicit KXDestinationPathsTableView(QWidget* parent = nullptr);

    bool showHint() const { return mShowHint; }
    void setShowHint(bool show);
    static QPixmap hintImage();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool mShowHint = false;
};

// A text cell that leaves 16 points above its text: the inherited drawing in the cell's frame
// moved 16 down and made 16 lower.
class KXDestinationPathsTextField : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    static QRect textFrame(const QRect& cellFrame);
};

// KXDestinationPath(KXThumbnail).
namespace KXThumbnail {
// The icon of the path's volume (the volume tracking's icon once installed); null without volume.
QIcon volumeIcon(const KXDestinationPathRef& path);
} // namespace KXThumbnail
