/*
 * Tests filter chains, meaning how they connect filters, export keys and survive archiving, and
 * the factory that makes filters by name from units, built-in filters and providers. Chain
 * behaviour is checked in this process with small counting filters. The factory is created once
 * per process and loads its units then, so tests that depend on a particular Filters folder start
 * a child process, name the folder in KORVANE_FILTERS_DIR and compare what the child prints. The
 * two providers registered here serve those children as well.
 */
#include "logging/KULogger.h"
#include "logging/KUUnitTestAppender.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPException.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPKeyedArchiver.h"
#include "platform/core/tests/main/KorvaneTestChild.h"
#include "platform/image/KPFilterRegistry.h"
#include "platform/image/KPImage.h"
#include "platform/image/KPImageContext.h"
#include "utilities/colour/KUFilterChainWrapper.h"
#include "utilities/colour/KUFilterFactory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// A filter with inputs "inputImage", P and (optionally) Q that counts its resets.
class KUChainTestFilter : public KPFilter
{
public:
    // P and Q have different defaults, 1 and 2, so a test can tell from a value which parameter it
    // came from.
    explicit KUChainTestFilter(bool withQ) : KPFilter(QStringLiteral("KUChainTestFilter"))
    {
        declareInput(QStringLiteral("inputImage"), {{kKPFilterAttributeType, kKPFilterAttributeTypeImage}});
        declareInput(QStringLiteral("P"), {{kKPFilterAttributeType, kKPFilterAttributeTypeScalar}, {kKPFilterAttributeDefault, 1.0}});
        if (withQ)
            declareInput(QStringLiteral("Q"), {{kKPFilterAttributeType, kKPFilterAttributeTypeScalar}, {kKPFilterAttributeDefault, 2.0}});
    }
    void setDefaults() override
    {
        // Counts the call and still passes it on, so the inputs really get their defaults back.
        ++resets;
        KPFilter::setDefaults();
    }
    int resets = 0;

protected:
    // Hands its input through untouched, so a test can follow an image along a chain by pointer
    // equality.
    std::shared_ptr<KPImage> makeOutputImage() const override { return inputImage(); }
};

// Two providers claiming "KUSharedCompound": the later class in the registry's order wins.
class KUChainTestAlphaFilterProvider : public KUAbstractCompoundFilterProvider
{
    KP_OBJECT(KUChainTestAlphaFilterProvider)
public:
    // Claims KUBrokenCompound but answers null for it below, which drives the factory's complaint
    // about a provider that does not deliver.
    QStringList filterNames() const override { return {QStringLiteral("KUSharedCompound"), QStringLiteral("KUBrokenCompound")}; }
    std::shared_ptr<KPFilter> filterWithName(const QString& name, const QVariantMap*) const override
    {
        if (name == QLatin1String("KUBrokenCompound"))
            return nullptr;
        // This chain exports nothing, so the value set on it is ignored. The listing child
        // recognises this provider by the lack of an "omega" input key.
        auto chain = std::make_shared<KUFilterChainWrapper>();
        chain->setValueForKey(QStringLiteral("alpha"), QStringLiteral("provider"));
        return chain;
    }
};

class KUChainTestOmegaFilterProvider : public KUAbstractCompoundFilterProvider
{
    KP_OBJECT(KUChainTestOmegaFilterProvider)
public:
    QStringList filterNames() const override { return {QStringLiteral("KUSharedCompound"), QStringLiteral("KUGradeCompound")}; }
    std::shared_ptr<KPFilter> filterWithName(const QString& name, const QVariantMap* options) const override
    {
        // Null options are recorded as an empty map, so the two cases look alike to a test reading
        // them.
        lastOptions() = options ? *options : QVariantMap();
        auto chain = std::make_shared<KUFilterChainWrapper>();
        auto controls = KPFilterRegistry::shared().filterWithName(QStringLiteral("CIColorControls"));
        chain->concatenateFiltersFromArray({controls});
        chain->exportInputImageKeyForFilter(controls);
        chain->exportOutputImageKeyForFilter(controls);
        // Concatenating has already exported the parameters under their own names. This adds a
        // second external name, and "omega" among the input keys proves that this provider made
        // the filter.
        chain->exportKey(QStringLiteral("inputBrightness"), controls, name == QLatin1String("KUSharedCompound") ? QStringLiteral("omega") : QStringLiteral("grade"));
        return chain;
    }
    // A static inside a function, so the recorded options outlive the call and can be read without
    // a provider object.
    static QVariantMap& lastOptions()
    {
        static QVariantMap options;
        return options;
    }
};

