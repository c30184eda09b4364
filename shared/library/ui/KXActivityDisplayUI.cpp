/*
 * Builds what the activity list shows for jobs and tasks: an icon with text for state, source and
 * kind of work, and attributed lines for destinations. The texts and image names come from
 * KXJobDisplay and KXTaskDisplay, and this code adds the images and the layout of the lines. Views
 * can reach the results by key, through readers registered while the program is being initialised.
 * Something absent is a null icon or an empty optional inside and becomes an invalid QVariant at
 * the key. Icons are looked up with fallbacks, from the object's own image down to a generic one.
 */
#include "shared/library/ui/KXActivityDisplayUI.h"

#include "extensions/appkit/KUImageExtensions.h"
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "model/KXChecksumJob.h"
#include "model/KXCopyJob.h"
#include "model/KXCopyTask.h"
#include "model/KXDestinationPath.h"
#include "model/KXFolder.h"
#include "model/KXOffloadJob.h"
#include "model/KXRelinkJob.h"
#include "model/KXRenderConfiguration.h"
#include "model/KXRenderJob.h"
#include "model/KXRenderPreset.h"
#include "model/KXVerifyJob.h"
#include "model/KXVolume.h"
#include "model/ui/KXModelIcons.h"
#include "model/ui/XMFolderImages.h"
#include "model/ui/XMImageFactory.h"
#include "platform/core/KPAttributedString.h"
#include "platform/core/KPKeyExtensions.h"
#include "shared/library/KXActivityDisplay.h"
#include "ui/kit/KIContentCells.h"
#include "utilities/files/KUPath.h"
#include "utilities/files/ui/KUPathIconCache.h"
#include "utilities/files/ui/KUPathLabels.h"

#include <QFile>
#include <QFileIconProvider>
#include <QHash>

namespace {

// Jobs show icons of 32 by 32 and tasks of 16 by 16. The first is a QSizeF because the scaling and
// the cell content take one, so requests for a pixmap convert it.
const QSizeF kKXJobIconSize(32, 32);
const QSize kKXTaskIconSize(16, 16);

// Names no font family and sets only the size, for text that does not come ready-made from
// KUPathLabels.
KPTextAttributes kxLineFont()
{
    KPTextAttributes font;
    font.font = KPTextFont{QString(), 13.0};
    return font;
}

// Kept apart from the font so that it can be added to finished labels that bring their own
// attributes.
KPTextAttributes kxTruncatingTail()
{
    KPParagraphStyle style;
    style.lineBreakMode = KPParagraphStyle::LineBreakMode::TruncatingTail;
    KPTextAttributes attributes;
    attributes.paragraphStyle = style;
    return attributes;
}

// A null image gives a null icon and not an empty picture, which lets the callers test for it and
// take their fallback.
QIcon kxResized(const QImage& image, const QSizeF& size)
{
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(KUImageExtensions::imageWithSize(image, size)));
}

QIcon kxStandardFolderImage()
{
    // Local to the function, so the provider is created at the first call and not during static
    // initialisation, when no application object exists yet.
    static const QFileIconProvider provider;
    return QIcon(provider.icon(QFileIconProvider::Folder).pixmap(kKXJobIconSize.toSize()));
}

// The workspace's icon of the file type; the generic document icon where the desktop's theme
// has none.
QIcon kxWorkspaceIcon(const QString& fileType)
{
    const QIcon icon = XMThumbnail::workspaceFileIcon(fileType);
    if (!icon.isNull())
        return icon;
    static const QFileIconProvider provider;
    return provider.icon(QFileIconProvider::File);
}

// The fallback is used both without a folder and with a folder whose image is null.
QIcon kxSourceFolderImage(const KXFolderRef& folder, const QIcon& fallback)
{
    if (folder)
        if (const QIcon icon = kxResized(XMFolderImages::folderImage(*folder), kKXJobIconSize); !icon.isNull())
            return icon;
    return fallback;
}

// The volume's icon at the size; null when it has none (the icon service draws nothing).
QImage kxVolumeIcon(const KXVolumeRef& volume, const QSize& size)
{
    // An icon can have the right size and still be blank, so isNull() is not enough. The scan
    // stops at the first pixel that is not fully transparent; a null image has height 0 and falls
    // through to the same empty result.
    const QImage image = XMThumbnail::volumeIconWithSize(volume, size).toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return image;
    return {};
}

