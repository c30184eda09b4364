#pragma once

#include <QMetaType>
#include <QString>

// What an archive run reports of its archive: the identifier and the label.
struct KXArchiveBruInfo
{
    QString identifier;
    QString label;
    bool operator==(const KXArchiveBruInfo&) const = default;
};

Q_DECLARE_METATYPE(KXArchiveBruInfo)
