// The ingest graph: its shapes for the dialogues' inputs, the node accessors' memory, the
// Graphviz file.
#include "inputdevice/KIDImportItems.h"
#include "jobs/common/KXGeneralCopyOptions.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "jobs/engine/KXSubmitJobOperation.h"
#include "jobs/registration/KXAggregateResourceOwnersOperation.h"
#include "jobs/registration/KXRegisterCameraRollOperation.h"
#include "jobs/registration/KXRegisterChecksumJobsAndTasksOperation.h"
#include "jobs/registration/KXRegisterClipsOperation.h"
#include "jobs/registration/KXRegisterCopyJobsAndTasksOperation.h"
#include "jobs/registration/KXRegisterCopyOptionsOperation.h"
#include "jobs/registration/KXRegisterMediaBinOperation.h"
#include "jobs/registration/KXRegisterResidualsOperation.h"
#include "model/KXFolder.h"
#include "model/KXMediaBinInfo.h"
#include "platform/core/KPFolders.h"
#include "platform/rendering/KRRenderer.h"
#include "shared/media/KXCreateResidualThumbnailsOperation.h"
#include "shared/media/KXCreateThumbnailsOperation.h"
#include "shared/media/KXMediaBinOperations.h"
#include "shared/media/KXModalOperationFactory.h"
#include "shared/media/tests/KXMediaTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// The dialogue's inputs of one case.
struct KXGraphInputs
{
    // The defaults describe the "offload" case, and every other case names only the fields it
    // changes. Designated initialisers must follow the order of declaration, so moving a field
    // here can stop the case table from compiling.
    bool cameraRoll = true;
    bool clipItems = true;
    bool residualItems = true;
    // No value and 0 are different inputs: without a value the factory is never given a list,
    // while 0 gives it an empty one. The cases show the effect, as an empty list still leads to a
    // copy job and no list does not.
    std::optional<int> destinations = 2; // the number of destination identifiers, or none
    bool copyOptions = true;
    bool mediaBinName = true;
    bool copyToMediaBin = true;
    // This wins over mediaBinName: the case that sets it keeps the default name, yet expects no
    // "bin" node, and the bin copy then depends on the owners alone.
    bool existingBin = false;
    bool existingVersions = false;
    bool checksums = false;
    bool project = true;
    bool canRender = true;
    bool onlyClipThumbnails = false;
};

// The test library, the job engine pointed at it, and a factory filled from the inputs.
struct KXGraphFixture
{
    KXGraphFixture()
    {
        // Saved before the job engine is pointed at the library's manager. That manager is set for
        // the whole process, so only one of these fixtures may be alive at a time.
        EXPECT_TRUE(lib.context()->save());
        KXJobsModelAccess::setModelManager(lib.library.manager.get());
    }
    ~KXGraphFixture()
    {
        // Both settings belong to the process and would otherwise reach the next test. The body
        // runs before the member lib is destroyed, so the engine lets go of the manager while it
        // still exists.
        KRRenderer::setCanRenderForTesting(true);
        KXJobsModelAccess::setModelManager(nullptr);
    }

