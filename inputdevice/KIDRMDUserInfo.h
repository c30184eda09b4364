#pragma once

#include <QString>
#include <optional>

// The user-info fields of a RED clip's RMD sidecar, each unset (none) unless given. The sidecar
// writer writes the set ones only.
struct KIDRMDUserInfo
{
    std::optional<qint64> circle;
    std::optional<qint64> videoSlatePosition;
    std::optional<QString> project;
    std::optional<QString> owner;
    std::optional<QString> scene;
    std::optional<QString> take;
    std::optional<QString> shot;
    std::optional<QString> sceneDescription;
    std::optional<QString> copyright;
    std::optional<QString> notes;
    std::optional<QString> scriptNotes;
    std::optional<QString> camNotes;
    std::optional<QString> editNotes;
    std::optional<QString> postNotes;
    std::optional<QString> filter;
    std::optional<qint64> lensHeight;
    std::optional<QString> lens;

    // The sidecar's field elements in their order: element name, "type" attribute, value text;
    // only the set fields.
    struct Field
    {
        QString element;
        QString type;
        QString value;
    };
    QList<Field> fields() const;
};