KP_REGISTER_CLASS(KUChainTestAlphaFilterProvider, KUAbstractCompoundFilterProvider);
KP_REGISTER_CLASS(KUChainTestOmegaFilterProvider, KUAbstractCompoundFilterProvider);

std::shared_ptr<KPImage> chainTestImage()
{
    // Four RGBA pixels with a negative component, one above 1, and alphas of 1, 0.5 and 0, so that
    // clamping or alpha handling would show in a render.
    std::vector<float> pixels{0.1f, 0.2f, 0.3f, 1, 0.9f, 0.5f, -0.2f, 0.5f, 1.2f, 0.4f, 0.6f, 1, 0.5f, 0.5f, 0.5f, 0};
    // Sixteen floats are 64 bytes, and a row of two pixels is 32. This QByteArray constructor
    // copies, so the vector may go away afterwards.
    return KPImage::imageWithBitmap(QByteArray(reinterpret_cast<const char*>(pixels.data()), 64), 2, 2, 32, KPPixelFormat::RGBAf);
}

std::vector<float> chainTestRender(const std::shared_ptr<KPImage>& image)
{
    // The -1 filling marks pixels that a failed render never wrote.
    std::vector<float> out(16, -1.0f);
    // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value; hence
    // the separate test for null.
    EXPECT_TRUE(image);
    if (image) {
        EXPECT_TRUE(KPImageContext().render(*image, {0, 0, 2, 2}, out.data(), 32, KPPixelFormat::RGBAf));
    }
    return out;
}

