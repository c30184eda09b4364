#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// The keys the general information outline shows per section and their display names. The
// lists and maps are built once per process and never rebuilt, so a list's address identifies
// its section. A display-name map may name keys that are in no list. Main thread only.
using KXInfoKeyNames = QHash<QString, QString>;

// KXVideoClip(KXInfoKeys). The first access to any of them builds all eleven.
namespace KXVideoClipInfoKeys {
const QStringList& keysClipInfo();
const KXInfoKeyNames& niceKeysClipInfo();
const QStringList& keysFormatInfo();
const KXInfoKeyNames& niceKeysFormatInfo();
const QStringList& keysProductionInfo();
const QStringList& keysProcessingInfo();
const KXInfoKeyNames& niceKeysProductionInfo();
const QStringList& keysCameraInfo();
const KXInfoKeyNames& niceKeysCameraInfo();
const QStringList& keysExposureInfo();
const KXInfoKeyNames& niceKeysExposureInfo();
// Builds the eleven caches when they are still empty.
void updateKeyInfo();
// Whether the caches are built (tests).
bool isKeyInfoBuilt();
} // namespace KXVideoClipInfoKeys

// KXTimecodeRange(KXInfoKeys).
namespace KXTimecodeRangeInfoKeys {
const QStringList& keys();
const KXInfoKeyNames& niceKeys();
void updateKeyInfo();
} // namespace KXTimecodeRangeInfoKeys

// KXVideoVersion(KXInfoKeys).
namespace KXVideoVersionInfoKeys {
const QStringList& keys();
const KXInfoKeyNames& niceKeys();
void updateKeyInfo();
} // namespace KXVideoVersionInfoKeys
