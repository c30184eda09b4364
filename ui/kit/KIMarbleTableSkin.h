#pragma once

#include <QHeaderView>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTreeView>
#include <memory>
#include <optional>
#include <vector>

class KIMarbleHeaderView;

// The dark marble look of tables and outlines: image column headers with a light title, the
// sort state's background and a hairline separator; below system version 107 also marble
// scrollers and a corner view (never here, where the version is 3000, unless a test sets it).
class KIMarbelizer
{
public:
    // Gives every column of the view a marble header cell with the title and alignment its
    // header shows now (a marble header again gets fresh cells), and below version 107 a hidden
    // corner view 50 points larger on every side than the current one.
    static void marbelizeTableView(QTableView* table);
    static void marbelizeTableView(QTreeView* outline);

    // The system version the marble skin tests: KUSystemInfo's, unless a test set another.
    static qint32 systemVersion();
    static void setSystemVersionForTesting(std::optional<qint32> version);
};

// What one header cell draws, worked out before drawing (points, y down).
struct KIMarbleHeaderLayout
{
    QString backgroundName; // "headerCellBackground", "…_select" or "…_sorted"
    QRectF background;
    QRectF separator;
    QRectF titleRect;
    double padding = 8;
    bool sorted = false;
    bool ascending = true;
    int indicatorPriority = 1; // 0 draws the sort indicator
};

// The header cell of one column: title, alignment and the four header images.
class KIMarbleTableHeaderCell
{
public:
    static constexpr double kTitleInset = 4;
    static constexpr double kTitlePadding = 8;
    static constexpr double kSortedTitlePadding = 20;

    // An empty title becomes "Title".
    explicit KIMarbleTableHeaderCell(const QString& title);

    QString title() const { return mTitle; }
    Qt::Alignment alignment() const { return mAlignment; }
    void setAlignment(Qt::Alignment alignment);
    QFont font() const { return mFont; }
    QColor textColor() const { return mTextColor; }
    // The pressed state (the platform's state on).
    bool isPressed() const { return mPressed; }
    void setPressed(bool pressed) { mPressed = pressed; }
    // Stored and the header asked to redraw the section; drawing reads the table's sort state.
    void setSortAscending(bool ascending, int priority, KIMarbleHeaderView* header = nullptr, int section = -1);
    int sortPriority() const { return mSortPriority; }
    bool sortAscending() const { return mSortAscending; }

    // The title shortened two characters at a time until it fits the width (or has one left).
    QString shortenedTitle(double width) const;
    KIMarbleHeaderLayout layout(const QRectF& frame, const KIMarbleHeaderView* header) const;
    void drawWithFrame(QPainter* painter, const QRectF& frame, const KIMarbleHeaderView* header) const;
    void drawSeparatorsWithFrame(QPainter* painter, const QRectF& frame) const;

private:
    QString mTitle;
    Qt::Alignment mAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    QFont mFont;
    QColor mTextColor;
    QPixmap mBackgroundImage;
    QPixmap mBackgroundImageSelected;
    QPixmap mBackgroundImageSorted;
    QPixmap mSeparatorImage;
    int mSortPriority = 0;
    bool mSortAscending = true;
    bool mPressed = false;
};

// A header that paints its sections with marble header cells. The sort state comes from the
// table's array controller (the model a KPArrayModel): a column is sorted when the key of the
// controller's first sort descriptor is the key path the column shows.
class KIMarbleHeaderView : public QHeaderView
{
public:
    explicit KIMarbleHeaderView(Qt::Orientation orientation, QWidget* parent = nullptr);
    ~KIMarbleHeaderView() override;

    void setCells(std::vector<std::unique_ptr<KIMarbleTableHeaderCell>> cells);
    KIMarbleTableHeaderCell* cell(int logicalIndex) const;
    int cellCount() const { return int(mCells.size()); }

    // The sort state of the column at the x position: sorted and its direction.
    bool sortStateAt(double x, bool* ascending) const;
    // The key path the column shows; empty when the model is no array model.
    QString columnKeyPath(int logicalIndex) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::vector<std::unique_ptr<KIMarbleTableHeaderCell>> mCells;
};

// The marble corner: "headerCellBackground" drawn over the dirty columns.
class KICornerView : public QWidget
{
public:
    explicit KICornerView(const QRect& frame, QWidget* parent = nullptr);
    ~KICornerView() override;
    QPixmap backgroundImage() const { return mBackgroundImage; }
    void setBackgroundImage(const QPixmap& image) { mBackgroundImage = image; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap mBackgroundImage;
};

// A scroll view with a themed base class only.
class KIColorizedScrollView : public QScrollArea
{
public:
    explicit KIColorizedScrollView(QWidget* parent = nullptr);
};

// A scroll view that takes marble scrollers below system version 107 when it is loaded.
class KIMarbleScrollView : public KIColorizedScrollView
{
public:
    explicit KIMarbleScrollView(QWidget* parent = nullptr);
    // Below version 107 two small marble scrollers replace the system's; in every case the
    // content scrolls to its origin.
    void awakeFromNib();
};

// A scroll bar drawn with the "blkScroller…" images: the track's end cap at the start, both
// arrow buttons together at the end. Its orientation follows its frame: wider than high is
// horizontal.
class KIMarbleScroller : public QScrollBar
{
public:
    static constexpr double kSmallWidth = 15;

    explicit KIMarbleScroller(QWidget* parent = nullptr);
    // 0 horizontal (wider than high), 1 vertical; the scroller takes that orientation.
    int orientationCode();
    bool isHorizontal() const { return mHorizontal; }
    // The frame set and the orientation evaluated again.
    void setFrame(const QRect& frame);

    // Where the parts go in the bounds (points): the end cap, the two buttons, the slot
    // between them and the knob.
    struct Parts
    {
        QRectF cap;
        QRectF decrementButton; // up or left
        QRectF separatorLine;
        QRectF incrementButton; // down or right
        QRectF slot;
        QRectF knob;
    };
    Parts parts() const;

    // The images, loaded once for the process; null where a resource is missing.
    static QPixmap image(const QString& name);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void drawArrows(QPainter& painter, const Parts& parts) const;
    void drawKnob(QPainter& painter, const QRectF& knob) const;

    bool mHorizontal = false;
    // 0 none, 1 decrement, 2 increment, 3 knob
    int mPressedPart = 0;
    double mDragOffset = 0;
};