TEST(KUFilterChainWrapper, EdgeCases)
{
    // An empty chain.
    auto empty = std::make_shared<KUFilterChainWrapper>();
    EXPECT_TRUE(empty->inputKeys().isEmpty());
    // The output key is listed even though no filter supplies an output yet.
    EXPECT_EQ(empty->outputKeys(), QStringList{"outputImage"});
    EXPECT_EQ(empty->outputImage(), nullptr);
    EXPECT_FALSE(empty->valueForKey(QStringLiteral("unknown")).isValid());
    empty->setValueForKey(1, QStringLiteral("unknown")); // ignored
    // Unknown keys are passed over silently, but missing filters and empty keys are errors that
    // throw.
    EXPECT_THROW(empty->connectObject(nullptr, QStringLiteral("a"), nullptr, QStringLiteral("b")), KPException);
    EXPECT_THROW(empty->exportKey(QString(), std::make_shared<KUChainTestFilter>(false), QStringLiteral("x")), KPException);
    EXPECT_THROW(empty->exportKeys({}, nullptr), KPException);
    EXPECT_TRUE(empty->filterConnections().isEmpty());

    // Concatenating [A, B]: P from A, Q from B, A's output into B's input, no output yet.
    auto a = std::make_shared<KUChainTestFilter>(false);
    auto b = std::make_shared<KUChainTestFilter>(true);
    // Joins the chain only through a connection to itself and exports nothing, which shows later
    // what the chain leaves alone.
    auto untouched = std::make_shared<KUChainTestFilter>(true);
    auto chain = std::make_shared<KUFilterChainWrapper>();
    chain->concatenateFiltersFromArray({a, b});
    chain->connectObject(untouched, QStringLiteral("P"), untouched, QStringLiteral("Q"));
    // A has no Q, so Q comes from B. B's own P is not exported, because A's P already holds that
    // name.
    EXPECT_EQ(chain->inputKeys(), (QStringList{"P", "Q"}));
    // One connection from concatenating, one made by hand.
    ASSERT_EQ(chain->filterConnections().size(), 2);
    EXPECT_TRUE(chain->filterConnections()[0]->isEqual(
        KUFilterConnection::connectionFromFilter(a, QStringLiteral("outputImage"), b, QStringLiteral("inputImage")).get()));
    // Concatenating connects the filters but exports no output, so there is no image to ask for
    // yet.
    EXPECT_EQ(chain->outputImage(), nullptr);
    // Reaches A alone; B keeps its default of 1.
    chain->setValueForKey(5.0, QStringLiteral("P"));
    EXPECT_EQ(a->valueForKey(QStringLiteral("P")).toDouble(), 5.0);
    EXPECT_EQ(b->valueForKey(QStringLiteral("P")).toDouble(), 1.0);
    EXPECT_EQ(chain->valueForKey(QStringLiteral("P")).toDouble(), 5.0);
    // The first export of a parameter wins, the last of the output.
    chain->exportKey(QStringLiteral("P"), b, QStringLiteral("P"));
    EXPECT_EQ(chain->exportedConnectionForExternalKey(QStringLiteral("P")).size(), 1);
    EXPECT_EQ(chain->exportedConnectionForExternalKey(QStringLiteral("P")).first()->exportingFilter(), a);
    // External keys are case-sensitive.
    EXPECT_TRUE(chain->exportedConnectionForExternalKey(QStringLiteral("p")).isEmpty());
    chain->exportOutputImageKeyForFilter(a);
    chain->exportOutputImageKeyForFilter(b);
    EXPECT_EQ(chain->outputConnection()->exportingFilter(), b);
    chain->exportInputImageKeyForFilter(a);
    // Keys are listed in the order of their export, so the image comes last; inputParameterKeys
    // leaves it out.
    EXPECT_EQ(chain->inputKeys(), (QStringList{"P", "Q", "inputImage"}));
    EXPECT_EQ(chain->inputParameterKeys(), (QStringList{"P", "Q"}));
    // setDefaults resets each exporting filter once per export, nobody else.
    chain->setDefaults();
    // A is reset for P and for inputImage, B for Q alone: the export of B's output does not count.
    EXPECT_EQ(a->resets, 2);
    EXPECT_EQ(b->resets, 1);
    EXPECT_EQ(untouched->resets, 0);
    EXPECT_EQ(chain->customAttributes().value(QStringLiteral("Q")).toMap().value(kKPFilterAttributeDefault).toDouble(), 2.0);
    // Values travel on request: the image set on the chain reaches B through A.
    const auto image = chainTestImage();
    chain->setValueForKey(kpObjectValue(image), QStringLiteral("inputImage"));
    // Both filters hand on what they get, so the very same image object must come out.
    EXPECT_EQ(chain->outputImage(), image);
    // Q began at its default of 2. Asking for the output also ran the filter's connection to
    // itself, which carried P's value of 1 into Q.
    EXPECT_EQ(untouched->valueForKey(QStringLiteral("Q")).toDouble(), 1.0);
    // A copy is the same chain.
    EXPECT_EQ(chain->copy().get(), chain.get());
    // Equality of connections is by filter identity and key equality.
    auto aTwin = std::make_shared<KUChainTestFilter>(false);
    const auto c1 = KUFilterConnection::connectionFromFilter(a, QStringLiteral("outputImage"), b, QStringLiteral("inputImage"));
    const auto c2 = KUFilterConnection::connectionFromFilter(a, QStringLiteral("outputImage"), b, QStringLiteral("inputImage"));
    const auto c3 = KUFilterConnection::connectionFromFilter(aTwin, QStringLiteral("outputImage"), b, QStringLiteral("inputImage"));
    EXPECT_TRUE(c1->isEqual(c2.get()));
    EXPECT_EQ(c1->hash(), c2->hash());
    EXPECT_FALSE(c1->isEqual(c3.get()));
    EXPECT_FALSE(c1->isEqual(nullptr));
    EXPECT_TRUE(KUFilterKeyExportConnection::exportConnectionFromFilter(a, QStringLiteral("P"), QStringLiteral("X"))
                    ->isEqual(KUFilterKeyExportConnection::exportConnectionFromFilter(a, QStringLiteral("P"), QStringLiteral("X")).get()));
    EXPECT_TRUE(c1->description().contains(QStringLiteral("sourceKey: outputImage sourceFilter: KUChainTestFilter")));

    // Concatenating one filter exports its parameters and connects nothing.
    auto single = std::make_shared<KUFilterChainWrapper>();
    single->concatenateFiltersFromArray({b});
    EXPECT_EQ(single->inputKeys(), (QStringList{"P", "Q"}));
    EXPECT_TRUE(single->filterConnections().isEmpty());
    // An empty list leaves the existing exports in place.
    single->concatenateFiltersFromArray({});
    EXPECT_EQ(single->inputKeys(), (QStringList{"P", "Q"}));
}

