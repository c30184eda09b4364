/*
 * Checks the maker that bakes ALEXA looks on this computer, from the look file to the zipped
 * .cube. The fixture gives each of its tests a temporary folder and a creator with an empty host,
 * and skips them when the creator isn't available. Archives are read back by Python's zipfile, and
 * with OpenColorIO present the cube is compared point by point with a separately built reference.
 * The zip functions are tested without the fixture, so they run even without the look filter, and
 * a child process covers the case where the filter is missing.
 */
#include "app/exchange/formats/lutcreator/KLCLUTCreator.h"
#include "app/exchange/formats/lutcreator/KLCLUTMaker.h"
#include "app/exchange/formats/lutcreator/tests/KLCLUTServiceTestSupport.h"
#include "grading/model/KIDAlexaLookGradeProxy.h"
#include "platform/core/tests/main/KorvaneTestChild.h"

#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

#if KORVANE_HAVE_OPENCOLORIO
#include "plugins/filters/tests/KVAlexaLookOracle.h"
#include <OpenColorIO/OpenColorIO.h>
namespace OCIO = OCIO_NAMESPACE;
#endif

namespace {

// The archive's entry names and the first entry's bytes, read by python3's zipfile.
bool readArchive(const QString& archive, QStringList* names, QByteArray* first)
{
    // testzip() checks the stored checksums, and a failed assertion makes Python exit with a
    // non-zero code, so a damaged archive comes back as false. The script prints the names one per
    // line, then an empty line, then the raw bytes of the first entry.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, zipfile\n"
                                 "z = zipfile.ZipFile(sys.argv[1])\n"
                                 "assert z.testzip() is None\n"
                                 "names = z.namelist()\n"
                                 "sys.stdout.buffer.write(('\\n'.join(names) + '\\n\\n').encode())\n"
                                 "sys.stdout.buffer.write(z.read(names[0]) if names else b'')\n"),
                  archive});
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return false;
    const QByteArray output = python.readAllStandardOutput();
    // The first empty line ends the names: "a.cube\n\nTITLE" splits at 6, which leaves "a.cube"
    // before it and "TITLE" from 8 on. Empty lines inside the entry do no harm because the search
    // stops at the first.
    const qsizetype split = output.indexOf("\n\n");
    *names = QString::fromUtf8(output.left(split)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    *first = output.mid(split + 2);
    return true;
}

class KLCLocalLUTMakerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mFolder.isValid());
        // An empty host selects the maker on this computer instead of the service.
        mCreator = std::make_unique<KLCRecordingCreator>(QString());
        if (!mCreator->creator->isAvailable())
            GTEST_SKIP() << "the ALEXA look filter unit is not built";
    }
    QTemporaryDir mFolder;
    std::unique_ptr<KLCRecordingCreator> mCreator;
};

TEST_F(KLCLocalLUTMakerTest, BakesTheLookIntoTheOnlyCubeEntryOfAnArchive)
{
    EXPECT_EQ(mCreator->creator->makerDescription(), QStringLiteral("On this computer (ALEXA look filter)"));
    const QString look = klcWriteLook(mFolder.path(), QStringLiteral("My_Look.xml"));
    const QString archive = QDir(mFolder.path()).filePath(QStringLiteral("out/My_Look.zip"));
    // The folder has to exist beforehand: the archive writer fails on a missing one, as the zip
    // test below shows.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(archive).path()));
    ASSERT_TRUE(mCreator->write({look}, {archive}));
    EXPECT_TRUE(mCreator->pauses().isEmpty()) << "the local maker has no pause";
    // With no texts at all the index is -1, for which value() returns an empty string, so the test
    // fails cleanly instead of reading outside the list.
    EXPECT_EQ(mCreator->stepTexts.value(mCreator->stepTexts.size() - 1), QStringLiteral("Idle"));

    QStringList names;
    QByteArray cube;
    ASSERT_TRUE(readArchive(archive, &names, &cube));
    EXPECT_EQ(names, QStringList{QStringLiteral("My_Look.cube")});
    EXPECT_TRUE(cube.startsWith("TITLE \"My_Look\"\n"));
    EXPECT_TRUE(cube.contains("\nLUT_3D_SIZE 33\n"));
    // 33 * 33 * 33 is 35937 points, so 35942 newlines are expected, which also means that the last
    // point's line must end with one.
    EXPECT_EQ(cube.count('\n'), 33 * 33 * 33 + 5) << "the title, the header's four lines and one line per point";
}

