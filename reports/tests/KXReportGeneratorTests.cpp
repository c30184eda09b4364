#include "datastore/KDXMLGenerateSortingInfo.h"
#include "model/KXFolder.h"
#include "model/KXVideoClip.h"
#include "model/KXVolume.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPFolders.h"
#include "platform/store/KPManagedObjectModel.h"
#include "platform/ui/KPPresenter.h"
#include "reports/generation/KXReportGenerator.h"
#include "reports/session/KXReportSession.h"
#include "reports/tests/KXReportFixture.h"
#include "reports/tests/KXReportTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

KXReportSession& kxGenSession()
{
    return KXReportSession::sharedSession();
}

QByteArray kxRead(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString kxXPathOf(const QString& file, const QString& expression, bool html = false)
{
    QStringList arguments;
    if (html)
        arguments << QStringLiteral("--html");
    arguments << QStringLiteral("--xpath") << expression << file;
    return QString::fromUtf8(kxTool(QStringLiteral("xmllint"), arguments)).trimmed();
}

std::shared_ptr<KXReportGenerator> kxGenerator(int kind, int exportType, const KXReportFixture& library)
{
    switch (kind) {
    case KXReportTypeShootingDay:
        return std::make_shared<KXFolderReportGenerator>(exportType, library.day->objectID(), library.day->objectID());
    case KXReportTypeVolume:
        return std::make_shared<KXVolumeReportGenerator>(exportType, library.raid->objectID(), library.day->objectID());
    default: {
        auto clip = std::make_shared<KXClipReportGenerator>(exportType, library.bin->objectID(), library.bin->objectID());
        clip->setVisibleHeaders({{QStringLiteral("owner.name"), QStringLiteral("Clip")},
                                 {QStringLiteral("videoClip.durationHumanReadable"), QStringLiteral("Duration")},
                                 {QStringLiteral("owner.userInfo.ratingIcon"), QStringLiteral("Rating")},
                                 {QStringLiteral("owner.userInfo.labelIconURL"), QStringLiteral("Label")},
                                 {QStringLiteral("owner.userInfo.flagIconURL"), QStringLiteral("Flag")},
                                 {QStringLiteral("owner.userInfo.comment"), QStringLiteral("Comment")},
                                 {QStringLiteral("owner.fileSizeHumanReadable"), QStringLiteral("Size")},
                                 {QStringLiteral("mediaBinName"), QString()}});
        return clip;
    }
    }
}

// Kinds whose template or resources are replaced, for the failure cases.
class KXBrokenFolderReportGenerator : public KXFolderReportGenerator
{
public:
    using KXFolderReportGenerator::KXFolderReportGenerator;
    QString pathToXSLT() const override { return xslt; }
    QString xslt;
};

class KXReportGeneratorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto scripted = std::make_unique<KPScriptedPresenter>();
        presenter = scripted.get();
        presenter->setFailureHandler([](const QString&) {});
        KPPresenter::install(std::move(scripted));
        out = KPFolders::makeTemporaryFolder(QStringLiteral("report-out"));
    }
    void TearDown() override
    {
        KPPresenter::install(nullptr);
        kxGenSession().setShowResiduals(false);
        kxGenSession().setIncludeOriginalVersion(false);
    }
    QString answerSave(const QString& name)
    {
        const QString path = QDir(out).filePath(name);
        presenter->answerSavePanel({KPModalResponseOK, {path}});
        return path;
    }
    int savePanels() const
    {
        int count = 0;
        for (const auto& call : presenter->calls())
            count += call.kind == QStringLiteral("save");
        return count;
    }
    // The run folders left in the user's temporary folder.
    static QStringList runFolders()
    {
        return QDir(KPFolders::temporaryDirectory()).entryList({QStringLiteral("report-??????")}, QDir::Dirs);
    }
    KPScriptedPresenter* presenter = nullptr;
    QString out;
};

