/*
 * Shows a project's grades as a two-level tree with check boxes and publishes the ticked ones as
 * the step's output. reloadPlaceholders turns folders and grades into rows and observes each grade
 * row's check value; a change calls updateOutput, which collects the ticks again through
 * selectedGrades and decides whether the wizard may go on. The rows themselves hold the ticks, so
 * nothing else has to be kept in step with them. create sets the project before it loads the rows,
 * as an unset project gives an empty tree.
 */
#include "app/exchange/KXGradeSelectionWizardStep.h"

#include "app/browser/KXGradeBinPlaceholder.h"
#include "app/browser/KXGradePlaceholder.h"
#include "app/wizards/KXPlaceholderItemModels.h"
#include "model/KXFolder.h"
#include "model/KXGrade.h"
#include "model/KXGradeBinInfo.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPLayouts.h"
#include "ui/kit/KIMarbleTableSkin.h"

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QWidget>
#include <algorithm>

KP_REGISTER_CLASS(KXGradeSelectionWizardStep, KXOutlineWizardStepController);

namespace {

// Bin rows 20 points high, grade rows 48.
class KXGradeRowHeightDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The level decides the height: a row without a parent is a bin, a row with one is a grade.
    // The width stays as the base class computed it.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(index.parent().isValid() ? KXGradeSelectionWizardStep::gradeRowHeight
                                                : KXGradeSelectionWizardStep::binRowHeight);
        return size;
    }
};

// The layout system passes a general owner, so any owner but this step gets no view.
QWidget* kxBuildGradeSelectionView(KPResponder& owner)
{
    auto* step = dynamic_cast<KXGradeSelectionWizardStep*>(&owner);
    if (!step)
        return nullptr;
    // The check column uses the same key path that reloadPlaceholders observes, which is how a
    // click in the table reaches updateOutput.
    const KPModelColumns columns{{QStringLiteral(" "), KXPlaceholderCheckKeyPath},
                                 {QStringLiteral("Name"), QStringLiteral("name")},
                                 {QStringLiteral("Created"), QStringLiteral("creationDate")}};
    QWidget* view = KXOutlineWizardStepController::buildOutlineView(*step, columns);
    if (!view)
        return nullptr;
    view->setObjectName(QStringLiteral("KXGradeSelectionView"));
    if (QTreeView* outline = step->outlineView()) {
        outline->setItemDelegate(new KXGradeRowHeightDelegate(outline));
        // With uniform heights Qt would measure one row and use its height for the whole tree, so
        // grade rows would shrink to the 20 points of a bin.
        outline->setUniformRowHeights(false);
    }
    return view;
}

const KPLayoutRegistration kKXGradeSelectionLayout("KXGradeSelectionView", kxBuildGradeSelectionView);

// Compares character by character without regard to case, so "day 10" comes before "Day 2". Names
// that differ only in case are equal here, and the stable sorts leave them in their incoming
// order.
bool kxNameLess(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) < 0;
}

} // namespace

KXGradeSelectionWizardStep::KXGradeSelectionWizardStep() = default;

// The observers capture this, so they end before the rows and the rest of the step are torn down.
KXGradeSelectionWizardStep::~KXGradeSelectionWizardStep()
{
    mObservations.clear();
}

std::shared_ptr<KXGradeSelectionWizardStep> KXGradeSelectionWizardStep::create(const KXFolderRef& project)
{
    auto step = std::make_shared<KXGradeSelectionWizardStep>();
    QWidget* view = KPLayouts::load(QStringLiteral("KXGradeSelectionView"), *step);
    if (!view)
        return nullptr;
    step->setView(view);
    step->mProject = project;
    step->reloadPlaceholders();
    if (QTreeView* outline = step->outlineView()) {
        // Expands only rows that exist by now, hence after the reload; a later reload does not
        // repeat it.
        outline->expandAll();
        KIMarbelizer::marbelizeTableView(outline);
    }
    return step;
}

// Can be called again, but all ticks are lost, since every row is built anew and starts unticked.
// Observations go first so that the old rows can no longer call back, and the old bins leave the
// base class's list while mBins still names them.
void KXGradeSelectionWizardStep::reloadPlaceholders()
{
    mObservations.clear();
    for (const auto& bin : mBins)
        removeObjectFromPlaceholders(bin);
    mBins.clear();
    QList<KXFolderRef> folders = mProject ? mProject->subFoldersOfFolderType(20007) : QList<KXFolderRef>();
    std::stable_sort(folders.begin(), folders.end(),
                     [](const KXFolderRef& a, const KXFolderRef& b) { return kxNameLess(a->name(), b->name()); });
    for (const KXFolderRef& folder : folders) {
        // A folder without bin info still gets its named row, just with no grades below it.
        const KXGradeBinInfoRef info = folder->gradeBinInfo();
        auto bin = XBPlaceholder::placeholderWithRepresentedObject<KXGradeBinPlaceholder>(kpObjectValue(info));
        bin->setName(folder->name());
        QList<KXGradeRef> grades = info ? info->grades() : QList<KXGradeRef>();
        std::stable_sort(grades.begin(), grades.end(),
                         [](const KXGradeRef& a, const KXGradeRef& b) { return kxNameLess(a->name(), b->name()); });
        QList<XBPlaceholderRef> rows;
        for (const KXGradeRef& grade : grades) {
            auto row = XBPlaceholder::placeholderWithRepresentedObject<KXGradePlaceholder>(kpObjectValue(grade));
            row->setName(grade->name());
            row->setCreationDate(grade->creationDate());
            // Set before the observer is attached, so building the tree does not trigger an update
            // for each row.
            row->setEnabled(0);
            mObservations.push_back(kpObserve(row.get(), KXPlaceholderCheckKeyPath, 0,
                                              [this](const QString&, KPObject*, const KPKeyValueChange&) { updateOutput(); }));
            rows.append(row);
        }
        bin->setChildren(rows);
        mBins.append(bin);
        addObjectToPlaceholders(bin);
    }
    // Needed even when no row was added: it publishes an empty list and blocks the next step.
    updateOutput();
}

// Walks bins and rows as displayed. If bin A has g1 unticked and g2 ticked and bin B has g3
// ticked, the result is g2, g3. Only the value 1 counts as ticked, and a row without a grade is
// skipped.
QList<KXGradeRef> KXGradeSelectionWizardStep::selectedGrades() const
{
    QList<KXGradeRef> grades;
    for (const auto& bin : mBins)
        for (const XBPlaceholderRef& child : bin->children())
            if (const auto row = std::dynamic_pointer_cast<KXGradePlaceholder>(child); row && row->enabled() == 1)
                if (const KXGradeRef grade = row->grade())
                    grades.append(grade);
    return grades;
}

void KXGradeSelectionWizardStep::updateOutput()
{
    QVariantList values;
    const QList<KXGradeRef> grades = selectedGrades();
    for (const KXGradeRef& grade : grades)
        values.append(kpObjectValue(grade));
    // The key is present even with no ticks, holding an empty list, so readers need not tell a
    // missing entry from an empty one.
    setOutput({{gradesKey, values}});
    setCanProceedToNextStep(!grades.isEmpty());
}
