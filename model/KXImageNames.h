/*
 * Gives the status images of tasks, jobs and activities their resource names as shared string
 * constants. Each constant is an inline variable, so the whole program uses one object per name
 * however many sources include the header.
 */
#pragma once

#include <QString>

// The names of the library model's status images (resources of the model's user-interface
// library, found through XMImageFactory).
inline const QString KXActivityTaskImageNameRunning = QStringLiteral("task_running");
inline const QString KXActivityTaskImageNameRestarted = QStringLiteral("task_restarted");
inline const QString KXActivityTaskImageNameFailed = QStringLiteral("task_failed");
// The finished state ends in "ok" for tasks and jobs but in "finished" for the activity images, so
// a resource name cannot be derived from the constant's name.
inline const QString KXActivityTaskImageNameFinished = QStringLiteral("task_ok");
inline const QString KXActivityTaskImageNamePlaceholder = QStringLiteral("task_placeholder");
inline const QString KXActivityJobImageNameRunning = QStringLiteral("job_running");
inline const QString KXActivityJobImageNameFailed = QStringLiteral("job_failed");
inline const QString KXActivityJobImageNameFinished = QStringLiteral("job_ok");
inline const QString KXActivityJobImageNamePlaceholder = QStringLiteral("job_placeholder");
inline const QString KXActivityImageNameStandardRunning = QStringLiteral("activityrunning");
inline const QString KXActivityImageNameStandardRestarted = QStringLiteral("activityrestart");
inline const QString KXActivityImageNameStandardFailed = QStringLiteral("activityfailed");
inline const QString KXActivityImageNameStandardFinished = QStringLiteral("activityfinished");
// The tiny names are the four standard names with "_tiny" appended.
inline const QString KXActivityImageNameTinyRunning = QStringLiteral("activityrunning_tiny");
inline const QString KXActivityImageNameTinyRestarted = QStringLiteral("activityrestart_tiny");
inline const QString KXActivityImageNameTinyFailed = QStringLiteral("activityfailed_tiny");
inline const QString KXActivityImageNameTinyFinished = QStringLiteral("activityfinished_tiny");
