#pragma once

#include <QFontMetricsF>
#include <QList>
#include <QTableView>
#include <functional>
#include <memory>

class KPArrayController;
class KPArrayModel;

// The row and box geometry of the activity detail's destination tables: a path wider than the
// first column less 10 points takes as many row heights as its measured width needs; the
// enclosing box holds every row and 20 points more, at least 48.
namespace KXDestinationTableGeometry {
constexpr double kColumnPadding = 10;
constexpr double kMinimumRowsHeight = 28;
constexpr double kBoxPadding = 20;
// Never below one line, and one when the column leaves no room at all.
int linesForTextWidth(double textWidth, double columnWidth);
double rowHeightForText(const QString& text, const QFontMetricsF& metrics, double columnWidth, double rowHeight);
// max(sum of (row height + spacing), 28) + 20.
double boxHeight(const QList<double>& rowHeights, double intercellSpacing);
} // namespace KXDestinationTableGeometry

// A destination table over an array controller: the destination's path (wrapped), its mount
// light and a "reveal" button column whose button shows only where the delegate allows; rows
// are as high as their paths need, and a column resize reloads the heights.
class KXDestinationTableView : public QTableView
{
public:
    enum Column { PathColumn = 0, StatusColumn = 1, RevealColumn = 2 };
    inline static const QString KXRevealColumnIdentifier = QStringLiteral("reveal");
    static constexpr double kRowHeight = 17;
    static constexpr double kIntercellSpacing = 2;

    // The key paths (from a row object) of the path text and of the status image.
    KXDestinationTableView(std::shared_ptr<KPArrayController> rows, const QString& pathKeyPath,
                           const QString& statusImageKeyPath, QWidget* parent = nullptr);
    ~KXDestinationTableView() override;

    KPArrayController& arrayController() const { return *mRows; }
    double tableRowHeight() const { return kRowHeight; }
    double intercellSpacingHeight() const { return kIntercellSpacing; }
    // The height of the row's content (without spacing) for the first column's current width.
    double heightOfRow(int row) const;
    QString pathOfRow(int row) const;
    // Row heights from the paths again.
    void reloadData();
    QString columnIdentifier(int column) const;

    // Whether the reveal button of a row is drawn; all are by default.
    std::function<bool(int row)> revealShown;
    bool isRevealCellTransparent(int row) const { return revealShown && !revealShown(row); }
    // A click on a row's reveal button; the row is the clicked one (-1 outside the rows).
    std::function<void(int clickedRow)> revealClicked;
    // Row heights changed (rows arranged anew, a column resized).
    std::function<void()> heightsChanged;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::shared_ptr<KPArrayController> mRows;
    QString mPathKeyPath;
    // The system font at 11 points, which the row heights are measured in.
    QFontMetricsF mMetrics;
    std::unique_ptr<KPArrayModel> mModel;
    QList<double> mHeights;
    int mHeightsColumnWidth = -1;
    bool mReloading = false;
};
