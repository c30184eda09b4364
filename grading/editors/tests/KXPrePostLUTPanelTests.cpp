// The pre/post LUT panel over real extended CDL proxies: imports through the LUT readers under
// the order's key, refusals with their alert, the presets, clearing, and the channel curves and
// lattice it shows (the curves against OpenColorIO reading the same file).

#include "grading/editors/KGCurveDisplayView.h"
#include "grading/editors/KXPrePostLUTPanelViewController.h"
#include "grading/editors/tests/KXEditorsTestSupport.h"
#include "grading/model/KG3DLUT.h"
#include "grading/model/KIDExtendedCDLGradeProxy.h"
#include "grading/model/lattice/KGCube.h"
#include "grading/model/ui/GlueOpenGLView.h"
#include "logging/KLUsageLogger.h"
#include "logging/KULogger.h"
#include "logging/KUUnitTestAppender.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPPresenter.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>

#if KORVANE_HAVE_OPENCOLORIO
#include <OpenColorIO/OpenColorIO.h>
namespace OCIO = OCIO_NAMESPACE;
#endif

namespace {

// Serves both to script the answer to the alert and to count the alerts raised, so it must match
// the panel's text exactly.
const QString kAlert = QStringLiteral("Couldn't load 3D LUT file!");

// A LUT with cross-talk between the channels, inside 0 … 1.
void crossTalk(double r, double g, double b, double out[3])
{
    // The weights of each channel add up to 1 at white, so white maps to 1, 1, 1 and no input from
    // 0 to 1 leaves that range. Every output depends on all three inputs, so a reader that mixed
    // up the axes would give different values.
    out[0] = 0.7 * r + 0.2 * g * g + 0.1 * b;
    // The constant lifts black: an input of 0, 0, 0 gives 0, 0.05, 0.
    out[1] = 0.05 + 0.6 * g + 0.25 * r * b + 0.1 * r;
    out[2] = 0.8 * b * b + 0.15 * r + 0.05 * g;
}

// Writes a .cube file of n³ rows with red running fastest, the order that format uses. The grid
// divides by n - 1, so with 33 points the step is 1/32 and the last point is exactly 1; n must be
// at least 2.
QByteArray cubeText(int n)
{
    QByteArray text = "TITLE \"cross talk\"\nLUT_3D_SIZE " + QByteArray::number(n) + "\n";
    double out[3];
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                crossTalk(r / double(n - 1), g / double(n - 1), b / double(n - 1), out);
                // Fixed notation with six decimals, which keeps the text error far below the
                // one-in-4095 step used when the curves are compared.
                text += QByteArray::number(out[0], 'f', 6) + ' ' + QByteArray::number(out[1], 'f', 6) + ' ' +
                        QByteArray::number(out[2], 'f', 6) + '\n';
            }
    return text;
}

// Writes a .3dl file: a first line with the input grid, then n³ rows of integers with blue running
// fastest, the reverse of the .cube order.
QByteArray threeDLText(int n)
{
    QByteArray text;
    // The grid runs from 0 to 1023. For 32 points the step is 33, giving 0, 33, 66 and so on up to
    // 1023, with a newline instead of a space after the last number.
    for (int i = 0; i < n; ++i)
        text += QByteArray::number(qRound(i * 1023.0 / (n - 1))) + (i + 1 < n ? " " : "\n");
    double out[3];
    for (int r = 0; r < n; ++r)
        for (int g = 0; g < n; ++g)
            for (int b = 0; b < n; ++b) {
                crossTalk(r / double(n - 1), g / double(n - 1), b / double(n - 1), out);
                // Outputs are rounded to 0 … 4095: the lifted green at black, 0.05, is written as
                // 205.
                text += QByteArray::number(qRound(out[0] * 4095)) + ' ' + QByteArray::number(qRound(out[1] * 4095)) + ' ' +
                        QByteArray::number(qRound(out[2] * 4095)) + '\n';
            }
    return text;
}

