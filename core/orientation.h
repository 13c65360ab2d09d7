// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How a camera's picture is turned to be seen upright, from the Orientation
// tag it wrote (1 to 8, as TIFF and Exif define it): mirror left to right
// first, then turn clockwise by quarter turns. Any other value leaves the
// picture as stored.
struct PictureTurn {
    bool mirror = false;
    int quarterTurns = 0; // clockwise, 0 to 3

    // Whether the upright picture's width is the stored picture's height.
    bool swapsSides() const { return quarterTurns % 2 == 1; }
    bool operator==(const PictureTurn &other) const = default;
};

PictureTurn turnForOrientation(int orientation);
