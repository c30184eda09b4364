/*
 * Answers from the folder's type alone whether its name may be edited, with types outside the list
 * refused.
 */
#include "app/browser/KXFolderIsEditableValueTransformer.h"

#include "model/KXFolder.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueCoding.h"

KP_REGISTER_CLASS(KXFolderIsEditableValueTransformer, KUValueTransformer);

bool KXFolderIsEditableValueTransformer::isEditableFolderType(qint64 type)
{
    switch (type) {
    case KXFolderTypeProject:
    case KXFolderTypeSimpleFolder:
    case KXFolderTypeMediaBin:
    case KXFolderTypeCameraRoll:
    case KXFolderTypeSmartFolder:
        return true;
    default:
        return false;
    }
}

QVariant KXFolderIsEditableValueTransformer::transformedValue(const QVariant& value) const
{
    const auto folder = kpObjectFromValue<KXFolder>(value);
    // An invalid variant keeps "no folder" distinct from false.
    if (!folder)
        return QVariant();
    // A folder without a type is judged as type 0.
    return isEditableFolderType(folder->folderType().value_or(0));
}
