#pragma once

#include "model/KXModelForward.h"

#include <QIcon>
#include <QList>
#include <QString>
#include <optional>

class KPAttributedString;
struct KIImageAndTextCellContent;
struct KIMultipleAttributedStringCellContent;

// The images and cell contents of the activity views' job and task rows, over the texts of
// KXActivityDisplay. Each is also a key of its class ("beautifiedState", "beautifiedSource",
// "sourceIcon", "activityIcon", "workType", "workTypeImage", "statusOfRestartedFromJob",
// "beautifiedDestinations", "beatifiedDestinationsString"); "nothing" is an invalid value.
// Main thread (the workspace's icons).
namespace KXActivityDisplayUI {
// An image by name: this library's artwork ("tb_copy", "job_offload", "job_transcode",
// "file_import_ok"), else the library model's images (the tiny state images among them).
QIcon imageNamed(const QString& name);

std::optional<KIImageAndTextCellContent> beautifiedState(const KXActivityJob& job);
KIImageAndTextCellContent beautifiedSource(const KXActivityJob& job);
// Copy jobs the source folder's image at 32 × 32; offloads and checksums of a whole volume the
// volume's icon; the standard folder image otherwise.
QIcon sourceIcon(const KXActivityJob& job);
KIImageAndTextCellContent workType(const KXActivityJob& job);
// Copy and offload jobs: one line per destination, its volume's icon and name (a destination
// without volume its relative path); render jobs one preset line per configuration.
std::optional<KIMultipleAttributedStringCellContent> beautifiedDestinations(const KXActivityJob& job);
// Each line followed by "\n"; empty without lines.
KPAttributedString beatifiedDestinationsString(const KXActivityJob& job);

std::optional<KIImageAndTextCellContent> beautifiedState(const KXActivityTask& task);
KIImageAndTextCellContent beautifiedSource(const KXActivityTask& task);
// The workspace's icon of the name's extension ("anUnknownExtension" without one), 16 × 16.
QIcon sourceIcon(const KXActivityTask& task);
// "file_import_ok" with the task's work-type text; nothing when it has none.
std::optional<KIImageAndTextCellContent> workType(const KXActivityTask& task);
// A copy task's distinct destination file names, each after its icon.
std::optional<KIMultipleAttributedStringCellContent> beautifiedDestinations(const KXActivityTask& task);

// KXRenderJob(KXWorkDisplay) attributedStringFromRenderPreset:: the preset's icon in miniature
// lowered by 3 points, a no-break space and the preset's name, in the system font of 13 points.
KPAttributedString attributedStringFromRenderPreset(const KXRenderPreset& preset);
} // namespace KXActivityDisplayUI
