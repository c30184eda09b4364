/*
 * Connects model entities to the entity XML writer in two steps. During static initialisation,
 * getters for derived values of camera, production and user infos are registered by class name and
 * key, so the values can be read like ordinary keys. Later, registerXMLGenerateProviders gives the
 * writer, per entity name, hooks that tell which stored properties to drop and which attributes or
 * relationships to add. The key lists at the top tie both steps together: an attribute a hook
 * announces has to be readable under the same key. Folders, volumes, jobs and tasks pass the
 * object on to their own attribute namespaces, while most other entities use fixed lists.
 */
#include "reports/attributes/KXReportAttributes.h"

#include "datastore/KDXMLGenerateProviders.h"
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "model/KXCameraInfo.h"
#include "model/KXFolder.h"
#include "model/KXProcessingInfo.h"
#include "model/KXProductionInfo.h"
#include "model/KXProjectInfo.h"
#include "model/KXUserInfo.h"
#include "model/KXVolume.h"
#include "platform/core/KPKeyExtensions.h"
#include "platform/store/KPManagedObjectModel.h"
#include "reports/KXReportPropertyKeys.h"
#include "reports/attributes/KXActivityAttributes.h"
#include "reports/attributes/KXFolderAttributes.h"
#include "reports/attributes/KXVolumeAttributes.h"
#include "reports/session/KXReportHelper.h"
#include "reports/session/KXReportSession.h"

#include <mutex>

