/*
 * Checks that managed objects put on a pasteboard under a drag type can be resolved again, in the
 * context they came from or in another one of the same manager. Each test builds a KXDragLibrary,
 * writes versions or hand-made archives to a KPPasteboard, and resolves them through KXDragNDrop.
 * The outcomes kept apart are a full result in the dragged order, an empty result without an error
 * for data that is absent or unusable, and an empty result with an error when a dragged object was
 * deleted meantime.
 */
#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/tests/KXFixedFolders.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPKeyedArchiver.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"
#include "platform/ui/KPPasteboard.h"
#include "shared/library/tests/KXSharedTestSupport.h"
#include "shared/library/ui/KXDragNDropPasteboard.h"

#include <QMimeData>
#include <QUrl>
#include <gtest/gtest.h>

using namespace XMManagedObjectContext;

namespace {

// Three saved versions in a bin of the main context.
struct KXDragLibrary
{
    // GoogleTest's fatal assertions cannot be used in a constructor, so the result of the save is
    // kept in saved and each test can assert it before relying on the versions.
    KXDragLibrary()
    {
        KDManagedObjectContext* c = library.context.get();
        kxInsertFixedFolders(c);
        const KXFolderRef bin =
            insertNewMediaBinWithParent(c, insertNewProjectWithName(c, QStringLiteral("P")), QStringLiteral("B"));
        // The loop fixes the positions the tests use: versions[0] belongs to c1, versions[1] to c2
        // and versions[2] to c3.
        for (const char* name : {"c1", "c2", "c3"})
            versions.append(kxInsertClip(c, QString::fromLatin1(name), {bin})->versions().first());
        saved = c->save();
    }
    // The second context comes from the same manager as the library's own, which is what lets an
    // identifier written from one be resolved in the other.
    KDManagedObjectContextRef otherContext(const QString& name) const
    {
        return library.manager->registerNewUnsaveableManagedObjectContextWithName(name);
    }
    // Objects resolved in another context are different instances of the same records, so lists
    // from two contexts are compared by identifier and not by reference.
    static QList<KPManagedObjectID> ids(const QList<KPManagedObjectRef>& objects)
    {
        QList<KPManagedObjectID> out;
        for (const KPManagedObjectRef& object : objects)
            out.append(object->objectID());
        return out;
    }
    // Declared first and so destroyed last: the references in versions are released while the
    // library still exists.
    KXLibraryFixture library;
    QList<KPManagedObjectRef> versions;
    bool saved = false;
};

} // namespace

