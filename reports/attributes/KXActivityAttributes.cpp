/*
 * Turns activity jobs and their tasks into byte counts, durations and display texts, and answers
 * string keys with the same functions that direct callers use. A job's sizes come from one walk
 * over its tasks, which gathers the task count, the total bytes and the copied bytes together; a
 * task reads only its own resource. Nothing is kept between calls, so each job accessor that needs
 * a byte count walks the tasks again, and a caller showing several texts should take the counts
 * once and pass them to the overloads. Durations are worked out apart from the bytes and meet them
 * only in the average speed.
 */
#include "reports/attributes/KXActivityAttributes.h"

#include "extensions/strings/KUStringDuration.h"
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "model/KXClock.h"
#include "model/KXCopyTask.h"
#include "model/KXVerifyTask.h"
#include "model/KXVideoResource.h"
#include "platform/core/KPKeyExtensions.h"
#include "platform/store/KPManagedObjectModel.h"
#include "utilities/text/KUStringFileSize.h"

namespace {

// A task that is neither a copy nor a verify leaves the resource null and counts 0. A missing or
// negative file size also counts 0, because a negative number cast to quint64 would turn into a
// huge one.
quint64 kxTaskBytes(const KXActivityTask& task)
{
    KXVideoResourceRef resource;
    if (const auto* copy = dynamic_cast<const KXCopyTask*>(&task))
        resource = copy->sourceResource();
    else if (const auto* verify = dynamic_cast<const KXVerifyTask*>(&task))
        resource = verify->verifyResource();
    return resource ? quint64(std::max<qint64>(0, resource->fileSize().value_or(0))) : 0;
}

// A property of the entity of the last object asked about, looked up again only when the entity
// changes.
class KXStoredProperty
{
public:
    explicit KXStoredProperty(QString name) : mName(std::move(name)) {}
    const KPPropertyDescription* of(const KPManagedObject& object)
    {
        // Only the last entity is remembered, so a run of objects of one entity costs a single
        // lookup, while alternating entities look the name up each time. An object without an
        // entity gets null.
        if (object.entity() != mEntity) {
            mEntity = object.entity();
            mProperty = mEntity ? mEntity->propertyNamed(mName) : nullptr;
        }
        return mProperty;
    }
    // The attribute test must come before the cast, since only a description that is no attribute
    // is treated as a relationship. A missing name or an attribute gives null, which byteCounts
    // counts as no bytes.
    KPManagedObjectRef target(const KPManagedObject& object)
    {
        const KPPropertyDescription* relationship = of(object);
        if (!relationship || relationship->isAttribute())
            return nullptr;
        return object.toOneTarget(static_cast<const KPRelationshipDescription*>(relationship));
    }

private:
    QString mName;
    // Both descriptions are borrowed, not owned. The instances in byteCounts live for one walk
    // only.
    const KPEntityDescription* mEntity = nullptr;
    const KPPropertyDescription* mProperty = nullptr;
};

bool kxFinishedSuccessfully(const KXActivityTask& task)
{
    return task.stateKind() == KXWorkStateKind::FinishedSuccessfully;
}

QString kxSize(quint64 bytes)
{
    return KUStringFileSize::humanReadableFileSizeStringFromByteCount(bytes);
}

QString kxSpeed(quint64 bytes, double seconds)
{
    // Written as a negation so that NaN is turned away along with 0 and negative durations. With
    // 3000000 bytes in 2 seconds the text is the size text of 1500000 followed by "/s".
    if (!(seconds > 0))
        return {};
    return kxSize(quint64(double(bytes) / seconds)) + QStringLiteral("/s");
}

KDXMLAttributeDescriptions kxTextAttributes(const QStringList& names)
{
    KDXMLAttributeDescriptions attributes;
    for (const QString& name : names)
        attributes.insert(name, {name, KPAttributeType::String});
    return attributes;
}

// An object without an entity gives an empty set, which means that no property is ignored.
QSet<QString> kxAllProperties(const KPManagedObject& object)
{
    QSet<QString> names;
    if (const KPEntityDescription* entity = object.entity())
        for (const KPPropertyDescription* property : entity->properties())
            names.insert(property->name());
    return names;
}

// A null text becomes an invalid variant, so a key can tell "no value" from an empty text, which
// stays a string.
QVariant kxText(const QString& text)
{
    return text.isNull() ? QVariant() : QVariant(text);
}

// The lambda runs while this file's statics are initialized, which is what registers the keys. The
// bool only gives the call a place to stand.
[[maybe_unused]] const bool gKXActivityAttributeKeys = [] {
    using Job = QString (*)(const KXActivityJob&);
    using Task = QString (*)(const KXActivityTask&);
    const QString job = QStringLiteral("KXActivityJob");
    const QString task = QStringLiteral("KXActivityTask");
    const QStringList jobKeys = {QStringLiteral("progress"), QStringLiteral("startDate"), QStringLiteral("finishDate"),
                                 QStringLiteral("stateIdentifier"), QStringLiteral("children")};
    const QStringList taskKeys = {QStringLiteral("progress"), QStringLiteral("startDate"), QStringLiteral("finishDate"),
                                  QStringLiteral("stateIdentifier")};
    // The function pointer type also picks the overload: transferred and avgSpeed exist for
    // ByteCounts too, and only the versions taking a job fit here.
    const std::pair<const char*, Job> jobTexts[] = {
        {"jobFilesSize", KXActivityJobAttributes::jobFilesSize}, {"duration", KXActivityJobAttributes::duration},
        {"transferred", KXActivityJobAttributes::transferred},   {"avgSpeed", KXActivityJobAttributes::avgSpeed},
        {"processed", KXActivityJobAttributes::processed},
    };
    // The inner lambda copies the function pointer, so it does not depend on this local table
    // after the loop. Its cast relies on the key being registered for this class name alone.
    for (const auto& [key, function] : jobTexts)
        KPKeyExtensions::registerKey(
            job, QLatin1String(key),
            [function](const KPObject& object) { return kxText(function(static_cast<const KXActivityJob&>(object))); },
            jobKeys);
    const std::pair<const char*, Task> taskTexts[] = {
        {"fileSize", KXActivityTaskAttributes::fileSize},       {"duration", KXActivityTaskAttributes::duration},
        {"transferred", KXActivityTaskAttributes::transferred}, {"avgSpeed", KXActivityTaskAttributes::avgSpeed},
        {"processed", KXActivityTaskAttributes::processed},
    };
    for (const auto& [key, function] : taskTexts)
        KPKeyExtensions::registerKey(
            task, QLatin1String(key),
            [function](const KPObject& object) { return kxText(function(static_cast<const KXActivityTask&>(object))); },
            taskKeys);
    // The two numeric keys skip kxText, so they give a valid number in every case, with 0 for no
    // duration.
    KPKeyExtensions::registerKey(job, QStringLiteral("durationTimeInterval"), [](const KPObject& object) {
        return QVariant(KXActivityJobAttributes::durationTimeInterval(static_cast<const KXActivityJob&>(object)));
    });
    KPKeyExtensions::registerKey(task, QStringLiteral("durationTimeInterval"), [](const KPObject& object) {
        return QVariant(KXActivityTaskAttributes::durationTimeInterval(static_cast<const KXActivityTask&>(object)));
    });
    return true;
}();

} // namespace

