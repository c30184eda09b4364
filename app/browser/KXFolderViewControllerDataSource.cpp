/*
 * Judges drops on the folder outline and carries them out, and supplies the texts, flags and drag
 * data of its rows. Three kinds of drag are told apart in a fixed order: folders as archived index
 * paths, then versions, then local files. Qt asks through canDropMimeData() while the pointer
 * moves and through dropMimeData() at the end; both reach validateDrop(), the second by way of
 * acceptDrop(). Version drags also depend on the operations the drag source allows and on a cached
 * look at the dragged versions, which draggingEnded() clears.
 */
#include "app/browser/KXFolderViewControllerDataSource.h"

#include "extensions/appkit/KUViewExtensions.h"

#include "app/browser/KXDragHelper.h"
#include "app/browser/KXFolderIsEditableValueTransformer.h"
#include "app/shell/KXFileOpenController.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPKeyedArchiver.h"
#include "platform/ui/KPDragOperation.h"
#include "platform/ui/KPPasteboard.h"
#include "platform/ui/KPTreeController.h"
#include "shared/library/KXDragNDrop.h"
#include "shared/library/KXSelectionController.h"
#include "shared/library/ui/KXDragNDropPasteboard.h"
#include "shared/library/ui/KXFolderTreeController.h"

#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

namespace {

// A null array means that the drag lacks the type; the callers test for that with isNull().
QByteArray kxDataForType(const QMimeData* data, const QString& type)
{
    const QString mime = KPPasteboard::mimeTypeForType(type);
    return data && data->hasFormat(mime) ? data->data(mime) : QByteArray();
}

// The absolute paths of a file-name list; none when the drag holds no local files.
QStringList kxDroppedPaths(const QMimeData* data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    // Other URLs are skipped, so a drag of two local files and one web address gives two paths.
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    return paths;
}

// Climbs from the node to the root and includes the node itself. A null node, the outline's top
// level, is below nothing and gives false.
bool kxIsBelowOrAt(const KPTreeNode* node, const QList<KPTreeNode*>& nodes)
{
    for (const KPTreeNode* step = node; step; step = step->parentNode())
        if (nodes.contains(const_cast<KPTreeNode*>(step)))
            return true;
    return false;
}

} // namespace

// The names are column 0 and the counts column 1, the order the view controller's ClipCountColumn
// relies on. The tree is held by reference and has to outlive this model.
KXFolderViewControllerDataSource::KXFolderViewControllerDataSource(std::shared_ptr<KXSelectionController> selection,
                                                                   KXFolderTreeController& folderTree, QObject* parent)
    : KPTreeModel(folderTree,
                  {{QString(), QStringLiteral("name")}, {QString(), QStringLiteral("dynamicNumberOfResourceOwners")}}, parent),
      mSelection(std::move(selection)), mFolderTree(folderTree),
      mFileOpenController(std::make_unique<KXFileOpenController>()), mSourceMask(KPDragOperationEvery)
{
}

// Defined here, where KXFileOpenController is a complete type, as its unique_ptr member needs for
// deleting it.
KXFolderViewControllerDataSource::~KXFolderViewControllerDataSource() = default;

// A type added here also needs its branch in validateDrop() and acceptDrop(), or its drops are
// refused.
QStringList KXFolderViewControllerDataSource::draggedTypes()
{
    return {KXAbstractTreeNodeDragType, KXVersionsDragType, KPPasteboardTypeFileNames};
}

// Null is ignored, so acceptDrop() can use the controller without a check.
void KXFolderViewControllerDataSource::setFileOpenController(std::unique_ptr<KXFileOpenController> controller)
{
    if (controller)
        mFileOpenController = std::move(controller);
}

// Forgets the dragged versions and lets go of the drag's data; the next version drag is resolved
// afresh.
void KXFolderViewControllerDataSource::draggingEnded()
{
    mResolved = ResolvedDrag();
}

// A null node stands for the outline's top level and gives null, so callers have to check the
// result.
KXFolderRef KXFolderViewControllerDataSource::folderOfNode(const KPTreeNode* node) const
{
    return node ? kpObjectFromValue<KXFolder>(node->representedObject()) : nullptr;
}

// Writes each path as a list of numbers: the paths 0.2 and 1 become ((0, 2), (1)). These are
// positions, not identities, so they hold only as long as the tree keeps its order.
QByteArray KXFolderViewControllerDataSource::archiveForIndexPaths(const QList<KPIndexPath>& paths)
{
    QVariantList list;
    for (const KPIndexPath& path : paths) {
        QVariantList indexes;
        for (quint64 index : path)
            indexes.append(qlonglong(index));
        list.append(QVariant(indexes));
    }
    return KPKeyedArchiver::archivedDataWithRootObject(list);
}