// A whole volume shows its icon (the generic drive where it has none), anything below it the
// standard folder image.
QIcon kxSourcePathImage(const KXDestinationPathRef& source)
{
    // The order of the tests matters, as the later ones dereference source. Without a source or a
    // volume the folder image is used as well.
    if (!source || !source->relativePath().isEmpty() || !source->volumeInfo())
        return kxStandardFolderImage();
    if (const QImage icon = kxVolumeIcon(source->volumeInfo(), kKXJobIconSize.toSize()); !icon.isNull())
        return QIcon(QPixmap::fromImage(icon));
    static const QFileIconProvider provider;
    return QIcon(provider.icon(QFileIconProvider::Drive).pixmap(kKXJobIconSize.toSize()));
}

// The labels of the destinations in their order: the shortener's labels with volume or file
// information only, the volume's own icon in place of the workspace's; a destination without
// volume as its relative path.
QList<KPAttributedString> kxDestinationLabels(const QList<KXDestinationPathRef>& destinations, bool volumeInformation)
{
    // paths and onVolume grow together, so onVolume[k] is the position in destinations of
    // paths[k]. With volumes at positions 0 and 2 only, onVolume is {0, 2}, and the shortener's
    // second label belongs to position 2.
    QList<KUPathRef> paths;
    QList<qsizetype> onVolume;
    for (qsizetype i = 0; i < destinations.size(); ++i) {
        // Each destination is dereferenced here and below, so the list must contain no null
        // entries.
        const KXVolumeRef volume = destinations[i]->volumeInfo();
        if (!volume)
            continue;
        paths.append(std::make_shared<KUPath>(std::make_shared<KUVolumeInfo>(volume->mountPath(), volume->label()),
                                              destinations[i]->relativePath(), false));
        onVolume.append(i);
    }
    // The last argument is the opposite of the second, so either volume or file information is on,
    // never both. Jobs pass true and tasks false.
    const KUPathShortener shortener(paths, volumeInformation, false, !volumeInformation);
    const QList<KPAttributedString> shortened = KUPathLabels::createBeautifiedPaths(shortener, KUPathIconCache::shared());
    // Every destination first gets its plain relative path, which fixes the size and order of the
    // result. The loop below then replaces those that lie on a volume.
    QList<KPAttributedString> labels;
    for (const KXDestinationPathRef& destination : destinations)
        labels.append(KPAttributedString(destination->relativePath(), kxLineFont()));
    // Bounded by both lists: should there be fewer shortened labels than paths, the remaining
    // destinations keep their plain path.
    for (qsizetype k = 0; k < onVolume.size() && k < shortened.size(); ++k) {
        KPAttributedString label = shortened[k];
        // The icon sits on the first character, so an empty label has no place for it. Where the
        // volume has no visible icon, the label keeps the one it came with.
        if (volumeInformation && !label.isEmpty())
            if (const QImage image = kxVolumeIcon(destinations[onVolume[k]]->volumeInfo(), kKXTaskIconSize); !image.isNull()) {
                KPTextAttributes icon;
                icon.attachment = QVariant::fromValue(image);
                label.addAttributes(0, 1, icon);
            }
        labels[onVolume[k]] = label;
    }
    // Comes last so that both the plain and the shortened labels are cut off at the end when the
    // cell is too narrow.
    for (KPAttributedString& label : labels)
        label.addAttributes(kxTruncatingTail());
    return labels;
}

// Only a null image name means that there is no content. An empty name still yields the text, with
// a null icon, because imageNamed returns one for it.
std::optional<KIImageAndTextCellContent> kxStateContent(const QString& imageName, const QString& text)
{
    if (imageName.isNull())
        return std::nullopt;
    return KIImageAndTextCellContent::contentWithImage(KXActivityDisplayUI::imageNamed(imageName), text);
}

