/*
 * Flattens the user info into a list of fields for the sidecar. Two lambdas turn a set optional
 * into an entry and pass over an unset one, and the order of the calls is the order of the list.
 */
#include "inputdevice/KIDRMDUserInfo.h"

#include <QList>

QList<KIDRMDUserInfo::Field> KIDRMDUserInfo::fields() const
{
    QList<Field> out;
    // Tests for presence, not for the value: a circle of 0 still gives a field with the text "0".
    const auto number = [&out](const char* element, const char* type, const std::optional<qint64>& value) {
        if (value)
            out.append({QString::fromLatin1(element), QString::fromLatin1(type), QString::number(*value)});
    };
    // A text that is set but empty is listed too.
    const auto text = [&out](const char* element, const char* type, const std::optional<QString>& value) {
        if (value)
            out.append({QString::fromLatin1(element), QString::fromLatin1(type), *value});
    };
    number("circle", "", circle);
    number("video_slate_position", "int", videoSlatePosition);
    text("project", "", project);
    text("owner", "string", owner);
    text("scene", "string", scene);
    text("take", "string", take);
    text("shot", "string", shot);
    text("scene_description", "string", sceneDescription);
    text("copyright", "string", copyright);
    text("notes", "", notes);
    text("script_notes", "string", scriptNotes);
    text("cam_notes", "string", camNotes);
    text("edit_notes", "string", editNotes);
    text("post_notes", "string", postNotes);
    text("filter", "string", filter);
    number("lens_height", "int", lensHeight);
    text("lens", "string", lens);
    return out;
}