std::shared_ptr<KUFilterChainWrapper> chainTestGradeChain()
{
    // Asking the factory, not the registry, also loads units of the Filters folder when the
    // factory is first used.
    auto cdl = KUFilterFactory::filterWithName(QStringLiteral("KorvaneCDL"));
    auto controls = KUFilterFactory::filterWithName(QStringLiteral("CIColorControls"));
    auto crop = KUFilterFactory::filterWithName(QStringLiteral("CICrop"));
    auto chain = std::make_shared<KUFilterChainWrapper>();
    chain->concatenateFiltersFromArray({cdl, controls, crop});
    chain->exportInputImageKeyForFilter(cdl);
    chain->exportOutputImageKeyForFilter(crop);
    chain->setValueForKey(1.4, QStringLiteral("inputSlopeR"));
    chain->setValueForKey(0.6, QStringLiteral("inputSaturation"));
    chain->setValueForKey(0.1, QStringLiteral("inputBrightness"));
    // Cuts the 2 by 2 test image down to a single row, so a crop lost in the archive would change
    // the render.
    chain->setValueForKey(QVariant::fromValue(KPVector(0, 0, 2, 1)), QStringLiteral("inputRectangle"));
    return chain;
}

TEST(KUFilterChainWrapper, ArchivedChainDecodesToTheSameGraph)
{
    const auto chain = chainTestGradeChain();
    // "inputSaturation" goes to the CDL, the first to declare it.
    EXPECT_EQ(chain->exportedConnectionForExternalKey(QStringLiteral("inputSaturation")).first()->exportingFilter()->name(),
              QStringLiteral("KorvaneCDL"));
    KPError error;
    const QByteArray archive = KPKeyedArchiver::archivedDataWithRootObject(kpObjectValue(chain), &error);
    ASSERT_FALSE(archive.isEmpty()) << error.description().toStdString();
    const auto decoded = kpObjectFromValue<KUFilterChainWrapper>(KPKeyedUnarchiver::unarchiveObjectWithData(archive, &error));
    ASSERT_TRUE(decoded);
    // Sizes are asserted first, since the loops below index both lists together.
    ASSERT_EQ(decoded->filterConnections().size(), chain->filterConnections().size());
    ASSERT_EQ(decoded->filterExportConnections().size(), chain->filterExportConnections().size());
    for (qsizetype i = 0; i < chain->filterConnections().size(); ++i) {
        const auto& mine = chain->filterConnections()[i];
        const auto& theirs = decoded->filterConnections()[i];
        // Decoded filters are new objects, so they are compared by name and not by pointer.
        EXPECT_EQ(theirs->sourceFilter()->name(), mine->sourceFilter()->name());
        EXPECT_EQ(theirs->targetFilter()->name(), mine->targetFilter()->name());
        EXPECT_EQ(theirs->sourceKey(), mine->sourceKey());
        EXPECT_EQ(theirs->targetKey(), mine->targetKey());
    }
    for (qsizetype i = 0; i < chain->filterExportConnections().size(); ++i) {
        EXPECT_EQ(decoded->filterExportConnections()[i]->externalKey(), chain->filterExportConnections()[i]->externalKey());
        EXPECT_EQ(decoded->filterExportConnections()[i]->exportingFilter()->name(),
                  chain->filterExportConnections()[i]->exportingFilter()->name());
    }
    // One filter object stays one object: the CDL that takes the image is the one connected onwards.
    EXPECT_EQ(decoded->exportedConnectionForExternalKey(QStringLiteral("inputImage")).first()->exportingFilter(),
              decoded->filterConnections().first()->sourceFilter());
    EXPECT_EQ(decoded->outputConnection()->exportingFilter()->name(), QStringLiteral("CICrop"));
    // Parameter values travel in the archive along with the graph.
    EXPECT_EQ(decoded->valueForKey(QStringLiteral("inputSlopeR")).toDouble(), 1.4);
    const auto image = chainTestImage();
    chain->setValueForKey(kpObjectValue(image), QStringLiteral("inputImage"));
    decoded->setValueForKey(kpObjectValue(image), QStringLiteral("inputImage"));
    // Compares every float exactly; the decoded chain must calculate the same result, not just a
    // similar one.
    EXPECT_EQ(chainTestRender(decoded->outputImage()), chainTestRender(chain->outputImage()));

    // Python's plistlib reads it as the platform's keyed archive.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    // Comes last, so the checks above still run on a machine without Python.
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("chain.archive")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(archive);
    // Must be closed before Python opens it, or buffered bytes could be missing.
    file.close();
    QProcess process;
    // Follows the archive's references by hand: $top names the root by its index in $objects, the
    // root's $class is another index, and that entry holds the class name.
    process.start(python, {QStringLiteral("-c"),
                           QStringLiteral("import plistlib,sys\n"
                                          "p=plistlib.load(open(sys.argv[1],'rb'))\n"
                                          "o=p['$objects']\n"
                                          "assert p['$archiver']=='NSKeyedArchiver' and o[0]=='$null'\n"
                                          "top=o[p['$top']['$0'].data]\n"
                                          "print(o[top['$class'].data]['$classname'])\n"),
                           file.fileName()});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()).trimmed(), QStringLiteral("KUFilterChainWrapper"));
}

