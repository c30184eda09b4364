#pragma once

#include "platform/core/KPError.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

struct AVFrame;
struct AVCodecContext;
class KPImage;

// What the frame sources share over FFmpeg: decoded frames turned into images and the texts of
// FFmpeg's errors.
namespace KRFFmpegFrames {

// The frame converted by libswscale to planar float RGBA (gbrapf32le) and interleaved into an
// image, top row of the frame at the top. YUV is read with the frame's matrix and range, else
// the stream's (its container's tags, AVColorSpace and AVColorRange values; some bitstreams
// leave their own unspecified); untagged matrices are BT.709 from 720 lines up and BT.601 below,
// untagged ranges limited but for JPEG-family codecs (fullRangeWhenUntagged).
std::shared_ptr<KPImage> imageOfFrame(const AVFrame& frame, bool fullRangeWhenUntagged, int streamColorSpace,
                                      int streamColorRange, KPError* error);
// An image that imageOfFrame made of a planar YUV frame, scaled by libswscale from the frame
// itself straight to width × height float RGBA (the whole frame into the whole size, bicubic,
// on the image context's threads); null for any other image.
std::shared_ptr<KPImage> scaledImageOfFrameImage(const KPImage& image, int width, int height);
// The same scale into opaque 8-bit rows, B, G, R, 255 in memory (QImage::Format_RGB32), top row
// first; false, with nothing written, for any other image.
bool scaleFrameImageIntoRows(const KPImage& image, int width, int height, unsigned char* rows, qsizetype bytesPerRow);
// The MD5 of the frame's planes packed without padding, as FFmpeg's framemd5 muxer hashes them.
QByteArray md5OfFramePlanes(const AVFrame& frame);
QString errorText(int code);
// Runs the work over the rows [0, rows) in bands, one thread per processor that the process may
// run on (at most 16), and returns when every band is done; the work is given each band's first
// and end row.
void parallelRows(int rows, const std::function<void(int first, int end)>& work);
// An error of the rendering domain naming the file.
KPError frameError(const QString& path, const QString& reason);

} // namespace KRFFmpegFrames
