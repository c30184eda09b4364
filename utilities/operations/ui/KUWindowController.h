#pragma once

#include "platform/ui/KPWindowController.h"

#include <memory>

// A window controller that loads its window from the layout named after its class when it is
// made: a controller whose layout cannot be loaded is not made at all.
class KUWindowController : public KPWindowController
{
    KP_OBJECT(KUWindowController)

public:
    // The controller with its window loaded (windowDidLoad() has run); null when the layout
    // cannot be loaded.
    template <typename Controller, typename... Args> static std::unique_ptr<Controller> create(Args&&... args)
    {
        auto controller = std::make_unique<Controller>(std::forward<Args>(args)...);
        if (!controller->loadWindow())
            return nullptr;
        return controller;
    }
};
