// The REDCINE-X export wizard through its panel and a scripted presenter: its texts and options,
// a cancelled save that touches nothing, and finishes that update the sidecars (the camera's
// sidecar backed up once and never replaced, a new sidecar beside a clip without one, unset
// points written from 0 to the last frame), leave a sidecar that does not parse and a missing
// clip's place alone, name them in an alert and still save the script.
#include "app/exchange/KXREDCineXExportOptionsWizardStep.h"
#include "app/exchange/KXREDCineXExportWizard.h"
#include "app/exchange/tests/KXLibraryWizardFixture.h"
#include "app/wizards/KXVideoResourceSelectionWizardStep.h"
#include "app/wizards/KXWizardPanelController.h"
#include "app/wizards/tests/KXWizardTestSupport.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXSelectionController.h"

#include <QPushButton>
#include <gtest/gtest.h>

namespace {

const QString kxRedFixture =
    QStringLiteral(KORVANE_TEST_SOURCE_DIR "/../../inputdevice/tests/fixtures/rmd/A002_C001_1219AB.RMD");

QByteArray kxRedRead(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

struct KXREDCineXWizardFixture : KXLibraryWizardFixture
{
    QString out;
    QStringList sidecars;

    KXREDCineXWizardFixture()
    {
        // Four RED clips: the fixture's sidecar, none, a sidecar that is no XML, and one whose file
        // goes missing in a test.
        for (const char* name : {"A002_C001_1219AB", "A002_C002_1219AB", "A002_C003_1219AB", "A002_C004_1219AB"}) {
            const QString clip = QString::fromLatin1(name);
            QDir(library.media).mkpath(clip + QStringLiteral(".RDC"));
            library.addClip(clip, clip + QStringLiteral(".RDC/") + clip + QStringLiteral("_001.R3D"), 1, 24.0, 0,
                            QStringLiteral("A002"));
            library.clips.last()->setImportPluginIdentifier(QStringLiteral("com.korvane.importPlugin.r3d"));
            sidecars.append(
                QDir(library.media).absoluteFilePath(clip + QStringLiteral(".RDC/") + clip + QStringLiteral(".RMD")));
        }
        QFile::copy(kxRedFixture, sidecars[0]);
        QFile broken(sidecars[2]);
        broken.open(QIODevice::WriteOnly);
        broken.write("RED binary, not XML");
        broken.close();
        library.clips[3]->setScene(QStringLiteral("14"));
        library.versions[3]->setInPoint(-1);
        library.versions[3]->setOutPointInclusive(-1);
        library.context->save();

        // The bin shown anew with its RED clips.
        selection->setCurrentFolder(library.project);
        selection->setCurrentFolder(library.bin);
        selection->setAllowNoCurrentVersion(true);
        selection->setSelectedVersions({});
        out = KPFolders::makeTemporaryFolder(QStringLiteral("redcinex"));
        for (const QString& key : {QStringLiteral("exportREDCineXPath"), KXREDCineXExportOptionsWizardStep::createTimelineKey})
            KPUserDefaults::standardUserDefaults().removeObjectForKey(key);
    }
};

} // namespace

TEST(KXREDCineXExportWizard, TitlesOptionsAndACancelledSave)
{
    KXREDCineXWizardFixture f;
    EXPECT_TRUE(KPClassRegistry::shared().classExists(QStringLiteral("KXREDCineXExportWizard")));
    QList<KXVersionRef> one{f.library.versions[3]};
    f.selection->setSelectedVersions(one);
    auto wizard = std::make_shared<KXREDCineXExportWizard>(f.selection);
    wizard->startWizard();
    KXWizardPanelController* panel = wizard->wizardPanelController().get();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->title(), QStringLiteral("Choose Clips and Media Files for REDCINE-X Lua Script Export"));
    EXPECT_EQ(panel->subTitle(), QStringLiteral("1 Clip selected from Bin Day 1"));
    panel->nextStep();
    EXPECT_EQ(panel->title(), QStringLiteral("Choose REDCINE-X Lua Options"));
    EXPECT_EQ(panel->nextButton()->text(), QStringLiteral("Save Lua…"));
    // Never set: no option at all; then the box's value.
    EXPECT_TRUE(wizard->exportOptionsWizardStepController()->output().isEmpty());
    KPUserDefaults::standardUserDefaults().setBool(true, KXREDCineXExportOptionsWizardStep::createTimelineKey);
    EXPECT_EQ(wizard->exportOptionsWizardStepController()->output(), (QVariantMap{{QStringLiteral("createTimeline"), true}}));

