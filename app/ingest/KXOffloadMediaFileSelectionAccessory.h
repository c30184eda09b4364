#pragma once

#include "platform/ui/KPViewController.h"

#include <memory>

// The offload file selection step's accessory (layout "KXOffloadMediaFileSelectionAccessoryView"):
// switches bound to the user defaults of the four display filters (registered on when the class
// is first used) and of the two ingest rules, "allowDuplicatesIngest" and "allowPartialIngest".
class KXOffloadMediaFileSelectionAccessory : public KPViewController
{
    KP_OBJECT(KXOffloadMediaFileSelectionAccessory)

public:
    // The display filters' keys, in the accessory's order.
    static const QStringList& displayFilterKeys();
    // Null when the layout cannot be loaded.
    static std::shared_ptr<KXOffloadMediaFileSelectionAccessory> create();
    QString nibName() const override { return QStringLiteral("KXOffloadMediaFileSelectionAccessoryView"); }

    static void registerDefaults();
};
