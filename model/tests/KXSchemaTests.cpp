/*
 * Tests that hold the installed library model to a hand-written table of entities, and then check
 * that libraries built on that model behave as the table says. The first test turns the loaded
 * entity descriptions into the table's compact text and compares strings. The second walks the
 * same table to insert, save, reopen and fetch the concrete entities, then inspects the database
 * file with the sqlite3 command line tool. The third does not read the table: it builds a small
 * object graph, deletes two owners and counts what is left. The second and third tests each work
 * on a library fixture of their own, so they share no stored data and can run in either order.
 */
#include "model/KXActivityJob.h"
#include "model/KXCopyJob.h"
#include "model/KXCopyTask.h"
#include "model/KXDestinationPath.h"
#include "model/KXMetadata.h"
#include "model/KXTimecodeRange.h"
#include "model/KXUserInfo.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/KXVolume.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/store/KPManagedObjectModel.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

// The entities of the library as the schema lists them: name, parent, abstract flag, own
// attributes ("name:type", "/kind" for transformables) and own relationships
// ("name>Destination", "*" to-many, "+" ordered, "~inverse", "!" cascade).
struct KXSchemaRow
{
    // Entity name without the KX prefix; the tests put the prefix in front to get the class name,
    // so Folder must map to KXFolder.
    const char* name;
    // An empty string marks an inheritance root. It must not be null, because the second test
    // reads its first character to count the roots.
    const char* parent;
    // Abstract entities are still compared with the model, but the second test inserts no object
    // for them.
    bool abstract;
    // Lists just what the entity adds to its parent, comma separated with no spaces, in the order
    // in which the model returns the attributes.
    const char* attributes;
    // The marks come in a fixed order: to-many or ordered, then the inverse, then cascade. In
    // "children>Folder*~parent!" the destination is Folder, the relationship is to-many, its
    // inverse is parent, and deleting the owner deletes the children.
    const char* relationships;
};

