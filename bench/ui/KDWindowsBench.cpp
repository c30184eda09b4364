// The token view and the backups list against hand-written code doing the same work: typing a
// 20-token pattern at 20 keys a second (previews per tenth of a second, and one preview against
// the token parser resolving the same pattern directly), and loading and arranging a backups
// list of 1,000 files against listing the three folders and parsing the names by hand.
#include "bench/KorvaneBenchGoal.h"
#include "datastore/KDModelManager.h"
#include "datastore/ui/KDBackupsTableView.h"
#include "extensions/strings/KUStringBackup.h"
#include "platform/core/KPClock.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/ui/KPTokenField.h"
#include "wildcards/KXTokenParser.h"
#include "wildcards/KXWildcardRegistry.h"
#include "wildcards/ui/KXTokenView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

namespace {

// A clock moved by hand, as a user's keys would move it.
class BenchClock final : public KPClock
{
public:
    double now() const override { return mNow; }
    // The bool is ignored and an entry is erased before it runs, so one call to schedule() gives
    // at most one callback. A negative delay counts as zero, and even then nothing runs until the
    // next advance().
    Ticket schedule(double seconds, bool, Callback callback) override
    {
        const Ticket ticket = newTicket();
        mEntries.emplace(ticket, std::make_pair(mNow + std::max(seconds, 0.0), std::move(callback)));
        return ticket;
    }
    void cancel(Ticket ticket) override { mEntries.erase(ticket); }
    void advance(double seconds)
    {
        mNow += seconds;
        // The time has already jumped to its end value, and due entries run in ticket order, not
        // by due time. The search starts afresh after each callback, so an entry that a callback
        // adds with no delay runs in this same advance(). A callback that always did so would keep
        // the loop from ending.
        for (;;) {
            auto due =
                std::find_if(mEntries.begin(), mEntries.end(), [&](const auto& entry) { return entry.second.first <= mNow; });
            if (due == mEntries.end())
                return;
            // The callback is moved out and its entry erased before the call, so it can schedule
            // or cancel, even its own ticket, without disturbing an iterator in use here.
            Callback callback = std::move(due->second.second);
            mEntries.erase(due);
            callback();
        }
    }

private:
    double mNow = 0;
    // The due time, in seconds on this clock, and the callback, by ticket.
    std::map<Ticket, std::pair<double, Callback>> mEntries;
};

// Resolves every wildcard token of the preview against one copy item, as the destination-path
// editor does, and counts the previews.
class BenchTokenDelegate : public KXTokenViewDelegate
{
public:
    explicit BenchTokenDelegate(KPObjectRef item) : mItem(std::move(item)) {}
    void tokenViewDidChangeStringValue(KXTokenView&, const QString&) override {}
    QString tokenViewStringForToken(KXTokenView&, const KXTokenRef& token) override
    {
        // Counts tokens, not previews: a preview that asks for ten tokens adds ten.
        ++resolutions;
        return KXTokenParser::sharedParser().resolvedStringForToken(token, mItem);
    }
    QString tokenViewStatusTextForToken(KXTokenView&, const KXTokenRef&) override { return {}; }
    int resolutions = 0;

private:
    KPObjectRef mItem;
};

// The keys value0 to value9 must match those of the item built in benchTyping(). The category goes
// into the shared registry and stays there for the rest of the run.
void benchRegisterWildcards()
{
    auto category = std::make_shared<KXWildcardCategory>();
    category->setName(QStringLiteral("Bench"));
    QList<KXWildcardRef> wildcards;
    for (int i = 0; i < 10; ++i)
        wildcards.append(KXWildcard::wildcardWithHumanReadableKey(
            QStringLiteral("Value %1").arg(i), QStringLiteral("value%1").arg(i), QStringLiteral("value%1").arg(i)));
    category->setWildcards(wildcards);
    KXWildcardRegistry::sharedProvider().registerWildcardCategory(category);
}

bool benchTyping()
{
    benchRegisterWildcards();
    QVariantMap values;
    for (int i = 0; i < 10; ++i)
        values.insert(QStringLiteral("value%1").arg(i), QStringLiteral("V%1/x").arg(i));
    const KPObjectRef item = std::make_shared<KPMutableDictionary>(values);
    // Ten wildcards and ten literals: 20 tokens.
    QString pattern;
    // Each pass adds ten characters, such as value3$_3$ for i = 3, so the loop below sends 100
    // keys.
    for (int i = 0; i < 10; ++i)
        pattern += QStringLiteral("value%1$_%2$").arg(i).arg(i);

    BenchClock clock;
    // Installed before the view exists, so that whatever the view schedules through KPClock waits
    // for advance() instead of real time.
    KPClock* previous = KPClock::install(&clock);
    std::unique_ptr<KXTokenView> view = KXTokenView::create();
    BenchTokenDelegate delegate(item);
    view->setDelegate(&delegate);
    int previews = 0;
    // QLineEdit emits textChanged only when the text differs, so a preview that yields the same
    // text is not counted.
    QObject::connect(view->previewField(), &QLineEdit::textChanged, [&] { ++previews; });
    double typed = 0;
    for (const QChar c : pattern) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(view->inputField(), &press);
        clock.advance(0.05);
        typed += 0.05;
    }
    // Gives a preview still pending after the last key time to run, so that it is counted too.
    clock.advance(0.2);
    typed += 0.2;
    // One preview per tenth of a second plus one: 100 keys at 0.05 s and the final 0.2 s make 5.2
    // s, which allows 53.
    const double allowed = typed / 0.1 + 1;
    std::printf("typing %lld keys over %.2f s: %d previews, %d token resolutions\n", qlonglong(pattern.size()), typed,
                previews, delegate.resolutions);
    bool ok = korvaneBenchGoal("previews per tenth of a second while typing", previews / allowed * 1.0, "<=", 1.0);

