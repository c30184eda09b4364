// The user-interface layer against hand-written code doing the same work: arranged objects of an
// array controller against std::stable_sort and a filter with the same comparisons, data() of
// KPArrayModel against a bare table model over the same objects, and the validation of a menu
// through the action chain against a table from action to target.
#include "bench/KorvaneBenchGoal.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/store/predicates/KPPredicate.h"
#include "platform/store/predicates/KPSortDescriptor.h"
#include "platform/ui/KPAction.h"
#include "platform/ui/KPApplication.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPArrayModel.h"
#include "utilities/operations/ui/KUActionTarget.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHash>
#include <QMenu>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>

namespace {
// A model object with typed properties, read through key-value coding as the controllers do.
class BenchClip : public KPObject
{
public:
    // Takes the two strings and numbers once; the getter below is the only way the shown code
    // reads them back.
    BenchClip(QString name, qint64 size, int reel) : mName(std::move(name)), mSize(size), mReel(reel) {}
    QString className() const override { return QStringLiteral("BenchClip"); }
    QVariant valueForKey(const QString& key) const override
    {
        if (key == QLatin1String("name"))
            return mName;
        if (key == QLatin1String("size"))
            return mSize;
        if (key == QLatin1String("reel"))
            return mReel;
        // A key other than the three above falls through to KPObject, so the base class decides
        // the answer for unknown names.
        return KPObject::valueForKey(key);
    }

private:
    QString mName;
    qint64 mSize;
    int mReel;
};

// The generator starts from a fixed seed, so repeated runs of one build arrange and look up the
// same clips and their timings can be compared.
QVariantList benchClips(int count)
{
    std::mt19937 random(54);
    QVariantList clips;
    clips.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Reels run from 0 to 39. The filter on reel 10 and above therefore keeps 30 of the 40
        // values, roughly 75,000 of 100,000 clips.
        const int reel = int(random() % 40);
        // Reel and draw are padded with zeros to three digits: reel 7 with a draw of 42 gives the
        // name "A007C042".
        clips.append(kpObjectValue(std::make_shared<BenchClip>(
            QStringLiteral("A%1C%2").arg(reel, 3, 10, QLatin1Char('0')).arg(random() % 1000, 3, 10, QLatin1Char('0')),
            qint64(random() % 5000000000LL), reel)));
    }
    return clips;
}

// Reel ascending, then size descending; reels 10 and above.
QList<KPSortDescriptor> benchSort()
{
    // This order has to agree with the comparison in handArranged, or the two timings would be for
    // different work.
    return {KPSortDescriptor(QStringLiteral("reel")), KPSortDescriptor(QStringLiteral("size"), false)};
}

// Filters first, so that the sort only handles clips that are kept. Keys are read and compared
// with the same key-value functions throughout, which leaves the controller's own overhead as the
// difference being measured.
QVariantList handArranged(const QVariantList& clips)
{
    QVariantList kept;
    // The input size is an upper bound for what the filter keeps, so appending never has to
    // reallocate.
    kept.reserve(clips.size());
    for (const QVariant& clip : clips) {
        if (kpCompareValues(kpValueForKey(clip, QStringLiteral("reel")), 10) >= 0)
            kept.append(clip);
    }
    // A stable sort leaves clips with equal reel and equal size in the order they had in the
    // input.
    std::stable_sort(kept.begin(), kept.end(), [](const QVariant& a, const QVariant& b) {
        // The comparison result is used by its sign: reels 12 and 15 give a negative number and
        // put a first, and zero passes the decision on to the size.
        const int reel = kpCompareValues(kpValueForKey(a, QStringLiteral("reel")), kpValueForKey(b, QStringLiteral("reel")));
        if (reel != 0)
            return reel < 0;
        // The operands are swapped to sort downwards. With a at 900 and b at 400 it compares 400
        // with 900, gets a negative number and puts a first. Equal sizes give false both ways, as
        // std::stable_sort requires.
        return kpCompareValues(kpValueForKey(b, QStringLiteral("size")), kpValueForKey(a, QStringLiteral("size"))) < 0;
    });
    return kept;
}

// The baseline model looks a cell up by row and key and does nothing else.
class BareModel : public QAbstractTableModel
{
public:
    BareModel(QVariantList rows, QStringList keys) : mRows(std::move(rows)), mKeys(std::move(keys)) {}
    int rowCount(const QModelIndex& = QModelIndex()) const override { return int(mRows.size()); }
    int columnCount(const QModelIndex& = QModelIndex()) const override { return int(mKeys.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Of the five roles screenOfData asks for, four end here with an invalid QVariant, and
        // only the display role reaches the look-up.
        if (role != Qt::DisplayRole)
            return {};
        // Row and column are used unchecked, so the index must be a valid one for this model.
        return kpValueForKey(mRows[index.row()], mKeys[index.column()]);
    }

private:
    QVariantList mRows;
    QStringList mKeys;
};

// Each timed pass over three columns makes 200 x 40 x 3 x 5 = 120,000 calls of data(). The model
// needs at least 1,040 rows, which the roughly 75,000 arranged clips provide.
double screenOfData(const QAbstractItemModel& model)
{
    // 40 visible rows of every column, with the roles a view asks for each cell.
    const int roles[] = {Qt::DisplayRole, Qt::DecorationRole, Qt::FontRole, Qt::TextAlignmentRole, Qt::ForegroundRole};
    return korvaneBenchFastest(5, [&] {
        // Counting the valid answers gives every call a result that is used.
        qsizetype sink = 0;
        for (int repeat = 0; repeat < 200; ++repeat)
            for (int row = 1000; row < 1040; ++row)
                for (int column = 0; column < model.columnCount(); ++column)
                    for (int role : roles)
                        sink += model.data(model.index(row, column), role).isValid();
        // A count cannot be negative, so nothing is printed here; the test only keeps the sum
        // observable.
        if (sink < 0)
            std::puts("");
    });
}

// A responder that knows exactly one action. Its validity is set separately in main.
class BenchTarget : public KUActionTarget
{
public:
    explicit BenchTarget(const QString& action)
    {
        setSelectors({action});
        // The handler can be empty because the benchmark only validates the actions and never
        // triggers them.
        setActionHandler(action, [](QObject*) {});
    }
};
} // namespace

