/*
 * Checks how the default sections are read from a property list, turned into templates in a
 * library and given to the current clip. The fixture points the resource path at a temporary
 * folder, so a test decides whether the list is the shipped one, one of its own, damaged or
 * absent. It has to put the list there before the controller is initialized, directly or by
 * loading its view. After that the tests read the sections back from the library's context, or the
 * clip's properties through the array controller and the table.
 */
#include "app/info/KXSearchablePropertyController.h"
#include "model/KXManagedObjectContextSearchableProperties.h"
#include "model/KXSearchableProperty.h"
#include "model/KXSearchablePropertyKey.h"
#include "model/KXSearchablePropertySection.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPBundle.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPPropertyList.h"
#include "platform/ui/KPArrayController.h"
#include "shared/library/KXSelectionController.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>

namespace {

// A library, a controller on it with an array controller, and the resources of the main
// bundle in a private folder (KORVANE_RESOURCE_PATH) holding the shipped "defaultsections" or
// a list of the test's own.
class KXSearchablePropertyControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The environment belongs to the whole process, so the old value is kept for TearDown.
        previousResourcePath = qgetenv("KORVANE_RESOURCE_PATH");
        qputenv("KORVANE_RESOURCE_PATH", resources.path().toLocal8Bit());
        // Resources are looked up in a folder with the main bundle's name below the resource path,
        // so the list has to be put there.
        bundleFolder = QDir(resources.path()).filePath(KPBundle::mainBundle().name());
        QDir().mkpath(bundleFolder);
        controller->setManagedObjectContext(library.context);
        controller->setSearchablePropertiesArrayController(arrayController);
    }
    void TearDown() override
    {
        // The shared selection controller outlives the test, while the version it may hold belongs
        // to this test's library.
        KXSelectionController::sharedController()->setCurrentVideoVersion(nullptr);
        qputenv("KORVANE_RESOURCE_PATH", previousResourcePath);
    }
    void installShippedSections()
    {
        ASSERT_TRUE(QFile::copy(QStringLiteral(KORVANE_TEST_SOURCE_DIR "/../info/resources/defaultsections.plist"),
                                QDir(bundleFolder).filePath(QStringLiteral("defaultsections.plist"))));
    }
    void installSections(const QVariantList& sections)
    {
        // Truncate lets a test replace a list it wrote before. The file is flushed and closed when
        // it goes out of scope, before the controller reads it.
        QFile file(QDir(bundleFolder).filePath(QStringLiteral("defaultsections.plist")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(kpPropertyListData(sections, KPPropertyListFormat::XML));
    }
    static QVariantMap section(const QString& name, const QVariantList& keys)
    {
        // A section is a name and a map from an entity to its keys; here the entity is Take
        // throughout.
        return {{QStringLiteral("name"), name}, {QStringLiteral("propertyKeys"), QVariantMap{{QStringLiteral("Take"), keys}}}};
    }
    QMap<QString, qint64> sectionIndexes() const
    {
        QMap<QString, qint64> out;
        // A section without an index is entered as -1, which no position in the list can equal.
        for (const KXSearchablePropertySectionRef& s :
             XMSearchableProperties::allSearchablePropertiesSections(library.context.get()))
            out.insert(s->name(), s->index().value_or(-1));
        return out;
    }

    QByteArray previousResourcePath;
    QTemporaryDir resources;
    QString bundleFolder;
    KXLibraryFixture library;
    std::shared_ptr<KXSearchablePropertyController> controller = std::make_shared<KXSearchablePropertyController>();
    std::shared_ptr<KPArrayController> arrayController = std::make_shared<KPArrayController>();
};

TEST_F(KXSearchablePropertyControllerTest, ShippedSectionsAreCreatedOncePerLibrary)
{
    installShippedSections();
    const QVariantList shipped = KXSearchablePropertyController::defaultSections();
    ASSERT_GE(shipped.size(), 2);
    controller->initialize();
    EXPECT_TRUE(controller->isInitialized());
    const QMap<QString, qint64> first = sectionIndexes();
    ASSERT_EQ(first.size(), shipped.size());
    // The default of -2 stands for a missing section and differs from the -1 of a section without
    // an index, so neither passes as a position.
    for (qsizetype i = 0; i < shipped.size(); ++i)
        EXPECT_EQ(first.value(shipped.at(i).toMap().value(QStringLiteral("name")).toString(), -2), i);
    // value(0) gives an empty descriptor when there is none, so a missing sort order fails the
    // comparison and does not crash.
    EXPECT_EQ(arrayController->sortDescriptors().value(0).key(), QStringLiteral("key.key"));

    // Another controller in a library that holds them all adds nothing.
    auto again = std::make_shared<KXSearchablePropertyController>();
    again->setManagedObjectContext(library.context);
    again->initialize();
    EXPECT_EQ(sectionIndexes(), first);
    // The sections are compared through a map by name, which would hide a section made twice.
    // Counting the templates, one for each section, shows that the second controller made none.
    EXPECT_EQ(
        XMSearchableProperties::allSearchablePropertiesTemplatesForEntity(library.context.get(), QStringLiteral("Take")).size(),
        shipped.size());
}

TEST_F(KXSearchablePropertyControllerTest, OnlyMissingSectionsAreCreatedWithTheirResourceIndex)
{
    installSections({section(QStringLiteral("Script"), {QStringLiteral("Page")}),
                     section(QStringLiteral("Sound"), {QStringLiteral("Roll")}),
                     section(QStringLiteral("Camera"), {QStringLiteral("Operator")})});
    // Sound exists before the defaults are made, with an index of 7 that the list would not give
    // it.
    XMSearchableProperties::createTemplatesForSection(library.context.get(),
                                                      section(QStringLiteral("Sound"), {QStringLiteral("Old")}), 7);
    controller->createDefaultSections();
    // Sound keeps its 7. Camera gets 2, its place in the list, and not 1, its place among the
    // sections that were missing.
    const QMap<QString, qint64> expected{
        {QStringLiteral("Script"), 0}, {QStringLiteral("Sound"), 7}, {QStringLiteral("Camera"), 2}};
    EXPECT_EQ(sectionIndexes(), expected);
}

TEST_F(KXSearchablePropertyControllerTest, MissingOrDamagedResourceCreatesNothing)
{
    controller->createDefaultSections();
    EXPECT_TRUE(sectionIndexes().isEmpty());
    QFile file(QDir(bundleFolder).filePath(QStringLiteral("defaultsections.plist")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A readable property list whose root is a map and not a list of sections; it must count as no
    // sections at all.
    file.write(kpPropertyListData(QVariantMap{{QStringLiteral("name"), QStringLiteral("x")}}, KPPropertyListFormat::XML));
    file.close();
    EXPECT_TRUE(KXSearchablePropertyController::defaultSections().isEmpty());
    controller->createDefaultSections();
    EXPECT_TRUE(sectionIndexes().isEmpty());
}

TEST_F(KXSearchablePropertyControllerTest, AddSectionGivesTheCurrentClipTheTemplateOnceSortedByKey)
{
    installSections({section(QStringLiteral("Script"),
                             {QStringLiteral("Take Note"), QStringLiteral("Circled"), QStringLiteral("Page")})});
    controller->addSection();        // no template yet, no clip: nothing
    ASSERT_TRUE(controller->view()); // loading the layout runs the set-up
    EXPECT_TRUE(controller->isInitialized());
    ASSERT_TRUE(controller->searchablePropertiesTableView());
    controller->addSection(); // no current clip: nothing
    auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
    auto version = library.insert<KXVideoVersion>(QStringLiteral("VideoVersion"));
    version->setVideoClip(clip);
    EXPECT_TRUE(clip->searchableProperties().isEmpty());
    // The controller finds the clip through the current version of the shared selection
    // controller, so the version needs its clip before this.
    KXSelectionController::sharedController()->setCurrentVideoVersion(version);
    controller->addSection();
    EXPECT_EQ(clip->searchableProperties().size(), 3);
    // The clip has all three keys of the template already, so a second call leaves the count at 3.
    controller->addSection();
    EXPECT_EQ(clip->searchableProperties().size(), 3);

    QVariantList content;
    for (const KXSearchablePropertyRef& property : clip->searchableProperties())
        content.append(QVariant::fromValue(KPObjectRef(property)));
    // The content goes in as the clip returns it. The order expected below comes from the sort by
    // key.key that the set-up gave the array controller.
    arrayController->setContent(content);
    QStringList names;
    for (const QVariant& value : arrayController->arrangedObjects())
        names.append(kpObjectFromValue<KXSearchableProperty>(value)->key()->key());
    EXPECT_EQ(names, (QStringList{QStringLiteral("Circled"), QStringLiteral("Page"), QStringLiteral("Take Note")}));
    const QAbstractItemModel* table = controller->searchablePropertiesTableView()->model();
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->index(0, 0).data().toString(), QStringLiteral("Circled"));
    EXPECT_EQ(table->index(2, 0).data().toString(), QStringLiteral("Take Note"));
}

} // namespace