// The table has 59 rows, one for each entity, and a change to the model's entities, attributes,
// relationships or cascade rules needs the matching edit here. Long texts are split into adjacent
// string literals that the compiler joins, so "jobs>ActivityJob*~" followed by "project" is one
// entry, and a comma between entries has to stand inside the quotes. A comma outside them would
// start the next field of the row.
const KXSchemaRow kKXSchemaRows[] = {
    {"Folder", "", false, "uid:700,creationDate:900,name:700,folderType:200,sortIndex:200,isExpanded:800",
     "parent>Folder~children,children>Folder*~parent!,mediaBinInfo>MediaBinInfo~folder!,gradeBinInfo>GradeBinInfo~folder!,"
     "smartFolderInfo>SmartFolderInfo~folder!,projectInfo>ProjectInfo~folder!,usedAsSourceByCopyJobs>CopyJob*~sourceFolder,"
     "usedAsSourceByVerifyJobs>VerifyJob*~sourceFolder"},
    {"ProjectInfo", "", false, "lastUpdatedServerTime:900",
     "folder>Folder~projectInfo,productionInfo>ProductionInfo~projectInfo!,tapeSets>TapeSet*~projectInfo,jobs>ActivityJob*~"
     "project,renderPresets>RenderPreset*~project!,renderConfigurations>RenderConfiguration*~project!,volumes>Volume*~"
     "projects,offloadDestinationPaths>DestinationPath*~offloadProjectInfo!,ingestDestinationPaths>DestinationPath*~"
     "ingestProjectInfo!,offloadSourcePaths>DestinationPath*~offloadSourceProjectInfo!"},
    {"MediaBinInfo", "", false, "uid:700,creationDate:900,version:200",
     "folder>Folder~mediaBinInfo,versions>Version*~mediaBin!"},
    {"GradeBinInfo", "", false, "", "folder>Folder~gradeBinInfo,grades>Grade*~gradeBin!"},
    {"SmartFolderInfo", "", false, "uid:700,creationDate:900,predicateString:700", "folder>Folder~smartFolderInfo"},
    {"ResourceOwner", "", true, "uid:700,creationDate:900,name:700",
     "versions>Version*~owner!,resources>FileResource*~owner!,metadata>Metadata~owner!,hashInfos>HashInfo*~resourceOwner!,"
     "userInfo>UserInfo!"},
    {"VideoClip", "ResourceOwner", false,
     "identifier:700,codec:700,colorSpace:200,pixelWidth:200,pixelHeight:200,duration:200,fps:500,clipStartFrame:200,scene:"
     "700,shot:700,take:700,camera:700,lens:700,filter:700,lookName:700,lookEnabled:800,asa:500,exposure:500,"
     "whitepointKelvin:500,whitepointCCShift:500,fStop:500,shutter:500,sensorFps:500,shootingDate:900,rawPixelWidth:200,"
     "rawPixelHeight:200,rawCropOriginX:200,rawCropOriginY:200,keyFrameInterval:200,importPluginIdentifier:700",
     "cuePoints>CuePoint*~videoClip!,timecodeRange>TimecodeRange!,grade>Grade~videoClip!,searchableProperties>"
     "SearchableProperty*~videoClip!,sidecars>Sidecar*~videoClips,cameraInfo>CameraInfo~videoClip!,productionInfo>"
     "ProductionInfo~videoClip!,workflowInfo>WorkflowInfo~videoClip!,processingInfo>ProcessingInfo~videoClip!"},
    {"Sidecar", "ResourceOwner", false, "companionSidecar:800,referenceMultipleClips:800", "videoClips>VideoClip*~sidecars"},
    {"Residual", "ResourceOwner", false, "version:200", ""},
    {"Version", "", false, "caption:700,uid:700,creationDate:900,version:200",
     "mediaBin>MediaBinInfo~versions,owner>ResourceOwner~versions"},
    {"VideoVersion", "Version", false,
     "crop:700,pixelAspectRatio:500,stackId:200,stackIndex:200,status:200,inPoint:200,outPointInclusive:200",
     "versionGrade>Grade~videoVersion!,searchableProperties>SearchableProperty*~videoVersion!,customImageSettings>"
     "CustomImageSetting*~videoVersion!,usedByCopyTasks>CopyTask*~version"},
    {"FileResource", "", true,
     "uid:700,creationDate:900,version:200,fileCreationDate:900,fileSize:300,fileType:700,resourceType:200",
     "owner>ResourceOwner~resources"},
    {"VideoResource", "FileResource", false, "relativePath:700,relativeScanPath:700",
     "volume>Volume~videoResources,sourceOfCopyTasks>CopyTask*~sourceResource,destinationOfCopyTask>CopyTask~"
     "destinationVideoResources,verifyTasks>VerifyTask*~verifyResource"},
    {"ArchiveResource", "FileResource", false, "", "archive>Archive~resource!"},
    {"Volume", "", false,
     "uid:700,creationDate:900,label:700,diskUuid:700,mountPath:700,isRemovable:800,isOffline:800,availableCapacity:300,"
     "freeCapacity:300,totalCapacity:300,comment:700,playbackPriority:200,cachedIconFilePath:700",
     "projects>ProjectInfo*~volumes,videoResources>VideoResource*~volume,usedByDestinationPaths>DestinationPath*~"
     "volumeInfo"},
    {"TimecodeRange", "", false,
     "uid:700,creationDate:900,startFrame:200,endFrameInclusive:200,fps:500,dropFlag:800,reelName:700,type:200", ""},
    {"Metadata", "", false, "uid:700,creationDate:900,data:1000,name:700,headerType:200", "owner>ResourceOwner~metadata"},
    {"HashInfo", "", false, "uid:700,creationDate:900,md5:700,sha1:700,sequenceIndex:200",
     "resourceOwner>ResourceOwner~hashInfos"},
    {"UserInfo", "", false, "uid:700,creationDate:900,comment:700,flag:800,label:200,rating:200", ""},
    {"CameraInfo", "", false,
     "uid:700,creationDate:900,identifier:700,manufacturer:700,model:700,serialNumber:700,firmwareVersion:700",
     "videoClip>VideoClip~cameraInfo"},
    {"ProductionInfo", "", false,
     "uid:700,creationDate:900,production:700,director:700,cinematographer:700,producer:700,location:700,cameraAssistant:"
     "700,dataWrangler:700,digitalImageTechnician:700",
     "projectInfo>ProjectInfo~productionInfo,videoClip>VideoClip~productionInfo"},
    {"WorkflowInfo", "", false, "uid:700,creationDate:900,transcoded:800,played:800,graded:800,duplicated:800",
     "videoClip>VideoClip~workflowInfo"},
    {"ProcessingInfo", "", false, "flip:200,anamorphic:200", "videoClip>VideoClip~processingInfo"},
    {"CuePoint", "", false,
     "uid:700,creationDate:900,version:200,framePosition:200,channelIndex:200,duration:200,type:200,name:700",
     "videoClip>VideoClip~cuePoints"},
    {"CustomImageSetting", "", false, "uid:700,creationDate:900,data:1000,imageSettingType:200,isEnabled:800",
     "videoVersion>VideoVersion~customImageSettings"},
    {"Grade", "", true, "uid:700,creationDate:900,name:700,isEnabled:800,modified:800,frameIndex:200",
     "gradeBin>GradeBinInfo~grades,videoClip>VideoClip~grade,videoVersion>VideoVersion~versionGrade,copiedFromGrade>Grade"},
    {"CDLGrade", "Grade",
     false, "slopeR:500,slopeG:500,slopeB:500,offsetR:500,offsetG:500,offsetB:500,powerR:500,powerG:500,powerB:500,saturation:500,lookupTablesArchive:1000",
     ""},
    {"AlexaLookGrade", "Grade", false,
     "slopeR:500,slopeG:500,slopeB:500,offsetR:500,offsetG:500,offsetB:500,powerR:500,powerG:500,powerB:500,saturation:500,"
     "printerLightsR:500,printerLightsG:500,printerLightsB:500,toneMap:1000,toneMapChannelCount:200",
     ""},
    {"TarnwickGrade", "Grade", false,
     "exposure:500,contrast:500,softContrast:500,whiteBalance:500,tint:500,saturation:500,shadowsBlur:500,shadowsSharpen:"
     "500,shadowsMix:500,highlightBlur:500,highlightSharpen:500,highlightMix:500,dissolveTime:500,contrast2:500,"
     "softContrast2:500,shadowsRed2:500,shadowsGreen2:500,shadowsBlue2:500,highlightsRed2:500,highlightsGreen2:500,"
     "highlightsBlue2:500,sharpen2:500,haze2:500",
     ""},
    {"DestinationPath", "",
     false, "uid:700,creationDate:900,relativePath:700,attributedRelativePath:1800/attributedString,enabled:800,containsNullPlaceholder:800",
     "offloadProjectInfo>ProjectInfo~offloadDestinationPaths,ingestProjectInfo>ProjectInfo~ingestDestinationPaths,"
     "offloadSourceProjectInfo>ProjectInfo~offloadSourcePaths,volumeInfo>Volume~usedByDestinationPaths,originPath>"
     "DestinationPath~derivedPaths,derivedPaths>DestinationPath*~originPath,usedByCopyTasks>CopyTask*~destinationPaths,"
     "resolvedByCopyTasks>CopyTask*~resolvedDestinationPaths"},
    {"InputDeviceCopyOptionsBlob", "", false, "data:1000,importPluginIdentifier:700", ""},
    {"GeneralCopyOptionsBlob", "",
     false, "hashModeIdentifier:700,overwriteExistingFiles:800,generateReelFolderIcons:800,colorFinderLabels:800,shouldSkipVerification:800,wildcardHandlingIdentifier:700",
     ""},
    {"TapeSet", "", false, "uid:700,creationDate:900,name:700", "projectInfo>ProjectInfo~tapeSets,tapes>Tape*~tapeSet"},
    {"Tape", "", false, "uid:700,creationDate:900,identifier:700,type:200,isFull:800,slotIdentifier:700",
     "tapeSet>TapeSet~tapes,archiveSlices>ArchiveSlice*~tape"},
    {"Archive", "", false, "identifier:700,label:700,relativePath:700",
     "resource>ArchiveResource~archive,parts>ArchiveSlice*~archive!"},
    {"ArchiveSlice", "", false, "uid:700,creationDate:900,index:200,startingBlock:200,endingBlockExclusive:200",
     "tape>Tape~archiveSlices,archive>Archive~parts"},
    {"RenderPreset", "", false, "uid:700,creationDate:900,name:700,comment:700,configuration:1800/dictionary",
     "project>ProjectInfo~renderPresets,usedInRenderConfiguration>RenderConfiguration*~renderPreset"},
    {"RenderConfiguration", "", false, "uid:700,creationDate:900,enabled:800",
     "project>ProjectInfo~renderConfigurations,renderPreset>RenderPreset~usedInRenderConfiguration!,usedInRenderJobs>"
     "RenderJob*~renderConfigurations,usedInRenderTasks>RenderTask*~renderConfigurations,destinationPath>DestinationPath!"},
    {"SearchableProperty", "", false, "uid:700,creationDate:900,version:200,name:700,value:1800/any",
     "videoClip>VideoClip~searchableProperties,videoVersion>VideoVersion~searchableProperties,key>SearchablePropertyKey~"
     "values"},
    {"SearchablePropertyKey", "", false, "uid:700,creationDate:900,version:200,name:700,key:700,type:700,index:200",
     "values>SearchableProperty*~key!,enumValues>SearchablePropertyEnumValue*~key!,section>SearchablePropertySection~keys,"
     "template>SearchablePropertyTemplate~keys"},
    {"SearchablePropertyEnumValue", "", false, "value:700,index:200", "key>SearchablePropertyKey~enumValues"},
    {"SearchablePropertySection", "", false, "name:700,index:200", "keys>SearchablePropertyKey*~section"},
    {"SearchablePropertyTemplate", "", false, "entityClass:700", "keys>SearchablePropertyKey*~template!"},
    {"ActivityJob", "", false,
     "uid:700,creationDate:900,name:700,jobTypeIdentifier:700,iconIdentifier:700,stateIdentifier:700,startDate:900,"
     "finishDate:900,progress:500,readFlag:800,waitForPostprocessing:800",
     "project>ProjectInfo~jobs,children>ActivityTask*~job!,restartedFrom>ActivityJob~restartedBy,restartedBy>ActivityJob*~"
     "restartedFrom"},
    {"CopyJob", "ActivityJob", false, "type:700",
     "sourceFolder>Folder~usedAsSourceByCopyJobs,destinationPaths>DestinationPath*!,folderRestorePaths>DestinationPath*!"},
    {"OffloadJob", "ActivityJob", false, "fileIgnorePredicate:1800/predicate",
     "destinationPaths>DestinationPath*!,folderRestorePaths>DestinationPath*!,sourcePath>DestinationPath!"},
    {"VerifyJob", "ActivityJob", false, "", "sourceFolder>Folder~usedAsSourceByVerifyJobs"},
    {"ChecksumJob", "ActivityJob", false, "", "sourcePath>DestinationPath!"},
    {"ArchiveJob", "ActivityJob", false, "", "sourcePath>DestinationPath!,destinationTapeSet>TapeSet"},
    {"RestoreJob", "ActivityJob", false, "", "sourceArchive>Archive,destinationPaths>DestinationPath*!"},
    {"RelinkJob", "ActivityJob", false, "", "sourceFolder>Folder,sourcePath>DestinationPath!"},
    {"RenderJob", "ActivityJob", false, "", "sourceFolder>Folder,renderConfigurations>RenderConfiguration*~usedInRenderJobs!"},
    {"ActivityTask", "",
     false, "creationDate:900,uid:700,name:700,stateIdentifier:700,startDate:900,finishDate:900,progress:500,size:300,status:700,error:700,shortError:700",
     "job>ActivityJob~children,restartedFrom>ActivityTask~restartedBy,restartedBy>ActivityTask*~restartedFrom"},
    {"CopyTask", "ActivityTask", false, "",
     "version>Version~usedByCopyTasks,sourceResource>VideoResource~sourceOfCopyTasks,destinationVideoResources>"
     "VideoResource*~destinationOfCopyTask,destinationPaths>DestinationPath*~usedByCopyTasks,resolvedDestinationPaths>"
     "DestinationPath*~resolvedByCopyTasks,inputDeviceCopyOptions>InputDeviceCopyOptionsBlob,generalCopyOptions>"
     "GeneralCopyOptionsBlob"},
    {"VerifyTask", "ActivityTask", false, "", "verifyResource>VideoResource~verifyTasks,generatedHashInfo>HashInfo"},
    {"ArchiveTask", "ActivityTask", false, "", "sourceResource>VideoResource,tapeSet>TapeSet,destinationArchive>Archive"},
    {"RestoreTask", "ActivityTask", false, "",
     "sourceArchive>Archive,destinationPath>DestinationPath,destinationVideoResources>VideoResource*"},
    {"RelinkTask", "ActivityTask", false, "replaceMissing:800",
     "verifyResource>VideoResource,createdResource>VideoResource,verifyPath>DestinationPath!,resourceOwner>ResourceOwner"},
    {"RenderTask", "ActivityTask", false,
     "", "renderConfigurations>RenderConfiguration*~usedInRenderTasks!,sourceResources>VideoResource+,sourceVersions>VideoVersion+"},
};

