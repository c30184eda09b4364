/*
 * Defines the names of report values as shared string constants, so that code storing a value and
 * code reading it can use one spelling. The text is what counts: a lookup by name compares every
 * character and its case, so a changed literal has to change wherever the same text is written out
 * by hand. The constants are inline, so the files that include this header share one object for
 * each name. The keys come first, then a few capitalised names for statistics, then the logging
 * module; the class is empty and holds none of them.
 */
#pragma once

#include <QString>

// The keys of the report values, exported for the panes and exports that read them by name.
class KXReportPropertyKeys
{
};

// The constants sit at global scope, so a file that includes this header can't define another
// global kUID or kVersion, and a local variable of that name hides the key. The usual text is the
// constant's name without the k and with a small first letter, but several keys below break that
// pattern, so copy the constant, not a guess at its text.
inline const QString kUID = QStringLiteral("uid");
inline const QString kVersion = QStringLiteral("version");
inline const QString kCreationDate = QStringLiteral("creationDate");
inline const QString kProjectTitle = QStringLiteral("projectTitle");
inline const QString kProjectUID = QStringLiteral("projectUID");
inline const QString kReportName = QStringLiteral("reportName");
// The date keys come in pairs, with and without the ending "String". They are separate keys, and
// asking for one doesn't give the other.
inline const QString kReportDate = QStringLiteral("reportDate");
inline const QString kReportDateString = QStringLiteral("reportDateString");
inline const QString kProductName = QStringLiteral("productName");
inline const QString kFolderLogoURL = QStringLiteral("folderLogoURL");
inline const QString kProductionLogoURL = QStringLiteral("productionLogoURL");
inline const QString kVolumeLogoURL = QStringLiteral("volumeLogoURL");
inline const QString kStartDate = QStringLiteral("startDate");
inline const QString kStartDateString = QStringLiteral("startDateString");
inline const QString kEndDate = QStringLiteral("endDate");
inline const QString kEndDateString = QStringLiteral("endDateString");
inline const QString kStatistics = QStringLiteral("statistics");
inline const QString kLabelStats = QStringLiteral("labelStats");
inline const QString kBackupStats = QStringLiteral("backupStats");
inline const QString kRatingStats = QStringLiteral("ratingStats");
inline const QString kFormatStats = QStringLiteral("formatStats");
inline const QString kCameraRollStats = QStringLiteral("cameraRollStats");
inline const QString kClipsCount = QStringLiteral("clipsCount");
inline const QString kOwnersCountDependingOnShowingResiduals = QStringLiteral("ownersCountDependingOnShowingResiduals");
inline const QString kVersionsDependingOnShowingResiduals = QStringLiteral("versionsDependingOnShowingResiduals");
inline const QString kVersionsSummary = QStringLiteral("versionsSummary");
inline const QString kResourcesSummary = QStringLiteral("resourcesSummary");
inline const QString kPathStats = QStringLiteral("pathStats");
// Used capacity has two keys, one with the ending "HumanReadable"; total and free capacity have
// only that second form in this list.
inline const QString kUsedCapacity = QStringLiteral("usedCapacity");
inline const QString kUsedCapacityHumanReadable = QStringLiteral("usedCapacityHumanReadable");
inline const QString kTotalCapacityHumanReadable = QStringLiteral("totalCapacityHumanReadable");
inline const QString kFreeCapacityHumanReadable = QStringLiteral("freeCapacityHumanReadable");
// Lower case throughout, unlike "MD5Sum" and "SHA1Sum" further down: these are four different
// keys, and a lookup in the wrong case misses.
inline const QString kMD5 = QStringLiteral("md5");
inline const QString kSHA1 = QStringLiteral("sha1");
inline const QString kFileResourceInfos = QStringLiteral("fileResourceInfos");
inline const QString kFileType = QStringLiteral("fileType");
inline const QString kImportPluginIdentifierHumanReadableString =
    QStringLiteral("importPluginIdentifierHumanReadableString");
