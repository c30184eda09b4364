/*
 * Checks which derived report values objects gain when they are exported. A test inserts objects
 * into its own library, exports one of them through KDXMLGenerate and parses the XML back into a
 * KXElement, so most expectations look at the written output; some read the same key directly
 * through valueForKey. The providers have to be registered before either route is used. The export
 * type sits in a shared session outside the library, so the test that changes it also puts it
 * back.
 */
#include "datastore/KDXMLGenerate.h"
#include "model/KXCuePoint.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXProcessingInfo.h"
#include "model/KXProductionInfo.h"
#include "model/KXProjectInfo.h"
#include "model/KXResidual.h"
#include "model/KXUserInfo.h"
#include "model/KXVideoClip.h"
#include "model/tests/KXFixedFolders.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/store/KPManagedObjectModel.h"
#include "reports/KXReportPropertyKeys.h"
#include "reports/attributes/KXReportAttributes.h"
#include "reports/attributes/KXVideoClipAttributes.h"
#include "reports/session/KXReportHelper.h"
#include "reports/session/KXReportSession.h"
#include "model/KXVersion.h"

#include <QTimeZone>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

// The object's element as its export writes it: its attribute names and its child elements'
// names and texts, in order.
struct KXElement
{
    QStringList attributes;
    // A list of pairs, not a map, so document order and repeated names survive and childNames()
    // can be compared with a complete expected list.
    QList<std::pair<QString, QString>> children;
    QStringList childNames() const
    {
        QStringList names;
        for (const auto& child : children)
            names.append(child.first);
        return names;
    }
    QString text(const QString& name) const
    {
        for (const auto& child : children)
            if (child.first == name)
                return child.second;
        return QStringLiteral("<none>");
    }
};

// GoogleTest builds a new fixture object for each test, so the library is not shared between
// tests, while the registered providers and the report session outlive it.
class KXReportAttributesTest : public ::testing::Test
{
protected:
    // Runs before each test, so registration is repeated within one process.
    void SetUp() override { KXReportAttributes::registerXMLGenerateProviders(); }

    // Exports the object and flattens the result: attribute names come from the root element, name
    // and text pairs from its direct children.
    KXElement element(const KPManagedObject& object)
    {
        KDXMLEntityInstances entities;
        // Passing every entity of the model lets the same helper export any type of object.
        for (const KPEntityDescription* entity : library.manager->managedObjectModel()->entities())
            entities.insert(entity);
        const KDXMLDocument document = KDXMLGenerate::xmlDocumentWithEntityInstances(object, entities, {});
        QXmlStreamReader reader(KDXMLGenerate::xmlDataForDocument(document.get()));
        KXElement made;
        // Number of elements currently open: the root is at 1 and its direct children are at 2.
        int depth = 0;
        while (!reader.atEnd()) {
            reader.readNext();
            if (reader.isStartElement()) {
                ++depth;
                if (depth == 1) {
                    for (const QXmlStreamAttribute& attribute : reader.attributes())
                        made.attributes.append(attribute.name().toString());
                } else if (depth == 2) {
                    const QString name = reader.name().toString();
                    // readElementText() reads on past the child's end tag. IncludeChildElements
                    // folds nested text into the child's own text, where the default would raise
                    // an error.
                    made.children.append({name, reader.readElementText(QXmlStreamReader::IncludeChildElements)});
                    // The end tag was consumed above and never reaches the isEndElement branch, so
                    // the level is closed here. Without this the second child would count as depth
                    // 3 and be missed.
                    --depth;
                }
            } else if (reader.isEndElement()) {
                --depth;
            }
        }
        return made;
    }

    KXLibraryFixture library;
};

TEST_F(KXReportAttributesTest, EntitiesWithoutHooksWriteOnlyTheirIdentifierAndInfosTheirValues)
{
    const auto point = library.insert<KXCuePoint>(QStringLiteral("CuePoint"));
    const KXElement cue = element(*point);
    EXPECT_TRUE(cue.attributes.contains(QStringLiteral("id")));
    EXPECT_TRUE(cue.children.isEmpty()) << cue.childNames().join(',').toStdString();

    const auto processing = library.insert<KXProcessingInfo>(QStringLiteral("ProcessingInfo"));
    // Comparing whole lists means that an extra child or a changed order fails too.
    EXPECT_EQ(element(*processing).childNames(),
              QStringList({KXProcessingInfoKeyAnamorphicModeString, KXProcessingInfoKeyFlipModeString}));

    const auto user = library.insert<KXUserInfo>(QStringLiteral("UserInfo"));
    user->setRating(2);
    user->setLabel(7);
    const KXElement userElement = element(*user);
    // Rating 2 gives two filled and three empty stars. The reader has already decoded the XML
    // once, so the value itself holds the character references as literal text.
    EXPECT_EQ(userElement.text(kRatingIcon), QStringLiteral("&#9733;&#9733;&#9734;&#9734;&#9734;"));
    EXPECT_EQ(userElement.text(kFlagIconURL), QStringLiteral("img/flagoff.png"));
    EXPECT_EQ(userElement.text(kLabelIconURL), QStringLiteral("img/label7.png"));
    EXPECT_FALSE(userElement.childNames().contains(kUID));
    // The derived icon has to name "rating" as a key it depends on.
    QStringList affecting = user->keyPathsForValuesAffectingValueForKey(kRatingIcon);
    EXPECT_TRUE(affecting.contains(QStringLiteral("rating")));
}