// A panel with its view built, an extended CDL proxy and a scripted presenter in place of real
// dialogs. The temporary directory is declared first, so it outlives the other members and takes
// the written files with it at the end.
struct LUTPanel
{
    LUTPanel()
    {
        KPUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("import3DLUTPath"));
        auto scripted = std::make_unique<KPScriptedPresenter>();
        // The raw pointer is taken before ownership moves to KPPresenter. It serves the tests
        // until the destructor installs null.
        presenter = scripted.get();
        // Messages are gathered rather than raised at once; the tests check at their end that the
        // list is empty.
        presenter->setFailureHandler([this](const QString& message) { failures << message; });
        KPPresenter::install(std::move(scripted));
        panel = std::make_shared<KXPrePostLUTPanelViewController>();
        // The view is built before the grade is set, so there are controls and a lattice to update
        // when the grade arrives.
        panel->view();
        panel->setCurrentGradeProxy(proxy);
    }
    ~LUTPanel()
    {
        // The panel is torn down while the presenter is still installed. The presenter goes next,
        // because its failure handler captures this object.
        panel->teardown();
        KPPresenter::install(nullptr);
        KPUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("import3DLUTPath"));
    }
    // Returns the full path of the new file. The QFile closes when it goes out of scope, so the
    // text is on disk before the caller hands the path to the panel.
    QString write(const QString& name, const QByteArray& text)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }
    int alerts() const
    {
        int count = 0;
        // Counts the alerts with this text; open panels and other calls in the same record add 0.
        for (const auto& call : presenter->calls())
            count += call.kind == QLatin1String("alert") && call.text == kAlert ? 1 : 0;
        return count;
    }
    std::shared_ptr<KG3DLUT> lutAt(qint64 position) const
    {
        // Null both when nothing is stored at the position and when what is stored is not a
        // KG3DLUT.
        return std::dynamic_pointer_cast<KG3DLUT>(proxy->lookupTableAtPosition(position));
    }

    QTemporaryDir dir;
    KPScriptedPresenter* presenter = nullptr;
    QStringList failures;
    std::shared_ptr<KIDExtendedCDLGradeProxy> proxy = std::make_shared<KIDExtendedCDLGradeProxy>();
    std::shared_ptr<KXPrePostLUTPanelViewController> panel;
};

} // namespace