TEST(KXDragNDrop, VersionsCrossToAnotherContextInOrderAndThroughMimeData)
{
    KXDragLibrary l;
    ASSERT_TRUE(l.saved);
    // The order c3, c1, c2 is neither the insertion order nor sorted, so a resolver that fetched
    // the objects in its own order would fail the comparison below.
    const QList<KPManagedObjectRef> dragged{l.versions[2], l.versions[0], l.versions[1]};
    KPPasteboard pasteboard;
    pasteboard.declareTypes({KPPasteboardTypeString}, nullptr);
    pasteboard.setString(QStringLiteral("c3 c1 c2"), KPPasteboardTypeString);
    // The multiple writer adds its type to the ones already declared. The string set before it
    // stays, and the type list keeps the order string, then versions.
    KXDragNDrop::writeManagedObjects(dragged, KXVersionsDragType, pasteboard);
    EXPECT_EQ(pasteboard.types(), (QStringList{KPPasteboardTypeString, KXVersionsDragType}));

    const KDManagedObjectContextRef other = l.otherContext(QStringLiteral("other"));
    KPError error;
    const auto resolved = KXDragNDrop::resolveManagedObjectsForType(other.get(), KXVersionsDragType, pasteboard, &error);
    ASSERT_TRUE(resolved);
    EXPECT_TRUE(error.isNull());
    EXPECT_EQ(KXDragLibrary::ids(*resolved), KXDragLibrary::ids(dragged));
    for (const KPManagedObjectRef& object : *resolved)
        EXPECT_EQ(object->managedObjectContext(), other.get());

    // A drop hands over QMimeData: the types travel as private MIME types.
    std::unique_ptr<QMimeData> mime(pasteboard.makeMimeData());
    EXPECT_TRUE(mime->hasFormat(KPPasteboard::mimeTypeForType(KXVersionsDragType)));
    // Resolving in the context the objects came from gives back the same instances, so here the
    // references themselves can be compared.
    const auto dropped = KXDragNDrop::resolveManagedObjectsForType(l.library.context.get(), KXVersionsDragType, mime.get());
    ASSERT_TRUE(dropped);
    EXPECT_EQ(*dropped, dragged);
    // An absent type is nothing to drop.
    KPError none;
    // The grades type was never written. The result is empty and the error stays null, which tells
    // a missing type from an object that has gone.
    EXPECT_FALSE(KXDragNDrop::resolveManagedObjectsForType(other.get(), KXGradesDragType, mime.get(), &none));
    EXPECT_TRUE(none.isNull());
    EXPECT_FALSE(KXDragNDrop::resolveManagedObjectForType(other.get(), KXGradesDragType, pasteboard));

    // The single writer declares its type alone, owned by the context.
    KXDragNDrop::writeManagedObject(l.library.context.get(), l.versions[1], KXAbstractTreeNodeDragType, pasteboard);
    // Unlike the multiple writer above, this one replaces the earlier declaration: the string and
    // the versions types are no longer listed.
    EXPECT_EQ(pasteboard.types(), QStringList{KXAbstractTreeNodeDragType});
    EXPECT_EQ(pasteboard.owner(), l.library.context.get());
    const KPManagedObjectRef single =
        KXDragNDrop::resolveManagedObjectForType(other.get(), KXAbstractTreeNodeDragType, pasteboard);
    ASSERT_TRUE(single);
    EXPECT_EQ(single->objectID(), l.versions[1]->objectID());
    // The multiple reader takes no single archive.
    EXPECT_FALSE(KXDragNDrop::resolveManagedObjectsForType(other.get(), KXAbstractTreeNodeDragType, pasteboard));
}

// Deletes one of three written versions and expects the whole drop to be refused, with an error
// that names the lost object.
TEST(KXDragNDrop, AVersionDeletedWhileDraggingGivesTheErrorAndNoObjects)
{
    KXDragLibrary l;
    KPPasteboard pasteboard;
    KXDragNDrop::writeManagedObjects(l.versions, KXVersionsDragType, pasteboard);
    // Taken before the deletion, because the expected message is built from this identifier
    // afterwards.
    const KPManagedObjectID gone = l.versions[1]->objectID();
    l.library.context->deleteObject(l.versions[1]);
    ASSERT_TRUE(l.library.context->save());

    // One context carried out the deletion itself, the other is registered only after it was
    // saved. Both have to notice the loss and report it with the same text.
    for (const KDManagedObjectContextRef& context : {l.library.context, l.otherContext(QStringLiteral("late"))}) {
        KPError error;
        // versions[0] and versions[2] still exist, yet nothing is returned: one missing object out
        // of three empties the result instead of shortening it.
        EXPECT_FALSE(KXDragNDrop::resolveManagedObjectsForType(context.get(), KXVersionsDragType, pasteboard, &error));
        EXPECT_EQ(error.localizedDescription(),
                  QStringLiteral("Could not acquire object with ID %1 from pasteboard, possibly because it was deleted "
                                 "while dragging meantime")
                      .arg(gone.URIRepresentation().toString()));
    }
    // The object is written while it still exists and deleted afterwards, the same order as in a
    // drag. The single reader has no error argument here and only returns nothing.
    KXDragNDrop::writeManagedObject(l.library.context.get(), l.versions[0], KXVersionsDragType, pasteboard);
    l.library.context->deleteObject(l.versions[0]);
    ASSERT_TRUE(l.library.context->save());
    EXPECT_FALSE(KXDragNDrop::resolveManagedObjectForType(l.library.context.get(), KXVersionsDragType, pasteboard));
}