// Readers by key can return only a QVariant, so a missing value becomes an invalid one and not a
// default-made object.
template <typename T> QVariant kxOptional(const std::optional<T>& value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

QVariant kxIcon(const QIcon& icon)
{
    return icon.isNull() ? QVariant() : QVariant::fromValue(icon);
}

// The cast is not checked. It holds only while each reader is registered under the entity whose
// class it casts to, so a reader moved from job to task needs its type changed too.
template <typename T> const T& kxAs(const KPObject& object)
{
    return static_cast<const T&>(object);
}

// Initialising this constant runs the lambda, which does the registration; the value itself is not
// used. Only the readers are stored at this point, and no icon is made until a key is read.
[[maybe_unused]] const bool gKXActivityDisplayUIKeys = [] {
    using KPKeyExtensions::registerKey;
    using Job = KXActivityJob;
    using Task = KXActivityTask;
    const QString job = QStringLiteral("KXActivityJob");
    const QString task = QStringLiteral("KXActivityTask");
    // Names the key from which beautifiedState is worked out, for jobs and tasks alike.
    const QStringList state = {QStringLiteral("state")};
    registerKey(job, QStringLiteral("statusOfRestartedFromJob"), [](const KPObject& o) {
        const QString name = KXJobDisplay::statusOfRestartedFromJobImageName(kxAs<Job>(o));
        return name.isNull() ? QVariant() : kxIcon(KXActivityDisplayUI::imageNamed(name));
    });
    // The same icon for every job, so the object is not looked at.
    registerKey(job, QStringLiteral("activityIcon"),
                [](const KPObject&) { return kxIcon(KXActivityDisplayUI::imageNamed(QStringLiteral("tb_copy.png"))); });
    registerKey(
        job, QStringLiteral("beautifiedState"),
        [](const KPObject& o) { return kxOptional(KXActivityDisplayUI::beautifiedState(kxAs<Job>(o))); }, state);
    registerKey(job, QStringLiteral("beautifiedSource"),
                [](const KPObject& o) { return QVariant::fromValue(KXActivityDisplayUI::beautifiedSource(kxAs<Job>(o))); });
    registerKey(job, QStringLiteral("sourceIcon"),
                [](const KPObject& o) { return kxIcon(KXActivityDisplayUI::sourceIcon(kxAs<Job>(o))); });
    registerKey(job, QStringLiteral("workType"),
                [](const KPObject& o) { return QVariant::fromValue(KXActivityDisplayUI::workType(kxAs<Job>(o))); });
    registerKey(job, QStringLiteral("workTypeImage"), [](const KPObject& o) {
        return kxIcon(KXActivityDisplayUI::imageNamed(KXJobDisplay::workTypeImageName(kxAs<Job>(o))));
    });
    registerKey(job, QStringLiteral("beautifiedDestinations"),
                [](const KPObject& o) { return kxOptional(KXActivityDisplayUI::beautifiedDestinations(kxAs<Job>(o))); });
    // The key has the same spelling as the method, "beatified", and has to be asked for in that
    // form. It is built from beautifiedDestinations, which it names as its source.
    registerKey(job, QStringLiteral("beatifiedDestinationsString"),
                [](const KPObject& o) {
                    return QVariant::fromValue(KXActivityDisplayUI::beatifiedDestinationsString(kxAs<Job>(o)));
                },
                {QStringLiteral("beautifiedDestinations")});

    registerKey(
        task, QStringLiteral("beautifiedState"),
        [](const KPObject& o) { return kxOptional(KXActivityDisplayUI::beautifiedState(kxAs<Task>(o))); }, state);
    registerKey(task, QStringLiteral("beautifiedSource"),
                [](const KPObject& o) { return QVariant::fromValue(KXActivityDisplayUI::beautifiedSource(kxAs<Task>(o))); });
    registerKey(task, QStringLiteral("sourceIcon"),
                [](const KPObject& o) { return kxIcon(KXActivityDisplayUI::sourceIcon(kxAs<Task>(o))); });
    // Optional here, unlike the job's workType, since a task may have no text for it.
    registerKey(task, QStringLiteral("workType"),
                [](const KPObject& o) { return kxOptional(KXActivityDisplayUI::workType(kxAs<Task>(o))); });
    registerKey(task, QStringLiteral("beautifiedDestinations"),
                [](const KPObject& o) { return kxOptional(KXActivityDisplayUI::beautifiedDestinations(kxAs<Task>(o))); });
    return true;
}();

} // namespace

