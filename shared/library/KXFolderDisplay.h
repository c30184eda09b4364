#pragma once

#include "model/KXModelForward.h"

#include <QList>
#include <QString>

class KDManagedObjectContext;
class KXFolder;

// KXFolder(KXDisplay): the one-line summary of a media bin, smart folder or camera roll, "%d
// Clip%@, %@" over the clips below it; empty for other folders. Registered as the key
// "summaryInformationString" of KXFolder (affected by "videoClips").
namespace KXFolderDisplay {
QString summaryInformationString(const KXFolder& folder);
// The folder's children in the outline's order: by sort index, then name (the key
// "sortedChildren" of KXFolder, affected by "children").
QList<KXFolderRef> sortedChildren(const KXFolder& folder);
} // namespace KXFolderDisplay

// One node of the folder outline: its folder and its children in arranged order.
struct KXFolderTreeNode
{
    KXFolderRef folder;
    QList<KXFolderTreeNode> children;
};

namespace KXFolderSortOrder {
// Writes the outline's order into the folders in one unnamed transaction: a project, simple
// folder or media bin gets its position among its siblings, a smart folder that position plus
// 2,000,000; other folders are left alone.
void updateSortOrderOfModelObjects(KDManagedObjectContext* context, const QList<KXFolderTreeNode>& topLevel);
} // namespace KXFolderSortOrder