// Easy to mix up with "resourcesSummary" above; the "Report" in the middle makes it another key.
inline const QString kResourcesReportSummary = QStringLiteral("resourcesReportSummary");
inline const QString kPlayableResourcesReportSummary = QStringLiteral("playableResourcesReportSummary");
inline const QString kMissingResourcesReportSummary = QStringLiteral("missingResourcesReportSummary");
// The text differs from the constant's name: a lookup of "fileSize" misses this value, which is
// stored as "reportFileSize". The next key has no such prefix.
inline const QString kFileSize = QStringLiteral("reportFileSize");
inline const QString kFileSizeHumanReadable = QStringLiteral("fileSizeHumanReadable");
inline const QString kMD5Sum = QStringLiteral("MD5Sum");
inline const QString kSHA1Sum = QStringLiteral("SHA1Sum");
inline const QString kVolumesString = QStringLiteral("volumesString");
inline const QString kPlayStatusIconPath = QStringLiteral("playStatusIconPath");
inline const QString kDurationInSeconds = QStringLiteral("durationInSeconds");
inline const QString kDurationHumanReadable = QStringLiteral("durationHumanReadable");
inline const QString kCuePointsReportSummary = QStringLiteral("cuePointsReportSummary");
inline const QString kFStopString = QStringLiteral("fStopString");
inline const QString kShutterString = QStringLiteral("shutterString");
inline const QString kShortResolutionString = QStringLiteral("shortResolutionString");
inline const QString kCodecName = QStringLiteral("codecName");
inline const QString kColorSpaceString = QStringLiteral("colorSpaceString");
inline const QString kShortFpsString = QStringLiteral("shortFpsString");
inline const QString kWhitepointKelvinString = QStringLiteral("whitepointKelvinString");
inline const QString kShortSensorFpsString = QStringLiteral("shortSensorFpsString");
inline const QString kShutterDegreeString = QStringLiteral("shutterDegreeString");
inline const QString kFileTypeAndCodec = QStringLiteral("fileTypeAndCodec");
// Distinct from "shortResolutionString" above; the two names can both be present for one report.
inline const QString kResolutionString = QStringLiteral("resolutionString");
inline const QString kInPointTC = QStringLiteral("inPointTC");
inline const QString kOutPointTC = QStringLiteral("outPointTC");
inline const QString kInOutDuration = QStringLiteral("inOutDuration");
inline const QString kMediaBinName = QStringLiteral("mediaBinName");
inline const QString kThumbURL = QStringLiteral("thumbURL");
inline const QString kStartTC = QStringLiteral("startTC");
inline const QString kEndTCInclusive = QStringLiteral("endTCInclusive");
inline const QString kCameraIdentifier = QStringLiteral("cameraIdentifier");
inline const QString kDirector = QStringLiteral("director");
inline const QString kCinematographer = QStringLiteral("cinematographer");
inline const QString kCameraAssistant = QStringLiteral("cameraAssistant");
inline const QString kProducer = QStringLiteral("producer");
inline const QString kProduction = QStringLiteral("production");
inline const QString kLocation = QStringLiteral("location");
inline const QString kLabelString = QStringLiteral("labelString");
// The endings of the icon keys vary: "IconURL" here and for the flag, "Icon" for the rating,
// "IconPath" for the play status.
inline const QString kLabelIconURL = QStringLiteral("labelIconURL");
inline const QString kRatingIcon = QStringLiteral("ratingIcon");
inline const QString kFlagIconURL = QStringLiteral("flagIconURL");
// Here the constant has the extra word: the text is "visibleInformation", without "report".
inline const QString kReportVisibleInformation = QStringLiteral("visibleInformation");
// From here the strings are capitalised words, one with a space, and the constants have no k
// prefix. The text can't be worked out from the constant: the residuals name is "All Files" and
// the flag clips name is "Flagged".
inline const QString statisticsResidualsName = QStringLiteral("All Files");
inline const QString statisticsClipsName = QStringLiteral("Clips");
inline const QString statisticsSidecarsName = QStringLiteral("Sidecars");
inline const QString statisticsDocumentsName = QStringLiteral("Documents");
inline const QString statisticsFlagClipsName = QStringLiteral("Flagged");

// The logging module of the reports.
inline const QString kKXReportsLogModule = QStringLiteral("KorvaneReports");