    void fill(KXModalOperationFactory& factory, const KXGraphInputs& in) const
    {
        // An input that is off means its setter is not called at all, which leaves the factory as
        // it was; it does not clear an earlier value. Each case therefore starts from a new
        // factory.
        if (in.cameraRoll) {
            factory.setCameraRollFolder(lib.project->cameraRollFolder());
            factory.setCameraRollName(QStringLiteral("A001"));
        }
        // One blank item is enough here and for the residual files below, because the tests look
        // at which nodes appear and how they are linked, not at what a registration would store.
        if (in.clipItems)
            factory.setClipImportItems(QList<KIDClipImportItemRef>{std::make_shared<KIDClipImportItem>()});
        if (in.residualItems)
            factory.setResidualImportItems(QList<KIDFileImportItemRef>{std::make_shared<KIDFileImportItem>()});
        // The same bin identifier is repeated to reach the asked number: 2 gives two equal
        // entries, 0 a list that is set but empty.
        if (in.destinations)
            factory.setDestinationPathIDs(KXObjectIDList(*in.destinations, lib.bin->objectID()));
        if (in.copyOptions)
            factory.setTheCopyOptions(std::make_shared<KXGeneralCopyOptions>());
        if (in.mediaBinName)
            factory.setMediaBinName(QStringLiteral("Dailies"));
        factory.setShouldCopyVersionsToMediaBin(in.copyToMediaBin);
        if (in.existingBin)
            factory.setMediaBinID(lib.bin->mediaBinInfo()->objectID());
        // The camera-roll version fills both lists and its roll becomes the source folder, which
        // NodesCarryTheirInputs reads back from the copy job.
        if (in.existingVersions) {
            factory.setVideoResourceIDs(KXObjectIDList{lib.rollVersion->objectID()});
            factory.setVideoVersionIDs(KXObjectIDList{lib.rollVersion->objectID()});
            factory.setSourceFolder(lib.roll);
        }
        factory.setShouldGenerateChecksums(in.checksums);
        if (in.project)
            factory.setProjectFolder(lib.project);
        factory.setAbsoluteScanDirectory(QDir::tempPath());
        factory.setShouldOnlyCreateThumbnailsForClips(in.onlyClipThumbnails);
        // This is a switch of the renderer for the whole process, not of the factory, which is why
        // the fixture's destructor turns it on again.
        KRRenderer::setCanRenderForTesting(in.canRender);
    }

    KXMediaLibrary lib;
};

// The short names of the nodes, by asking each accessor once more.
QMap<const KPOperation*, QString> kxNodeNames(KXModalOperationFactory& f)
{
    // Nodes are known by address, so this works only because an accessor answers the node it built
    // before. It is called after allOperations(), and the map must not outlive the factory whose
    // nodes it names.
    QMap<const KPOperation*, QString> names;
    const auto name = [&](const KPOperationRef& operation, const char* text) {
        // An accessor that has nothing to build answers null, and such a node gets no entry.
        if (operation)
            names.insert(operation.get(), QString::fromLatin1(text));
    };
    name(f.registerMediaBinOperation(), "bin");
    name(f.registerCameraRollOperation(), "roll");
    name(f.registerClipsOperation(), "clips");
    name(f.registerResidualsOperation(), "residuals");
    name(f.aggregateRegisterResourceOwnerOperations(), "owners");
    name(f.aggregateRegisterSidecarResidualVersionOperations(), "sidecars");
    name(f.createClipThumbnailsOperation(), "clipThumbs");
    name(f.createResidualThumbnailsOperation(), "residualThumbs");
    name(f.aggregateCreateThumbnailOperations(), "thumbJoin");
    name(f.copyVersionsToMediaBinOperation(), "binCopy");
    name(f.registerCopyOptionsOperation(), "options");
    name(f.registerCopyJobsAndTasksOperation(), "copyJob");
    name(f.registerChecksumJobsAndTasksOperation(), "checksum");
    // The null provider is enough to fetch a submit node that allOperations() has already built.
    // Where there is none, null comes back and no name is entered.
    name(f.submitOperationWithJobProvider(nullptr), "submit");
    return names;
}

// Every edge of the operations as "dependency->dependent", "~>" for an ordering dependency,
// sorted.
QStringList kxEdges(const QList<KPOperationRef>& operations, const QMap<const KPOperation*, QString>& names)
{
    // Walks each operation's own dependencies, so an edge is listed once, under its dependent. A
    // node without a name shows up as "?" and makes the comparison fail visibly instead of being
    // skipped.
    QStringList edges;
    for (const KPOperationRef& operation : operations)
        for (const KPOperationRef& dependency : operation->dependencies())
            edges.append(names.value(dependency.get(), QStringLiteral("?")) +
                         (operation->isOrderingDependency(dependency) ? QStringLiteral("~>") : QStringLiteral("->")) +
                         names.value(operation.get(), QStringLiteral("?")));
    // The order in which dependencies were added is not part of what the tests promise, so it is
    // sorted away.
    edges.sort();
    return edges;
}