    f.presenter->answerSavePanel({KPModalResponseCancel, {}});
    EXPECT_FALSE(wizard->wizardShouldFinish(*panel));
    EXPECT_EQ(f.presenter->calls().last().saveOptions.nameFieldStringValue, QStringLiteral("Day 1.lua"));
    EXPECT_EQ(f.presenter->calls().last().saveOptions.title, QStringLiteral("Save REDCINE-X Lua Script"));
    EXPECT_EQ(kxRedRead(f.sidecars[0]), kxRedRead(kxRedFixture));
    EXPECT_FALSE(QFile::exists(f.sidecars[0] + QStringLiteral("..orig")));
    EXPECT_FALSE(QFile::exists(f.sidecars[1]));
    panel->hidePanel();
}

TEST(KXREDCineXExportWizard, FinishesUpdateSidecarsKeepTheFirstBackupAndReportWhatWasLeft)
{
    KXREDCineXWizardFixture f;
    // The fourth RED clip's file is gone: its place gets no sidecar, the script still names it.
    const QString missing = f.library.paths[6];
    QFile::remove(missing);
    const QByteArray broken = kxRedRead(f.sidecars[2]);
    const QString script = f.out + QStringLiteral("/Day 1.lua");

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        auto wizard = std::make_shared<KXREDCineXExportWizard>(f.selection);
        wizard->startWizard();
        KXWizardPanelController* panel = wizard->wizardPanelController().get();
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->subTitle(), QStringLiteral("4 Clips selected from Bin Day 1"));
        panel->nextStep();
        f.presenter->answerSavePanel({KPModalResponseOK, {script}});
        f.presenter->answerAlert(QStringLiteral("Some RMD sidecars were not updated"), KPAlertFirstButtonReturn);
        EXPECT_TRUE(wizard->wizardShouldFinish(*panel));
        EXPECT_FALSE(f.presenter->hasUnusedAnswers());

        const QString text = QString::fromUtf8(kxRedRead(script));
        for (const QString& path : f.library.paths.mid(3))
            EXPECT_TRUE(text.contains(QStringLiteral("oneClip = REDX.clip(\"%1\")").arg(path))) << path.toStdString();
        EXPECT_EQ(KPUserDefaults::standardUserDefaults().stringForKey(QStringLiteral("exportREDCineXPath")), f.out);

        // The camera's sidecar: backed up once, the backup never replaced; one more edit a round.
        EXPECT_EQ(kxRedRead(f.sidecars[0] + QStringLiteral("..orig")), kxRedRead(kxRedFixture));
        const QString first = QString::fromUtf8(kxRedRead(f.sidecars[0]));
        EXPECT_EQ(first.count(QStringLiteral("<edit ")), 2 + round);
        EXPECT_TRUE(first.contains(QStringLiteral("<scene type=\"string\" value=\"14\"/>"))) << first.toStdString();
        EXPECT_TRUE(first.contains(QStringLiteral("<look name=\"Day Exterior\" version=\"3\">")));
        // Unset points: from frame 0 to the clip's last frame (48 frames).
        EXPECT_TRUE(first.contains(QStringLiteral("<in type=\"int\" value=\"0\"/>")));
        EXPECT_TRUE(first.contains(QStringLiteral("<out type=\"int\" value=\"47\"/>")));
        EXPECT_FALSE(first.contains(QStringLiteral("value=\"-1\"")));
        // A clip without a sidecar gets one beside it (and no backup until there is one to keep).
        EXPECT_EQ(QString::fromUtf8(kxRedRead(f.sidecars[1])).count(QStringLiteral("<edit ")), round);
        EXPECT_EQ(QFile::exists(f.sidecars[1] + QStringLiteral("..orig")), round == 2);
        // Left alone and named: the sidecar that is no XML and the missing clip.
        EXPECT_EQ(kxRedRead(f.sidecars[2]), broken);
        EXPECT_FALSE(QFile::exists(f.sidecars[2] + QStringLiteral("..orig")));
        const QList<KXREDCineXExportWizard::SidecarFailure> failures = wizard->sidecarFailures();
        ASSERT_EQ(failures.size(), 2);
        EXPECT_EQ(failures[0].clipName, QStringLiteral("A002_C003_1219AB"));
        EXPECT_EQ(failures[1].clipName, QStringLiteral("A002_C004_1219AB"));
        EXPECT_FALSE(QFile::exists(f.sidecars[3]));
        EXPECT_TRUE(f.presenter->calls().last().alert.informativeText.contains(QStringLiteral("A002_C003_1219AB: ")));
        EXPECT_TRUE(f.presenter->calls().last().alert.informativeText.contains(QStringLiteral("A002_C004_1219AB: ")));
        panel->hidePanel();
        kxWizardWaitFor([] { return KXWizardViewController::openWizardCount() == 0; }, 5000);
    }
}
