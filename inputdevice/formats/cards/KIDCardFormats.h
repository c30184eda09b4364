#pragma once

#include "inputdevice/KIDImportFileScannerItem.h"

#include <QRegularExpression>

// ALEXA and AMIRA ProRes reels: "<reel>/<clip>.mov" with reel names such as "A001R1AB" and
// clip names such as "A001C001_140101_R1AB.mov", and the reel's edit list "<reel>.ale", a
// sidecar of every clip of the reel.
class KIDAlexaImportFileScannerItem : public KIDImportFileScannerItem
{
    KP_OBJECT(KIDAlexaImportFileScannerItem)
public:
    using KIDImportFileScannerItem::KIDImportFileScannerItem;
    void scanFolder(KIDFolderScan& folder) const override;
};

// ARRIRAW frame folders: "<clip>/<clip>.0000001.ari".
class KIDArriRawImportFileScannerItem : public KIDImportFileScannerItem
{
    KP_OBJECT(KIDArriRawImportFileScannerItem)
public:
    using KIDImportFileScannerItem::KIDImportFileScannerItem;
    void scanFolder(KIDFolderScan& folder) const override;
};

// RED: "<reel>.RDM/<clip>.RDC/<clip>_001.R3D" with further spans "_002.R3D" …, and the clip's
// metadata "<clip>.RMD" beside them.
class KIDR3DImportFileScannerItem : public KIDImportFileScannerItem
{
    KP_OBJECT(KIDR3DImportFileScannerItem)
public:
    using KIDImportFileScannerItem::KIDImportFileScannerItem;
    void scanFolder(KIDFolderScan& folder) const override;
    // Where a clip's RMD file belongs: "<clip>.RMD" in the folder of its first span (the span
    // number and extension dropped from its name); "" for a path that is no R3D span.
    static QString rmdFilePathForClipAtPath(const QString& path);
};

// Canon C300: "CONTENTS/CLIPS001/<clip>/<clip>.MXF" and "<clip>M01.XML", which names its MXF.
class KIDC300ImportFileScannerItem : public KIDImportFileScannerItem
{
    KP_OBJECT(KIDC300ImportFileScannerItem)
public:
    using KIDImportFileScannerItem::KIDImportFileScannerItem;
    void scanFolder(KIDFolderScan& folder) const override;
};

// Sony F55: "XDROOT/Clip/<clip>.MXF" with "<clip>M01.XML".
class KIDF55ImportFileScannerItem : public KIDImportFileScannerItem
{
    KP_OBJECT(KIDF55ImportFileScannerItem)
public:
    using KIDImportFileScannerItem::KIDImportFileScannerItem;
    void scanFolder(KIDFolderScan& folder) const override;
};

// CinemaDNG clip folders of one camera (its folder-name pattern): numbered ".dng" frames, with
// WAV or AIFF sound beside them.
class KIDCinemaDNGImportFileScannerItem : public KIDImportFileScannerItem
{
    KP_OBJECT(KIDCinemaDNGImportFileScannerItem)
public:
    KIDCinemaDNGImportFileScannerItem(const QString& identifier = QString(), const QString& folderPattern = QString());
    void scanFolder(KIDFolderScan& folder) const override;

private:
    QRegularExpression mFolderPattern;
};

// Magic Lantern: ".RAW" files, and ".MLV" files with their spans ".M00", ".M01" ….
class KIDMagicLanternImportFileScannerItem : public KIDImportFileScannerItem
{
    KP_OBJECT(KIDMagicLanternImportFileScannerItem)
public:
    using KIDImportFileScannerItem::KIDImportFileScannerItem;
    void scanFolder(KIDFolderScan& folder) const override;
};

// GoPro HERO: "DCIM/100GOPRO/GOPR0001.MP4" with "GOPR0001.THM" and the proxy "GOPR0001.LRV"
// (chapters "GP010001.MP4" are clips of their own).
class KIDHeroImportFileScannerItem : public KIDImportFileScannerItem
{
    KP_OBJECT(KIDHeroImportFileScannerItem)
public:
    using KIDImportFileScannerItem::KIDImportFileScannerItem;
    void scanFolder(KIDFolderScan& folder) const override;
};

// DSLR cards: "DCIM/<nnn><maker>/<prefix>_0001.MOV" with its ".THM" (Canon "100CANON",
// "MVI_"; Nikon "100NIKON" or "100ND800" …, "DSC_").
class KIDDCIMMovieImportFileScannerItem : public KIDImportFileScannerItem
{
    KP_OBJECT(KIDDCIMMovieImportFileScannerItem)
public:
    KIDDCIMMovieImportFileScannerItem(const QString& identifier = QString(), const QString& folderPattern = QString(),
                                      const QString& namePattern = QString());
    void scanFolder(KIDFolderScan& folder) const override;

private:
    QRegularExpression mFolderPattern;
    QRegularExpression mNamePattern;
};

// Recorder drives whose movies follow one naming pattern (Ki Pro "<reel>_<date>_<take>.mov",
// Atomos "<name>_S001_S001_T001.MOV").
class KIDRecorderImportFileScannerItem : public KIDImportFileScannerItem
{
    KP_OBJECT(KIDRecorderImportFileScannerItem)
public:
    KIDRecorderImportFileScannerItem(const QString& identifier = QString(), const QString& namePattern = QString());
    void scanFolder(KIDFolderScan& folder) const override;

private:
    QRegularExpression mNamePattern;
};

// QTake recordings: a movie with its XML of the same base name beside it.
class KIDQTakeImportFileScannerItem : public KIDImportFileScannerItem
{
    KP_OBJECT(KIDQTakeImportFileScannerItem)
public:
    using KIDImportFileScannerItem::KIDImportFileScannerItem;
    void scanFolder(KIDFolderScan& folder) const override;
};

// Anything: every movie file, and numbered DPX, TIFF and EXR runs.
class KIDGenericImportFileScannerItem : public KIDImportFileScannerItem
{
    KP_OBJECT(KIDGenericImportFileScannerItem)
public:
    using KIDImportFileScannerItem::KIDImportFileScannerItem;
    void scanFolder(KIDFolderScan& folder) const override;
};
