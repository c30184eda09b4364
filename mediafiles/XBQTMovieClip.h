#pragma once

#include "mediafiles/XBMovieClip.h"

#include <QStringList>
#include <QVariantMap>
#include <atomic>
#include <optional>
#include <vector>

// A QuickTime movie clip: its metadata is the metadata service's technical values with the
// movie's metadata items merged over them, its header info an XBQTMovieHeaderInfo. Metadata made
// while a request failed is used but not cached, so that the file is asked about again.
class XBQTMovieClip : public XBMovieClip
{
    KP_OBJECT(XBQTMovieClip)
public:
    // How long one request waits for the service, in milliseconds.
    static constexpr int kMetadataRequestTimeoutMs = 20000;

    void createMetadata() override;
    // "%@-%@" of the path and "XBQTMovieClip", for the subclasses too.
    QString cacheName() const override;
    void createHeaderInfo() override;
    void loadMetadata() override;
    std::optional<QVariantMap> movieInfoDictionary();
    std::optional<QVariantMap> metadataInfoDictionary();
    // One request to the metadata service with the action and the clip's path; none when the
    // service could not be reached or failed (the cause is logged).
    std::optional<QVariantMap> sendKVNMetadataRequest(const QString& action);
    // One request per action, sent together and answered in turn; each result as
    // sendKVNMetadataRequest gives it.
    std::vector<std::optional<QVariantMap>> sendKVNMetadataRequests(const QStringList& actions);

protected:
    // Sets every entry of the reply into a copy of the metadata (a new one when there is none).
    void mergeIntoMetadata(const std::optional<QVariantMap>& reply);

private:
    std::atomic<bool> mRequestFailed{false};
};