namespace {

// One list with three uses: the aggregated getters, the aggregated attributes announced for
// ProductionInfo, and the plain fields left out there. A crew field added here therefore reaches
// all three. It has to stay above gKXReportAttributeKeys, because namespace-scope objects of a
// source file are initialised from top to bottom and that initialiser loops over it.
const QStringList kxCrewKeys = {kDirector, kCinematographer, kCameraAssistant, kProducer, kProduction, kLocation};

// Upper-cases the first letter only, so "cameraAssistant" becomes "aggregatedCameraAssistant". The
// key must not be empty, as its first character is read unconditionally.
QString kxAggregatedKey(const QString& key)
{
    return QStringLiteral("aggregated") + key.at(0).toUpper() + key.mid(1);
}

// Suits entities whose omissions don't depend on the object: the set is built once at
// registration, held by the returned function, and handed out for any object passed in.
std::function<QSet<QString>(const KPManagedObject&)> kxLeftOut(const QStringList& names)
{
    const QSet<QString> set(names.begin(), names.end());
    return [set](const KPManagedObject&) { return set; };
}

// The descriptions are looked up while registering, not per object, so each object of the entity
// gets the same attributes.
std::function<KDXMLAttributeDescriptions(const KPManagedObject&)> kxAdditional(const QStringList& keys)
{
    const KDXMLAttributeDescriptions descriptions = KXReportHelper::attributeDescriptionsForKeys(keys);
    return [descriptions](const KPManagedObject&) { return descriptions; };
}

// The keys, and those that only non-XML exports add (images).
std::function<KDXMLAttributeDescriptions(const KPManagedObject&)> kxAdditionalWithImages(const QStringList& keys,
                                                                                         const QStringList& imageKeys)
{
    const KDXMLAttributeDescriptions plain = KXReportHelper::attributeDescriptionsForKeys(keys);
    const KDXMLAttributeDescriptions all = KXReportHelper::attributeDescriptionsForKeys(keys + imageKeys);
    // Both lists are prepared in advance, but the export type is read on each call. Registration
    // happens once per process while the session's export type can differ between reports, so
    // choosing here rather than at registration keeps the image keys right for the current report.
    return [plain, all](const KPManagedObject&) {
        return KXReportSession::sharedSession().reportExportType() == KXReportExportTypeXML ? plain : all;
    };
}

// Used for both ResourceOwner and VideoClip, so a key added here shows up for both; keys that only
// make sense for clips belong in kxClipKeys.
const QStringList kxOwnerKeys = {kFileType,
                                 kImportPluginIdentifierHumanReadableString,
                                 kResourcesReportSummary,
                                 kFileSize,
                                 kFileSizeHumanReadable,
                                 kPlayableResourcesReportSummary,
                                 kMissingResourcesReportSummary,
                                 kMD5Sum,
                                 kSHA1Sum,
                                 kVolumesString};
const QStringList kxClipKeys = {kDurationInSeconds,      kDurationHumanReadable, kFStopString,
                                kShutterString,          kShortResolutionString, kCodecName,
                                kColorSpaceString,       kShortFpsString,        kCuePointsReportSummary,
                                kWhitepointKelvinString, kShortSensorFpsString,  kShutterDegreeString,
                                kFileTypeAndCodec,       kResolutionString};

// An unchecked downcast. It is valid only because a hook or getter is registered under the entity
// or class name that matches T; registering one under a wrong name would give undefined behaviour,
// not an error.
template <typename T> const T& kxAs(const KPObject& object)
{
    return static_cast<const T&>(object);
}

// Exists for the side effect of its initialiser, which registers the getters before any explicit
// call; the bool itself is never read. The list that ends each registration names the stored
// property behind the derived value, for example "rating" for the rating icon.
[[maybe_unused]] const bool gKXReportAttributeKeys = [] {
    KPKeyExtensions::registerKey(
        QStringLiteral("KXCameraInfo"), kCameraIdentifier,
        [](const KPObject& o) { return QVariant(KXReportAttributes::cameraIdentifier(kxAs<KXCameraInfo>(o))); },
        {QStringLiteral("identifier")});
    for (const QString& key : kxCrewKeys)
        KPKeyExtensions::registerKey(QStringLiteral("KXProductionInfo"), kxAggregatedKey(key),
                                     [key](const KPObject& o) {
                                         // The key is captured by value since the getter outlives
                                         // the loop. Reading "aggregatedDirector" thus calls
                                         // aggregatedPropertyForKey with the plain "director".
                                         return QVariant(
                                             KXReportAttributes::aggregatedPropertyForKey(kxAs<KXProductionInfo>(o), key));
                                     },
                                     {key});
    KPKeyExtensions::registerKey(
        QStringLiteral("KXUserInfo"), kRatingIcon,
        [](const KPObject& o) { return QVariant(KXReportAttributes::ratingIcon(kxAs<KXUserInfo>(o))); },
        {QStringLiteral("rating")});
    KPKeyExtensions::registerKey(
        QStringLiteral("KXUserInfo"), kFlagIconURL,
        [](const KPObject& o) { return QVariant(KXReportAttributes::flagIconURL(kxAs<KXUserInfo>(o))); },
        {QStringLiteral("flag")});
    KPKeyExtensions::registerKey(
        QStringLiteral("KXUserInfo"), kLabelIconURL,
        [](const KPObject& o) { return QVariant(KXReportAttributes::labelIconURL(kxAs<KXUserInfo>(o))); },
        {QStringLiteral("label")});
    return true;
}();

} // namespace

QString KXReportAttributes::cameraIdentifier(const KXCameraInfo& info)
{
    return info.identifier();
}

// The stored value takes precedence; the clips are consulted only through the chain from info to
// project info to folder. If either link is missing the result is a null string.
QString KXReportAttributes::aggregatedPropertyForKey(const KXProductionInfo& info, const QString& key)
{
    const QVariant stored = info.valueForKey(key);
    // Only a nil value falls through to the clips. A stored string that is empty but not null is
    // returned as it is, so a field can be deliberately blank.
    if (stored.isValid() && !stored.isNull())
        return stored.toString();
    const KXProjectInfoRef project = info.projectInfo();
    const KXFolderRef folder = project ? project->folder() : nullptr;
    return folder ? folder->aggregatedProductionInfoForKey(key) : QString();
}

// A missing rating is treated as 0, so an unrated item and one rated 0 get the same icon string.
QString KXReportAttributes::ratingIcon(const KXUserInfo& info)
{
    return KXReportHelper::ratingIconStringForRating(info.rating().value_or(0));
}

// A missing flag counts as not flagged; the helper is asked in either case and decides what an
// unflagged item shows.
QString KXReportAttributes::flagIconURL(const KXUserInfo& info)
{
    return KXReportHelper::flagIconURLForFlag(info.flag().value_or(false));
}

