#pragma once

#include <QListView>

// The media rack: a list of full-width boxes, one file resource a row, over the rack artwork.
// Backspace and Delete are swallowed; alternateKeyFlag follows the Alt (option) key.
class KXMediaRackCollectionView : public QListView
{
public:
    explicit KXMediaRackCollectionView(QWidget* parent = nullptr);
    static constexpr int itemHeight = 204;
    // Items of (width - 5) x 204.
    void repairSizes();
    QSize itemSize() const { return mItemSize; }
    bool alternateKeyFlag() const { return mAlternateKeyFlag; }
    void setAlternateKeyFlag(bool flag) { mAlternateKeyFlag = flag; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void drawRack(QPainter& painter);
    QSize mItemSize;
    bool mAlternateKeyFlag = false;
};
