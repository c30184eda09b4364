/*
 * Looks up the default application for a file's content type, then launches it or reports its
 * identifier. Both ways go from path to GFile to content type to GAppInfo, and these GLib objects
 * are reference-counted by hand, so each return must release what was obtained before it. The
 * replacement function covers opening only.
 */
#include "platform/desktop/KPWorkspaceOpen.h"

#include <QFileInfo>
#include <gio/gio.h>

namespace {

KPWorkspace::OpenFileFunction& kpOpenFileFunction()
{
    static KPWorkspace::OpenFileFunction function;
    return function;
}

// The file's content type as GIO reads it (by name and, for a file it can read, by content);
// the caller frees it.
gchar* kpContentTypeOfFile(GFile* file)
{
    GFileInfo* info =
        g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    if (!info)
        return nullptr;
    // The string belongs to info, which is released next, hence the copy.
    gchar* type = g_strdup(g_file_info_get_content_type(info));
    g_object_unref(info);
    return type;
}

// Null both when the content type cannot be read and when the type has no default; otherwise the
// caller must release the result.
GAppInfo* kpDefaultApplication(GFile* file)
{
    gchar* type = kpContentTypeOfFile(file);
    if (!type)
        return nullptr;
    // FALSE also admits applications that take plain paths but no URIs.
    GAppInfo* application = g_app_info_get_default_for_type(type, FALSE);
    g_free(type);
    return application;
}

GFile* kpFileForPath(const QString& path)
{
    return g_file_new_for_path(QFileInfo(path).absoluteFilePath().toUtf8().constData());
}

} // namespace

KPWorkspace::OpenResult KPWorkspace::openFileWithDefaultApplication(const QString& path)
{
    // The replacement comes before the checks, so it also receives empty and missing paths.
    if (kpOpenFileFunction())
        return kpOpenFileFunction()(path);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return OpenResult::Failed;
    GFile* file = kpFileForPath(path);
    GAppInfo* application = kpDefaultApplication(file);
    if (!application) {
        g_object_unref(file);
        return OpenResult::NoApplication;
    }
    GList* files = g_list_append(nullptr, file);
    const gboolean launched = g_app_info_launch(application, files, nullptr, nullptr);
    // Frees only the list's cells; the file in it is still owned here and released below.
    g_list_free(files);
    g_object_unref(application);
    g_object_unref(file);
    return launched ? OpenResult::Opened : OpenResult::Failed;
}

QString KPWorkspace::defaultApplicationForFile(const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return QString();
    GFile* file = kpFileForPath(path);
    GAppInfo* application = kpDefaultApplication(file);
    g_object_unref(file);
    if (!application)
        return QString();
    const QString identifier = QString::fromUtf8(g_app_info_get_id(application));
    g_object_unref(application);
    return identifier;
}

void KPWorkspace::setOpenFileFunction(OpenFileFunction function)
{
    kpOpenFileFunction() = std::move(function);
}
