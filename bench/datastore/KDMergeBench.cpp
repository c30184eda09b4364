// The main thread's merge of a background save, against registering the same number of objects
// by identifier as unfired faults, measured in one run. Prints each figure and its ratio.

#include "datastore/KDModelManager.h"
#include "platform/core/KPFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>

namespace {
// Main writes this text to the .mom file whose path goes to the model manager. The keys used
// below, name and fileSize, must stay spelled as they are here. No relationships are declared, so
// the figures cover attributes alone.
const char* kModel = R"({"versionIdentifiers": ["1"], "entities": [
 {"name": "Item", "attributes": [{"name": "uid", "type": 700}, {"name": "creationDate", "type": 900},
   {"name": "name", "type": 700}, {"name": "fileSize", "type": 300}], "relationships": []}
]})";
// The printed labels spell out 10,000, so a change here has to be made there too.
constexpr int kObjects = 10000;

// Answers the fastest repeat in seconds. Each repeat calls prepare first, outside the clock, so
// measured starts from the state prepare builds. The last repeat's state is left standing, and
// main goes on to inspect it.
double seconds(const std::function<void()>& prepare, const std::function<void()>& measured, int repeats = 15)
{
    // Starts far above a real timing, so the first repeat replaces it.
    double best = 1e9;
    for (int i = 0; i < repeats; ++i) {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        measured();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// Saves a change made by work in a context of its own and answers its did-save notification.
KPNotification savedNotification(const KPPersistentStoreCoordinatorRef& coordinator,
                                 const std::function<void(KPManagedObjectContext&)>& work)
{
    // The context lives only for this call. The notification is copied out through saved, so the
    // caller can merge it after the context is gone.
    KPManagedObjectContext context;
    context.setPersistentStoreCoordinator(coordinator);
    std::optional<KPNotification> saved;
    KPNotificationObservation observation(KPManagedObjectContextDidSaveNotification, &context,
                                          [&](const KPNotification& n) { saved = n; });
    work(context);
    context.save();
    // Relies on save having posted the notification before it returned, since saved is empty until
    // the handler above has run.
    return *saved;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("datastore-bench"));
    const QString modelPath = QDir(folder).filePath(QStringLiteral("Bench.mom"));
    QFile file(modelPath);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(kModel);
    // Closing flushes the buffered text, so the whole model is on disk before the manager gets its
    // path.
    file.close();
    KDModelManager manager(QDir(folder).filePath(QStringLiteral("Bench.kxdb")), modelPath);
    const auto coordinator = manager.persistentStoreCoordinator();
    if (!coordinator)
        return 1;

    QList<KPManagedObjectID> insertedIDs;
    const KPNotification inserted = savedNotification(coordinator, [&](KPManagedObjectContext& c) {
        QList<KPManagedObjectRef> objects;
        for (int i = 0; i < kObjects; ++i) {
            auto o = c.insertNewObjectForEntityForName(QStringLiteral("Item"));
            o->setValueForKey(QStringLiteral("item %1").arg(i), QStringLiteral("name"));
            o->setValueForKey(i, QStringLiteral("fileSize"));
            objects.append(o);
        }
        // Permanent identifiers are obtained before the list is filled, because the other contexts
        // below look the objects up by these identifiers after the save.
        c.obtainPermanentIDsForObjects(objects);
        for (const auto& o : objects)
            insertedIDs.append(o->objectID());
    });

    int round = 0;
    KDManagedObjectContextRef main;
    // Replaces main with a context that holds nothing yet. The old one is deregistered first, so
    // earlier rounds do not add receivers to a merge between all contexts. The counter gives each
    // round its own name: the baseline uses main 1 to main 15, the next measurement main 16 to
    // main 30.
    const auto freshMain = [&] {
        if (main)
            manager.deregisterManagedObjectContext(main);
        main = manager.registerNewManagedObjectContextWithName(QStringLiteral("main %1").arg(++round));
    };
    const double baseline = seconds(freshMain, [&] {
        for (const KPManagedObjectID& id : insertedIDs)
            main->objectWithID(id);
    });
    // Starts from the same empty context as the baseline. One notification serves all the repeats,
    // as each merges it into a new context.
    const double mergeInserted = seconds(freshMain, [&] { manager.mergeChangesBetweenAllContexts(inserted); });

    int fired = 0;
    // Here main is the context of the last repeat, so the loop sees what that merge left behind.
    // An identifier without a registered object adds nothing to the count.
    for (const KPManagedObjectID& id : insertedIDs) {
        KPManagedObjectRef object = main->objectRegisteredForID(id);
        fired += object && !object->isFault();
    }

    // Updates of objects the main context holds.
    freshMain();
    // Reading an attribute fires each fault, so the context holds loaded objects when the updates
    // are merged.
    for (const KPManagedObjectID& id : insertedIDs)
        main->objectWithID(id)->valueForKey(QStringLiteral("name"));
    int generation = 0;
    std::optional<KPNotification> updated;
    // The save is in the untimed half and only the merge is timed. The same main context is kept
    // through all the repeats, as the objects must already be registered in it.
    const double mergeUpdated = seconds(
        [&] {
            // A new number gives each save a real change: the first writes renamed 1, the second
            // renamed 2.
            ++generation;
            updated = savedNotification(coordinator, [&](KPManagedObjectContext& c) {
                for (const KPManagedObjectID& id : insertedIDs)
                    c.objectWithID(id)->setValueForKey(QStringLiteral("renamed %1").arg(generation), QStringLiteral("name"));
            });
        },
        [&] { manager.mergeChangesBetweenAllContexts(*updated); });

    std::printf("%-62s %8.4f s\n", "register 10,000 objects by ID as unfired faults (baseline)", baseline);
    std::printf("%-62s %8.4f s  ratio %5.2f (goal <= 2.0) %s\n", "merge a save of 10,000 inserted objects", mergeInserted,
                mergeInserted / baseline, mergeInserted / baseline <= 2.0 ? "ok" : "OVER");
    std::printf("%-62s %8d  %s\n", "inserted objects loaded by the merge (goal 0)", fired, fired == 0 ? "ok" : "OVER");
    std::printf("%-62s %8.4f s  ratio %5.2f (goal <= 2.0) %s\n", "merge a save of 10,000 updated, registered objects",
                mergeUpdated, mergeUpdated / baseline, mergeUpdated / baseline <= 2.0 ? "ok" : "OVER");
    return 0;
}