// Data that holds no list gives no paths, and such a drag is then refused as empty.
QList<KPIndexPath> KXFolderViewControllerDataSource::indexPathsFromArchive(const QByteArray& archive)
{
    QList<KPIndexPath> paths;
    for (const QVariant& value : KPKeyedUnarchiver::unarchiveObjectWithData(archive).toList()) {
        KPIndexPath path;
        for (const QVariant& index : value.toList())
            path.append(quint64(index.toLongLong()));
        paths.append(path);
    }
    return paths;
}

// The first type found settles the kind of drag: a refused folder drag is not tried again as
// versions or files. Local files are accepted at any place, whatever the node or the index.
unsigned KXFolderViewControllerDataSource::validateDrop(const QMimeData* data, KPTreeNode* proposedNode, int childIndex)
{
    const QByteArray nodes = kxDataForType(data, KXAbstractTreeNodeDragType);
    if (!nodes.isNull())
        return folderDragOperationWithDraggedIndexPaths(indexPathsFromArchive(nodes), proposedNode, childIndex);
    if (!kxDataForType(data, KXVersionsDragType).isNull())
        return versionDragOperationForDrop(data, proposedNode);
    if (!kxDroppedPaths(data).isEmpty())
        return KPDragOperationLink;
    return KPDragOperationNone;
}

// One dragged folder that may not go to the place refuses the whole drag, so a move is never
// carried out in part.
unsigned KXFolderViewControllerDataSource::folderDragOperationWithDraggedIndexPaths(const QList<KPIndexPath>& paths,
                                                                                    KPTreeNode* proposedNode,
                                                                                    int childIndex) const
{
    QList<KPTreeNode*> nodes;
    QList<KXFolderRef> folders;
    for (const KPIndexPath& path : paths) {
        KPTreeNode* node = mFolderTree.nodeAtIndexPath(path);
        const KXFolderRef folder = folderOfNode(node);
        // A path that no longer names a folder of the outline makes the drag meaningless.
        if (!folder)
            return KPDragOperationNone;
        nodes.append(node);
        folders.append(folder);
    }
    // Qt passes -1 for a drop on a row instead of between rows; a folder move needs a definite
    // place.
    if (folders.isEmpty() || childIndex == -1)
        return KPDragOperationNone;
    // The top level has no node, so the project of the first dragged folder stands in as the
    // target.
    const KXFolderRef target = proposedNode ? folderOfNode(proposedNode) : folders.first()->projectFolder();
    // Refuses a folder dropped into itself or into one of its descendants, which would cut that
    // branch off from the tree.
    if (!target || kxIsBelowOrAt(proposedNode, nodes))
        return KPDragOperationNone;
    const qint64 targetType = target->folderType().value_or(0);
    for (const KXFolderRef& folder : folders) {
        switch (folder->folderType().value_or(0)) {
        case KXFolderTypeVolumes:
        case KXFolderTypeCameraRoll:
        case KXFolderTypeCameraRollRoot:
        case KXFolderTypeImportedClipListsRoot:
            return KPDragOperationNone;
        case KXFolderTypeSimpleFolder:
        case KXFolderTypeMediaBin: {
            if (targetType != KXFolderTypeProject && targetType != KXFolderTypeSimpleFolder &&
                targetType != KXFolderTypeMediaBin)
                return KPDragOperationNone;
            // In a project these folders stay within the first places: with three simple or bin
            // folders, 0 to 3 are accepted and 4 is refused. Inside a simple folder or a bin any
            // place will do.
            if (targetType == KXFolderTypeProject) {
                int n = 0;
                for (const KXFolderRef& child : target->children())
                    n += child->isSimpleFolder() || child->isMediaBinFolder();
                if (childIndex > n)
                    return KPDragOperationNone;
            }
            break;
        }
        case KXFolderTypeSmartFolder: {
            // Smart folders move only within the project's top level.
            if (proposedNode || targetType != KXFolderTypeProject)
                return KPDragOperationNone;
            const QList<KXFolderRef> children = target->children();
            quint32 smart = 0;
            for (const KXFolderRef& child : children)
                smart += child->isSmartFolder();
            // Unsigned on purpose: with fewer children than smart folders and two, no place is
            // accepted.
            const quint32 count = quint32(children.size());
            const quint32 position = quint32(childIndex);
            // With 8 children, 3 of them smart, the places 3 (8 - 3 - 2) to 6 (8 - 2) are
            // accepted. With 4 children, 3 of them smart, the lower bound wraps round to a huge
            // number and every place is refused.
            if (position < count - smart - 2 || position > count - 2)
                return KPDragOperationNone;
            break;
        }
        // A type without a rule of its own does not hold up the drag.
        default:
            break;
        }
    }
    return KPDragOperationMove;
}

