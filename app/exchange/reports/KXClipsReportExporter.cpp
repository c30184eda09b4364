#include "app/exchange/reports/KXClipsReportExporter.h"

#include "app/exchange/reports/KXReportExportKeys.h"
#include "datastore/KDXMLGenerateSortingInfo.h"
#include "platform/core/KPUserDefaults.h"
#include "datastore/KDManagedObjectContext.h"
#include "platform/store/KPPersistentStoreCoordinator.h"
#include "platform/store/KPManagedObjectModel.h"
#include "reports/KXReportPropertyKeys.h"
#include "shared/library/KXModelManager.h"
#include "app/browser/KXMainActionServices.h"
#include "shared/library/KXSelectionController.h"

std::unique_ptr<KXClipsReportExporter>
KXClipsReportExporter::clipsReportForFolderID(const KPManagedObjectID& folderID, KXReportExportType reportFormat,
                                              KXReportGeneratorDidFinishDelegate* didFinishDelegate)
{
    auto exporter = std::make_unique<KXClipsReportExporter>(folderID, reportFormat, didFinishDelegate);
    exporter->mReportGenerator->generate();
    return exporter;
}

KXClipsReportExporter::KXClipsReportExporter(const KPManagedObjectID& folderID, KXReportExportType reportFormat,
                                             KXReportGeneratorDidFinishDelegate* didFinishDelegate)
    : mReportGenerator(std::make_shared<KXClipReportGenerator>(reportFormat, folderID, folderID))
{
    mReportGenerator->setVisibleHeaders(clipReportHeadersFromClipOutlineView());
    mReportGenerator->setDidFinishDelegate(didFinishDelegate);
    const auto sorting = std::make_shared<KDXMLGenerateSortingInfo>();
    const KXModelManager* manager = KXModelManager::existingSharedModelManager();
    const auto context = manager ? manager->managedObjectContext() : nullptr;
    if (context && context->persistentStoreCoordinator() && context->persistentStoreCoordinator()->managedObjectModel())
        sorting->setEntity(
            context->persistentStoreCoordinator()->managedObjectModel()->entitiesByName().value(QStringLiteral("Folder")));
    sorting->setRelationshipName(kVersionsDependingOnShowingResiduals);
    sorting->setSortDescriptors(KXMainActionServices::selectionController()->versionSortDescriptors());
    mReportGenerator->setSortingInfos({sorting});
    mReportGenerator->setShowProductionInfo(
        KPUserDefaults::standardUserDefaults().boolForKey(KXReportExportShowProductionInfoKey));
}

QList<KXReportHeader> KXClipsReportExporter::clipReportHeadersFromClipOutlineView() const
{
    return headersForColumns(KXClipTableColumns::currentColumns());
}

QList<KXReportHeader> KXClipsReportExporter::headersForColumns(const QList<KXClipTableColumn>& columns)
{
    QList<KXReportHeader> headers;
    for (const KXClipTableColumn& column : columns) {
        if (column.hidden || column.identifier == QStringLiteral("binTypeImage"))
            continue;
        headers.append({column.identifier, column.title});
    }
    mapHeaders(headers);
    return headers;
}

void KXClipsReportExporter::mapHeaders(QList<KXReportHeader>& headers)
{
    for (KXReportHeader& header : headers) {
        if (const auto found = mappingKeyPathsDictionary().constFind(header.keyPath);
            found != mappingKeyPathsDictionary().constEnd())
            header.keyPath = *found;
        if (const auto found = mappingTitlesDictionary().constFind(header.title);
            found != mappingTitlesDictionary().constEnd())
            header.title = *found;
    }
}

const QHash<QString, QString>& KXClipsReportExporter::mappingKeyPathsDictionary()
{
    static const QHash<QString, QString> table{
        {QStringLiteral("videoClip.durationInSeconds"), QStringLiteral("videoClip.durationHumanReadable")},
        {QStringLiteral("videoClip.shootingDate"), QStringLiteral("videoClip.shootingDateHumanReadable")},
        {QStringLiteral("videoClip.cameraInfo.creationDate"),
         QStringLiteral("videoClip.cameraInfo.creationDateHumanReadable")},
        {QStringLiteral("owner.creationDate"), QStringLiteral("owner.creationDateHumanReadable")},
        {QStringLiteral("owner.userInfo.rating"), QStringLiteral("owner.userInfo.ratingIcon")},
        {QStringLiteral("owner.userInfo.flag"), QStringLiteral("owner.userInfo.flagIconURL")},
        {QStringLiteral("owner.userInfo.label"), QStringLiteral("owner.userInfo.labelString")},
        {QStringLiteral("videoClip.cuePoints.@count"), QStringLiteral("videoClip.cuePointsReportSummary")},
        {QStringLiteral("videoClip.countCuePoints"), QStringLiteral("videoClip.cuePointsReportSummary")},
        {QStringLiteral("fileResource.owner.resources.@count"), QStringLiteral("owner.") + kResourcesReportSummary},
        {QStringLiteral("owner.numberOfResources"), QStringLiteral("owner.") + kResourcesReportSummary},
        {QStringLiteral("owner.fileSize"), QStringLiteral("owner.") + kFileSizeHumanReadable},
        {QStringLiteral("videoClip.colorSpace"), QStringLiteral("videoClip.colorSpaceString")},
        {QStringLiteral("owner.numberOfPlayableResources"), QStringLiteral("owner.") + kPlayableResourcesReportSummary},
        {QStringLiteral("owner.numberOfMissingResources"), QStringLiteral("owner.") + kMissingResourcesReportSummary},
        {QStringLiteral("mediaBin.folder.name"), QStringLiteral("mediaBinName")},
        {QStringLiteral("poster"), QStringLiteral("thumbURL")},
        {QStringLiteral("videoClip.cameraInfo.identifier"), QStringLiteral("videoClip.cameraInfo.cameraIdentifier")},
        {QStringLiteral("owner.playStatusIconName"), QStringLiteral("owner.playStatusIconPath")},
        {QStringLiteral("videoClip.processingInfo.anamorphic"),
         QStringLiteral("videoClip.processingInfo.anamorphicModeString")},
        {QStringLiteral("videoClip.processingInfo.flip"), QStringLiteral("videoClip.processingInfo.flipModeString")},
    };
    return table;
}

const QHash<QString, QString>& KXClipsReportExporter::mappingTitlesDictionary()
{
    static const QHash<QString, QString> table{
        {QStringLiteral("Cue Points"), QStringLiteral("Cue Points (Frame | Type | Duration | Name)")},
        {QStringLiteral("Play Status"), QStringLiteral(" ")},
    };
    return table;
}