TEST_F(KXReportAttributesTest, ProductionInfoShowsItsOwnCrewFieldElseTheClipsOnes)
{
    kxInsertFixedFolders(library.context.get());
    const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(library.context.get(), QStringLiteral("P"));
    const KXFolderRef bin =
        XMManagedObjectContext::insertNewMediaBinWithParent(library.context.get(), project, QStringLiteral("Day 1"));
    // Three clips but two distinct names: the second "Ann" must not appear again in the joined
    // value.
    for (const QString& director : {QStringLiteral("Ann"), QStringLiteral("Bo"), QStringLiteral("Ann")}) {
        const auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
        const auto info = library.insert<KXProductionInfo>(QStringLiteral("ProductionInfo"));
        info->setDirector(director);
        clip->setProductionInfo(info);
        // The version links the clip to the bin below the project; nothing else in this test ties
        // the clips to the project.
        XMManagedObjectContext::insertNewVersionWithResourceOwner(library.context.get(), clip, bin->mediaBinInfo());
    }
    const KXProductionInfoRef own = project->projectInfo()->productionInfo();
    // A fatal check, because the pointer is dereferenced from here on.
    ASSERT_TRUE(own);
    // The project's own director has not been set yet, so the value comes from the clips.
    EXPECT_EQ(own->valueForKey(QStringLiteral("aggregatedDirector")).toString(), QStringLiteral("Ann, Bo"));
    EXPECT_EQ(element(*own).text(QStringLiteral("aggregatedDirector")), QStringLiteral("Ann, Bo"));
    EXPECT_FALSE(element(*own).childNames().contains(kDirector));
    own->setDirector(QStringLiteral(""));
    EXPECT_EQ(element(*own).text(QStringLiteral("aggregatedDirector")), QString());
}

TEST_F(KXReportAttributesTest, ClipElementKeepsItsIdentifiersAResidualsDoesNot)
{
    const auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
    const auto residual = library.insert<KXResidual>(QStringLiteral("Residual"));
    const QStringList clipChildren = element(*clip).childNames();
    // Our owners have no stored "version"; the uid shows the clip's own list.
    EXPECT_TRUE(clipChildren.contains(kUID)) << clipChildren.join(',').toStdString();
    const QStringList residualChildren = element(*residual).childNames();
    // Either key on its own is enough to fail this.
    EXPECT_FALSE(residualChildren.contains(kUID) || residualChildren.contains(kVersion))
        << residualChildren.join(',').toStdString();
}

TEST_F(KXReportAttributesTest, CuePointsAreOneLineEachWithTheirNameWhenThereIsOne)
{
    const auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
    clip->setFps(25);
    EXPECT_EQ(clip->valueForKey(kCuePointsReportSummary).toString(), QString());
    const QDateTime start(QDate(2026, 1, 1), QTime(9, 0), QTimeZone::utc());
    for (int i = 0; i < 2; ++i) {
        const auto point = library.insert<KXCuePoint>(QStringLiteral("CuePoint"));
        // Dates rise in insertion order, so the named point is first by either order.
        point->setCreationDate(start.addSecs(i));
        point->setDuration(10 * (i + 1));
        // Only the first point has a name. The second line must leave the field out together with
        // its separator, giving three parts instead of four.
        if (i == 0)
            point->setName(QStringLiteral("Boom in frame"));
        clip->addCuePoints({point});
    }
    const QStringList lines = clip->valueForKey(kCuePointsReportSummary).toString().split(QLatin1Char('\n'));
    // Fatal, since both lines are indexed below.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].split(QStringLiteral(" | ")).size(), 4);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" | 10 | Boom in frame")));
    EXPECT_EQ(lines[1].split(QStringLiteral(" | ")).size(), 3);
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" | 20")));
}

TEST_F(KXReportAttributesTest, AnXMLExportAddsNoImageKeysTheOthersDo)
{
    kxInsertFixedFolders(library.context.get());
    const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(library.context.get(), QStringLiteral("P"));
    const KXFolderRef bin =
        XMManagedObjectContext::insertNewMediaBinWithParent(library.context.get(), project, QStringLiteral("Day 1"));
    const auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
    const KXVersionRef version =
        XMManagedObjectContext::insertNewVersionWithResourceOwner(library.context.get(), clip, bin->mediaBinInfo());
    EXPECT_EQ(version->valueForKey(kMediaBinName).toString(), QStringLiteral("Day 1"));
    EXPECT_TRUE(version->valueForKey(kThumbURL).toString().isNull());

    KXReportSession& session = KXReportSession::sharedSession();
    session.setReportExportType(KXReportExportTypeXML);
    // The same objects are exported under both types, so the keys must be chosen at export time
    // and not when the providers were registered.
    EXPECT_FALSE(element(*clip).childNames().contains(kPlayStatusIconPath));
    EXPECT_FALSE(element(*version).childNames().contains(kThumbURL));
    EXPECT_TRUE(element(*clip).childNames().contains(kCuePointsReportSummary));
    session.setReportExportType(KXReportExportTypeHTML);
    EXPECT_TRUE(element(*clip).childNames().contains(kPlayStatusIconPath));
    EXPECT_TRUE(element(*version).childNames().contains(kThumbURL));
    // The session outlives this test. The checks above are non-fatal, so a failed one still lets
    // this reset run.
    session.setReportExportType(KXReportExportType::None);
}

} // namespace
