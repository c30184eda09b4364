/*
 * Registers the folder class under KDManagedObject; the folder's behaviour is implemented in
 * KXFolderTree.cpp.
 */
#include "model/KXFolder.h"

#include "model/KXCopyJob.h"
#include "model/KXGradeBinInfo.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXProjectInfo.h"
#include "model/KXSmartFolderInfo.h"
#include "model/KXVerifyJob.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXFolder, KDManagedObject);
