/*
 * Registers the concrete clip and file import items with the class registry, and defines the
 * constructors and destructors of the import classes declared in the header.
 */
#include "inputdevice/KIDImportItems.h"

#include "mediafiles/XBClip.h"
#include "mediafiles/XBFile.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KIDClipImportItem, KPObject);
KP_REGISTER_CLASS(KIDFileImportItem, KPObject);

KIDImportOptionsCommand::KIDImportOptionsCommand() = default;
KIDImportOptionsCommand::~KIDImportOptionsCommand() = default;

KIDClipImportItem::KIDClipImportItem() = default;
KIDClipImportItem::~KIDClipImportItem() = default;

KIDFileImportItem::KIDFileImportItem() = default;
KIDFileImportItem::~KIDFileImportItem() = default;
