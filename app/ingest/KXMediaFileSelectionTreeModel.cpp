/*
 * Supplies the cells of the file selection outline. The column list from outlineColumns() goes to
 * the base model and is also turned into one kind for each column, and data() branches on that
 * kind: value columns come from the base, while the check, icon and status columns are worked out
 * from the row's placeholder. flags() asks data() whether a check box is shown, so that drawing
 * and clicking agree.
 */
#include "app/ingest/KXMediaFileSelectionTreeModel.h"

#include "app/ingest/KXImportStatusValueTransformers.h"
#include "mediafiles/XBFile.h"
#include "mediafiles/XBPlaceholder.h"
#include "platform/core/KPFileNames.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPTreeController.h"

#include <QImage>
#include <typeinfo>

namespace {

const QString kKXOutlineAllowPartialIngest = QStringLiteral("allowPartialIngest");

// The null and parent tests come first, since typeid needs an object to look at. The exact type
// rules out derived placeholders, and the represented object must be a sidecar file.
bool kxIsNestedSidecar(const XBPlaceholder* placeholder)
{
    return placeholder && placeholder->parent() && typeid(*placeholder) == typeid(XBFilePlaceholder) &&
           kpObjectFromValue<XBSidecarFile>(placeholder->representedObject());
}

} // namespace

KPModelColumns KXMediaFileSelectionTreeModel::outlineColumns()
{
    // Positions count: the step's view sets widths for columns 0 to 3 by number and sorts from
    // section 3 on. The key paths from there on are also the step's hideable column identifiers,
    // so a change here has to be made in both.
    return {{QStringLiteral(" "), KXPlaceholderCheckKeyPath},
            {QStringLiteral(" "), QStringLiteral("icon")},
            {QStringLiteral(" "), QStringLiteral("status")},
            {QStringLiteral("Name"), QStringLiteral("relativePath")},
            {QStringLiteral("Path"), QStringLiteral("absolutePath")},
            {QStringLiteral("Created"), QStringLiteral("creationDate")},
            {QStringLiteral("Modified"), QStringLiteral("modificationDate")},
            {QStringLiteral("Size"), QStringLiteral("humanReadableFileSize")},
            {QStringLiteral("Duration"), QStringLiteral("humanReadableDuration")},
            {QStringLiteral("FPS"), QStringLiteral("fps")},
            {QStringLiteral("Frames"), QStringLiteral("frameCount")},
            {QStringLiteral("Codec"), QStringLiteral("codecName")}};
}

KXMediaFileSelectionTreeModel::KXMediaFileSelectionTreeModel(KPTreeController& controller, QObject* parent)
    : KXPlaceholderTreeModel(controller, outlineColumns(), parent)
{
    // Built from the same list the base received, so an index into mKinds is the model's column
    // number.
    for (const KPModelColumn& column : outlineColumns())
        mKinds.append(column.keyPath == KXPlaceholderCheckKeyPath ? Kind::Check
                      : column.keyPath == QLatin1String("icon")   ? Kind::Icon
                      : column.keyPath == QLatin1String("status") ? Kind::Status
                                                                  : Kind::Value);
}

QVariant KXMediaFileSelectionTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() >= mKinds.size())
        return {};
    const Kind kind = mKinds[index.column()];
    if (kind == Kind::Value) {
        QVariant value = KXPlaceholderTreeModel::data(index, role);
        // A name's bytes that are no UTF-8 are shown marked ("\xE9"), the rest as it is.
        if ((role == Qt::DisplayRole || role == Qt::ToolTipRole) && value.typeId() == QMetaType::QString)
            value = KPFileNames::displayName(value.toString());
        return value;
    }
    // Lets through the check state for the check column and the decoration for icon and status.
    // Check with DisplayRole fails the first half, icon with DisplayRole fails the second.
    if ((kind == Kind::Check) != (role == Qt::CheckStateRole) || (kind != Kind::Check && role != Qt::DecorationRole))
        return {};
    KPTreeNode* node = nodeForIndex(index);
    const auto placeholder = node ? kpObjectFromValue<XBPlaceholder>(node->representedObject()) : nullptr;
    if (!placeholder)
        return {};
    switch (kind) {
    case Kind::Check:
        // An invalid value, unlike Qt::Unchecked, means that no box is drawn at all.
        if (placeholder->parent() || !KPUserDefaults::standardUserDefaults().boolForKey(kKXOutlineAllowPartialIngest))
            return {};
        return KXPlaceholderTreeModel::data(index, role);
    case Kind::Icon:
        if (kxIsNestedSidecar(placeholder.get()))
            return kxFileSelectionImageNamed(QStringLiteral("outline_icon_references.png"));
        return {};
    case Kind::Status:
        return statusImage(placeholder);
    case Kind::Value:
        break;
    }
    return {};
}

Qt::ItemFlags KXMediaFileSelectionTreeModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = KXPlaceholderTreeModel::flags(index);
    // Without this a row with no visible box could still report itself as checkable by the user.
    if (index.isValid() && index.column() < mKinds.size() && mKinds[index.column()] == Kind::Check &&
        (flags & Qt::ItemIsUserCheckable) && !data(index, Qt::CheckStateRole).isValid())
        flags &= ~Qt::ItemIsUserCheckable;
    return flags;
}

QVariant KXMediaFileSelectionTreeModel::statusImage(const std::shared_ptr<XBPlaceholder>& placeholder)
{
    const QVariant value = kpObjectValue(placeholder);
    // The order of the list is the priority: a duplicate that is also referenced by a sidecar
    // shows the duplicate image.
    for (const QString& name : {KXImportStatusFileDuplicateImageValueTransformer::imageNameForValue(value),
                                KXImportStatusFileMissingImageValueTransformer::imageNameForValue(value),
                                KXImportStatusReferencedBySidecarImageValueTransformer::imageNameForValue(value)})
        if (!name.isEmpty())
            return kxFileSelectionImageNamed(name);
    return {};
}
