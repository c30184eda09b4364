/*
 * Builds the test model as JSON, parses it with the store's own reader and opens a SQLite store on
 * it. Small helpers each return one JSON object, and kpStoreTestModelJSON puts them together for
 * the version asked for. The fixture keeps model, path and coordinator together: contexts from
 * newContext share its coordinator, while reopen puts another one on the same file. Failures are
 * recorded with EXPECT, so building goes on after one and the caller may receive a null model or a
 * coordinator without a store.
 */
#include "platform/store/tests/KPStoreTestModel.h"

#include "platform/core/KPFolders.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {
// A null default leaves the key out altogether, so an attribute without a default differs from one
// whose default is an empty string or 0.
QJsonObject attr(const char* name, int type, bool optional = true, QJsonValue def = QJsonValue())
{
    QJsonObject o{{"name", name}, {"type", type}, {"optional", optional}};
    if (!def.isNull())
        o.insert("default", def);
    return o;
}
// Owner.settings has the same type code without valueKind, so this extra key is what sets a
// predicate value apart.
QJsonObject predicateAttr(const char* name)
{
    QJsonObject o = attr(name, 1800);
    o.insert("valueKind", "predicate");
    return o;
}
// SELF is the attribute's own value and both ends are included: 0 and 1 pass, 1.5 breaks the
// second half and brings the warning.
QJsonObject progress()
{
    QJsonObject o = attr("progress", 500);
    o.insert("validation", QJsonArray{QJsonObject{{"predicate", "SELF >= 0 AND SELF <= 1"}, {"warning", "Progress lies between 0 and 1."}}});
    return o;
}
// A null inverse leaves the key out, as Task.sources needs. Rule 1 is the default; the model
// passes 2 for Folder's children and owners, 3 for Job.tasks and 0 for Task.sources.
QJsonObject rel(const char* name, const char* dest, const char* inverse, bool toMany, int rule = 1, bool ordered = false)
{
    QJsonObject o{{"name", name}, {"destination", dest}, {"toMany", toMany}, {"deleteRule", rule}, {"ordered", ordered}};
    if (inverse)
        o.insert("inverse", inverse);
    return o;
}
QJsonObject entity(const char* name, const char* parent, QJsonArray attrs, QJsonArray rels, bool abstract = false)
{
    QJsonObject o{{"name", name}, {"attributes", attrs}, {"relationships", rels}, {"abstract", abstract}};
    if (parent)
        o.insert("parent", parent);
    return o;
}
}

QByteArray kpStoreTestModelJSON(int version)
{
    QJsonArray folderAttrs{attr("uid", 700), attr("creationDate", 900), attr("name", 700), attr("sortIndex", 200),
                           attr("isExpanded", 800)};
    // The tests with >= make versions cumulative: version 3 holds the additions of version 2 as
    // well as its own.
    if (version >= 2)
        folderAttrs.append(attr("comment", 700)); // added, optional
    // name is the only attribute in the model that is not optional, and it brings a default with
    // it.
    QJsonArray ownerAttrs{attr("uid", 700), attr("creationDate", 900), attr("name", 700, false, "untitled"),
                          attr("settings", 1800), attr("thumbnail", 1000)};
    QJsonArray clipAttrs{attr("duration", 300), attr("fps", 500), attr("scene", 700)};
    if (version >= 3)
        clipAttrs.append(attr("label", 700));
    // Owner is abstract, so actual owners are Clip or RawClip objects. Task.version points to
    // Version while its inverse usedByTasks stands on VideoVersion. CopyJob and VerifyJob both
    // declare sourceFolder, so Folder needs a separate inverse for each; renaming one side means
    // renaming the inverse on the other.
    QJsonArray entities{
        entity("Folder", nullptr, folderAttrs,
               {rel("parent", "Folder", "children", false), rel("children", "Folder", "parent", true, 2),
                rel("owners", "Owner", "folder", true, 2),
                rel("usedAsSourceByCopyJobs", "CopyJob", "sourceFolder", true),
                rel("usedAsSourceByVerifyJobs", "VerifyJob", "sourceFolder", true)}),
        entity("Owner", nullptr, ownerAttrs,
               {rel("folder", "Folder", "owners", false), rel("versions", "Version", "owner", true, 1),
                rel("tags", "Tag", "owners", true)},
               true),
        entity("Clip", "Owner", clipAttrs, {}),
        entity("RawClip", "Clip", {attr("iso", 200)}, {}),
        entity("Tag", nullptr, {attr("name", 700)}, {rel("owners", "Owner", "tags", true)}),
        entity("Version", nullptr, {attr("uid", 700), attr("creationDate", 900), attr("caption", 700)},
               {rel("owner", "Owner", "versions", false)}),
        entity("VideoVersion", "Version", {attr("inPoint", 300)},
               {rel("usedByTasks", "Task", "version", true)}),
        entity("Task", nullptr, {attr("uid", 700), attr("name", 700), progress()},
               {rel("version", "Version", "usedByTasks", false), rel("job", "Job", "tasks", false),
                rel("sources", "Clip", nullptr, true, 0, true)}),
        entity("Job", nullptr, {attr("name", 700), attr("readFlag", 800), predicateAttr("fileIgnorePredicate")},
               {rel("tasks", "Task", "job", true, 3)}),
        entity("CopyJob", "Job", {}, {rel("sourceFolder", "Folder", "usedAsSourceByCopyJobs", false)}),
        entity("VerifyJob", "Job", {}, {rel("sourceFolder", "Folder", "usedAsSourceByVerifyJobs", false)}),
    };
    if (version >= 2)
        entities.append(entity("Note", nullptr, {attr("text", 700)}, {}));
    return QJsonDocument(QJsonObject{{"entities", entities}}).toJson();
}

// ASSERT cannot be used in a function that returns a value, so a parse failure is recorded and the
// null model is returned.
KPManagedObjectModelRef kpStoreTestModel(int version)
{
    KPError error;
    auto model = KPManagedObjectModel::modelWithJSON(kpStoreTestModelJSON(version), &error);
    EXPECT_TRUE(model) << error.localizedDescription().toStdString();
    return model;
}

// The order matters: the path needs the folder, and the coordinator needs the model.
KPStoreFixture::KPStoreFixture(int version)
{
    folder = KPFolders::makeTemporaryFolder(QStringLiteral("store"));
    path = folder + QStringLiteral("/Library.kxdb");
    model = kpStoreTestModel(version);
    coordinator = std::make_shared<KPPersistentStoreCoordinator>(model);
    KPError error;
    EXPECT_TRUE(coordinator->addPersistentStoreWithType(KPSQLiteStoreType, {}, path, {}, &error))
        << error.localizedDescription().toStdString();
}

KPManagedObjectContextRef KPStoreFixture::newContext() const
{
    auto context = std::make_shared<KPManagedObjectContext>();
    context->setPersistentStoreCoordinator(coordinator);
    return context;
}

// The fixture's own coordinator is not closed here, so while it lives both have the same file
// open.
KPPersistentStoreCoordinatorRef KPStoreFixture::reopen() const
{
    auto c = std::make_shared<KPPersistentStoreCoordinator>(model);
    KPError error;
    EXPECT_TRUE(c->addPersistentStoreWithType(KPSQLiteStoreType, {}, path, {}, &error)) << error.localizedDescription().toStdString();
    return c;
}