// Each case loads into an empty grade, checks what the panel shows, then clears it again. The
// order decides the key: "cdl-lut" stores under 10, "lut-cdl" under -10.
TEST(KXPrePostLUTPanel, ImportsTheAcceptedFilesUnderTheOrdersKeyAndShowsThem)
{
    struct Case
    {
        const char* file;
        QByteArray text;
        const char* order;
        qint64 key;
        quint64 size;
    };
    const Case cases[] = {
        {"a.cube", cubeText(32), "cdl-lut", 10, 32},
        {"b.cube", cubeText(33), "cdl-lut", 10, 33},
        {"c.3dl", threeDLText(32), "cdl-lut", 10, 32},
        {"d.cube", cubeText(33), "lut-cdl", -10, 33},
    };
    for (const Case& c : cases) {
        LUTPanel f;
        SCOPED_TRACE(c.file);
        f.proxy->setOrderString(QString::fromLatin1(c.order));
        EXPECT_FALSE(f.panel->clearButton()->isEnabled());
        // Starts recording after the order is set, so the single announcement counted below
        // belongs to the import alone.
        KXAnnouncedKeys announced(f.proxy.get(), {QStringLiteral("lookupTables.description")});
        ASSERT_TRUE(f.panel->load3DLUTFromPath(f.write(QString::fromLatin1(c.file), c.text)));
        EXPECT_EQ(announced.announced.size(), 1);
        const auto lut = f.lutAt(c.key);
        ASSERT_TRUE(lut);
        // The opposite key must stay empty; a LUT stored on both sides would also pass the check
        // above.
        EXPECT_FALSE(f.lutAt(-c.key));
        EXPECT_EQ(lut->lutSize(), c.size);
        EXPECT_EQ(f.panel->cube(), lut);
        EXPECT_TRUE(f.panel->clearButton()->isEnabled());
        // Channels count from 0, so green is channel 1.
        EXPECT_EQ(f.panel->toneMapLUTViewGreen()->curveData(), lut->curveDataForChannel(1));
        const auto world = f.panel->cubeView()->actualWorld();
        ASSERT_TRUE(world);
        // The lattice has seven points a side whether the LUT has 32 or 33.
        EXPECT_EQ(world->cubeSize(), 7);
        // The lattice holds the LUT's display resample, not the identity.
        const auto expected = KGCube::cubeWithSize(7, 0);
        // Builds the expected lattice by the same route, from the LUT's display data. The data
        // must fit the size, hence the check on the result.
        ASSERT_TRUE(expected->setSerializedData(lut->lutDataForDisplay()));
        EXPECT_EQ(world->lutFloatData(), expected->lutFloatData());
        EXPECT_NE(world->lutFloatData(), KGCube::cubeWithSize(7, 0)->lutFloatData());
        EXPECT_EQ(f.alerts(), 0);

        f.panel->clear3DLUT();
        EXPECT_FALSE(f.lutAt(c.key));
        EXPECT_FALSE(f.panel->cube());
        EXPECT_FALSE(f.panel->clearButton()->isEnabled());
        EXPECT_EQ(f.panel->cubeView()->actualWorld()->cubeSize(), 7);
        // Clearing puts a new lattice of the same size in place and does not go on showing the
        // loaded one.
        EXPECT_NE(f.panel->cubeView()->actualWorld(), world);
        EXPECT_TRUE(f.panel->toneMapLUTViewRed()->curveData().isEmpty());
        // With its own data gone, the view is left with the linear default curve.
        EXPECT_EQ(f.panel->toneMapLUTViewRed()->defaultCurveData(), KGCurveDisplayView::linearToneMapLUTUnsignedShortData());
    }
}

TEST(KXPrePostLUTPanel, RefusedFilesRaiseTheAlertAndLeaveTheGradeAlone)
{
    struct Case
    {
        const char* file;
        QByteArray text;
    };
    // Each row breaks one rule: a size of 17, a size of 33 that is accepted for .cube but not for
    // .3dl, an extension in capitals, an unknown extension around valid text, and an accepted size
    // followed by a row with two numbers instead of three.
    const Case cases[] = {
        {"small.cube", cubeText(17)},
        {"large.3dl", threeDLText(33)},
        {"upper.CUBE", cubeText(33)},
        {"other.txt", cubeText(33)},
        {"garbage.cube", QByteArray("LUT_3D_SIZE 33\n0.1 0.2\n")},
    };
    for (const Case& c : cases) {
        LUTPanel f;
        SCOPED_TRACE(c.file);
        f.proxy->setOrderString(QStringLiteral("cdl-lut"));
        // The answer has to be scripted before the load, because the alert comes up during the
        // call.
        f.presenter->answerAlert(kAlert, KPAlertFirstButtonReturn);
        KXAnnouncedKeys announced(f.proxy.get(), {QStringLiteral("lookupTables.description")});
        EXPECT_FALSE(f.panel->load3DLUTFromPath(f.write(QString::fromLatin1(c.file), c.text)));
        EXPECT_EQ(f.alerts(), 1);
        ASSERT_FALSE(f.presenter->calls().isEmpty());
        const KPAlert& alert = f.presenter->calls().last().alert;
        EXPECT_EQ(alert.style, KPAlertStyle::Critical);
        EXPECT_EQ(alert.informativeText,
                  QStringLiteral("The file couldn't be opened or is in a wrong format.\n\nSupported formats are Speedgrade "
                                 ".cube with size 32 and 33, Assimilate Scratch .3dl with size 32"));
        EXPECT_EQ(alert.buttons, QStringList{QStringLiteral("OK")});
        // Not even a passing change is allowed: a LUT stored and then taken back would have been
        // announced.
        EXPECT_TRUE(announced.announced.isEmpty());
        EXPECT_TRUE(f.proxy->sortedLookupTableKeys().isEmpty());
        EXPECT_TRUE(f.failures.isEmpty());
    }
}

