/*
 * Holds the tables of naming wildcards and publishes them to the registry, from which the token
 * parser takes its own copy. Each row ties the key written in patterns to the key path read from
 * the copy item, and its type selects how the value is resolved. Keys have to be unique across the
 * categories, since lookup is by key alone and a later entry replaces an earlier one.
 */
#include "wildcards/KXWildcardProvider.h"

#include "wildcards/KXTokenParser.h"
#include "wildcards/KXWildcardRegistry.h"

#include <initializer_list>
#include <mutex>

namespace {
// The texts are read as Latin-1 and copied into strings, so the row itself is needed only while
// its category is being built.
struct KXWildcardRow
{
    const char* humanReadableKey;
    const char* key;
    const char* keyPath;
    qint32 type;
};

KXWildcardCategoryRef kxWildcardCategory(const char* name, std::initializer_list<KXWildcardRow> rows)
{
    auto category = std::make_shared<KXWildcardCategory>();
    category->setName(QString::fromLatin1(name));
    QList<KXWildcardRef> wildcards;
    // Rows keep their order, which becomes the display order of the category.
    for (const KXWildcardRow& row : rows)
        wildcards.append(KXWildcard::wildcardWithHumanReadableKey(QString::fromLatin1(row.humanReadableKey),
                                                                  QString::fromLatin1(row.key),
                                                                  QString::fromLatin1(row.keyPath), row.type));
    category->setWildcards(wildcards);
    return category;
}
} // namespace

KXWildcardCategoryRef KXWildcardProvider::createGeneralWildcardCategory()
{
    // The last two key paths have to stay equal to the parser's own constants, or the parser would
    // look for them in the copy item. The folder-structure row is left as a placeholder when a
    // whole pattern is resolved. The path-components row needs a full path with the file name,
    // because the parser drops the last component before counting.
    return kxWildcardCategory("General",
                              {
                                  {"Folder Structure", "sourceFolderStructure", "version.owner.sourceRelativeFolderStructure",
                                   KXWildcardTypeFolderStructure},
                                  {"Source Folder", "sourceFolderName", "sourceFolderName", KXWildcardTypeUnique},
                                  {"Volume Name", "sourceVolume", "videoResource.volume.label", KXWildcardTypePlain},
                                  {"Path Components", "pathComponents", "videoResource.absolutePath", KXWildcardTypePathComponents},
                                  {"Submission Time", "currentTime", "currentTime", KXWildcardTypeTime},
                                  {"Submission Date", "currentDate", "currentDate", KXWildcardTypeDate},
                              });
}

KXWildcardCategoryRef KXWildcardProvider::createProjectCategory()
{
    // A break anywhere along the long key path, if it raises a KPException, makes the value
    // missing; without a fallback the pattern then shows "No Project name".
    return kxWildcardCategory("Library",
                              {
                                  {"Project name", "projectName", "version.mediaBin.folder.projectFolder.name", KXWildcardTypePlain},
                                  {"Library Folder Name", "destinationFolderName", "destinationFolderName", KXWildcardTypePlain},
                              });
}

KXWildcardCategoryRef KXWildcardProvider::createClipCategory()
{
    // Two pairs share a key path and differ by type: the reel name is used whole or as a
    // substring, and the shooting date supplies both the date and the time. The shooting date
    // therefore has to be a date-time value, and the reel name a string for the substring row.
    return kxWildcardCategory("Clip",
                              {
                                  {"Scene", "scene", "videoVersion.videoClip.scene", KXWildcardTypePlain},
                                  {"Shot", "shot", "videoVersion.videoClip.shot", KXWildcardTypePlain},
                                  {"Take", "take", "videoVersion.videoClip.take", KXWildcardTypePlain},
                                  {"Camera", "camera", "videoVersion.videoClip.camera", KXWildcardTypePlain},
                                  {"Clip name", "clipName", "videoVersion.videoClip.name", KXWildcardTypePlain},
                                  {"Reel", "reelName", "videoVersion.videoClip.timecodeRange.reelName", KXWildcardTypePlain},
                                  {"Reel characters", "reelNameCharacters", "videoVersion.videoClip.timecodeRange.reelName",
                                   KXWildcardTypeSubstring},
                                  {"File extension", "fileType", "videoResource.fileType", KXWildcardTypePlain},
                                  {"File name", "fileName", "videoResource.fileName", KXWildcardTypePlain},
                                  {"Codec name", "codecName", "videoVersion.videoClip.codec", KXWildcardTypePlain},
                                  {"Resolution", "resolution", "videoVersion.videoClip.resolutionString", KXWildcardTypePlain},
                                  {"Shooting date", "shootingDate", "videoVersion.videoClip.shootingDate", KXWildcardTypeDate},
                                  {"Shooting time", "shootingTime", "videoVersion.videoClip.shootingDate", KXWildcardTypeTime},
                              });
}

KXWildcardCategoryRef KXWildcardProvider::createUserInfoCategory()
{
    // These are plain values, so the parser flattens free text to one name component: a comment
    // "A/B" becomes "A_B", and its line feeds become spaces.
    return kxWildcardCategory("User Info",
                              {
                                  {"Label", "label", "version.owner.userInfo.labelString", KXWildcardTypePlain},
                                  {"Rating", "rating", "version.owner.userInfo.ratingString", KXWildcardTypePlain},
                                  {"Flagged", "flagged", "version.owner.userInfo.flagString", KXWildcardTypePlain},
                                  {"Comment", "comment", "version.owner.userInfo.comment", KXWildcardTypePlain},
                              });
}

KXWildcardCategoryRef KXWildcardProvider::createVersionCategory()
{
    // The outer braces are the row list and the inner ones its single row.
    return kxWildcardCategory("Version", {{"Caption", "caption", "version.caption", KXWildcardTypePlain}});
}

void KXWildcardProvider::registerWildcards()
{
    static std::once_flag once;
    // Concurrent callers wait until the first call has finished, so nobody returns from here with
    // only part of the categories registered. An exception would leave the flag unset, and the
    // next call would start over.
    std::call_once(once, [] {
        KXWildcardRegistry& registry = KXWildcardRegistry::sharedProvider();
        for (const KXWildcardCategoryRef& category : {createGeneralWildcardCategory(), createProjectCategory(),
                                                      createClipCategory(), createUserInfoCategory(),
                                                      createVersionCategory()})
            registry.registerWildcardCategory(category);
        // Called for its side effect of constructing the parser. It has to follow the loop,
        // because a parser made earlier keeps the wildcards it found then until setWildcards is
        // called.
        KXTokenParser::sharedParser();
    });
}