// Feeds the readers archives that the writers would not have made, then shows that an object
// without any save behind it can still be dragged within its context.
TEST(KXDragNDrop, ForeignArchivesResolveToNothingAndUnsavedObjectsToThemselves)
{
    KXDragLibrary l;
    KDManagedObjectContext* c = l.library.context.get();
    const QString own = l.versions[0]->objectID().URIRepresentation().toString();
    QUrl other = l.versions[0]->objectID().URIRepresentation();
    // Only the host of the URI changes, while the path stays that of versions[0]. A resolver
    // looking at the path alone would wrongly find that version.
    other.setHost(QStringLiteral("other-store"));
    const QString foreign = other.toString();
    ASSERT_NE(foreign, own);
    const KXVideoClipRef unsaved = kxInsertClip(c, QStringLiteral("new"), {});
    auto version = std::dynamic_pointer_cast<KXVersion>(c->insertNewObjectForEntityForName(QStringLiteral("Version")));
    version->setOwner(unsaved);
    // The text is copied while the identifier is still temporary. The writer at the end of the
    // test changes the identifier, but not this copy.
    const QString temporary = version->objectID().URIRepresentation().toString();
    ASSERT_TRUE(version->objectID().isTemporaryID());

    // Each root is archived properly but holds the wrong content: no list, a list of numbers, or
    // strings that lead to no usable object. The foreign list begins with a valid URI, so it also
    // shows that one bad entry rejects the entire list.
    const struct
    {
        const char* name;
        QVariant root;
    } archives[] = {
        {"number", QVariant(42)},
        {"numbers", QVariantList{QVariant(1), QVariant(2)}},
        {"foreign", QVariantList{own, foreign}},
        {"temporary", QVariantList{temporary}},
        {"not a URI", QVariantList{QStringLiteral("Version 1")}},
    };
    for (const auto& archive : archives) {
        KPPasteboard pasteboard;
        pasteboard.declareTypes({KXVersionsDragType}, nullptr);
        pasteboard.setData(KPKeyedArchiver::archivedDataWithRootObject(archive.root), KXVersionsDragType);
        KPError error;
        // The outer macro catches anything thrown while the inner one checks for an empty result.
        // The error must stay null, since these archives are not the case of an object deleted
        // while dragging.
        EXPECT_NO_THROW(EXPECT_FALSE(KXDragNDrop::resolveManagedObjectsForType(c, KXVersionsDragType, pasteboard, &error))
                        << archive.name);
        EXPECT_TRUE(error.isNull()) << archive.name;
    }
    // The single reader expects a bare string as the root, where the multiple reader expects a
    // list, so the same URIs are tried again without the list around them.
    for (const QString& uri : {foreign, temporary, QStringLiteral("")}) {
        KPPasteboard pasteboard;
        pasteboard.declareTypes({KXVersionsDragType}, nullptr);
        pasteboard.setData(KPKeyedArchiver::archivedDataWithRootObject(uri), KXVersionsDragType);
        EXPECT_NO_THROW(EXPECT_FALSE(KXDragNDrop::resolveManagedObjectForType(c, KXVersionsDragType, pasteboard)));
    }

    // Written before any save: the writer makes the identifier permanent.
    KPPasteboard pasteboard;
    KXDragNDrop::writeManagedObjects({version}, KXVersionsDragType, pasteboard);
    // This has to hold after the write, because a temporary identifier in the archive would be
    // refused, as the temporary case above shows.
    EXPECT_FALSE(version->objectID().isTemporaryID());
    const auto resolved = KXDragNDrop::resolveManagedObjectsForType(c, KXVersionsDragType, pasteboard);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(*resolved, QList<KPManagedObjectRef>{version});
}