// Looks in the table of earlier results, then in the program's resources, then in XMImageFactory.
// An empty name gives a null icon and is not recorded.
QIcon KXActivityDisplayUI::imageNamed(const QString& name)
{
    if (name.isEmpty())
        return {};
    // Shared by all callers without a lock, and filling it creates pixmaps, so calls belong on the
    // GUI thread.
    static QHash<QString, QIcon> images;
    if (const auto found = images.constFind(name); found != images.constEnd())
        return *found;
    QIcon icon;
    // The name is tried as it stands and then with the ending, so "file_import_ok" also finds
    // file_import_ok.png. The first file that exists wins, even if its picture cannot be read.
    for (const QString& candidate : {name, name + QStringLiteral(".png")})
        if (const QString path = QStringLiteral(":/shared/images/") + candidate; QFile::exists(path)) {
            icon = QIcon(path);
            break;
        }
    if (icon.isNull())
        if (const QImage image = XMImageFactory::imageNamed(name); !image.isNull())
            icon = QIcon(QPixmap::fromImage(image));
    // A failed search is stored too, as a null icon, so it is not repeated; an image that becomes
    // available later under that name is not picked up.
    images.insert(name, icon);
    return icon;
}

std::optional<KIImageAndTextCellContent> KXActivityDisplayUI::beautifiedState(const KXActivityJob& job)
{
    return kxStateContent(KXJobDisplay::stateImageName(job), KXJobDisplay::beautifiedStateString(job));
}

KIImageAndTextCellContent KXActivityDisplayUI::beautifiedSource(const KXActivityJob& job)
{
    // Passes the larger size explicitly, whereas the overload for tasks leaves the size to the
    // cell content.
    return KIImageAndTextCellContent::contentWithImage(sourceIcon(job), job.name(), kKXJobIconSize);
}

// Chooses by the concrete class of the job. Offload and checksum jobs start from a path, the
// others from a folder of the library. A class that is not in the chain gets a null icon, so a new
// kind of job needs its own branch.
QIcon KXActivityDisplayUI::sourceIcon(const KXActivityJob& job)
{
    if (const auto* copy = dynamic_cast<const KXCopyJob*>(&job)) {
        // Only a copy job has two fallbacks: the library's folder icon, and the standard folder
        // image if that is null.
        const QIcon binFolder = kxResized(XMImageFactory::imageNamed(kLibraryIconFolder), kKXJobIconSize);
        return kxSourceFolderImage(copy->sourceFolder(), binFolder.isNull() ? kxStandardFolderImage() : binFolder);
    }
    if (const auto* offload = dynamic_cast<const KXOffloadJob*>(&job))
        return kxSourcePathImage(offload->sourcePath());
    if (const auto* checksum = dynamic_cast<const KXChecksumJob*>(&job))
        return kxSourcePathImage(checksum->sourcePath());
    if (const auto* verify = dynamic_cast<const KXVerifyJob*>(&job))
        return kxSourceFolderImage(verify->sourceFolder(), kxStandardFolderImage());
    if (const auto* relink = dynamic_cast<const KXRelinkJob*>(&job))
        return kxSourceFolderImage(relink->sourceFolder(), kxStandardFolderImage());
    if (const auto* render = dynamic_cast<const KXRenderJob*>(&job))
        return kxSourceFolderImage(render->sourceFolder(), kxStandardFolderImage());
    return {};
}

KIImageAndTextCellContent KXActivityDisplayUI::workType(const KXActivityJob& job)
{
    return KIImageAndTextCellContent::contentWithImage(imageNamed(KXJobDisplay::workTypeImageName(job)),
                                                       KXJobDisplay::workTypeText(job));
}

// Render jobs list their presets, copy and offload jobs their destination paths, and other jobs
// have no value. A render job without any preset still returns content, with an empty list of
// lines.
std::optional<KIMultipleAttributedStringCellContent> KXActivityDisplayUI::beautifiedDestinations(const KXActivityJob& job)
{
    if (const auto* render = dynamic_cast<const KXRenderJob*>(&job)) {
        QList<KPAttributedString> lines;
        for (const KXRenderConfigurationRef& configuration : render->sortedRenderConfigurations()) {
            // A configuration may be null or have no preset; either way it is left out and takes
            // up no line.
            const KXRenderPresetRef preset = configuration ? configuration->renderPreset() : nullptr;
            if (!preset)
                continue;
            KPAttributedString line = attributedStringFromRenderPreset(*preset);
            line.addAttributes(kxTruncatingTail());
            lines.append(line);
        }
        return KIMultipleAttributedStringCellContent::contentWithAttributedStrings(lines);
    }
    QList<KXDestinationPathRef> destinations;
    if (const auto* copy = dynamic_cast<const KXCopyJob*>(&job))
        destinations = copy->destinationPaths();
    else if (const auto* offload = dynamic_cast<const KXOffloadJob*>(&job))
        destinations = offload->destinationPaths();
    else
        return std::nullopt;
    // kxDestinationLabels dereferences each entry, so the null ones have to go first.
    destinations.removeAll(nullptr);
    return KIMultipleAttributedStringCellContent::contentWithAttributedStrings(kxDestinationLabels(destinations, true));
}

