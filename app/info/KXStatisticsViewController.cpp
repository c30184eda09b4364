/*
 * Connects the labels of a statistics pane with the figures of the current folder. The layout
 * registered here builds the title and grid and hands its label back to the controller, while
 * fields added by addFigureRow are kept under their names. A pane can read a block with
 * currentFolderStatistics, pick rows from it by name, and put text on screen with showFigure or
 * setFiguresText. Those two load the view when needed, because the labels exist only after the
 * layout has run. Labels are held by weak pointers, so a destroyed one reads as null.
 */
#include "app/info/KXStatisticsViewController.h"

#include "model/KXFolder.h"
#include "platform/ui/KPLayouts.h"
#include "reports/attributes/KXFolderAttributes.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
// Registered during static initialisation under the same name that nibName() returns.
const KPLayoutRegistration kKXStatisticsViewLayout("KXStatisticsView", [](KPResponder& owner) -> QWidget* {
    auto* controller = dynamic_cast<KXStatisticsViewController*>(&owner);
    // An owner of another class gets no view, and the check comes before any widget is made.
    if (!controller)
        return nullptr;
    QGridLayout* grid = nullptr;
    QWidget* view = KXStatisticsViewController::makePaneView(*controller, QStringLiteral("KXStatisticsView"), grid);
    auto* figures = new QLabel(view);
    figures->setObjectName(QStringLiteral("statisticsFigures"));
    figures->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(figures, 0, 0);
    controller->setFiguresLabel(figures);
    return view;
});
} // namespace

KXStatisticsViewController::KXStatisticsViewController(const QString& title) : mTitle(title) {}

KXStatisticsViewController::~KXStatisticsViewController() = default;

void KXStatisticsViewController::updateView()
{
    // The base only counts the refresh; reading and showing figures is left to the override.
    ++mUpdates;
}

QString KXStatisticsViewController::figuresText() const
{
    return mFiguresText;
}

void KXStatisticsViewController::setFiguresText(const QString& text)
{
    // Kept apart from the label, so figuresText() still answers for a layout that has no such
    // label.
    mFiguresText = text;
    if (!mFigures && !isViewLoaded())
        view();
    if (mFigures)
        mFigures->setText(text);
}

void KXStatisticsViewController::setFiguresLabel(QLabel* label)
{
    mFigures = label;
}

void KXStatisticsViewController::setFigureField(const QString& name, QLabel* field)
{
    // A second field under the same name replaces the first, which then gets no more updates.
    mFields.insert(name, field);
}

QString KXStatisticsViewController::figureFieldText(const QString& name) const
{
    // An unknown name and a destroyed label both give a null pointer here, and so a null string.
    const QPointer<QLabel> field = mFields.value(name);
    return field ? field->text() : QString();
}

void KXStatisticsViewController::showFigure(const QString& name, const QString& text)
{
    if (!isViewLoaded())
        view();
    if (const QPointer<QLabel> field = mFields.value(name))
        field->setText(text);
}

QHash<QString, QVariantMap> KXStatisticsViewController::statisticsEntriesByName(const QVariantMap& block)
{
    QHash<QString, QVariantMap> entries;
    for (const QVariant& row : block.value(QStringLiteral("stat")).toList()) {
        const QVariantMap entry = row.toMap();
        entries.insert(entry.value(QStringLiteral("name")).toString(), entry);
    }
    return entries;
}

QVariantMap KXStatisticsViewController::currentFolderStatistics(const QString& key) const
{
    // A source that is set takes precedence and is asked even without a folder, so it must accept
    // a null one.
    if (mSource)
        return mSource(mCurrentFolder, key);
    return mCurrentFolder ? KXFolderAttributes::statisticsBlock(*mCurrentFolder, key) : QVariantMap();
}

QWidget* KXStatisticsViewController::makePaneView(KXStatisticsViewController& pane, const QString& objectName,
                                                  QGridLayout*& grid)
{
    // The view has no parent yet; the caller that receives it must give it an owner.
    auto* view = new QWidget;
    view->setObjectName(objectName);
    // Needed for the Window colour below to be painted when the pane is a child widget.
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, QColor(38, 38, 38));
    palette.setColor(QPalette::WindowText, QColor(220, 220, 220));
    view->setPalette(palette);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(12, 10, 12, 10);
    auto* title = new QLabel(pane.title(), view);
    title->setObjectName(QStringLiteral("statisticsTitle"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(2);
    // The stretch of 1 gives the grid the height left under the title.
    layout->addLayout(grid, 1);
    return view;
}

void KXStatisticsViewController::addFigureRow(KXStatisticsViewController& pane, QGridLayout* grid, int row,
                                              const QString& caption, const QStringList& figureNames, int firstColumn)
{
    // The labels here are made without a parent and pass to the widget that carries the grid's
    // layout. With firstColumn 3 and two names, the caption lands in column 3 and the fields in 4
    // and 5.
    grid->addWidget(new QLabel(caption), row, firstColumn);
    int column = firstColumn + 1;
    for (const QString& name : figureNames) {
        auto* field = new QLabel;
        field->setObjectName(name);
        field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(field, row, column++);
        pane.setFigureField(name, field);
    }
}

KXStatisticsCounts KXStatisticsCounts::read(const QVariantMap& block, const QStringList& names)
{
    KXStatisticsCounts result;
    // Both lists are filled first, so they match names in length and order even when rows are
    // missing. For names A and B and a block holding only B with count 7 and percentage 12.5,
    // counts become 0, 7 and shares 0, 12.5.
    result.counts.fill(0, names.size());
    result.shares.fill(0.0, names.size());
    const QHash<QString, QVariantMap> entries = KXStatisticsViewController::statisticsEntriesByName(block);
    for (qsizetype i = 0; i < names.size(); ++i) {
        const auto entry = entries.constFind(names.at(i));
        if (entry == entries.cend())
            continue;
        result.counts[i] = entry->value(QStringLiteral("count")).toLongLong();
        result.shares[i] = entry->value(QStringLiteral("percentage")).toDouble();
    }
    return result;
}