// The key "processed" is registered as well but not listed here; it gives the same text as
// "transferred".
KDXMLAttributeDescriptions KXActivityJobAttributes::additionalAttributes(const KXActivityJob&)
{
    return kxTextAttributes({QStringLiteral("jobFilesSize"), QStringLiteral("duration"), QStringLiteral("transferred"),
                             QStringLiteral("avgSpeed")});
}

QSet<QString> KXActivityJobAttributes::ignoredProperties(const KXActivityJob& job)
{
    return kxAllProperties(job);
}

double KXActivityJobAttributes::durationTimeInterval(const KXActivityJob& job)
{
    const QDateTime start = job.startDate();
    if (start.isNull())
        return 0;
    // A finish date wins over the running state, so the clock is read only for a running job
    // without one. A span of 1500 ms gives 1.5.
    const QDateTime finish = job.finishDate();
    if (!finish.isNull())
        return double(start.msecsTo(finish)) / 1000.0;
    if (job.isRunning())
        return double(start.msecsTo(KXClock::currentDateTimeUtc())) / 1000.0;
    return 0;
}

// For a finished copy of 100 bytes, a copy of 200 at progress 0.5, a copy of 300 that finished
// without success and a verify of 50, the result is 4 tasks, size 650 and copied 200.
KXActivityJobAttributes::ByteCounts KXActivityJobAttributes::byteCounts(const KXActivityJob& job)
{
    // The same values as the accessors give, read by their property descriptions: a job's row
    // reads these on every status tick over all of its tasks.
    KXStoredProperty sourceResource(QStringLiteral("sourceResource"));
    KXStoredProperty verifyResource(QStringLiteral("verifyResource"));
    KXStoredProperty fileSize(QStringLiteral("fileSize"));
    KXStoredProperty progress(QStringLiteral("progress"));
    ByteCounts counts;
    job.visitTasks([&](const KXActivityTask& task, KXWorkStateKind state) {
        ++counts.tasks;
        const bool copy = dynamic_cast<const KXCopyTask*>(&task) != nullptr;
        KPManagedObjectRef resource;
        if (copy)
            resource = sourceResource.target(task);
        else if (dynamic_cast<const KXVerifyTask*>(&task))
            resource = verifyResource.target(task);
        // A size that is not set converts to 0, and a negative one is raised to 0 before the
        // unsigned cast.
        const quint64 bytes =
            resource ? quint64(std::max<qint64>(0, resource->storedAttributeValue(fileSize.of(*resource)).toLongLong())) : 0;
        counts.size += bytes;
        // Verify tasks have added to the size by now but never add to the copied bytes.
        if (!copy)
            return;
        // Finished copies are added as exact integers, but an unfinished one sends the whole
        // running sum through float. Above 16777216 a float no longer holds every integer:
        // 16777217 copied so far plus a task at progress 0 becomes 16777216.
        if (state == KXWorkStateKind::FinishedSuccessfully)
            counts.copied += bytes;
        else if (!kxWorkStateIsFinished(state))
            // The partial amount in single precision, as the progress is.
            counts.copied =
                quint64(float(counts.copied) + float(bytes) * float(task.storedAttributeValue(progress.of(task)).toDouble()));
    });
    return counts;
}

