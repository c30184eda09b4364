#pragma once

#include "mediafiles/rendering/KRPlayingEssentials.h"
#include "mediafiles/rendering/KRPlayingEssentialsSequence.h"
#include "mediafiles/XBClip.h"

#include <QHash>
#include <QUrl>

// A clip of numbered image files in one folder, opened with the path of any one frame: the run
// of consecutive frame numbers around it, the file name split into prefix, frame number and
// postfix, and the sequence identifier "<folder>/<prefix><first>-<last><#…><postfix>", which is
// the clip's path.
class XBSequenceClip : public XBClip, public KRPlayingEssentials, public KRPlayingEssentialsSequence
{
    KP_OBJECT(XBSequenceClip)
public:
    XBSequenceClip();
    ~XBSequenceClip() override;

    // The first frame file of the folder's sorted listing; null when there is none.
    static std::shared_ptr<XBSequenceClip> clipWithFolder(const QString& folder);
    bool initWithFolder(const QString& folder);
    // No clip for no path or a frame file name without digits.
    bool initWithPath(const QString& path) override;

    QString cacheName() const override;
    // The frame at sequence index 0, asked anew on each call.
    QString iconPath() const override;
    // Rewrites the five path entries of the sequence info from sequencePath.
    void updatePaths();

    // A numbered run of frames is a sequence, one frame long or many; placeholders and the offload step ask it.
    bool isSequence() const override { return true; }
    QString path() const override { return identifier(); }
    QString identifier() const override;
    QString shortIdentifier() const;
    QString name() const override { return clipNameFromFilename(); }
    QString clipNameFromFilename() const;
    QString fileFormat() const override;
    qint32 duration() const override;
    quint64 clipSize() const override;
    QUrl URIIdentifier() const override;
    qint32 playingCateogory() const override { return 0; }
    QVariant frameCount() const override { return duration(); }
    QVariant inPoint() const override { return -1; }
    QVariant outPointInclusive() const override { return -1; }
    QString filePathForSequenceIndex(quint64 index) const override;
    qint32 sequenceLength() const;
    // Normalises (a leading "//" of a longer value loses its first two characters), announces
    // the change and updates the path entries.
    void setSequencePath(const QString& path);
    QString sequencePath() const;
    QString description() const override;

    // With the user default "DisableFilenameToTimecodeConversion" the first frame number is
    // added to the index.
    QString timecodeForIndexNoOffset(qint32 index, const QVariant& displayMode) const;
    virtual QString timecodeForIndex(qint32 index, const QVariant& displayMode) const;
    // The digit run before the trailing non-digits of the name, 0 without one; runs beyond
    // 32 bits saturate at 2,147,483,647.
    static qint32 frameNumberForFile(const QString& path);
    bool containsFile(const QString& path) const;
    QString filenameForIndex(qint32 index) const;
    QVariant firstFrameNumber() const;

    QString _shortFilenameForIndex(qint32 index) const;
    static QVariantMap _fileInfoForFile(const QString& path);
    QVariantMap _sequenceInfoForFileInMultipath(const QString& path);
    QVariantMap _sequenceInfoForFile(const QString& folder);
    // Fps of 0 or below gives 0 and "00:00:00.00", with a log line.
    qint32 _indexForTimeCode(const QString& timecode, qint32 fps) const;
    QString _timecodeForIndex(qint32 index, qint32 fps) const;
    static qint32 _numberOfLastDigitsOfString(const QString& string);
    static qint32 _numberOfLastCharactersOfString(const QString& string);
    QString _firstFileWithNumbers();

    QVariantMap sequenceInfo() const;
    void setSequenceInfo(const QVariantMap& info);
    std::optional<QStringList> directoryContentsAtSequencePath() const;
    void setDirectoryContentsAtSequencePath(const std::optional<QStringList>& contents);
    // The sequence folder's listing from names a caller already read (its files and its
    // sub-folders), so that opening a frame does not list the folder again. Set before
    // initWithPath.
    void setSequenceFolderListing(const QStringList& fileNames, const QStringList& folderNames);
    // Set before initWithPath: the first frame's header is read when the header info is first
    // asked for instead of by initWithPath (a scan that lists many clips reads none).
    void setDefersHeaderInfo(bool defers);

    qint32 headerType() const override { return XBClip::headerType(); }
    QString codec() const override { return XBClip::codec(); }
    QVariant fps() const override { return XBClip::fps(); }
    QVariant pixelWidth() const override { return XBClip::pixelWidth(); }
    QVariant pixelHeight() const override { return XBClip::pixelHeight(); }
    QString importPluginIdentifier() const override { return XBFile::importPluginIdentifier(); }

    QVariant valueForKey(const QString& key) const override;

protected:
    QVariant computeFileSize() const override;
    QDateTime computeCreationDate() const override;
    QDateTime computeModificationDate() const override;

private:
    // The sorted listing with the folder flags of its entries (from the listing's entry types).
    void listSequenceFolder();
    bool isFrameFileAtIndex(qsizetype index) const;
    QVariant infoValue(const QString& key) const;
    void setInfoValue(const QString& key, const QVariant& value);

    QVariantMap mSequenceInfo;
    QString mSequencePath;
    std::optional<QStringList> mDirectoryContents;
    // The folders among the listed names, when the listing came with its entry types (every
    // other listed name is a file).
    QSet<QString> mListedFolders;
    bool mListingHasTypes = false;
    bool mDefersHeaderInfo = false;
};