// Builds the text for one attribute in the form the table uses: the name, a colon and the numeric
// value of the type enum. A transformable also gets its kind, as in
// "configuration:1800/dictionary" for RenderPreset.
QString kxSchemaAttributeText(const KPAttributeDescription* a)
{
    // The kind's enum value is the index into this array, so the order here must follow the enum,
    // and a kind added there needs its word added here.
    static const char* kinds[] = {"any", "dictionary", "predicate", "attributedString"};
    QString text = a->name() + QLatin1Char(':') + QString::number(int(a->attributeType()));
    // The kind is looked up for transformables alone, so plain attributes end after the number, as
    // in "uid:700".
    if (a->attributeType() == KPAttributeType::Transformable)
        text += QLatin1Char('/') + QLatin1String(kinds[int(a->transformableKind())]);
    return text;
}

// Builds the text for one relationship by appending marks in the order the table expects. Changing
// that order here would make the comparison fail for rows that carry more than one mark.
QString kxSchemaRelationshipText(const KPRelationshipDescription* r)
{
    QString text = r->name() + QLatin1Char('>') + r->destinationEntityName();
    // Ordered is tested first, so an ordered relationship gets the plus sign and no star:
    // RenderTask has "sourceResources>VideoResource+".
    if (r->isOrdered())
        text += QLatin1Char('+');
    else if (r->isToMany())
        text += QLatin1Char('*');
    // A relationship without an inverse gets no tilde part, as in "userInfo>UserInfo!" on
    // ResourceOwner.
    if (!r->inverseName().isEmpty())
        text += QLatin1Char('~') + r->inverseName();
    // Cascade is the one delete rule that leaves a mark. The others give the same text, so the
    // first test checks against Deny separately.
    if (r->deleteRule() == KPDeleteRule::Cascade)
        text += QLatin1Char('!');
    return text;
}

} // namespace