    // Calls the preview directly, without keys or the clock, so only its own work is timed.
    const double preview = korvaneBenchFastest(5, [&] {
        for (int repeat = 0; repeat < 200; ++repeat)
            view->updatePreview();
    });
    const QList<KXTokenRef> tokens = KXTokenParser::sharedParser().tokensForString(pattern);
    QString sink;
    const double direct = korvaneBenchFastest(5, [&] {
        for (int repeat = 0; repeat < 200; ++repeat)
            sink = KXTokenParser::sharedParser().resolvedStringForString(pattern, item, nullptr);
    });
    std::printf("200 previews of a 20-token pattern: %.2f ms, the parser directly %.2f ms\n", preview * 1e3, direct * 1e3);
    ok &= korvaneBenchGoal("one preview / the parser resolving the pattern", preview / direct, "<=", 2.0);
    // The view goes first, while its delegate, the counter its connection writes to and the bench
    // clock are all still alive.
    view.reset();
    KPClock::install(previous);
    return ok;
}

bool benchBackupsList()
{
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("bench-backups"));
    const QDir backup(QDir(folder).filePath(QStringLiteral("Backup")));
    const QStringList subfolders{QStringLiteral("Today"), QStringLiteral("Last Month"), QStringLiteral("Last Year")};
    for (const QString& sub : subfolders)
        QDir().mkpath(backup.filePath(sub));
    const QDateTime start(QDate(2024, 1, 1), QTime(0, 0));
    // Names are 3917 s (1 h 5 min 17 s) apart, so all differ: 2024-01-01_000000, then
    // 2024-01-01_010517. The files are empty and dealt to the folders in turn, whatever their
    // dates: 334, 333 and 333.
    for (int i = 0; i < 1000; ++i) {
        const QString name = start.addSecs(qint64(i) * 3917).toString(QStringLiteral("yyyy-MM-dd_HHmmss")) +
                             QStringLiteral("-type:regular-mv:88.kxdb.zip");
        QFile file(backup.filePath(subfolders[i % 3] + QLatin1Char('/') + name));
        file.open(QIODevice::WriteOnly);
    }
    KDModelManager manager(QDir(folder).filePath(QStringLiteral("Bench.kxdb")), QString(), false);
    KDBackupsTableView view(&manager);
    // Called before the timing, so that any setup it does is not charged to the first load.
    view.view();
    const double list = korvaneBenchFastest(5, [&] { view.loadBackups(); });
    struct Row
    {
        QString name;
        std::optional<QDateTime> date;
        std::optional<qint64> version;
        std::optional<QString> type;
    };
    size_t rows = 0;
    const double hand = korvaneBenchFastest(5, [&] {
        std::vector<Row> found;
        for (const QString& sub : subfolders)
            for (const QString& name :
                 QDir(backup.filePath(sub)).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted))
                if (name.endsWith(QLatin1String(".kxdb.zip")))
                    found.push_back({name, KUStringBackup::backupDate(name), KUStringBackup::backupVersion(name),
                                     KUStringBackup::backupType(name)});
        // Newest first. An empty optional compares less than any date, so names without a readable
        // date end up last, and equal dates keep their listing order.
        std::stable_sort(found.begin(), found.end(), [](const Row& a, const Row& b) { return a.date > b.date; });
        rows = found.size();
    });
    std::printf("a backups list of %zu files: %.2f ms, by hand %.2f ms\n", rows, list * 1e3, hand * 1e3);
    const bool ok = korvaneBenchGoal("backups list load and arrange / listing and parsing by hand", list / hand, "<=", 1.5);
    QDir(folder).removeRecursively();
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    // Must precede the QApplication, whose constructor picks the platform plugin; offscreen needs
    // no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    bool ok = benchTyping();
    // Unlike &&, this runs the second benchmark even when the first has missed its goal.
    ok &= benchBackupsList();
    return ok ? 0 : 1;
}