TEST_F(KXReportGeneratorTest, XMLOfEachKindIsTheCustomisedEntityDocumentAndTheRunRemovesItsFolder)
{
    if (!kxHasTool(QStringLiteral("xmllint")))
        GTEST_SKIP() << "xmllint is not installed";
    KXReportFixture library(QStringLiteral("XML Road"));
    ASSERT_TRUE(library.saved) << library.saveError.toStdString();
    struct Case
    {
        int kind;
        QString root;
        QStringList visible;
        bool production;
    };
    const QList<Case> cases = {
        {KXReportTypeShootingDay, QStringLiteral("Folder"), {QStringLiteral("statistics"), QStringLiteral("labelStats")}, true},
        {KXReportTypeVolume,
         QStringLiteral("Volume"),
         {QStringLiteral("md5"), QStringLiteral("sourceTask"), QStringLiteral("sha1")},
         false},
        {KXReportTypeShootingDay, QStringLiteral("Folder"), {}, false},
        {KXReportTypeClip, QStringLiteral("Folder"), {}, true},
    };
    const QStringList before = runFolders();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.kind);
        const auto generator = kxGenerator(test.kind, KXReportExportTypeXML, library);
        if (test.kind != KXReportTypeClip)
            generator->setVisibleInformation(test.visible);
        generator->setShowProductionInfo(test.production);
        const QString path = answerSave(QStringLiteral("report%1.xml").arg(test.kind));
        KXRecordingFinish finish;
        ASSERT_TRUE(kxRunGenerator(generator, finish));
        EXPECT_EQ(finish.results, QList<bool>({true}));
        EXPECT_TRUE(finish.onMainThread);
        EXPECT_EQ(generator->reportGenerationQueueName(), QStringLiteral("reportGenerationQueue"));
        int lint = -1;
        kxTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path}, &lint);
        EXPECT_EQ(lint, 0);
        EXPECT_EQ(kxXPathOf(path, QStringLiteral("name(/*)")), test.root);
        const int columns = test.kind == KXReportTypeClip ? 8 : int(test.visible.size());
        EXPECT_EQ(kxXPathOf(path, QStringLiteral("count(/*/visibleInformation/*)")), QString::number(columns));
        // The visible information ends the root; production info only when asked for.
        EXPECT_EQ(kxXPathOf(path, QStringLiteral("name(/*/*[last()])")), QStringLiteral("visibleInformation"));
        EXPECT_EQ(kxXPathOf(path, QStringLiteral("string(/*/showProductionInfo)")),
                  test.production ? QStringLiteral("true") : QString());
        for (int i = 0; i < test.visible.size(); ++i)
            EXPECT_EQ(kxXPathOf(path, QStringLiteral("name(/*/visibleInformation/*[%1])").arg(i + 1)), test.visible.at(i));
        // Nothing points into the run's folder, which is gone.
        EXPECT_FALSE(QString::fromUtf8(kxRead(path)).contains(QRegularExpression(QStringLiteral("/report-[A-Za-z0-9]{6}/"))));
    }
    EXPECT_EQ(runFolders(), before);
    EXPECT_TRUE(kxGenSession().temporaryDirectory().isEmpty());
}

TEST_F(KXReportGeneratorTest, ClipReportListsTheVersionsInTheGivenOrderWithItsColumns)
{
    if (!kxHasTool(QStringLiteral("xmllint")))
        GTEST_SKIP() << "xmllint is not installed";
    KXReportFixture library(QStringLiteral("Clip Order"));
    ASSERT_TRUE(library.saved) << library.saveError.toStdString();
    const auto generator = kxGenerator(KXReportTypeClip, KXReportExportTypeXML, library);
    const auto sorting = std::make_shared<KDXMLGenerateSortingInfo>();
    sorting->setEntity(library.day->entity()->managedObjectModel()->entitiesByName().value(QStringLiteral("Folder")));
    sorting->setRelationshipName(QStringLiteral("versionsDependingOnShowingResiduals"));
    sorting->setSortDescriptors({KPSortDescriptor(QStringLiteral("owner.name"), false)});
    generator->setSortingInfos({sorting});
    const QString path = answerSave(QStringLiteral("clips.xml"));
    KXRecordingFinish finish;
    ASSERT_TRUE(kxRunGenerator(generator, finish));
    ASSERT_EQ(finish.results, QList<bool>({true}));
    QStringList expected;
    for (int i = 10; i >= 1; --i)
        expected << QStringLiteral("A001C%1").arg(i, 3, 10, QLatin1Char('0'));
    QStringList names;
    for (int i = 1; i <= 10; ++i)
        names << kxXPathOf(path,
                           QStringLiteral("string(/Folder/versionsDependingOnShowingResiduals/*[%1]/VideoClip/name)").arg(i));
    EXPECT_EQ(names, expected);
    EXPECT_EQ(kxXPathOf(path, QStringLiteral("string(/Folder/visibleInformation/owner.name)")), QStringLiteral("Clip"));
    // A header without a title gives an empty child.
    EXPECT_EQ(kxXPathOf(path, QStringLiteral("count(/Folder/visibleInformation/mediaBinName)")), QStringLiteral("1"));
    EXPECT_EQ(kxXPathOf(path, QStringLiteral("string-length(/Folder/visibleInformation/mediaBinName)")), QStringLiteral("0"));
}

} // namespace