// Compares the model with the table in both directions: the entity counts must match and each row
// must be found by name, so an entity missing on either side is noticed. Then it checks class
// names, parents, abstract flags, properties, inverses, base classes and a few default values.
TEST(KXSchema, InstalledModelMatchesTheSchemaTable)
{
    KPError error;
    // The assertion after this ends the test when no model loads, since everything below
    // dereferences the pointer.
    const auto model = KPManagedObjectModel::latestInstalledModel(&error);
    ASSERT_TRUE(model) << error.description().toStdString();
    // Fixes the name of the model file listed last. Installing a file that is listed after it
    // fails here until this name is brought up to date.
    EXPECT_TRUE(
        KPManagedObjectModel::installedModelFilePaths().last().endsWith(QLatin1String("Xandorack.momd/Xandorack89.mom")));
    EXPECT_EQ(model->entities().size(), std::size(kKXSchemaRows));
    for (const KXSchemaRow& row : kKXSchemaRows) {
        // Adds the entity name to any failure reported during this pass; most of the checks below
        // would not show which row they belong to.
        SCOPED_TRACE(row.name);
        const KPEntityDescription* e = model->entityNamed(QString::fromLatin1(row.name));
        // A missing entity ends the whole test here, so the rows after it are not compared in that
        // run.
        ASSERT_TRUE(e);
        EXPECT_EQ(e->managedObjectClassName(), QStringLiteral("KX") + QLatin1String(row.name));
        // A root has no superentity, which becomes a null QString. Qt treats that as equal to the
        // empty parent text in the table.
        EXPECT_EQ(e->superentity() ? e->superentity()->name() : QString(), QLatin1String(row.parent));
        EXPECT_EQ(e->isAbstract(), row.abstract);
        QStringList attributes, relationships;
        // A property that the superentity also knows by name is left out, so the list holds what
        // this entity adds. For CDLGrade, uid is found on Grade and skipped, while slopeR is not
        // found there and is kept.
        for (const KPAttributeDescription* a : e->attributes())
            if (!e->superentity() || !e->superentity()->propertyNamed(a->name())) {
                attributes.append(kxSchemaAttributeText(a));
                // The attributes an entity adds must all be optional. The second test counts on
                // saving objects whose attributes it never sets.
                EXPECT_TRUE(a->isOptional()) << a->name().toStdString();
            }
        // The same filter as for attributes: VideoClip does not repeat versions or resources,
        // which it has from ResourceOwner.
        for (const KPRelationshipDescription* r : e->relationships())
            if (!e->superentity() || !e->superentity()->propertyNamed(r->name())) {
                relationships.append(kxSchemaRelationshipText(r));
                EXPECT_NE(r->deleteRule(), KPDeleteRule::Deny);
                // An inverse name must lead to a real relationship that names this one in return.
                // Folder's parent names children, so children must name parent. The assertion
                // comes first because the next check dereferences the inverse.
                if (!r->inverseName().isEmpty()) {
                    ASSERT_TRUE(r->inverseRelationship()) << r->name().toStdString();
                    EXPECT_EQ(r->inverseRelationship()->inverseName(), r->name());
                }
            }
        // The joined text is compared as a whole, so order counts as well as content: a model that
        // returns the same attributes in another order fails.
        EXPECT_EQ(attributes.join(QLatin1Char(',')), QLatin1String(row.attributes));
        EXPECT_EQ(relationships.join(QLatin1Char(',')), QLatin1String(row.relationships));
        // Every class is registered, below the platform's base or the data store's.
        const QString cls = e->managedObjectClassName();
        EXPECT_TRUE(KPClassRegistry::shared().isSubclassOfClass(cls, QStringLiteral("KPManagedObject")));
        // True for a class that does not descend from KDManagedObject. The comparison below works
        // both ways: a listed class that moves under that base fails, and so does an unlisted one
        // that leaves it. Archive must give true and Tape false.
        const bool plain = !KPClassRegistry::shared().isSubclassOfClass(cls, QStringLiteral("KDManagedObject"));
        EXPECT_EQ(plain, QStringList({"ProjectInfo", "GradeBinInfo", "CameraInfo", "ProcessingInfo", "Archive",
                                          "InputDeviceCopyOptionsBlob", "GeneralCopyOptionsBlob", "SearchableProperty",
                                          "SearchablePropertyKey", "SearchablePropertyEnumValue", "SearchablePropertySection",
                                          "SearchablePropertyTemplate"})
                             .contains(QLatin1String(row.name)));
    }
    // The decided defaults; nothing else has one.
    EXPECT_EQ(model->entityNamed(QStringLiteral("ActivityJob"))->attributeNamed(QStringLiteral("stateIdentifier"))->defaultValue(),
              QVariant(QStringLiteral("com.korvane.workState.unscheduled")));
    // ActivityTask is a root of its own and does not inherit from ActivityJob, so its default is
    // declared separately and has to be checked separately.
    EXPECT_EQ(model->entityNamed(QStringLiteral("ActivityTask"))->attributeNamed(QStringLiteral("stateIdentifier"))->defaultValue(),
              QVariant(QStringLiteral("com.korvane.workState.unscheduled")));
    EXPECT_EQ(model->entityNamed(QStringLiteral("Tape"))->attributeNamed(QStringLiteral("isFull"))->defaultValue().toBool(), false);
    // An invalid QVariant means that the model declares no default at all, which is different from
    // a default of zero.
    EXPECT_FALSE(model->entityNamed(QStringLiteral("Volume"))->attributeNamed(QStringLiteral("playbackPriority"))->defaultValue().isValid());
}

