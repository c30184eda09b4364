/*
 * Builds on the three-clip exchange library and does all its work in the constructor, which saves
 * the context once the sequence has been added. The lists of clips, versions and resources are
 * parallel: one index means the same shot in each of them, and the sequence has index 3. The
 * grade's proxy is kept outside the context, in the shared synchronizer under the grade's uid. It
 * is registered at the end of the constructor and taken out again by the destructor.
 */
#pragma once

// The exchange test library made into an IRCP road: the two ALEXA LogC clips carry the looks
// "Day/Night" and "My Look" with ALEXA look grades, the clips last 100, 50 and 25 frames at
// 25 fps, and a DPX sequence "A001_0001.dpx" … "A001_0010.dpx" follows as a fourth version.
#include "app/exchange/formats/tests/KXExchangeTestLibrary.h"

struct KXIRCPLibrary : KXExchangeTestLibrary
{
    KXIRCPLibrary()
    {
        const qint64 durations[3] = {100, 50, 25};
        for (int i = 0; i < 3; ++i) {
            clips[i]->setFps(25.0);
            clips[i]->setDuration(durations[i]);
        }
        clips[0]->setLookName(QStringLiteral("Day/Night"));
        clips[1]->setLookName(QStringLiteral("My Look"));
        firstGrade = XMManagedObjectContext::insertNewGradeWithName(context, QStringLiteral("Night"),
                                                                    QStringLiteral("AlexaLookGrade"));
        versions[0]->setVersionGrade(firstGrade);
        firstProxy = std::make_shared<KIDAlexaLookGradeProxy>();
        firstProxy->setSlope(KURGBTriple::tripleWithRed(1.1f, 1.0f, 0.9f));

        const QString frames = QDir(media).absoluteFilePath(QStringLiteral("DPX"));
        QDir().mkpath(frames);
        for (int frame = 1; frame <= 10; ++frame) {
            QFile out(QDir(frames).filePath(QStringLiteral("A001_%1.dpx").arg(frame, 4, 10, QLatin1Char('0'))));
            out.open(QIODevice::WriteOnly);
            out.write(QByteArray(200, 'd'));
        }
        auto clip =
            std::dynamic_pointer_cast<KXVideoClip>(context->insertNewObjectForEntityForName(QStringLiteral("VideoClip")));
        clip->setName(QStringLiteral("A001"));
        clip->setFps(25.0);
        clip->setDuration(10);
        clip->setImportPluginIdentifier(QStringLiteral("com.korvane.importPlugin.generic"));
        const auto version = std::dynamic_pointer_cast<KXVideoVersion>(
            XMManagedObjectContext::insertNewVersionWithResourceOwner(context, clip, bin->mediaBinInfo()));
        // -1 stands for a point that is not set, so the sequence is exported over its full 10
        // frames.
        version->setInPoint(-1);
        version->setOutPointInclusive(-1);
        const KXVideoResourceRef resource = XMManagedObjectContext::insertNewResourceWithPath(
            context, QDir(frames).filePath(QStringLiteral("A001_1-10####.dpx")), true);
        // Creating the resource can give nothing. The null is still appended below, which keeps
        // the lists equally long, and a test that depends on the sequence has to check for it.
        if (resource)
            resource->setOwner(clip);
        clips.append(clip);
        versions.append(version);
        resources.append(resource);
        context->save();
        KIDGradeSynchronizer::sharedSynchronizer()->setGradeProxy(firstProxy, firstGrade->uid());
    }
    ~KXIRCPLibrary()
    {
        // The synchronizer is shared, so without this an entry for the grade would outlast the
        // library.
        if (firstGrade)
            KIDGradeSynchronizer::sharedSynchronizer()->setGradeProxy(nullptr, firstGrade->uid());
    }

    KXGradeRef firstGrade;
    std::shared_ptr<KIDAlexaLookGradeProxy> firstProxy;
};