// A Filters folder: A.plugin, B.plugin, C.plugin (registers only "D"), readme.txt and A.PLUGIN.
QString chainTestMakeFiltersFolder(const QTemporaryDir& dir)
{
    const QString filters = dir.filePath(QStringLiteral("Filters"));
    for (const char* unit : {"A", "B", "C"}) {
        // A unit is a folder named after it, with a shared object of the same name inside.
        const QString bundle = QStringLiteral("%1/%2.plugin").arg(filters, QLatin1String(unit));
        QDir().mkpath(bundle);
        QFile::copy(QStringLiteral(KORVANE_TEST_UNITS_DIR "/%1.so").arg(QLatin1String(unit)),
                    QStringLiteral("%1/%2.so").arg(bundle, QLatin1String(unit)));
    }
    // This folder and the text file are decoys: the listing must still be exactly A, B, C.
    QDir().mkpath(filters + QStringLiteral("/A.PLUGIN"));
    QFile readme(filters + QStringLiteral("/readme.txt"));
    if (readme.open(QIODevice::WriteOnly))
        readme.write("not a unit\n");
    return filters;
}

QProcessEnvironment chainTestFiltersEnvironment(const QString& folder)
{
    // Holds just the one variable, which takes the place of the folder beside the library.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("KORVANE_FILTERS_DIR"), folder);
    return environment;
}

KORVANE_TEST_CHILD(filterFactoryListing)
{
    // Subscribed before the factory is first touched, since loading happens at that moment and its
    // messages would be missed otherwise.
    auto appender = std::make_shared<KUUnitTestAppender>(3);
    KULogger::sharedLogger().subscribe(appender);
    auto& factory = KUFilterFactory::sharedFactory();
    std::printf("single: %s\n", qPrintable(factory.singleFilterNames().join(QLatin1Char(','))));
    std::printf("names: %s\n", qPrintable(factory.filterNames().join(QLatin1Char(','))));
    std::printf("error: %s\n", qPrintable(factory.pluginLoadError().localizedFailureReason()));
    const auto a1 = KUFilterFactory::filterWithName(QStringLiteral("A"));
    const auto a2 = KUFilterFactory::filterWithName(QStringLiteral("A"));
    // The first number is 1 when two requests give two separate objects, the second when the
    // unit's default amount of 0.5 is in place.
    std::printf("A: %d %d\n", a1 && a2 && a1 != a2, a1 ? a1->valueForKey(QStringLiteral("inputAmount")).toDouble() == 0.5 : 0);
    // C.plugin registers this name, so D can be made even though C counts as failed.
    std::printf("D: %d\n", KUFilterFactory::filterWithName(QStringLiteral("D")) != nullptr);
    std::printf("unknown: %d\n", KUFilterFactory::filterWithName(QStringLiteral("KUNoSuchFilter")) == nullptr);
    const auto shared = KUFilterFactory::filterWithName(QStringLiteral("KUSharedCompound"));
    // Prints "alpha" for a null filter too; only "omega" proves which provider answered.
    std::printf("shared: %s\n", shared && shared->inputKeys().contains(QStringLiteral("omega")) ? "omega" : "alpha");
    std::printf("broken: %d\n", KUFilterFactory::filterWithName(QStringLiteral("KUBrokenCompound")) == nullptr);
    KUFilterFactory::filterWithName(QStringLiteral("KUGradeCompound"), {{QStringLiteral("k"), 1}});
    // The earlier request for KUSharedCompound recorded an empty map, so a 1 here comes from the
    // options just passed.
    std::printf("options: %d\n", KUChainTestOmegaFilterProvider::lastOptions().value(QStringLiteral("k")).toInt());
    KULogger::sharedLogger().unsubscribe(appender);
    for (const auto& line : appender->receivedLogStatements())
        std::printf("logged: %s\n", qPrintable(line));
    std::fflush(stdout);
    return 0;
}

