// Screenshots: the render surface written as "shot%.4d.bmp". Numbering goes on
// from the first number whose file does not exist yet, so that the files of an
// earlier run are kept.
#pragma once

#include <string>

class CDXDirectDrawSurface;

class CScreenshotWriter {
public:
    explicit CScreenshotWriter(std::string folder = ".");

    // Writes the surface's picture to the next free name; returns the file's
    // path, or an empty string when nothing could be written.
    std::string Save(CDXDirectDrawSurface& surface);

    // The file name for a number ("shot0000.bmp").
    static std::string FileName(int number);

private:
    std::string folder_;
    int next_ = 0;
};

// The writer of the current folder, for the interface's screenshot key.
std::string SaveScreenshot(CDXDirectDrawSurface& surface);