// Puts one object of each concrete entity into a single library, then proves that it comes back
// from the file with the right class. The fixture's database is afterwards read by a separate
// program, so the file is also judged by something other than the code that wrote it.
TEST(KXSchema, EveryConcreteEntitySavesAndReopens)
{
    KXLibraryFixture library;
    const auto model = library.manager->managedObjectModel();
    QStringList concrete;
    // ResourceOwner, FileResource and Grade are abstract and are passed over, which leaves 56
    // objects to insert.
    for (const KXSchemaRow& row : kKXSchemaRows)
        if (!row.abstract) {
            const QString name = QString::fromLatin1(row.name);
            // The local reference ends with each pass, so the save below depends on the context
            // holding on to the inserted objects.
            KPManagedObjectRef object = library.context->insertNewObjectForEntityForName(name);
            ASSERT_TRUE(object) << row.name;
            EXPECT_EQ(object->className(), QStringLiteral("KX") + name);
            concrete.append(name);
        }
    KPError error;
    ASSERT_TRUE(library.context->save(&error)) << error.description().toStdString();
    // What follows is fetched again after the reopen and does not use the objects inserted above.
    library.reopen();
    for (const QString& name : concrete) {
        KPFetchRequest request(name);
        // Without this, a request for ActivityJob could also return the objects of its eight
        // subentities, nine in all, and the check for exactly one would fail.
        request.setIncludesSubentities(false);
        const auto found = library.context->executeFetchRequest(request, &error);
        // An assertion and not an expectation, because first() must not be called on an empty
        // list.
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        EXPECT_EQ(found.first()->className(), QStringLiteral("KX") + name);
    }
    // Subentities are not switched off for this request, so the first result may be a CopyJob or
    // another derived job. That does not matter, since the checks below use attributes that
    // ActivityJob passes on to them.
    auto job = std::dynamic_pointer_cast<KXActivityJob>(
        library.context->executeFetchRequest(KPFetchRequest(QStringLiteral("ActivityJob"))).first());
    // The test never sets a state, so this value can only have come from the model's default and
    // must have survived the save.
    EXPECT_EQ(job->stateIdentifier(), QStringLiteral("com.korvane.workState.unscheduled"));
    EXPECT_FALSE(job->uid().isEmpty());

    // A stock sqlite3 checks the file: sound, and one table per inheritance root.
    QProcess sqlite;
    // Needs sqlite3 on the search path. The arguments go to the program directly, without a shell,
    // so the SQL needs no extra quoting.
    sqlite.start(QStringLiteral("sqlite3"), {library.dataBasePath, QStringLiteral("PRAGMA integrity_check;")});
    // Waits at most 30 seconds. The call also returns false when the program could not be started,
    // so a machine without sqlite3 fails at this point.
    ASSERT_TRUE(sqlite.waitForFinished(30000));
    // SQLite answers an integrity check with the single row "ok" when it finds no problem;
    // trimming removes the line end.
    EXPECT_EQ(QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed(), QStringLiteral("ok"));
    int roots = 0;
    // An empty parent has the terminating zero as its first character and counts as one. The table
    // gives 36 roots: Version counts, while VideoVersion adds nothing because it shares its root's
    // table.
    for (const KXSchemaRow& row : kKXSchemaRows)
        roots += *row.parent ? 0 : 1;
    // Counts tables whose names start with Z, leaving out those that start with Z and an
    // underscore. In LIKE an underscore matches any single character, so it has to be escaped;
    // otherwise the second pattern would exclude every name of two or more characters starting
    // with Z. The doubled backslashes are C++ escapes, and SQLite sees one.
    sqlite.start(QStringLiteral("sqlite3"),
                 {library.dataBasePath, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name LIKE 'Z%' "
                                                       "AND name NOT LIKE 'Z\\_%' ESCAPE '\\';")});
    ASSERT_TRUE(sqlite.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed().toInt(), roots);
}