quint64 KXActivityJobAttributes::sizeByteCountValue(const KXActivityJob& job)
{
    return byteCounts(job).size;
}

// A job without tasks and a job whose tasks have no bytes both give the invalid variant.
QVariant KXActivityJobAttributes::sizeByteCountValueOrNil(const KXActivityJob& job)
{
    const quint64 bytes = sizeByteCountValue(job);
    return bytes == 0 ? QVariant() : QVariant(qulonglong(bytes));
}

quint64 KXActivityJobAttributes::copiedFilesKUByteCountValue(const KXActivityJob& job)
{
    return byteCounts(job).copied;
}

QString KXActivityJobAttributes::jobFilesSize(const KXActivityJob& job)
{
    const ByteCounts counts = byteCounts(job);
    // A job that has tasks but no bytes still gets a text, the one for 0 bytes.
    return counts.tasks == 0 ? QString() : kxSize(counts.size);
}

QString KXActivityJobAttributes::duration(const KXActivityJob& job)
{
    return KUStringDuration::humanReadableStringForDuration(float(durationTimeInterval(job)));
}

// Both halves come from the same walk, so they describe the same moment. The second half includes
// verify tasks: one finished copy of 100 bytes and one verify of 100 show 100 of 200.
QString KXActivityJobAttributes::transferred(const ByteCounts& counts)
{
    if (counts.tasks == 0)
        return {};
    return kxSize(counts.copied) + QLatin1Char('/') + kxSize(counts.size);
}

