// SPDX-License-Identifier: GPL-3.0-or-later
#include "orientation.h"

PictureTurn turnForOrientation(int orientation)
{
    switch (orientation) {
    case 2: // mirrored
        return {true, 0};
    case 3: // upside down
        return {false, 2};
    case 4: // mirrored top to bottom: mirrored, then half a turn
        return {true, 2};
    case 5: // transposed: mirrored, then three quarters
        return {true, 3};
    case 6: // the camera held with its grip up
        return {false, 1};
    case 7: // transversed
        return {true, 1};
    case 8: // the camera held with its grip down
        return {false, 3};
    default:
        return {};
    }
}