// Deletes a clip and a copy job and checks that what they own goes with them, while objects they
// merely refer to stay. The graph is saved before the deletions and the library reopened before
// the counts, so the result is read back from the store.
TEST(KXSchema, DeleteRulesCascadeWhereObjectsAreOwned)
{
    KXLibraryFixture library;
    auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
    auto version = library.insert<KXVideoVersion>(QStringLiteral("VideoVersion"));
    auto resource = library.insert<KXVideoResource>(QStringLiteral("VideoResource"));
    auto metadata = library.insert<KXMetadata>(QStringLiteral("Metadata"));
    auto info = library.insert<KXUserInfo>(QStringLiteral("UserInfo"));
    auto range = library.insert<KXTimecodeRange>(QStringLiteral("TimecodeRange"));
    auto volume = library.insert<KXVolume>(QStringLiteral("Volume"));
    clip->addVersionsObject(version);
    clip->addResourcesObject(resource);
    clip->setMetadata(metadata);
    // UserInfo and TimecodeRange have no inverse in the schema, so the clip's own relationship is
    // all that leads the cascade to them.
    clip->setUserInfo(info);
    clip->setTimecodeRange(range);
    // The volume relationship has no cascade mark, so the volume must outlive the resource that
    // points to it, even though the resource itself is deleted with the clip.
    resource->setVolume(volume);

    auto job = library.insert<KXCopyJob>(QStringLiteral("CopyJob"));
    auto task = library.insert<KXCopyTask>(QStringLiteral("CopyTask"));
    // Never added to the job, so the job's cascade must not reach it.
    auto restarted = library.insert<KXCopyTask>(QStringLiteral("CopyTask"));
    auto resolved = library.insert<KXDestinationPath>(QStringLiteral("DestinationPath"));
    job->addChildrenObject(task);
    // Both tasks point to the same path. This relationship is to-many on both sides and does not
    // cascade, so deleting one task may remove its own link but neither the path nor the other
    // task's link.
    task->addResolvedDestinationPathsObject(resolved);
    restarted->addResolvedDestinationPathsObject(resolved);
    // Saving first means that the deletions below act on stored objects and not on inserts still
    // waiting to be written.
    ASSERT_TRUE(library.context->save());

    library.context->deleteObject(clip);
    // The job's children relationship cascades, so this also deletes the first task, though
    // nothing here deletes it by name.
    library.context->deleteObject(job);
    KPError error;
    ASSERT_TRUE(library.context->save(&error)) << error.description().toStdString();
    library.reopen();
    auto count = [&](const char* entity) {
        return library.context->countForFetchRequest(KPFetchRequest(QString::fromLatin1(entity)));
    };
    // Version and FileResource are the parents of the VideoVersion and VideoResource inserted
    // above. Their counts therefore depend on the request taking in subentities, which is not
    // switched off here.
    for (const char* gone : {"VideoClip", "Version", "FileResource", "Metadata", "UserInfo", "TimecodeRange", "CopyJob"})
        EXPECT_EQ(count(gone), 0) << gone;
    // One volume was inserted and one must remain: the cascade runs from clip to resource and
    // stops there.
    EXPECT_EQ(count("Volume"), 1);
    EXPECT_EQ(count("CopyTask"), 1); // the restarted task belongs to no job
    // CopyJob does cascade to its own destinationPaths, but this path was attached to the tasks
    // alone, so deleting the job must leave it in place.
    EXPECT_EQ(count("DestinationPath"), 1);
    auto kept = std::dynamic_pointer_cast<KXCopyTask>(
        library.context->executeFetchRequest(KPFetchRequest(QStringLiteral("CopyTask"))).first());
    // Counting the path is not enough, because it could survive while its links were lost. The
    // remaining task must still reach it after the other task is gone.
    EXPECT_EQ(kept->resolvedDestinationPaths().size(), 1);
}
