#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class KIDClipImportItem;
class KIDFileImportItem;
class KIDInputDevice;
class XBPlaceholder;

// The file selection steps' rules that need no view: scan-time buckets, paths against the scan
// folder, and the output of a list of placeholders.
namespace KXMediaFileSelectionRules {

// The usage key of a scan that took the seconds given ("offload.scanTime.0-5" up to 5.0 s, …,
// "offload.scanTime.26-30" up to 30.0 s, "offload.scanTime.31+" above).
QString scanTimeUsageKey(double seconds);

// Whether the path is the folder itself or lies below it, compared by path components: a
// sibling folder whose name only begins with the folder's ("A001R1b" beside "A001R1") is
// outside.
bool isPathInsideFolder(const QString& path, const QString& folder);

// A path inside the folder without the folder and its separator; any other path unchanged.
QString relativePathFromFolder(const QString& path, const QString& folder);

struct Output
{
    QList<std::shared_ptr<KIDClipImportItem>> clipImportItems;
    QList<std::shared_ptr<KIDFileImportItem>> residualImportItems;
};

// The items of the arranged top-level placeholders, in order. With partial ingest, unchecked
// placeholders are left out. A clip placeholder with media gives the device's item of its clip
// with the children's sidecar files; a residual (exactly a file placeholder) gives its children's
// files, then its own when it lies inside the scan folder; anything else gives nothing.
Output outputForPlaceholders(const QList<std::shared_ptr<XBPlaceholder>>& arranged, const KIDInputDevice* device,
                             const QString& scanFolder, bool allowPartialIngest);

// What the check-box rules of a scan depend on.
struct EnablementContext
{
    // Automatic detection that has not named a device yet: nothing is selectable.
    bool deviceUnknown = false;
    // The offload step's rules: likely duplicates (above 0.9) locked unless allowed, nested rows
    // never selectable.
    bool offloadRules = false;
    bool allowDuplicatesIngest = false;
};

// Sets the placeholder's and its descendants' check state and selectability: implied clips and
// rows of an unknown device are unchecked and locked, the rest checked and selectable, then the
// offload rules. Each row is handed to the visitor afterwards (the step keeps its marked rows).
void updateEnablability(XBPlaceholder& placeholder, const EnablementContext& context,
                        const std::function<void(XBPlaceholder&)>& visitor = {});

// The C300 playback warning after a finished scan: for the C300 device (selected, or the most
// common of an automatic scan) while neither XDCAM codec is installed and the operator has not
// turned the warning off.
bool c300WarningApplies(const QString& selectedIdentifier, const QString& mostCommonIdentifier, bool appleXDCAMInstalled,
                        bool canonXDCAMInstalled, bool dontWarnNoC300Codec);
// The same over the rendering layer's codec checks and the user default "dontWarnNoC300Codec".
bool c300WarningApplies(const QString& selectedIdentifier, const QString& mostCommonIdentifier);

} // namespace KXMediaFileSelectionRules
