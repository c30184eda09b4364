#include "app/playback/KXGradeBinViewController.h"

#include "platform/ui/KPTreeController.h"

KXGradeBinViewController::KXGradeBinViewController() : mTree(std::make_unique<KPTreeController>()) {}

KXGradeBinViewController::~KXGradeBinViewController() = default;