TEST(KXPrePostLUTPanel, TheOpenPanelLoadsEachFileInTurnAndRemembersTheFirstsFolder)
{
    LUTPanel f;
    f.proxy->setOrderString(QStringLiteral("cdl-lut"));
    // The middle file is junk on purpose. One alert must be raised for it, and the third file must
    // still be loaded after it.
    const QStringList paths{f.write(QStringLiteral("one.cube"), cubeText(32)), f.write(QStringLiteral("two.cube"), "junk\n"),
                            f.write(QStringLiteral("three.3dl"), threeDLText(32))};
    f.presenter->answerAlert(kAlert, KPAlertFirstButtonReturn);
    f.presenter->answerOpenPanel({KPModalResponseOK, paths});
    f.panel->load3DLUT();
    EXPECT_EQ(f.alerts(), 1);
    ASSERT_TRUE(f.lutAt(10));
    // All three go to the same key, so the last one that loads is the one left in the grade.
    EXPECT_EQ(f.lutAt(10)->name(), QStringLiteral("three.3dl"));
    // The open panel is the first recorded call, as the alert for the second file can come only
    // after the files were chosen.
    const KPOpenPanelOptions& options = f.presenter->calls().first().openOptions;
    EXPECT_EQ(options.title, QStringLiteral("Import 3D LUT File (.cube and .3dl)"));
    EXPECT_TRUE(options.allowsMultipleSelection);
    EXPECT_FALSE(options.canChooseDirectories);
    EXPECT_EQ(options.allowedFileTypes, (QStringList{QStringLiteral("cube"), QStringLiteral("3dl")}));
    // No folder is stored yet, so the panel is given none to start in.
    EXPECT_TRUE(options.directory.isEmpty());
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("import3DLUTPath")), f.dir.path());

    // Cancelling keeps the folder and the grade; the next panel starts in the folder.
    defaults.setString(QStringLiteral("/kept"), QStringLiteral("import3DLUTPath"));
    // The stored folder was just replaced by a marker that matches none of the files. Finding it
    // in the options shows that it is read, and finding it afterwards shows that cancelling does
    // not overwrite it.
    f.presenter->answerOpenPanel({KPModalResponseCancel, {}});
    f.panel->load3DLUT();
    EXPECT_EQ(f.presenter->calls().last().openOptions.directory, QStringLiteral("/kept"));
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("import3DLUTPath")), QStringLiteral("/kept"));
    EXPECT_EQ(f.lutAt(10)->name(), QStringLiteral("three.3dl"));
    EXPECT_TRUE(f.failures.isEmpty()) << f.failures.join(QLatin1Char('\n')).toStdString();
}