int main(int argc, char** argv)
{
    // A platform already chosen in the environment is respected. The variable has to be set before
    // QApplication is constructed, since the constructor loads the platform plugin.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    bool ok = true;

    const QVariantList clips = benchClips(100000);
    KPArrayController controller;
    controller.setContent(clips);
    controller.setSortDescriptors(benchSort());
    // The same limit as the test in handArranged; change both together.
    controller.setFilterPredicate(KPPredicate::predicateWithFormat(QStringLiteral("reel >= 10")));
    // Only the sizes of the two first objects are compared. A difference is printed but does not
    // change the exit status.
    if (kpValueForKey(controller.arrangedObjects().front(), QStringLiteral("size")) !=
        kpValueForKey(handArranged(clips).front(), QStringLiteral("size")))
        std::puts("arranged objects differ from the hand-written order");
    const double arranged = korvaneBenchFastest(3, [&] { controller.rearrangeObjects(); });
    const double hand = korvaneBenchFastest(3, [&] { handArranged(clips); });
    std::printf("arranging 100000 objects: %.1f ms, hand-written %.1f ms\n", arranged * 1e3, hand * 1e3);
    // With &= the goal on the right is evaluated even when an earlier one has failed, so each run
    // reports all its ratios.
    ok &= korvaneBenchGoal("arranged objects / stable_sort and filter", arranged / hand, "<=", 2.0);

    const QStringList keys{QStringLiteral("name"), QStringLiteral("size"), QStringLiteral("reel")};
    KPArrayModel arrayModel(controller, {{QStringLiteral("Name"), keys[0]}, {QStringLiteral("Size"), keys[1]},
                                         {QStringLiteral("Reel"), keys[2]}});
    // The baseline gets the arranged list rather than the raw clips, so row 1000 is the same
    // object in both models.
    BareModel bare(controller.arrangedObjects(), keys);
    const double modelData = screenOfData(arrayModel);
    const double bareData = screenOfData(bare);
    std::printf("200 screens of data(): %.2f ms, bare model %.2f ms\n", modelData * 1e3, bareData * 1e3);
    ok &= korvaneBenchGoal("KPArrayModel data() / bare QAbstractTableModel", modelData / bareData, "<=", 1.5);

    // 100 targets behind the application, each answering one action; the menu's 50 items name
    // every second one, and every fourth target is invalid.
    std::vector<std::shared_ptr<BenchTarget>> targets;
    // The vector owns the targets, while the responder chain, the application and the table below
    // refer to them by plain pointer. They must stay alive until the measuring is over.
    for (int i = 0; i < 100; ++i) {
        targets.push_back(std::make_shared<BenchTarget>(QStringLiteral("action%1:").arg(i)));
        // Targets 0, 4, 8 up to 96 become invalid. The items name even actions only, so 25 of the
        // 50 items meet an invalid target and both outcomes are timed.
        targets.back()->setValid(i % 4 != 0);
        if (i > 0)
            targets[i - 1]->setNextResponder(targets[i].get());
    }
    // The chain runs from the application through target 0 to target 99, which puts the last
    // action named in the menu, action98, 99 links away.
    KPApplication::shared().setNextResponder(targets.front().get());
    QMenu menu;
    QList<KPAction*> items;
    for (int i = 0; i < 50; ++i) {
        // Item 3 names "action6:". The list keeps the pointers so that the table loop can work on
        // the same actions as the menu.
        items << new KPAction(QStringLiteral("Item %1").arg(i), QStringLiteral("action%1:").arg(i * 2), &menu);
        menu.addAction(items.back());
    }
    // Filled before the timing starts, so the baseline is charged for look-ups only. The action
    // names are distinct, hence one entry for each target.
    QHash<QString, KUActionTarget*> table;
    for (const auto& target : targets)
        table.insert(target->selectors().front(), target.get());
    const double chain = korvaneBenchFastest(5, [&] {
        for (int repeat = 0; repeat < 100; ++repeat)
            KPAction::validateMenu(&menu);
    });
    const double byTable = korvaneBenchFastest(5, [&] {
        for (int repeat = 0; repeat < 100; ++repeat)
            for (KPAction* item : items) {
                // An unknown name yields a null pointer, which the next line tests before using
                // it.
                KUActionTarget* target = table.value(item->actionName());
                // The order of the tests matters: the null check comes first, then the target's
                // own validity, then its opinion on the item. A target that returns no opinion
                // leaves the item enabled.
                const bool valid = target && target->isValid() && target->validateMenuItem(item->validatedItem()).value_or(true);
                item->setEnabled(valid);
            }
    });
    std::printf("100 validations of a 50-item menu: %.2f ms, table %.2f ms\n", chain * 1e3, byTable * 1e3);
    ok &= korvaneBenchGoal("menu validation / table from action to target", chain / byTable, "<=", 2.0);
    // The targets are destroyed when main ends, so the shared application must let go of its
    // pointer to the first one before that.
    KPApplication::shared().setNextResponder(nullptr);
    return ok ? 0 : 1;
}