#if KORVANE_HAVE_OPENCOLORIO
// The .cube read by OpenColorIO on its own lattice, against the look built from OpenColorIO's
// transforms: with the unit's own tone map when the look has none, else with the look's.
TEST_F(KLCLocalLUTMakerTest, TheCubeIsTheLookAsOpenColorIOBuildsIt)
{
    struct Row
    {
        const char* name;
        float lights[3];
        bool identityToneMap;
    };
    // The rows cover the plain look, printer lights of both signs with green at zero, and a look
    // that brings its own tone map.
    const Row rows[] = {
        {"My_Look", {0, 0, 0}, false},
        {"Printer_Lights", {0.5f, 0.0f, -0.2f}, false},
        {"Own_Tone_Map", {0, 0, 0}, true},
    };
    constexpr int n = 33;
    std::vector<float> lattice;
    // Each point is a cube node, such as r = 16 giving 16 / 32 = 0.5, so interpolation between
    // nodes adds no error of its own. The order of the points is free, because both sides are
    // evaluated by colour and not by position in the file. The fourth value is alpha.
    for (int r = 0; r < n; ++r)
        for (int g = 0; g < n; ++g)
            for (int b = 0; b < n; ++b)
                lattice.insert(lattice.end(), {float(r) / (n - 1), float(g) / (n - 1), float(b) / (n - 1), 1.0f});
    const long count = long(n) * n * n;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString look = klcWriteLook(mFolder.path(), QLatin1String(row.name) + ".xml", row.lights,
                                          row.identityToneMap ? KIDAlexaLookGradeProxy::linearToneMapData() : QByteArray());
        const QString archive = QDir(mFolder.path()).filePath(QLatin1String(row.name) + ".zip");
        ASSERT_TRUE(mCreator->write({look}, {archive}));
        QStringList names;
        QByteArray cube;
        ASSERT_TRUE(readArchive(archive, &names, &cube));
        const QString cubePath = QDir(mFolder.path()).filePath(QLatin1String(row.name) + ".cube");
        QFile file(cubePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(cube);
        file.close();

        auto transform = OCIO::FileTransform::Create();
        transform->setSrc(cubePath.toUtf8().constData());
        transform->setInterpolation(OCIO::INTERP_TETRAHEDRAL);
        // apply() overwrites the image it is given, so the lattice is copied here and again for
        // the reference and stays intact for the identity check.
        std::vector<float> read = lattice;
        OCIO::PackedImageDesc readImage(read.data(), count, 1, 4);
        OCIO::Config::CreateRaw()->getProcessor(transform)->getDefaultCPUProcessor()->apply(readImage);

        auto toneMap = OCIO::Lut1DTransform::Create(1024, false);
        toneMap->setInterpolation(OCIO::INTERP_LINEAR);
        QFile toneMapFile(QStringLiteral(KORVANE_FILTERS_BUILD_DIR
                                         "/KorvaneAlexaFennick.plugin/Resources/AlexaV3_K1S1_LogC2Video_EE_lustre1d.lut"));
        // The table is opened for the identity row as well, though its values are not used there,
        // so each row needs the file.
        ASSERT_TRUE(toneMapFile.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = toneMapFile.readAll().split('\n');
        for (unsigned long i = 0; i < 1024; ++i) {
            // The table's columns are taken in reverse: the fourth becomes red, the third green
            // and the second blue, while the first is skipped. Dividing by 65535 maps the 16-bit
            // range to 0 to 1. The identity row uses i / 1023 instead, so entry 1023 is exactly 1.
            const QList<QByteArray> columns = lines.value(qsizetype(i)).simplified().split(' ');
            if (row.identityToneMap)
                toneMap->setValue(i, float(i) / 1023, float(i) / 1023, float(i) / 1023);
            else
                toneMap->setValue(i, float(columns.value(3).toDouble() / 65535.0),
                                  float(columns.value(2).toDouble() / 65535.0), float(columns.value(1).toDouble() / 65535.0));
        }
        // Slope, offset, power and saturation repeat the numbers klcWriteLook() writes. Changing
        // one place without the other makes the comparison fail.
        const KVTAlexaLook oracle{
            {1.1, 1.0, 0.9}, {0.01, 0.0, -0.01}, {1.0, 1.1, 1.0}, 0.8, {row.lights[0], row.lights[1], row.lights[2]}, 3906};
        std::vector<float> expected = lattice;
        OCIO::PackedImageDesc expectedImage(expected.data(), count, 1, 4);
        kvtAlexaLookProcessor(oracle, toneMap)->apply(expectedImage);
        double worst = 0.0, fromIdentity = 0.0;
        for (std::size_t i = 0; i < lattice.size(); ++i) {
            // Leaves out alpha, at indexes 3, 7, 11 and so on, since the cube describes colour
            // alone.
            if (i % 4 == 3)
                continue;
            worst = std::max(worst, double(std::fabs(read[i] - expected[i])));
            fromIdentity = std::max(fromIdentity, double(std::fabs(read[i] - lattice[i])));
        }
        EXPECT_LT(worst, 1e-3);
        // Guards against a comparison that passes because nothing happened: at least one channel
        // has to move by more than 0.05 from its input.
        EXPECT_GT(fromIdentity, 0.05) << "the LUT is the identity";
    }
}
#endif

TEST_F(KLCLocalLUTMakerTest, MakesIridasOnlyAndKeepsAnUnreadableLookFromTheArchive)
{
    const QString look = klcWriteLook(mFolder.path(), QStringLiteral("look.xml"));
    const QString archive = QDir(mFolder.path()).filePath(QStringLiteral("look.zip"));
    // A format the local maker doesn't make is refused with a message in the status and no
    // archive. That absence also matters for the last check of this test.
    EXPECT_FALSE(mCreator->write({look}, {archive}, QStringLiteral("cineon")));
    EXPECT_EQ(mCreator->creator->status(), KLCLocalFormatMessage);
    EXPECT_FALSE(QFile::exists(archive));
    {
        // A creator that no shared pointer owns runs too; its failures reach no delegate.
        KLCLUTCreator alone;
        // Starts as true, so the expectation below can pass only if the call itself returned
        // false.
        bool result = true;
        std::thread worker([&] { result = alone.writeLUTForLook(look, QStringLiteral("cineon"), archive); });
        worker.join();
        QCoreApplication::processEvents();
        EXPECT_FALSE(result);
        // The same refusal left KLCLocalFormatMessage in the status of the shared creator above;
        // without a shared owner the status stays empty.
        EXPECT_EQ(alone.status(), QString());
    }

    const QString broken = QDir(mFolder.path()).filePath(QStringLiteral("broken.xml"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The text stops inside two open elements, so it is not well-formed XML.
    file.write("<adicam><Saturation>");
    file.close();
    // Listed after the broken look is written, so that file is in both lists and any difference
    // comes from the failed run, be it an archive or a leftover temporary file, hidden ones
    // included.
    const QStringList before = klcFilesUnder(mFolder.path());
    EXPECT_FALSE(mCreator->write({broken}, {archive}));
    EXPECT_TRUE(mCreator->creator->status().contains(QLatin1String("broken.xml")));
    EXPECT_EQ(klcFilesUnder(mFolder.path()), before);

    // An empty destination: the look's folder and the look's name.
    EXPECT_TRUE(
        mCreator->onWorker([&](KLCLUTCreator& c) { return c.writeLUTForLook(look, QStringLiteral("iridas"), QString()); }));
    // The path is the one refused earlier, and the listing above showed no archive there, so this
    // file can come only from the call with the empty destination: the look's folder plus "look"
    // plus ".zip".
    EXPECT_TRUE(QFile::exists(archive));
}

TEST(KLCLocalLUTMaker, WritesAZipThatAnotherReaderTakes)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // An empty entry, a short one and one of 300000 bytes, which is more than a 16-bit length can
    // hold. The umlaut in the name tests its encoding: Python reads a name as UTF-8 only if the
    // entry is flagged so, and otherwise decodes it as code page 437.
    for (const QByteArray& data : {QByteArray(), QByteArray("LUT_3D_SIZE 2\n"), QByteArray(300000, 'x')}) {
        const QByteArray archive = KLCLocalLUTMaker::zipWithEntry(QStringLiteral("Tag über Nacht.cube"), data, nullptr);
        ASSERT_TRUE(archive.startsWith(QByteArray("PK\x03\x04", 4)));
        // The same path serves all three rounds, so the second and third also check that an
        // existing archive is replaced.
        const QString path = QDir(folder.path()).filePath(QStringLiteral("a.zip"));
        QString error;
        ASSERT_TRUE(klcWriteArchive(path, archive, &error)) << error.toStdString();
        QStringList names;
        QByteArray entry;
        ASSERT_TRUE(readArchive(path, &names, &entry));
        EXPECT_EQ(names, QStringList{QStringLiteral("Tag über Nacht.cube")});
        EXPECT_EQ(entry, data);
    }
    QString error;
    // The folder "missing" doesn't exist. The write has to fail with a message, and the listing
    // below shows that neither the folder's file nor a temporary one was left behind.
    EXPECT_FALSE(klcWriteArchive(QDir(folder.path()).filePath(QStringLiteral("missing/a.zip")), "PK", &error));
    EXPECT_TRUE(error.startsWith(QLatin1String("ERROR: Couldn't write file"))) << error.toStdString();
    EXPECT_EQ(klcFilesUnder(folder.path()), QStringList{QStringLiteral("a.zip")});
}

} // namespace

// Runs in a process of its own and reports through its output and exit code, where 0 means that
// the creator is not available, as the parent test expects.
KORVANE_TEST_CHILD(lutCreatorWithoutFilter)
{
    KLCRecordingCreator creator{QString()};
    std::printf("available %d reason \"%s\" line \"%s\"\n", int(creator.creator->isAvailable()),
                qPrintable(creator.creator->unavailableReason()), qPrintable(creator.creator->makerDescription()));
    return creator.creator->isAvailable() ? 1 : 0;
}

TEST(KLCLocalLUTMaker, WithoutTheLookFilterTheCreatorIsNotAvailable)
{
    // An empty folder stands in for the installed filters. The variable goes to a child process,
    // so it is set from that process's start and the other tests here keep their filters.
    QTemporaryDir filters;
    ASSERT_TRUE(filters.isValid());
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("KORVANE_FILTERS_DIR"), filters.path());
    const KorvaneChildResult result = korvaneRunTestChild(QStringLiteral("lutCreatorWithoutFilter"), {}, environment);
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
    // The reason is printed bare and again inside the maker's description, so both ways of telling
    // the user are checked for the same wording.
    EXPECT_TRUE(result.output.contains("reason \"The ALEXA look filter is not installed\""));
    EXPECT_TRUE(result.output.contains("line \"Not available: The ALEXA look filter is not installed\""));
}
