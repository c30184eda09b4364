#pragma once

#include "model/KXModelForward.h"

#include <QList>
#include <functional>
#include <memory>

class KPOperation;

// Drops of versions on a bin: a copy or a move operation queued on the main operation queue
// (the queue replaceable for tests). The folder tree's drops come with the sidebar.
class KXDragHelper
{
public:
    static constexpr quint32 kDragOperationCopy = 1;
    static constexpr quint32 kDragOperationMove = 16;
    using OperationQueue = std::function<void(const std::shared_ptr<KPOperation>& operation)>;

    // Moves when the mask offers a move and no copy, else copies; false without versions or bin.
    static bool dragVideoVersions(const QList<KXVersionRef>& versions, quint32 dragOperation,
                                  const KXMediaBinInfoRef& mediaBin);
    static void setOperationQueue(OperationQueue queue);
};
