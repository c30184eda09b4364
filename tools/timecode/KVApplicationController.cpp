/*
 * Turns a command line into one in-place timecode edit of a movie. The usage template and an
 * option table make up the configuration; runWithArguments takes the parsed arguments, checks
 * them, leaves the edit to KVTimecodeTrack and reports the outcome. Success and failure both end
 * in exitApplication, which marks the application finished, and a failure sets the exit code
 * before that.
 */
#include "tools/timecode/KVApplicationController.h"

#include "logging/KULogger.h"
#include "platform/core/KPClassRegistry.h"
#include "tools/timecode/KVLError.h"
#include "tools/timecode/KVTimecodeTrack.h"

#include <QRegularExpression>
#include <cstdio>

KP_REGISTER_CLASS(KVApplicationController, KUApplicationDelegate);

QString KVApplicationController::usageTemplate()
{
    return QStringLiteral("kvntimecode -- Add timecode track to an existing Quicktime movie\n\nSYNOPSIS\n\tkvntimecode -f "
                          "23.97 -d 0 -s 25873 [-r REEL_NAME] -m MOVIE_FILE_PATH\n"
                          "---PARAMETERS---"
                          "EXIT STATUS\n\tkvntimecode exits 0 on success, and >0 if an error occurs\n\n"
                          "\tThe movie is changed in place; its samples are not rewritten.\n");
}

std::shared_ptr<KUApplicationConfiguration> KVApplicationController::configurationWithUsageTemplate(const QString& usageTemplate)
{
    // The marker stands where the option list belongs, so the two parts are the text before and
    // after it. A template without the marker gives one part, one with two markers gives three,
    // and both are refused.
    const QStringList parts = usageTemplate.split(QStringLiteral("---PARAMETERS---"));
    if (parts.size() != 2) {
        KU_LOG_FUNCTION(0, "error", QStringLiteral("kvntimecode"), QStringLiteral("Malformed usage template"));
        return nullptr;
    }
    // The strings are read in groups of five: long name, short name, usage, type and the
    // placeholder shown in the usage. One string too few shifts all groups after it.
    KUApplicationOptionList list = KUApplication::parametersWithLongIdentifierShortIdentifierUsageTypeAndName(
        {"fps",
         "f",
         "fps",
         "float",
         "float",
         "dropFlag",
         "d",
         "1 for drop, 0 for non drop",
         "int",
         "name",
         "startFrame",
         "s",
         "the start frame",
         "string",
         "name",
         "movie",
         "m",
         "Quicktime movie file path",
         "string",
         "path",
         "reelName",
         "r",
         "Reelname to add to the timecode track (optional)",
         "string",
         "path"});
    list += KUApplication::optionsWithLongIdentifierShortIdentifierAndUsage({"verbose", "v", "Prints more information"});
    return std::make_shared<KUApplicationConfiguration>(parts[0], parts[1], list);
}

std::shared_ptr<KUApplicationConfiguration> KVApplicationController::applicationConfiguration() const
{
    return configurationWithUsageTemplate(usageTemplate());
}

void KVApplicationController::runWithArguments(KUApplication& application, const KUApplicationArguments& arguments)
{
    // Stored before the first check, because failApplication and exitApplication reach the
    // application through this pointer.
    mApplication = &application;
    mVerboseMode = arguments.options().contains(QStringLiteral("verbose"));
    const QVariantMap parameters = arguments.parameters();
    // reelName is not in this list because it is optional; when absent it reads as an empty string
    // below.
    for (const char* key : {"fps", "dropFlag", "startFrame", "movie"}) {
        if (!parameters.contains(QLatin1String(key))) {
            failApplication(KVLError::errorWithCode(12, QStringLiteral("Some parameters are missing")));
            return;
        }
    }
    // Text that is no number, such as "fast", converts to 0, which checkValues then refuses.
    const double fps = parameters.value(QStringLiteral("fps")).toDouble();
    const bool drop = parameters.value(QStringLiteral("dropFlag")).toInt() != 0;
    const QString startText = parameters.value(QStringLiteral("startFrame")).toString().trimmed();
    const QString movie = parameters.value(QStringLiteral("movie")).toString();
    const QString reel = parameters.value(QStringLiteral("reelName")).toString();

    // Checked as text because toLongLong would turn "one" into 0, a valid start. Eighteen digits
    // stay below the qint64 limit of about 9.2e18, so the conversion cannot overflow.
    static const QRegularExpression wholeNumber(QStringLiteral("^[0-9]{1,18}$"));
    if (!wholeNumber.match(startText).hasMatch()) {
        failApplication(KVLError::errorWithCode(12, QStringLiteral("The start frame must be a whole number of frames")));
        return;
    }
    const qint64 start = startText.toLongLong();
    // The movie is opened only once the values have passed. The call keeps timecode tracks already
    // there, gives an empty label and sets no 24-hour limit.
    KPError error = KVTimecodeTrack::checkValues(fps, drop, start);
    if (!error)
        error = KVTimecodeTrack::addTimecodeTrack(movie, fps, drop, start, reel, false, QString(), false);
    if (error) {
        failApplication(error);
        return;
    }
    if (mVerboseMode)
        std::printf("Sucessfully added timecode to %s\n", movie.toUtf8().constData());
    exitApplication();
}

void KVApplicationController::failApplication(const KPError& error)
{
    mApplication->setExitCode(error.code());
    std::printf("ERROR: %s\n", error.localizedFailureReason().toUtf8().constData());
    // Only code 12 concerns the arguments, so other errors end after their reason without the
    // usage.
    if (error.code() == 12) {
        std::printf("\n");
        mApplication->printUsage();
    }
    exitApplication();
}

void KVApplicationController::exitApplication()
{
    // Flushed first, so the printed lines have left the buffer before the application is told that
    // it is done.
    std::fflush(stdout);
    mApplication->setFinished(true);
}
