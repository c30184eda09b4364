#pragma once

#include "utilities/values/KUEnum.h"

#include <vector>

// The four choices of an ALE export, each persisted under a user-defaults key by its
// identifier. The elements are made once per process and compared by identity.

// The heading's video format; represented object: {"VIDEO_FORMAT", "FPS"} texts. Default
// "1080p/24".
class KXALEVideoFormatEnum : public KUEnum
{
    KP_OBJECT(KXALEVideoFormatEnum)
public:
    static std::vector<KUEnumElementRef> classElements();
    static KUEnumElementRef classDefaultElement();
    static KUEnumElementRef elementWithIdentifier(const QString& identifier);
    std::vector<KUEnumElementRef> elements() const override { return classElements(); }
    KUEnumElementRef defaultElement() const override { return classDefaultElement(); }
};

// How scene, shot and take are spread over the Scene and Take columns.
class KXALESceneShotTakeFormatEnum : public KUEnum
{
    KP_OBJECT(KXALESceneShotTakeFormatEnum)
public:
    static std::vector<KUEnumElementRef> classElements();
    static KUEnumElementRef classDefaultElement();
    static const KUEnumElementRef& takeSeparately();
    static const KUEnumElementRef& sceneSeparately();
    std::vector<KUEnumElementRef> elements() const override { return classElements(); }
    KUEnumElementRef defaultElement() const override { return classDefaultElement(); }
};

// Which column carries the key the editing system matches media by.
class KXALEMatchingModeEnum : public KUEnum
{
    KP_OBJECT(KXALEMatchingModeEnum)
public:
    static std::vector<KUEnumElementRef> classElements();
    static KUEnumElementRef classDefaultElement();
    static const KUEnumElementRef& sourceFile();
    static const KUEnumElementRef& reelNameAsTape();
    static const KUEnumElementRef& sourceFileAsTape();
    std::vector<KUEnumElementRef> elements() const override { return classElements(); }
    KUEnumElementRef defaultElement() const override { return classDefaultElement(); }
};

// What the Name column holds.
class KXALEClipNameFormatEnum : public KUEnum
{
    KP_OBJECT(KXALEClipNameFormatEnum)
public:
    static std::vector<KUEnumElementRef> classElements();
    static KUEnumElementRef classDefaultElement();
    static const KUEnumElementRef& clipName();
    static const KUEnumElementRef& sceneShotTake();
    std::vector<KUEnumElementRef> elements() const override { return classElements(); }
    KUEnumElementRef defaultElement() const override { return classDefaultElement(); }
};