QString KXActivityJobAttributes::transferred(const KXActivityJob& job)
{
    return transferred(byteCounts(job));
}

// The caller passes the seconds, so a running job's clock can be read once for the duration and
// the speed shown beside it.
QString KXActivityJobAttributes::avgSpeed(const ByteCounts& counts, double durationTimeInterval)
{
    return kxSpeed(counts.copied, durationTimeInterval);
}

QString KXActivityJobAttributes::avgSpeed(const KXActivityJob& job)
{
    // The duration is tested first, which spares the walk over the tasks when there is no speed to
    // show.
    const double seconds = durationTimeInterval(job);
    return seconds > 0 ? kxSpeed(copiedFilesKUByteCountValue(job), seconds) : QString();
}

QString KXActivityJobAttributes::processed(const KXActivityJob& job)
{
    return transferred(job);
}

KDXMLAttributeDescriptions KXActivityTaskAttributes::additionalAttributes(const KXActivityTask&)
{
    return kxTextAttributes(
        {QStringLiteral("fileSize"), QStringLiteral("duration"), QStringLiteral("transferred"), QStringLiteral("avgSpeed")});
}

QSet<QString> KXActivityTaskAttributes::ignoredProperties(const KXActivityTask& task)
{
    return kxAllProperties(task);
}

// Unlike a job, a task without a finish date is not measured against the clock, so a running task
// has duration 0 and a null average speed.
double KXActivityTaskAttributes::durationTimeInterval(const KXActivityTask& task)
{
    const QDateTime start = task.startDate();
    const QDateTime finish = task.finishDate();
    if (start.isNull() || finish.isNull())
        return 0;
    return double(start.msecsTo(finish)) / 1000.0;
}

quint64 KXActivityTaskAttributes::sizeByteCountValue(const KXActivityTask& task)
{
    return kxTaskBytes(task);
}

QVariant KXActivityTaskAttributes::sizeByteCountValueOrNil(const KXActivityTask& task)
{
    const quint64 bytes = sizeByteCountValue(task);
    return bytes == 0 ? QVariant() : QVariant(qulonglong(bytes));
}

// All or nothing: progress is ignored, and a finished verify task counts its bytes here. The job's
// copied count differs on both points, so the values of the tasks need not add up to it.
quint64 KXActivityTaskAttributes::copiedKUByteCountValue(const KXActivityTask& task)
{
    return kxFinishedSuccessfully(task) ? sizeByteCountValue(task) : 0;
}

QString KXActivityTaskAttributes::duration(const KXActivityTask& task)
{
    return KUStringDuration::humanReadableStringForDuration(float(durationTimeInterval(task)));
}

// There is no null case as for a job: a task without a resource shows the text for 0 bytes.
QString KXActivityTaskAttributes::fileSize(const KXActivityTask& task)
{
    return kxSize(sizeByteCountValue(task));
}

// An unfinished task of 100 bytes shows the text for 0, a slash and the text for 100.
QString KXActivityTaskAttributes::transferred(const KXActivityTask& task)
{
    return kxSize(copiedKUByteCountValue(task)) + QLatin1Char('/') + kxSize(sizeByteCountValue(task));
}

QString KXActivityTaskAttributes::avgSpeed(const KXActivityTask& task)
{
    const double seconds = durationTimeInterval(task);
    return seconds > 0 ? kxSpeed(copiedKUByteCountValue(task), seconds) : QString();
}

QString KXActivityTaskAttributes::processed(const KXActivityTask& task)
{
    return transferred(task);
}
