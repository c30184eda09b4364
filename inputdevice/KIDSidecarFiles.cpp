/*
 * Registers the layout sidecar files and their header infos with the class registry. Each line
 * repeats the direct base class from the header, so a base changed there has to be changed here
 * too.
 */
#include "inputdevice/KIDSidecarFiles.h"

#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KIDLayoutSidecarFile, XBSidecarFile);
KP_REGISTER_CLASS(KIDLayoutSidecarHeaderInfo, XBSidecarHeaderInfo);
KP_REGISTER_CLASS(KIDC300XMLSidecarFile, KIDLayoutSidecarFile);
KP_REGISTER_CLASS(KIDF55XMLSidecarFile, KIDLayoutSidecarFile);
KP_REGISTER_CLASS(KIDR3DMetadataSidecarHeaderInfo, KIDLayoutSidecarHeaderInfo);
KP_REGISTER_CLASS(KIDR3DMetadataSidecarFile, KIDLayoutSidecarFile);
KP_REGISTER_CLASS(KIDThumbnailSidecarFile, KIDLayoutSidecarFile);
KP_REGISTER_CLASS(KIDProxySidecarFile, KIDLayoutSidecarFile);
KP_REGISTER_CLASS(KIDDNGSoundSidecarFile, KIDLayoutSidecarFile);
KP_REGISTER_CLASS(KIDQTakeSidecarFile, KIDLayoutSidecarFile);
KP_REGISTER_CLASS(KIDAlexaReelListSidecarFile, KIDLayoutSidecarFile);
