#pragma once

#include "jobs/engine/tools/KXTaskController.h"

#include <functional>

// Picks the controller class of a task by its type (exact string equality). Copy and verify
// controllers are built in; the tape, render and MHL controllers register as they are added.
class KXTaskControllerFactory
{
public:
    using Creator = std::function<KXTaskControllerRef(const KXTaskRef& task)>;

    // A new controller for the task, or nothing for a type without one.
    static KXTaskControllerRef controllerForTask(const KXTaskRef& task);
    // Registers the creator of one of the types of the table (an empty one removes it); other
    // types are refused (false).
    static bool registerControllerForType(const QString& type, Creator creator);
    // The task types that may have a controller, in table order.
    static QStringList taskTypes();
};