TEST(KXPrePostLUTPanel, PresetsByTagAndBothKeysShowTheOneAtTen)
{
    LUTPanel f;
    f.proxy->setOrderString(QStringLiteral("lut-cdl"));
    ASSERT_FALSE(KXPrePostLUTPanelViewController::presetLUTFolder().isEmpty()) << "the preset LUTs are built";
    for (const QString& file : KXPrePostLUTPanelViewController::presetLUTFileNames())
        EXPECT_TRUE(QFile::exists(KXPrePostLUTPanelViewController::presetLUTFolder() + QLatin1Char('/') + file))
            << file.toStdString();
    // The preset goes through the order like any import: with "lut-cdl" it lands under -10.
    f.panel->loadPreset3DLUT(20, QStringLiteral("ALEXA Rec 709"));
    ASSERT_TRUE(f.lutAt(-10));
    EXPECT_EQ(f.lutAt(-10)->name(), QStringLiteral("AlexaNeutral.cube"));
    EXPECT_EQ(f.lutAt(-10)->lutSize(), 33u);

    auto appender = std::make_shared<KUUnitTestAppender>(3);
    // The appender listens just for the one call below, so the message found must come from the
    // unknown preset.
    KULogger::sharedLogger().subscribe(appender);
    f.panel->loadPreset3DLUT(5, QStringLiteral("Mystery"));
    KULogger::sharedLogger().unsubscribe(appender);
    bool logged = false;
    for (const KULogItemRef& item : appender->receivedLogItems())
        logged |= item->message() == QStringLiteral("Unknown preset lut Mystery with tag: 5");
    EXPECT_TRUE(logged);
    // The preset loaded earlier is still the sole table, so an unknown tag neither clears nor
    // replaces it.
    EXPECT_EQ(f.proxy->sortedLookupTableKeys(), QList<qint64>{-10});
    bool counted = false;
    // The use is counted even though the tag is unknown. Comparing the end of the key leaves room
    // for whatever prefix the logger puts before it.
    for (const QVariant& row : KLUsageLogger::sharedUsageLogger().updaterProfileData())
        counted |= row.toMap().value(QStringLiteral("key")).toString().endsWith(QStringLiteral("vellicor.cdl.loadPreset.5"));
    EXPECT_TRUE(counted);

    // The pop-up's item sends its tag.
    QComboBox* popUp = f.panel->lutPopUpButton();
    // Items are found by the tag in their data, not by text or position. A missing tag gives -1,
    // which must not reach the signal below.
    const int index = popUp->findData(qint64(10));
    ASSERT_GE(index, 0);
    // QComboBox sends activated for a user's choice and not when the index is set in code, so the
    // signal is emitted directly.
    emit popUp->activated(index);
    EXPECT_EQ(f.lutAt(-10)->name(), QStringLiteral("SLog1.cube"));

    // A grade holding LUTs under both keys shows the one under 10, whatever its order.
    auto both = std::make_shared<KIDExtendedCDLGradeProxy>();
    f.panel->setCurrentGradeProxy(both);
    // The order is changed between the two imports to steer them to different keys: ten.cube goes
    // under 10, then minus.cube under -10. The second is both newer and on the side of the current
    // order, so showing ten.cube proves that key 10 wins.
    both->setOrderString(QStringLiteral("cdl-lut"));
    f.panel->load3DLUTFromPath(f.write(QStringLiteral("ten.cube"), cubeText(32)));
    both->setOrderString(QStringLiteral("lut-cdl"));
    f.panel->load3DLUTFromPath(f.write(QStringLiteral("minus.cube"), cubeText(33)));
    EXPECT_EQ(f.panel->cube()->name(), QStringLiteral("ten.cube"));
}