TEST(KUFilterFactory, LoadsTheUnitsOfTheFiltersFolder)
{
    QTemporaryDir dir;
    const QString filters = chainTestMakeFiltersFolder(dir);
    const auto result = korvaneRunTestChild(QStringLiteral("filterFactoryListing"), {}, chainTestFiltersEnvironment(filters));
    ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
    const QString output = QString::fromUtf8(result.output);
    // C is listed because its unit lies in the folder, although loading it did not register a
    // filter C.
    EXPECT_TRUE(output.contains(QStringLiteral("single: A,B,C\n"))) << output.toStdString();
    // All known names in sorted order, with KUSharedCompound once although two providers claim it.
    EXPECT_TRUE(output.contains(QStringLiteral("names: A,B,C,KUBrokenCompound,KUGradeCompound,KUSharedCompound\n"))) << output.toStdString();
    // Unit C brings only D, so the check for C fails. The reason names the unit and the folder,
    // while A and B stay usable.
    EXPECT_TRUE(output.contains(QStringLiteral("error: Failed loading Filters: (Could not load Korvane filter C from %1)").arg(filters)))
        << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("A: 1 1\n")));
    EXPECT_TRUE(output.contains(QStringLiteral("D: 1\n")));
    EXPECT_TRUE(output.contains(QStringLiteral("unknown: 1\n")));
    EXPECT_TRUE(output.contains(QStringLiteral("logged: KGFilterFactory can't create filter KUNoSuchFilter, not loaded"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("shared: omega\n")));
    // A provider's null is logged and handed on as null; the child prints it as "broken: 1".
    EXPECT_TRUE(output.contains(QStringLiteral("logged: filter provider KUChainTestAlphaFilterProvider should provide filter KUBrokenCompound but can't")));
    EXPECT_TRUE(output.contains(QStringLiteral("options: 1\n")));
}

// The Filters folder follows the library's real path, wherever the program is started from.
TEST(KUFilterFactory, FiltersFolderBesideTheLibrary)
{
    // The variable overrides the folder, so the default could not be observed.
    if (qEnvironmentVariableIsSet("KORVANE_FILTERS_DIR"))
        GTEST_SKIP() << "KORVANE_FILTERS_DIR is set";
    const QString before = QDir::currentPath();
    QTemporaryDir elsewhere;
    // Moves to an unrelated folder first: a path relative to the working directory would then
    // point there and fail the comparison.
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    const QString folder = KUFilterFactory::filtersFolder();
    // Restored before anything is checked, so that a failure cannot leave later tests in a folder
    // about to be deleted.
    QDir::setCurrent(before);
    // Canonical, because the folder under test is built from the library's real path and a path
    // with ".." would not match as text.
    const QString library = QFileInfo(QStringLiteral(KORVANE_BIN_DIR "/../lib")).canonicalFilePath();
    EXPECT_EQ(folder, library + QStringLiteral("/korvane/Filters"));
    EXPECT_FALSE(folder.startsWith(elsewhere.path()));
}