const KXFolderViewControllerDataSource::ResolvedDrag&
KXFolderViewControllerDataSource::resolveDraggedVersions(const QByteArray& archive)
{
    // The drag's data is shared, not copied, between the moves of one drag: the same bytes are
    // recognised without comparing them.
    const bool same = mResolved.archive.size() == archive.size() &&
                      (mResolved.archive.constData() == archive.constData() || mResolved.archive == archive);
    // Only a successful look-up is reused; after a failed one the next move of the drag tries
    // again.
    if (mResolved.resolved && same)
        return mResolved;
    // Cleared first, so that each early return below hands back an unresolved drag and not the one
    // before.
    mResolved = ResolvedDrag();
    KDManagedObjectContext* context = mSelection->mainContext();
    if (!context)
        return mResolved;
    context->lock();
    // Gives the lock back on every way out, the early return included.
    KDContextUnlockOnExit unlock{*context};
    const std::optional<QList<KPManagedObjectRef>> objects = KXDragNDrop::resolveManagedObjects(context, archive);
    if (!objects)
        return mResolved;
    QList<KXVersionRef> versions;
    // Objects that are not versions are passed over and do not refuse the drag.
    for (const KPManagedObjectRef& object : *objects)
        if (auto version = std::dynamic_pointer_cast<KXVersion>(object))
            versions.append(version);
    // Keeping the archive also keeps its bytes alive, so no other drag's data can turn up at the
    // same address and be mistaken for it.
    mResolved.archive = archive;
    mResolved.resolved = true;
    mResolved.fromCameraRoll = KXDragHelper::versionsComeFromCameraRoll(versions);
    return mResolved;
}