// Takes the list by value, so the edges of a const case can be sorted while the table keeps them
// in a readable order.
QStringList kxSorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

// Each case fills a new factory, builds the whole graph and compares it with the table in two
// ways: the nodes in the exact order of allOperations(), the edges in any order. A change in the
// factory's order of nodes therefore fails here even when the links stay the same.
TEST(KXModalOperationFactory, GraphShapesForTheDialoguesInputs)
{
    // The edges common to the graphs with registrations of clips and residual files.
    const QStringList registrations{"roll->clips",       "roll->residuals", "clips->owners",
                                    "residuals->owners", "clips->sidecars", "residuals->sidecars"};
    // Nodes must be listed in the order the factory returns them; edges may stand in any order.
    // Both use the short names of kxNodeNames, so a new kind of node needs a name there first.
    struct Case
    {
        const char* name;
        KXGraphInputs inputs;
        QStringList nodes;
        QStringList edges;
    };
    // "offload" is the full graph: 13 nodes, and 6 common edges plus 14 of its own make 20.
    // Without destinations the checksum job takes the copy job's place before "submit"; without
    // either job "submit" goes too, and "options" stays with no edges. Existing versions need no
    // registration, so the copy job waits for the options alone. Without a renderer only the clip
    // thumbnails drop out. Residual thumbnails hang on "sidecars", so they appear even in cases
    // without residual files, as long as clips are registered and thumbnails are not limited to
    // clips.
    const Case cases[] = {
        {"offload",
         {},
         {"bin", "roll", "clips", "residuals", "owners", "sidecars", "clipThumbs", "residualThumbs", "thumbJoin", "binCopy",
          "options", "copyJob", "submit"},
         registrations + QStringList{"bin->binCopy", "owners->binCopy", "owners->clipThumbs", "owners->copyJob",
                                     "sidecars->residualThumbs", "binCopy->clipThumbs", "binCopy->residualThumbs",
                                     "binCopy->copyJob", "binCopy->submit", "options->copyJob", "clipThumbs~>thumbJoin",
                                     "residualThumbs~>thumbJoin", "thumbJoin~>submit", "copyJob->submit"}},
        {"checksums without destinations",
         {.destinations = std::nullopt, .checksums = true},
         {"bin", "roll", "clips", "residuals", "owners", "sidecars", "clipThumbs", "residualThumbs", "thumbJoin", "binCopy",
          "options", "checksum", "submit"},
         registrations + QStringList{"bin->binCopy", "owners->binCopy", "owners->clipThumbs", "owners->checksum",
                                     "sidecars->residualThumbs", "binCopy->clipThumbs", "binCopy->residualThumbs",
                                     "binCopy->checksum", "binCopy->submit", "clipThumbs~>thumbJoin",
                                     "residualThumbs~>thumbJoin", "thumbJoin~>submit", "checksum->submit"}},
        {"nothing copied, no checksums",
         {.destinations = std::nullopt},
         {"bin", "roll", "clips", "residuals", "owners", "sidecars", "clipThumbs", "residualThumbs", "thumbJoin", "binCopy",
          "options"},
         registrations + QStringList{"bin->binCopy", "owners->binCopy", "owners->clipThumbs", "sidecars->residualThumbs",
                                     "binCopy->clipThumbs", "binCopy->residualThumbs", "clipThumbs~>thumbJoin",
                                     "residualThumbs~>thumbJoin"}},
        {"an empty destination list",
         {.residualItems = false, .destinations = 0, .copyOptions = false, .copyToMediaBin = false},
         {"roll", "clips", "owners", "sidecars", "clipThumbs", "residualThumbs", "thumbJoin", "copyJob", "submit"},
         {"roll->clips", "clips->owners", "clips->sidecars", "owners->clipThumbs", "owners->copyJob", "sidecars->residualThumbs",
          "clipThumbs~>thumbJoin", "residualThumbs~>thumbJoin", "thumbJoin~>submit", "copyJob->submit"}},
        {"existing versions",
         {.cameraRoll = false, .residualItems = false, .mediaBinName = false, .existingVersions = true},
         {"options", "copyJob", "submit"},
         {"options->copyJob", "copyJob->submit"}},
        {"an existing media bin",
         {.residualItems = false, .existingBin = true},
         {"roll", "clips", "owners", "sidecars", "clipThumbs", "residualThumbs", "thumbJoin", "binCopy", "options",
          "copyJob", "submit"},
         {"roll->clips", "clips->owners", "clips->sidecars", "owners->binCopy", "owners->clipThumbs", "owners->copyJob",
          "sidecars->residualThumbs", "binCopy->clipThumbs", "binCopy->residualThumbs", "binCopy->copyJob", "binCopy->submit",
          "options->copyJob", "clipThumbs~>thumbJoin", "residualThumbs~>thumbJoin", "thumbJoin~>submit", "copyJob->submit"}},
        {"no renderer",
         {.canRender = false},
         {"bin", "roll", "clips", "residuals", "owners", "sidecars", "residualThumbs", "thumbJoin", "binCopy", "options",
          "copyJob", "submit"},
         registrations + QStringList{"bin->binCopy", "owners->binCopy", "owners->copyJob", "sidecars->residualThumbs",
                                     "binCopy->residualThumbs", "binCopy->copyJob", "binCopy->submit", "options->copyJob",
                                     "residualThumbs~>thumbJoin", "thumbJoin~>submit", "copyJob->submit"}},
        {"clip thumbnails only, no clips",
         {.clipItems = false, .onlyClipThumbnails = true},
         {"bin", "roll", "residuals", "owners", "sidecars", "binCopy", "options", "copyJob", "submit"},
         {"roll->residuals", "residuals->owners", "residuals->sidecars", "bin->binCopy", "owners->binCopy",
          "owners->copyJob", "binCopy->copyJob", "binCopy->submit", "options->copyJob", "copyJob->submit"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the factory so that it is destroyed after it: the library outlives the
        // nodes made from its objects. A new fixture for each case also resets the renderer
        // switch.
        KXGraphFixture fixture;
        KXModalOperationFactory factory;
        fixture.fill(factory, c.inputs);
        // The graph is built here, before the names are asked for, so the accessors called by
        // kxNodeNames only find nodes again and cannot influence this list.
        const QList<KPOperationRef> operations = factory.allOperations();
        const QMap<const KPOperation*, QString> names = kxNodeNames(factory);
        QStringList order;
        for (const KPOperationRef& operation : operations)
            order.append(names.value(operation.get(), QStringLiteral("?")));
        // Joined into one string, so a failure prints both complete lists side by side.
        EXPECT_EQ(order.join(", ").toStdString(), c.nodes.join(", ").toStdString());
        EXPECT_EQ(kxEdges(operations, names).join(", ").toStdString(), kxSorted(c.edges).join(", ").toStdString());
        EXPECT_EQ(factory.allOperations(), operations); // the same nodes again
    }
}

TEST(KXModalOperationFactory, NodesCarryTheirInputs)
{
    // The blocks share this library but each has its own factory, because a node that is built
    // keeps its inputs and would ignore the next block's setters.
    KXGraphFixture fixture;
    const KXMediaLibrary& lib = fixture.lib;
    {
        KXModalOperationFactory factory;
        fixture.fill(factory, {.cameraRoll = false, .residualItems = false, .mediaBinName = false, .existingVersions = true});
        // Asked for directly, without allOperations(): an accessor builds its own node on demand.
        const auto job = factory.registerCopyJobsAndTasksOperation();
        ASSERT_TRUE(job);
        EXPECT_EQ(job->sourceFolderID(), lib.roll->objectID());
        // No destination folder was set, so the job takes the source folder, although the factory
        // also has a project.
        EXPECT_EQ(job->destinationFolderID(), lib.roll->objectID());
        EXPECT_EQ(job->absoluteScanPath(), QDir::tempPath());
        // versionIDs() is optional; comparing with a filled optional also fails when the job
        // carries no list at all.
        EXPECT_EQ(job->versionIDs(), std::optional<KXObjectIDList>(KXObjectIDList{lib.rollVersion->objectID()}));
    }
    {
        KXModalOperationFactory factory;
        // Given before any node is asked for, since nodes already built are not built again.
        factory.setManagedObjectContext(lib.library.context);
        fixture.fill(factory, {.existingBin = true});
        // Unlike in the block above, a destination folder is set here, and the copy job is
        // expected to use it.
        factory.setDestinationFolder(lib.bin);
        EXPECT_EQ(factory.copyVersionsToMediaBinOperation()->mediaBinID(), lib.bin->mediaBinInfo()->objectID());
        EXPECT_EQ(factory.registerCopyJobsAndTasksOperation()->destinationFolderID(), lib.bin->objectID());
        // The context goes to the registrations, the copy and the job, not to the joins.
        for (const std::shared_ptr<KXRegistrationOperation>& operation : QList<std::shared_ptr<KXRegistrationOperation>>{
                 factory.registerCameraRollOperation(), factory.registerClipsOperation(),
                 factory.registerResidualsOperation(), factory.copyVersionsToMediaBinOperation(),
                 factory.registerCopyOptionsOperation(), factory.registerCopyJobsAndTasksOperation()})
            EXPECT_EQ(operation->context(), lib.library.context);
    }
    {
        // The bin goes under the destination folder, else the project.
        KXModalOperationFactory factory;
        fixture.fill(factory, {});
        EXPECT_EQ(factory.registerMediaBinOperation()->destinationFolderID(), lib.project->objectID());
        EXPECT_EQ(factory.registerMediaBinOperation()->binName(), QStringLiteral("Dailies"));
        EXPECT_EQ(factory.registerCameraRollOperation()->rollName(), QStringLiteral("A001"));
    }
}

// Follows one factory through changing inputs. A null answer is not remembered, so the accessor
// tries again once its input has arrived; a node, once built, is returned for good, with the
// values it was built from.
TEST(KXModalOperationFactory, AccessorsRememberWhatTheyBuiltAndAskAgainAfterANullAnswer)
{
    KXGraphFixture fixture;
    KXModalOperationFactory factory;
    // A factory without inputs has no nodes, and asking it must not spoil the later calls: the
    // same copy options accessor answers a node below, once options are set.
    EXPECT_TRUE(factory.allOperations().isEmpty());
    EXPECT_FALSE(factory.registerCopyOptionsOperation());
    EXPECT_FALSE(factory.submitOperationWithJobProvider(nullptr));
    factory.setTheCopyOptions(std::make_shared<KXGeneralCopyOptions>());
    const auto options = factory.registerCopyOptionsOperation();
    ASSERT_TRUE(options);
    // Compares the pointers, so an equal but newly built node would fail.
    EXPECT_EQ(factory.registerCopyOptionsOperation(), options);
    factory.setTheCopyOptions(nullptr); // later changes rebuild nothing
    EXPECT_EQ(factory.registerCopyOptionsOperation(), options);

    factory.setCameraRollFolder(fixture.lib.project->cameraRollFolder());
    factory.setCameraRollName(QStringLiteral("A001"));
    const auto roll = factory.registerCameraRollOperation();
    // The second name comes too late: the node exists by then and goes on answering "A001".
    factory.setCameraRollName(QStringLiteral("B001"));
    EXPECT_EQ(factory.registerCameraRollOperation(), roll);
    EXPECT_EQ(roll->rollName(), QStringLiteral("A001"));

    // The submit node is built for the first provider and kept for any other.
    factory.setDestinationPathIDs(KXObjectIDList{});
    // The empty destination list set above is enough for a copy job, even though this factory has
    // no clips, residual files or versions.
    const auto job = factory.registerCopyJobsAndTasksOperation();
    const auto submit = factory.submitOperationWithJobProvider(job);
    ASSERT_TRUE(submit);
    // The job is the only dependency, as nothing was given that would lead to a bin copy or to
    // thumbnails, which the larger graphs also put before "submit".
    EXPECT_EQ(submit->dependencies(), (QList<KPOperationRef>{job}));
    EXPECT_EQ(factory.submitOperationWithJobProvider(options), submit);
}

// Checks the written text for small sets of operations first, which needs no other program, and
// then lets Graphviz parse the full graph where it is installed.
TEST(KXModalOperationFactory, GraphvizFileOfTheOperations)
{
    KXGraphFixture fixture;
    KXModalOperationFactory factory;
    fixture.fill(factory, {});
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("dot"));
    const QString path = QDir(folder).filePath(QStringLiteral("graph.dot"));
    // Opens the file anew on each call to see the latest write. An unreadable file gives an empty
    // string, which matches none of the expected texts.
    const auto read = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    // These two share one edge, since registering clips depends on the camera roll, so exactly one
    // line is expected between the braces.
    KXModalOperationFactory::writeDotStringFromOperations(
        {factory.registerCameraRollOperation(), factory.registerClipsOperation()}, path);
    const QString text = read();
    // A node is written as its class name followed by its address, which differs on every run, so
    // the pattern accepts any hexadecimal number.
    static const QRegularExpression pattern(QStringLiteral(
        "^digraph G\\n\\{\\n  KXRegisterCameraRollOperation0x[0-9a-f]+ -> KXRegisterClipsOperation0x[0-9a-f]+\\n\\}\\n$"));
    EXPECT_TRUE(pattern.match(text).hasMatch()) << text.toStdString();
    // Ties the printed address to the real node. The newline after it pins the clips operation to
    // the end of the line, as the target of the arrow.
    EXPECT_TRUE(text.contains(
        kpFormat("KXRegisterClipsOperation%p\n", static_cast<const void*>(factory.registerClipsOperation().get()))));

    // The roll and the media bin do not depend on each other, and only edges are written, so
    // neither is mentioned. The exact match also shows that the earlier text was replaced, not
    // added to.
    KXModalOperationFactory::writeDotStringFromOperations(
        {factory.registerCameraRollOperation(), factory.registerMediaBinOperation()}, path);
    EXPECT_EQ(read(), QStringLiteral("digraph G\n{\n}\n"));
    // A folder that is not there: nothing written, nothing raised.
    KXModalOperationFactory::writeDotStringFromOperations(factory.allOperations(),
                                                          folder + QStringLiteral("/none/graph.dot"));

    // Writes the full graph over the small one for the run of dot below.
    KXModalOperationFactory::writeDotStringFromOperations(factory.allOperations(), path);
    const QString dot = QStandardPaths::findExecutable(QStringLiteral("dot"));
    if (dot.isEmpty())
        GTEST_SKIP() << "graphviz's dot is not installed";
    QProcess process;
    process.start(dot, {QStringLiteral("-Tsvg"), path});
    // False when dot did not start or took more than 30 seconds. The assertion stops the test
    // there, because the exit code means nothing before the process has finished.
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const QString svg = QString::fromUtf8(process.readAllStandardOutput());
    // dot marks each node and each edge of its SVG with a class. The default inputs give the
    // "offload" graph, so its 13 nodes must all appear, each being part of some edge.
    EXPECT_EQ(svg.count(QStringLiteral("class=\"node\"")), 13);
    // The 6 common edges and the 14 of "offload" make 20; the three ordering edges around
    // "thumbJoin" are among them, so they must be written too.
    EXPECT_EQ(svg.count(QStringLiteral("class=\"edge\"")), 20);
    QDir(folder).removeRecursively();
}
