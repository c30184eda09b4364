#pragma once

#include "platform/rendering/KRFrameSource.h"

#include <QStringList>

#include <array>
#include <memory>

class KPImageRowSource;
class KRPlayable;
class KVCinemaDNGFileSequence;

// The frames of a CinemaDNG sequence (frame files ending in ".dng", any case): each frame is
// linearised, debayered bilinearly over the default crop and turned from camera RGB into
// scene-linear Rec. 709 with the as-shot white adapted to D65, so a neutral of the scene comes out
// grey. The frame source format "CinemaDNG".
class KRCinemaDNGFrameSource : public KRFrameSource
{
public:
    static bool takesPlayable(const KRPlayable& playable);
    static std::unique_ptr<KRFrameSource> open(const KRPlayable& playable, KPError* error = nullptr);
    // A sequence of the given frame files.
    static std::unique_ptr<KRCinemaDNGFrameSource> openFiles(const QStringList& paths, double framesPerSecond,
                                                             KPError* error = nullptr);
    ~KRCinemaDNGFrameSource() override;

    std::uint32_t frameCount() const override;
    QSizeF pixelSize() const override;
    KRFrameRate frameRate() const override;
    // The first frame's TimeCodes, empty without them.
    QString timecode() const override;
    bool pixelsAreSceneLinear() const override { return true; }
    std::shared_ptr<KPImage> imageForFrameAtIndex(std::uint32_t index, KPError* error = nullptr) override;

    // The row debayer (bilinear, rows made where they are read) for playback and previews; AHD
    // (the whole frame at once, every core) for renders and stills.
    enum class Debayer { Rows, AHD };
    Debayer debayer() const { return fDebayer; }
    void setDebayer(Debayer method) { fDebayer = method; }
    // AHD for output modes 1 (render) and 3 (still image), the row debayer otherwise.
    void setOutputMode(int mode) override { fDebayer = (mode == 1 || mode == 3) ? Debayer::AHD : Debayer::Rows; }

    // Camera RGB (white 1.0) to scene-linear Rec. 709, row-major.
    const std::array<float, 9>& cameraToRec709() const { return fMatrix; }
    // The frame's linear Rec. 709 pixels, RGBA top row first; empty with the error.
    std::vector<float> rgbaForFrameAtIndex(std::uint32_t index, KPError* error = nullptr);
    // The frame linearised, its rows debayered and converted when they are read (the image layer
    // reads bands of rows on its threads); null with the error.
    std::shared_ptr<const KPImageRowSource> rowsForFrameAtIndex(std::uint32_t index, KPError* error = nullptr);

private:
    KRCinemaDNGFrameSource() = default;

    std::shared_ptr<KVCinemaDNGFileSequence> fSequence;
    QString fName;
    double fFramesPerSecond = 24.0;
    std::array<float, 9> fMatrix{};
    Debayer fDebayer = Debayer::Rows;
};

// Puts the "CinemaDNG" format into the frame source registry; the programs call it at start.
void kvRegisterCinemaDNGFrameSource();
