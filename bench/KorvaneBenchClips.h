#pragma once

#include "bench/KorvaneBenchProcess.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <string>
#include <vector>

// Movies of ffmpeg's 1920 × 1080 test pattern at 24 frames per second in the folder, named
// "<prefix>-<k>.mov": even k long-GOP H.264 (key frame every gop frames, two B-frames), odd k
// ProRes 422. One of each is encoded and the others copied (encoding many of them takes minutes
// on a loaded machine, and a copy costs the same to read). Empty, with a message, on a failure.
inline QStringList korvaneBenchPatternMovies(const QString& ffmpeg, const QString& folder, const QString& prefix, int count,
                                             int frames, int gop)
{
    QStringList movies;
    for (int k = 0; k < count; ++k) {
        const QString movie = QDir(folder).filePath(QStringLiteral("%1-%2.mov").arg(prefix).arg(k));
        movies.append(movie);
        if (k >= 2) {
            if (!QFile::copy(movies[k % 2], movie)) {
                std::fprintf(stderr, "the movies could not be copied\n");
                return {};
            }
            continue;
        }
        std::vector<std::string> command = {QFile::encodeName(ffmpeg).toStdString(),
                                            "-v",
                                            "error",
                                            "-f",
                                            "lavfi",
                                            "-i",
                                            "testsrc2=s=1920x1080:r=24",
                                            "-frames:v",
                                            std::to_string(frames)};
        if (k == 0)
            command.insert(command.end(), {"-c:v", "libx264", "-g", std::to_string(gop), "-bf", "2", "-pix_fmt", "yuv420p"});
        else
            command.insert(command.end(), {"-c:v", "prores_ks", "-profile:v", "2"});
        command.push_back(QFile::encodeName(movie).toStdString());
        if (korvaneBenchRunProgram(command) != 0) {
            std::fprintf(stderr, "the movies could not be made\n");
            return {};
        }
    }
    return movies;
}
