#pragma once

#include "model/KXModelForward.h"

#include <QList>

class KDManagedObjectContext;
class KPGallery;

// The gallery page of the grade bins browser with its drag hint.
void kxRegisterGradeBinsGalleryPages(KPGallery& gallery);

// Sample data (the gallery, tests): the project's grades folder with the bin "General" (sort
// index 1) and "Slot1" to "Slot4" (sort indexes 2 to 5), the slots inserted last first, as the
// model manager lays them out; answers the slots in slot order.
QList<KXFolderRef> kxInsertSampleGradeFolders(KDManagedObjectContext* context, const KXFolderRef& project);