// First use from a worker, with the main event loop running (loading goes to the main thread)
// and with a main thread that waits for the worker instead (the worker loads itself).
KORVANE_TEST_CHILD(filterFactoryFromWorker)
{
    const bool withLoop = arguments.contains(QStringLiteral("loop"));
    bool made = false;
    std::thread worker([&made] {
        // The first use of the factory in this process, so the loading starts from the worker
        // thread.
        made = KUFilterFactory::filterWithName(QStringLiteral("B")) != nullptr;
        // Queued, so the main thread's own loop carries it out. If the worker is done before the
        // loop starts, the request waits; a direct quit() would be lost and exec() would never
        // return.
        if (QCoreApplication::instance())
            QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    if (withLoop)
        QCoreApplication::exec();
    // Without the loop the main thread blocks here while the worker loads. After the join, reading
    // the plain bool is free of races.
    worker.join();
    std::printf("made: %d main: %d\n", made, KUFilterFactory::sharedFactory().loadedOnMainThread() ? 1 : 0);
    std::fflush(stdout);
    return 0;
}

TEST(KUFilterFactory, FirstUseFromAWorker)
{
    QTemporaryDir dir;
    const QString filters = chainTestMakeFiltersFolder(dir);
    const auto withLoop = korvaneRunTestChild(QStringLiteral("filterFactoryFromWorker"), {QStringLiteral("loop")},
                                              chainTestFiltersEnvironment(filters));
    EXPECT_EQ(withLoop.exitCode, 0);
    // With a loop to serve the request, the loading step is carried out on the main thread.
    EXPECT_TRUE(withLoop.output.contains("made: 1 main: 1")) << withLoop.output.toStdString();
    const auto withoutLoop = korvaneRunTestChild(QStringLiteral("filterFactoryFromWorker"), {}, chainTestFiltersEnvironment(filters));
    EXPECT_EQ(withoutLoop.exitCode, 0);
    // Handing the step to a main thread stuck in join() would never finish, so the worker has to
    // load by itself.
    EXPECT_TRUE(withoutLoop.output.contains("made: 1 main: 0")) << withoutLoop.output.toStdString();
}

// An archive naming a unit's filter makes the factory load that unit before decoding.
KORVANE_TEST_CHILD(filterChainLoadsUnit)
{
    // The archive is binary and travels as a command line argument, hence base64.
    const QByteArray archive = QByteArray::fromBase64(arguments.value(0).toLatin1());
    // Must print 0: otherwise decoding could succeed without loading anything.
    std::printf("known before: %d\n", KPClassRegistry::shared().classExists(QStringLiteral("A")));
    const auto chain = kpObjectFromValue<KUFilterChainWrapper>(KPKeyedUnarchiver::unarchiveObjectWithData(archive));
    // The name of the filter behind the output shows that the unit's filter itself was decoded;
    // "-" stands for a missing chain or output.
    std::printf("decoded: %d output: %s\n", chain != nullptr,
                chain && chain->outputConnection() ? qPrintable(chain->outputConnection()->exportingFilter()->name()) : "-");
    std::fflush(stdout);
    return 0;
}

TEST(KUFilterChainWrapper, ArchiveNamingAUnitLoadsIt)
{
    QTemporaryDir dir;
    const QString filters = chainTestMakeFiltersFolder(dir);
    // Loads the unit directly in this process, without the factory, just to build a chain that
    // contains its filter.
    ASSERT_TRUE(KPPlugIn::loadPlugIn(filters + QStringLiteral("/A.plugin")));
    auto unit = KPFilterRegistry::shared().filterWithName(QStringLiteral("A"));
    ASSERT_TRUE(unit);
    auto controls = KPFilterRegistry::shared().filterWithName(QStringLiteral("CIColorControls"));
    auto chain = std::make_shared<KUFilterChainWrapper>();
    chain->concatenateFiltersFromArray({controls, unit});
    chain->exportInputImageKeyForFilter(controls);
    chain->exportOutputImageKeyForFilter(unit);
    const QByteArray archive = KPKeyedArchiver::archivedDataWithRootObject(kpObjectValue(chain));
    ASSERT_FALSE(archive.isEmpty());
    // The child starts without the unit and gets only the archive and the folder, so the filter's
    // name in the archive has to trigger the loading.
    const auto result = korvaneRunTestChild(QStringLiteral("filterChainLoadsUnit"), {QString::fromLatin1(archive.toBase64())},
                                            chainTestFiltersEnvironment(filters));
    EXPECT_TRUE(result.output.contains("known before: 0")) << result.output.toStdString();
    EXPECT_TRUE(result.output.contains("decoded: 1 output: A")) << result.output.toStdString();
}

} // namespace
