/*
 * Builds the set of model objects that the task and registration tests share, in the context the
 * caller passes. The objects are inserted and linked first, one save stores them together, and a
 * second save removes a single resource so that its ID no longer leads to an object. The lists are
 * appended to, so make is meant to run once per fixture object.
 */
#include "jobs/registration/tests/KXJobObjectsTestSupport.h"

#include "model/KXArchive.h"
#include "model/KXDestinationPath.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXManagedObjectContextJobs.h"
#include "model/KXProjectInfo.h"
#include "model/KXRenderConfiguration.h"
#include "model/KXRenderPreset.h"
#include "model/KXTapeSet.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/KXVolume.h"

#include <QDir>
#include <QUuid>

bool KXJobObjectsFixture::make(KDManagedObjectContext* c, const QString& folder, const QString& projectName)
{
    card = std::dynamic_pointer_cast<KXVolume>(c->insertNewObjectForEntityForName(QStringLiteral("Volume")));
    card->setLabel(QStringLiteral("CARD"));
    // The UUID keeps the mount path unique, so fixtures built in the same library do not share
    // one.
    card->setMountPath(QStringLiteral("/media/CARD-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    for (const char* name : {"A001C001.mov", "A001C002.mov", "A001C003.mov"}) {
        auto r = std::dynamic_pointer_cast<KXVideoResource>(c->insertNewObjectForEntityForName(QStringLiteral("VideoResource")));
        r->setVolume(card);
        r->setRelativePath(QStringLiteral("/A001/CLIPS/") + QLatin1String(name));
        resources.append(r);
        // Appended in step with the resources, so both lists have three entries in the same order.
        versions.append(std::dynamic_pointer_cast<KXVideoVersion>(c->insertNewObjectForEntityForName(QStringLiteral("VideoVersion"))));
    }
    for (const char* name : {"SetA", "SetB"}) {
        tapeSets.append(XMManagedObjectContext::insertNewTapeSet(c));
        tapeSets.last()->setName(QLatin1String(name));
    }
    for (const char* name : {"ARC1", "ARC2"}) {
        archives.append(XMManagedObjectContext::insertNewArchiveWithIdentifier(c, QLatin1String(name)));
        archives.last()->setRelativePath(QStringLiteral("/A001/") + QLatin1String(name) + QStringLiteral(".mov"));
    }
    for (const char* path : {"Restore1", "Restore2"})
        destinations.append(XMManagedObjectContext::insertNewResolvedDestinationPathWithVolume(c, card, QLatin1String(path)));
    project = XMManagedObjectContext::insertNewProjectWithName(c, projectName);
    const QString renders = QDir(folder).filePath(QStringLiteral("Renders"));
    QDir().mkpath(renders);
    const auto preset = XMManagedObjectContext::insertNewRenderPresetWithName(c, QStringLiteral("ProRes"), {}, project);
    for (int i = 0; i < 2; ++i) {
        configurations.append(XMManagedObjectContext::insertNewRenderConfigurationWithPath(c, renders, preset, project));
        // Reached through the configuration, so the preset object it really holds is the one tied
        // to the project.
        configurations.last()->renderPreset()->setProject(project->projectInfo());
    }
    auto gone = std::dynamic_pointer_cast<KXVideoResource>(c->insertNewObjectForEntityForName(QStringLiteral("VideoResource")));
    if (!c->save())
        return false;
    // Read after the save and before the deletion, so it is the ID of an object that was really
    // stored.
    goneResourceID = gone->objectID();
    c->deleteObject(gone);
    return c->save();
}