// Joins the lines for a view that takes a single text. A line break follows each line including
// the last, so two destinations give "a\nb\n". A job without destinations gives an empty text.
KPAttributedString KXActivityDisplayUI::beatifiedDestinationsString(const KXActivityJob& job)
{
    KPAttributedString text(QStringLiteral(""));
    if (const std::optional<KIMultipleAttributedStringCellContent> lines = beautifiedDestinations(job))
        for (const KPAttributedString& line : lines->attributedStrings) {
            text.append(line);
            text.append(KPAttributedString(QStringLiteral("\n")));
        }
    return text;
}

std::optional<KIImageAndTextCellContent> KXActivityDisplayUI::beautifiedState(const KXActivityTask& task)
{
    return kxStateContent(KXTaskDisplay::stateImageName(task), KXTaskDisplay::beautifiedStateString(task));
}

KIImageAndTextCellContent KXActivityDisplayUI::beautifiedSource(const KXActivityTask& task)
{
    return KIImageAndTextCellContent::contentWithImage(sourceIcon(task), task.name());
}

QIcon KXActivityDisplayUI::sourceIcon(const KXActivityTask& task)
{
    // The extension is what follows the last dot, unless that dot comes first: "clip.mov" has its
    // dot at 4 and gives "mov", while ".profile" has it at 0 and counts as having none. A name
    // that ends in a dot gives an empty extension too.
    const QString name = task.name();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot > 0 ? name.mid(dot + 1) : QString();
    // An empty extension is replaced by a made-up one, so the workspace is always asked about a
    // named type and kxWorkspaceIcon can fall back as usual.
    const QIcon icon = kxWorkspaceIcon(extension.isEmpty() ? QStringLiteral("anUnknownExtension") : extension);
    return QIcon(icon.pixmap(kKXTaskIconSize));
}

std::optional<KIImageAndTextCellContent> KXActivityDisplayUI::workType(const KXActivityTask& task)
{
    const QString text = KXTaskDisplay::workTypeText(task);
    // Null means that the task has no kind of work to show. Every task that has one gets the same
    // image, whatever its text.
    if (text.isNull())
        return std::nullopt;
    return KIImageAndTextCellContent::contentWithImage(imageNamed(QStringLiteral("file_import_ok")), text);
}

std::optional<KIMultipleAttributedStringCellContent> KXActivityDisplayUI::beautifiedDestinations(const KXActivityTask& task)
{
    // Only copy tasks have destinations to show, and one without lines counts as having none, so
    // the cell gets no value instead of an empty list.
    const auto* copy = dynamic_cast<const KXCopyTask*>(&task);
    if (!copy)
        return std::nullopt;
    const QList<KXCopyDestinationLine> lines = KXTaskDisplay::destinationLines(*copy);
    if (lines.isEmpty())
        return std::nullopt;
    QList<KXDestinationPathRef> destinations;
    for (const KXCopyDestinationLine& line : lines)
        destinations.append(line.path);
    // Passes false for file information, so the volume icons that job labels receive are not
    // applied here.
    return KIMultipleAttributedStringCellContent::contentWithAttributedStrings(kxDestinationLabels(destinations, false));
}

KPAttributedString KXActivityDisplayUI::attributedStringFromRenderPreset(const KXRenderPreset& preset)
{
    // The icon does not depend on the preset: each line shows the one for the type "mov".
    const QIcon icon = kxWorkspaceIcon(QStringLiteral("mov"));
    const QImage miniature = KUImageExtensions::miniatureIcon(icon.pixmap(kKXTaskIconSize).toImage());
    KPTextAttributes attachment = kxLineFont();
    // The image is an attribute, so it needs a character to sit on, the attachment character
    // below. The negative offset lowers it by 3 against the baseline of the text.
    attachment.attachment = QVariant::fromValue(miniature);
    attachment.baselineOffset = -3.0;
    KPAttributedString line(QString(QChar(KPAttributedString::kAttachmentCharacter)), attachment);
    // U+00A0 is a no-break space, which keeps the icon and the start of the name on the same line.
    line.append(QString(QChar(0x00A0)) + preset.name(), kxLineFont());
    return line;
}
