/*
 * Fills a project with its starting content, working directly in the context the project belongs
 * to. One entry point inserts smart folders and destinations; the other walks a table of render
 * presets, stores export settings in each and then gives two of them extra treatment by name. Both
 * first look up the context and do nothing without one. Neither looks for entries the project
 * already holds.
 */
#include "app/shell/KXXandorackModelConfigurator.h"

#include "datastore/KDManagedObjectContext.h"
#include "model/KXDestinationPath.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextJobs.h"
#include "model/KXRenderConfiguration.h"
#include "model/KXRenderPreset.h"
#include "platform/core/KPAttributedString.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/rendering/KRArriRawImportSettings.h"
#include "platform/rendering/KREnumCodec.h"
#include "platform/rendering/KREnumOutputSize.h"
#include "platform/rendering/KRQuicktimeExportSettings.h"
#include "platform/rendering/KRR3DImportSettings.h"
#include "shared/media/KXRenderPresetDisplay.h"

#include <QDir>
#include <QStandardPaths>

KP_REGISTER_CLASS(KXXandorackModelConfigurator, KPObject);

namespace {
KDManagedObjectContext* kxProjectContext(const KXFolderRef& project)
{
    // A null project, a project without a context and a context of another type all come out as
    // null, which callers take as the sign to stop.
    return project ? dynamic_cast<KDManagedObjectContext*>(project->managedObjectContext()) : nullptr;
}

void kxSetDefaultPaths(const KXDestinationPathRef& destination, const QString& folder)
{
    if (!destination)
        return;
    // Both forms of the path are derived from the same folder, so the attributed one and the plain
    // one must be changed together.
    destination->setAttributedRelativePath(
        QVariant::fromValue(KXDestinationPath::defaultAttributedPathForRelativePath(folder)));
    destination->setRelativePath(KXDestinationPath::defaultWildcardPathForRelativePath(folder));
}

// One line of the preset table. Codec and size are kept as function pointers, so an element is
// fetched only when its row is processed. A null comment means that none is set.
struct KXPresetRow
{
    const char* name;
    KREnumElementRef (*codec)();
    KREnumElementRef (*size)();
    double bitrate;
    const char* comment;
};
} // namespace

QString KXXandorackModelConfigurator::desktopFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

QString KXXandorackModelConfigurator::moviesFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
}

QString KXXandorackModelConfigurator::exportsFolder()
{
    // This only joins the names and creates nothing on disk; the folder is made when the
    // "Editorial" preset is set up.
    return QDir(moviesFolder()).filePath(QStringLiteral("Xandorack Exports"));
}

void KXXandorackModelConfigurator::configureNewProject(const KXFolderRef& project)
{
    KDManagedObjectContext* context = kxProjectContext(project);
    if (!context)
        return;
    // Titles are read as UTF-8 because the stars are not ASCII. The predicates are passed on as
    // text: "videoClip.resources.@count < 2", for one, matches a clip with no resource or one, but
    // not with two.
    const std::pair<const char*, const char*> smartFolders[] = {
        {"Versions without Backup", "videoClip.resources.@count < 2"},
        {"★★★★★", "videoClip.userInfo.rating = 5"},
        {"Registered today", "videoClip.creationDate MATCHES \"com.korvane.simpleDatePicker.value.today\""},
        {"Flagged", "owner.userInfo.flag == 1"},
    };
    for (const auto& [title, predicate] : smartFolders)
        XMManagedObjectContext::insertNewSmartFolderWithTitle(context, QString::fromUtf8(title),
                                                              QString::fromUtf8(predicate), project);
    // The insertion gets the folder with a closing slash, the default paths get it without:
    // "/home/me/Desktop/" for the first and "/home/me/Desktop" for the second.
    for (const QString& folder : {desktopFolder(), moviesFolder()})
        kxSetDefaultPaths(
            XMManagedObjectContext::insertNewOffloadDestinationPathWithFilePath(context, folder + QLatin1Char('/'), project),
            folder);
    kxSetDefaultPaths(XMManagedObjectContext::insertNewIngestDestinationPathWithFilePath(
                          context, moviesFolder() + QLatin1Char('/'), project),
                      moviesFolder());
}

void KXXandorackModelConfigurator::insertDefaultRenderingPresetsIntoProject(const KXFolderRef& project)
{
    KDManagedObjectContext* context = kxProjectContext(project);
    if (!context)
        return;
    const KXPresetRow rows[] = {
        {"Post", &KREnumCodec::proRes4444, &KREnumOutputSize::res2k_16_9, 250, nullptr},
        {"Editorial", &KREnumCodec::proRes422, &KREnumOutputSize::fullHD, 120, "Optimized for editorial in e.g. Final Cut Pro"},
        {"Proxy", &KREnumCodec::proRes422Proxy, &KREnumOutputSize::fullHD, 35,
         "Editorial format optimized for fast export and small file size"},
        {"TV", &KREnumCodec::H264, &KREnumOutputSize::fullHD, 25, "Optimized for playback on HD capable TVs"},
        {"720p", &KREnumCodec::H264, &KREnumOutputSize::HD, 8, "Optimized for playback on tablets like the iPad"},
        {"Mobile", &KREnumCodec::H264, &KREnumOutputSize::iPhone, 5, "Optimized for playback on smart phones"},
    };
    for (const KXPresetRow& row : rows) {
        // Settings are built afresh for each row, so nothing set for one preset carries over to
        // the next. "Proxy", for instance, gets its own codec, full HD size and a bitrate of 35.
        KRQuicktimeExportSettings settings;
        settings.setCodecEnum(KREnum::enumWithSelectedElement<KREnumCodec>(row.codec()));
        settings.setOutputSizeEnum(KREnum::enumWithSelectedElement<KREnumOutputSize>(row.size()));
        settings.setEstimatedBitrate(row.bitrate);
        const QString name = QString::fromUtf8(row.name);
        const KXRenderPresetRef preset = XMManagedObjectContext::insertNewRenderPresetWithName(
            context, name, {{QStringLiteral("export"), settings.serializationDictionary()}}, project);
        // A preset that could not be inserted skips only its own row; the later ones are still
        // made.
        if (!preset)
            continue;
        if (row.comment)
            preset->setComment(QString::fromUtf8(row.comment));
        // The extra steps are tied to the names in the table, so renaming a row there without
        // changing the text here drops its steps silently.
        if (name == QLatin1String("Post")) {
            // The preset writes the changed decode modes back into its configuration itself.
            const auto imports = KXRenderPresetDisplay::importSettings(*preset);
            // A missing entry gives a null pointer, which the cast keeps null, so a preset without
            // these import settings is left as it is.
            if (auto arri = std::dynamic_pointer_cast<KRArriRawImportSettings>(
                    imports.value(QStringLiteral("KRArriRawImportSettings"))))
                arri->setVideoDecodeMode(1);
            if (auto r3d =
                    std::dynamic_pointer_cast<KRR3DImportSettings>(imports.value(QStringLiteral("KRR3DImportSettings"))))
                r3d->setVideoDecodeMode(KRR3DImportSettings::kDecodeModeFullPremium);
        } else if (name == QLatin1String("Editorial")) {
            // A folder that cannot be made leaves the configuration pointing at it all the same.
            QDir().mkpath(exportsFolder());
            // The configuration refers to the preset, so it can be made only after the preset
            // exists. One row bears this name, which gives one configuration per call.
            const KXRenderConfigurationRef configuration = XMManagedObjectContext::insertNewRenderConfigurationWithPath(
                context, exportsFolder() + QLatin1Char('/'), preset, project);
            if (configuration)
                configuration->setEnabled(true);
        }
    }
}