// A missing label is looked up as label value 0.
QString KXReportAttributes::labelIconURL(const KXUserInfo& info)
{
    return KXReportHelper::labelIconURLForLabelValue(info.label().value_or(0));
}

void KXReportAttributes::registerXMLGenerateProviders()
{
    static std::once_flag once;
    // Callers arriving during the first run wait until it has finished, so on return the hooks are
    // in place for each of them. If the run throws, the flag stays unset and the next call starts
    // over.
    std::call_once(once, [] {
        // Builds a provider from one or two hooks. A hook that isn't given stays an empty
        // std::function, which must be tested before it is called; additionalRelationships is
        // never set here, so entities that need it assign it afterwards.
        const auto provider = [](std::function<QSet<QString>(const KPManagedObject&)> leftOut,
                                 std::function<KDXMLAttributeDescriptions(const KPManagedObject&)> additional = {}) {
            KDXMLGenerateProvider made;
            made.ignoredProperties = std::move(leftOut);
            made.additionalAttributes = std::move(additional);
            return made;
        };
        using namespace KDXMLGenerateProviders;
        // Folder hooks look at the object itself, because the report folder gets other contents
        // than the folders around it; a fixed list couldn't express that.
        KDXMLGenerateProvider folder;
        folder.ignoredProperties = [](const KPManagedObject& o) {
            return KXFolderAttributes::ignoredProperties(kxAs<KXFolder>(o));
        };
        folder.additionalAttributes = [](const KPManagedObject& o) {
            return KXFolderAttributes::additionalAttributes(kxAs<KXFolder>(o));
        };
        folder.additionalRelationships = [](const KPManagedObject& o) {
            return KXFolderAttributes::additionalRelationships(kxAs<KXFolder>(o));
        };
        registerProvider(QStringLiteral("Folder"), folder);
        KDXMLGenerateProvider volume;
        volume.ignoredProperties = [](const KPManagedObject& o) {
            return KXVolumeAttributes::ignoredProperties(kxAs<KXVolume>(o));
        };
        volume.additionalAttributes = [](const KPManagedObject& o) {
            return KXVolumeAttributes::additionalAttributes(kxAs<KXVolume>(o));
        };
        volume.additionalRelationships = [](const KPManagedObject& o) {
            return KXVolumeAttributes::additionalRelationships(kxAs<KXVolume>(o));
        };
        registerProvider(QStringLiteral("Volume"), volume);
        KDXMLGenerateProvider owner = provider(
            kxLeftOut({kUID, kVersion, QStringLiteral("owners"), QStringLiteral("metadata"), QStringLiteral("versions"),
                       QStringLiteral("sidecars"), QStringLiteral("grade"), QStringLiteral("videoVersions")}),
            kxAdditionalWithImages(kxOwnerKeys, {kPlayStatusIconPath}));
        // Added before registering, so that the registered provider already carries the
        // relationship.
        owner.additionalRelationships = [](const KPManagedObject&) { return QStringList{kFileResourceInfos}; };
        registerProvider(QStringLiteral("ResourceOwner"), owner);
        // The owner keys are listed again together with the clip keys, while the omissions are the
        // clip's own and name just the production info.
        registerProvider(QStringLiteral("VideoClip"),
                         provider(kxLeftOut({QStringLiteral("productionInfo")}),
                                  kxAdditionalWithImages(kxOwnerKeys + kxClipKeys, {kPlayStatusIconPath})));
        registerProvider(QStringLiteral("Sidecar"),
                         provider(kxLeftOut({kUID, kVersion, kCreationDate, QStringLiteral("videoClips")})));
        // The thumbnail is passed as an image key, so XML exports get the timecodes, bin name and
        // duration without it.
        registerProvider(
            QStringLiteral("Version"),
            provider(kxLeftOut({kUID, kVersion, QStringLiteral("status"), QStringLiteral("customImageSettings"),
                                QStringLiteral("mediaBin"), QStringLiteral("searchableProperties"),
                                QStringLiteral("usedByCopyTasks"), QStringLiteral("grade"), QStringLiteral("versionGrade")}),
                     kxAdditionalWithImages({kInPointTC, kOutPointTC, kMediaBinName, kInOutDuration}, {kThumbURL})));
        registerProvider(QStringLiteral("VideoVersion"), provider(kxLeftOut({QStringLiteral("usedByRenderTasks")})));
        registerProvider(QStringLiteral("VideoResource"),
                         provider(kxLeftOut({kUID, kVersion, kCreationDate, QStringLiteral("destinationOfCopyTask"),
                                             QStringLiteral("destinationOfRestoreTask"), QStringLiteral("sourceOfArchiveTask"),
                                             QStringLiteral("sourceOfCopyTasks"), QStringLiteral("usedAsSourceByRenderTask"),
                                             QStringLiteral("volume"), QStringLiteral("verifyTasks")})));
        registerProvider(QStringLiteral("MediaBinInfo"),
                         provider(kxLeftOut({kUID, kVersion, QStringLiteral("versions"), QStringLiteral("folder")})));
        registerProvider(QStringLiteral("CameraInfo"), provider(kxLeftOut({kVersion}), kxAdditional({kCameraIdentifier})));
        // The empty braces make an empty hook for the omissions: this entity only adds attributes.
        registerProvider(QStringLiteral("ProcessingInfo"), provider({}, kxAdditional({KXProcessingInfoKeyAnamorphicModeString,
                                                                                      KXProcessingInfoKeyFlipModeString})));
        // Built with the same function as the getter keys, so the announced names match the
        // registered ones. Since the plain crew keys are left out below, a report shows
        // "aggregatedDirector" in place of "director", with the stored value still used when there
        // is one.
        QStringList aggregated;
        for (const QString& key : kxCrewKeys)
            aggregated.append(kxAggregatedKey(key));
        registerProvider(
            QStringLiteral("ProductionInfo"),
            provider(kxLeftOut(QStringList({kUID, kVersion, kCreationDate}) + kxCrewKeys), kxAdditional(aggregated)));
        registerProvider(QStringLiteral("TimecodeRange"),
                         provider(kxLeftOut({kUID, kVersion, kCreationDate}), kxAdditional({kStartTC, kEndTCInclusive})));
        // The icon values come from the KXUserInfo getters registered during static
        // initialisation.
        registerProvider(QStringLiteral("UserInfo"),
                         provider(kxLeftOut({kUID}), kxAdditional({kRatingIcon, kFlagIconURL, kLabelString, kLabelIconURL})));
        // Works the other way round from the fixed lists: it collects the entity's property names
        // and then takes out the one to keep. With properties a, b and productionInfo, the set is
        // a and b. A property added to the model later is therefore left out without a change
        // here. An object without an entity yields an empty set, so nothing is left out.
        registerProvider(QStringLiteral("ProjectInfo"), provider([](const KPManagedObject& object) {
                             QSet<QString> all;
                             if (object.entity())
                                 for (auto it = object.entity()->propertiesByName().cbegin();
                                      it != object.entity()->propertiesByName().cend(); ++it)
                                     all.insert(it.key());
                             all.remove(QStringLiteral("productionInfo"));
                             return all;
                         }));
        // Jobs and tasks decide per object, so their hooks forward to the activity namespaces
        // rather than using lists fixed at registration.
        registerProvider(
            QStringLiteral("ActivityJob"),
            provider(
                [](const KPManagedObject& o) { return KXActivityJobAttributes::ignoredProperties(kxAs<KXActivityJob>(o)); },
                [](const KPManagedObject& o) {
                    return KXActivityJobAttributes::additionalAttributes(kxAs<KXActivityJob>(o));
                }));
        registerProvider(
            QStringLiteral("ActivityTask"),
            provider(
                [](const KPManagedObject& o) { return KXActivityTaskAttributes::ignoredProperties(kxAs<KXActivityTask>(o)); },
                [](const KPManagedObject& o) {
                    return KXActivityTaskAttributes::additionalAttributes(kxAs<KXActivityTask>(o));
                }));
    });
}