#if KORVANE_HAVE_OPENCOLORIO
TEST(KXPrePostLUTPanel, ChannelCurvesEqualOpenColorIOAlongEachAxis)
{
    for (const char* name : {"oracle.cube", "oracle.3dl"}) {
        LUTPanel f;
        SCOPED_TRACE(name);
        const bool cube = QByteArray(name).endsWith("cube");
        const QString path = f.write(QString::fromLatin1(name), cube ? cubeText(33) : threeDLText(32));
        ASSERT_TRUE(f.panel->load3DLUTFromPath(path));
        const int n = int(f.panel->cube()->lutSize());
        // A raw config is enough, since the file transform needs no colour spaces.
        auto config = OCIO::Config::CreateRaw();
        auto transform = OCIO::FileTransform::Create();
        transform->setSrc(path.toStdString().c_str());
        // The inputs below lie exactly on the grid points, where linear interpolation returns the
        // stored values, so the comparison does not depend on how either side interpolates.
        transform->setInterpolation(OCIO::INTERP_LINEAR);
        auto cpu = config->getProcessor(transform)->getDefaultCPUProcessor();
        KGCurveDisplayView* views[3] = {f.panel->toneMapLUTViewRed(), f.panel->toneMapLUTViewGreen(),
                                        f.panel->toneMapLUTViewBlue()};
        for (int channel = 0; channel < 3; ++channel) {
            // One pixel for each grid point, with one channel rising from 0 to 1 and the other two
            // at 0. For red with 33 points, i = 16 gives 0.5, 0, 0, which the cross-talk turns
            // into a red of 0.35.
            std::vector<float> rgb(size_t(n) * 3, 0.0f);
            for (int i = 0; i < n; ++i)
                rgb[size_t(i * 3 + channel)] = float(i) / float(n - 1);
            // The descriptor refers to the vector's memory and does not copy it, so apply
            // overwrites the inputs with the results that are read below.
            OCIO::PackedImageDesc image(rgb.data(), long(n), 1, 3);
            cpu->apply(image);
            const QByteArray shown = views[channel]->curveData();
            // Two bytes for each point. The size is checked before the bytes are read as 16-bit
            // codes, so the loop cannot run past the data.
            ASSERT_EQ(shown.size(), n * 2);
            const auto* codes = reinterpret_cast<const quint16*>(shown.constData());
            // The curve is stored in steps of 1/4095, so one step is allowed for rounding, plus a
            // little for float error. A red of 0.35 is code 1433, or 0.34994.
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR(codes[i] / 4095.0, rgb[size_t(i * 3 + channel)], 1.0 / 4095.0 + 1e-6) << channel << " " << i;
        }
    }
}
#endif

TEST(KXPrePostLUTPanel, TheFirstLatticeGivesWayToTheLUTsOwn)
{
    auto panel = std::make_shared<KXPrePostLUTPanelViewController>();
    panel->view();
    // Before any grade is set the lattice has 16 points a side, not the 7 used once a LUT is
    // shown.
    ASSERT_EQ(panel->cubeView()->actualWorld()->cubeSize(), 16);
    EXPECT_TRUE(panel->cubeView()->transparentBackground());
    EXPECT_TRUE(panel->cubeView()->lighterAcceleration());
    // A grade that already holds a LUT: its 7³ display resample cannot go into the 16³ lattice.
    auto proxy = std::make_shared<KIDExtendedCDLGradeProxy>();
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("held.cube")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(cubeText(33));
    // The file object stays in scope, so it has to be closed here for the whole text to be on disk
    // when the panel reads it.
    file.close();
    proxy->setOrderString(QStringLiteral("cdl-lut"));
    // A first panel, without a view, is used just to put a LUT into the proxy.
    auto other = std::make_shared<KXPrePostLUTPanelViewController>();
    other->setCurrentGradeProxy(proxy);
    ASSERT_TRUE(other->load3DLUTFromPath(file.fileName()));
    auto fresh = std::make_shared<KXPrePostLUTPanelViewController>();
    // The view comes before the grade, so the 16-point lattice already exists when the LUT
    // arrives. Its 343 points do not fit the 4096 of that lattice, so a new one of size 7 must
    // take its place.
    fresh->view();
    fresh->setCurrentGradeProxy(proxy);
    ASSERT_EQ(fresh->cubeView()->actualWorld()->cubeSize(), 7);
    // A lattice of the right size could still hold the identity, which would mean that the LUT's
    // values had not been taken over.
    EXPECT_NE(fresh->cubeView()->actualWorld()->lutFloatData(), KGCube::cubeWithSize(7, 0)->lutFloatData());
    // There is no fixture here, so each panel is torn down by hand while the proxy and the panel
    // that loaded it still exist.
    fresh->teardown();
    other->teardown();
    panel->teardown();
}
