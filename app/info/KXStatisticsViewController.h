#pragma once

#include "app/info/KXBarView.h"
#include "model/KXModelForward.h"
#include "utilities/operations/ui/KUViewController.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <functional>
class QGridLayout;
class QLabel;

// Base of the statistics panes of the centre browser's statistics tab: the folder whose
// figures are shown and their refresh, which only the project overview calls. The figures come
// from the folder's statistics blocks of the reports; each pane copies them into its fields and
// hands the shares to its bar views. The base shows its title over free lines of text.
class KXStatisticsViewController : public KUViewController
{
    KP_OBJECT(KXStatisticsViewController)
public:
    explicit KXStatisticsViewController(const QString& title = QString());
    ~KXStatisticsViewController() override;

    QString nibName() const override { return QStringLiteral("KXStatisticsView"); }
    QString title() const { return mTitle; }

    KXFolderRef currentFolder() const { return mCurrentFolder; }
    void setCurrentFolder(const KXFolderRef& folder) { mCurrentFolder = folder; }
    // Subclasses call this first.
    virtual void updateView();
    int updateCount() const { return mUpdates; }

    // The pane's lines of figures.
    QString figuresText() const;
    void setFiguresText(const QString& text);
    void setFiguresLabel(QLabel* label);

    // A figure field of the layout, shown by the figure's name (the pane's property name).
    void setFigureField(const QString& name, QLabel* field);
    QString figureFieldText(const QString& name) const;

    // The rows of a statistics block ("stat") by their "name", the later of two equal names winning.
    static QHash<QString, QVariantMap> statisticsEntriesByName(const QVariantMap& block);
    // The current folder's block of the key (empty without a folder), from the folder's
    // statistics attributes unless a source is set (a test's dictionaries).
    QVariantMap currentFolderStatistics(const QString& key) const;
    using StatisticsSource = std::function<QVariantMap(const KXFolderRef&, const QString&)>;
    void setStatisticsSource(StatisticsSource source) { mSource = std::move(source); }

    // A layout's pane: the title over a grid of figures; the caller fills the grid.
    static QWidget* makePaneView(KXStatisticsViewController& pane, const QString& objectName, QGridLayout*& grid);
    // A caption and a field for each figure in the grid's row, from the given column on.
    static void addFigureRow(KXStatisticsViewController& pane, QGridLayout* grid, int row, const QString& caption,
                             const QStringList& figureNames, int firstColumn = 0);

protected:
    void showFigure(const QString& name, const QString& text);

private:
    QString mTitle;
    QString mFiguresText;
    KXFolderRef mCurrentFolder;
    QPointer<QLabel> mFigures;
    QHash<QString, QPointer<QLabel>> mFields;
    StatisticsSource mSource;
    int mUpdates = 0;
};

// The counts and shares of named rows of a block (0 where a name has no row), as the label,
// rating and backup panes read them.
struct KXStatisticsCounts
{
    QList<qint64> counts;
    QList<double> shares;
    static KXStatisticsCounts read(const QVariantMap& block, const QStringList& names);
};