unsigned KXFolderViewControllerDataSource::versionDragOperationForDrop(const QMimeData* data, KPTreeNode* proposedNode)
{
    // Runs before the target is looked at, so a refused move takes an override cursor off as well.
    // Each call removes one at most.
    if (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    const KXFolderRef folder = folderOfNode(proposedNode);
    // Versions go only onto a media bin that belongs to the current project; the top level, having
    // no folder, is refused here too.
    if (!folder || !folder->isMediaBinFolder() || !folder->projectFolder() ||
        folder->projectFolder() != mSelection->currentProject())
        return KPDragOperationNone;
    const ResolvedDrag& drag = resolveDraggedVersions(kxDataForType(data, KXVersionsDragType));
    if (!drag.resolved)
        return KPDragOperationNone;
    // Clips from the camera roll are copied, never moved: a source that allows only moving still
    // gives copy.
    if (drag.fromCameraRoll)
        return (mSourceMask & (KPDragOperationMove | KPDragOperationCopy)) ? KPDragOperationCopy : KPDragOperationNone;
    // Moving goes before copying when the source allows both; a source narrowed to copy reaches
    // the next test.
    if (mSourceMask & KPDragOperationMove)
        return KPDragOperationMove;
    if (mSourceMask & KPDragOperationCopy)
        return KPDragOperationCopy;
    return KPDragOperationNone;
}

bool KXFolderViewControllerDataSource::acceptDrop(const QMimeData* data, KPTreeNode* proposedNode, int childIndex)
{
    // Qt may drop what it never validated (a drop onto a row of an outline that accepts drops
    // between rows): a refused folder move would re-parent a folder below itself.
    if (validateDrop(data, proposedNode, childIndex) == KPDragOperationNone)
        return false;
    const QByteArray nodes = kxDataForType(data, KXAbstractTreeNodeDragType);
    if (!nodes.isNull()) {
        // All paths are turned into nodes before anything moves, because the first move could
        // shift the positions the other paths stand for.
        QList<KPTreeNode*> moved;
        for (const KPIndexPath& path : indexPathsFromArchive(nodes))
            if (KPTreeNode* node = mFolderTree.nodeAtIndexPath(path))
                moved.append(node);
        // The destination is the parent's path with the child index added: index 2 under the node
        // 1.0 gives 1.0.2, at the top level just 2. The index cannot be -1 here, as the validation
        // refused that.
        KPIndexPath destination = proposedNode ? proposedNode->indexPath() : KPIndexPath();
        destination.append(quint64(childIndex));
        mFolderTree.moveNodes(moved, destination);
        return true;
    }
    if (!kxDataForType(data, KXVersionsDragType).isNull()) {
        KDManagedObjectContext* context = mSelection->mainContext();
        if (!context)
            return false;
        // Declared outside the locked block so that dragVideoVersions() runs after the context is
        // unlocked.
        QList<KXVideoVersionRef> versions;
        KXMediaBinInfoRef bin;
        {
            context->lock();
            KDContextUnlockOnExit unlock{*context};
            const std::optional<QList<KPManagedObjectRef>> objects =
                KXDragNDrop::resolveManagedObjectsForType(context, KXVersionsDragType, data);
            if (!objects)
                return false;
            // Narrower than the validation, which looks at versions of any kind: only video
            // versions are handed on.
            for (const KPManagedObjectRef& object : *objects)
                if (auto version = std::dynamic_pointer_cast<KXVideoVersion>(object))
                    versions.append(version);
            const KXFolderRef folder = folderOfNode(proposedNode);
            bin = folder ? folder->mediaBinInfo() : nullptr;
        }
        // The drag ends with this drop, so the cached versions are let go before the clips are
        // moved or copied.
        draggingEnded();
        return KXDragHelper::dragVideoVersions(versions, mSourceMask, bin);
    }
    const QStringList paths = kxDroppedPaths(data);
    if (!paths.isEmpty()) {
        // The target folder is selected before the files are opened. A drop at the top level
        // passes null.
        mSelection->selectFolder(folderOfNode(proposedNode));
        mFileOpenController->openFilesForOffload(paths);
        return true;
    }
    return false;
}

QVariant KXFolderViewControllerDataSource::data(const QModelIndex& index, int role) const
{
    // Answered for any column of a valid index; the other roles are left to the tree model.
    if (role == KURepresentedObjectRole)
        return index.isValid() ? nodeForIndex(index)->representedObject() : QVariant();
    return KPTreeModel::data(index, role);
}

// Renames a folder in place. Spaces around the name are cut, so "  Day 1 " is stored as "Day 1"; a
// name of nothing but spaces is refused and the old one stays.
bool KXFolderViewControllerDataSource::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || index.column() != 0 || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const KXFolderRef folder = folderOfNode(nodeForIndex(index));
    const QString name = value.toString().trimmed();
    if (!folder || name.isEmpty())
        return false;
    folder->setName(name);
    // Qt expects a model to announce each edit it accepts; the views draw the new name on this
    // signal.
    Q_EMIT dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

Qt::ItemFlags KXFolderViewControllerDataSource::flags(const QModelIndex& index) const
{
    // Set for the invalid index as well: Qt asks for the root's flags when something is dropped
    // between top-level rows.
    Qt::ItemFlags flags = KPTreeModel::flags(index) | Qt::ItemIsDropEnabled;
    if (const KXFolderRef folder = folderOfNode(nodeForIndex(index))) {
        flags |= Qt::ItemIsDragEnabled;
        // Only the name column can be edited, and only for the folder types the transformer
        // allows; setData() checks this same flag.
        if (index.column() == 0 && KXFolderIsEditableValueTransformer::isEditableFolderType(folder->folderType().value_or(0)))
            flags |= Qt::ItemIsEditable;
    }
    return flags;
}

// These are the types the outline takes in; what it gives out, in mimeData(), is the folder type
// alone.
QStringList KXFolderViewControllerDataSource::mimeTypes() const
{
    QStringList types;
    for (const QString& type : draggedTypes())
        types.append(KPPasteboard::mimeTypeForType(type));
    return types;
}

QMimeData* KXFolderViewControllerDataSource::mimeData(const QModelIndexList& indexes) const
{
    QList<KPIndexPath> paths;
    // The view passes one index for each selected cell, so a selected row comes once per column.
    // Taking column 0 only keeps its path from being archived twice.
    for (const QModelIndex& index : indexes)
        if (index.column() == 0)
            if (const KPTreeNode* node = nodeForIndex(index))
                paths.append(node->indexPath());
    KPPasteboard pasteboard;
    pasteboard.declareTypes({KXAbstractTreeNodeDragType}, this);
    pasteboard.setData(archiveForIndexPaths(paths), KXAbstractTreeNodeDragType);
    return pasteboard.makeMimeData();
}

// Covers every result of validateDrop(): move for folders, move or copy for versions, link for
// files.
Qt::DropActions KXFolderViewControllerDataSource::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}

// Folders leave their rows by moving only, which matches the one operation a folder drag is ever
// granted.
Qt::DropActions KXFolderViewControllerDataSource::supportedDragActions() const
{
    return Qt::MoveAction;
}

bool KXFolderViewControllerDataSource::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                                       const QModelIndex& parent) const
{
    // Qt declares this method const, but validating updates the cached drag and may restore the
    // cursor. Qt's proposed action is passed over, since validateDrop() works with the source mask
    // instead.
    auto* self = const_cast<KXFolderViewControllerDataSource*>(this);
    return self->validateDrop(data, parent.isValid() ? nodeForIndex(parent) : nullptr, row) != KPDragOperationNone;
}

bool KXFolderViewControllerDataSource::dropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                                    const QModelIndex& parent)
{
    // An invalid parent becomes a null node, the top level, and Qt's row serves as the child
    // index, with -1 for a drop on the row itself.
    return acceptDrop(data, parent.isValid() ? nodeForIndex(parent) : nullptr, row);
}
