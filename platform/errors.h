// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

// Why a file was not moved to the trash. The platform says what failed, with
// the errno of the very call that failed and the path it was made on; the
// window puts it into words.
enum class Problem {
    None,
    Refused,             // the line could name something outside the RAW folder
    NotFound,            // the line names no file the scan saw in the RAW folder
    Ambiguous,           // several files fit the line and none exactly
    Folder,              // the line names a folder
    NotAFile,            // the line names a FIFO, socket or device
    NotScanned,          // there is no scan to remove from
    Gone,                // the file is no longer there
    Changed,             // the file, or the RAW folder, is no longer the one the scan listed
    VolumeGone,          // the card or volume the scan read was removed
    OtherVolume,         // another card or volume is where the scanned one was
    TwinBack,            // a file listed without a twin has one again
    RawFolderUnreadable, // the RAW folder cannot be opened (errno, path)
    NoVolumeTrash,       // no trash can be used or made on the file's volume (errno, path)
    HomeTrashUnusable,   // the home trash cannot be used or made (errno, path)
    InfoNotWritten,      // the trash's record of the file cannot be written (errno, path)
    NotMoved,            // the move into the trash failed (errno, path)
    TooManyNames,        // the trash holds too many files of that name
    SettingsNotAFile,    // the settings file is a FIFO, device or folder: not read, never replaced
    SettingsTooLarge,    // the settings file is larger than any the program writes
    SettingsLineBreak,   // a value to save holds a line break, which would add lines
    SettingsNotWritten,  // the settings file cannot be written (errno, path)
    FolderNotOpened,     // a folder of the folder list cannot be opened (errno, path)
    ListingFailed,     // a folder's listing failed part-way (errno, path): nothing is taken from it
    NotAnswering,      // the user stopped waiting for a folder that did not answer (path)
    InsideTrash,       // the RAW folder is inside a trash: its files are there already
    BadTypeToken,      // a RAW type typed that is not 1 to 8 letters or digits (path: the text)
    ShotRawOnly,       // the camera wrote no JPG beside the file: kept, as the user chose
    JournalNotWritten, // the record of removals kept for undoing cannot be written (errno, path)
};

struct Failure {
    Problem problem = Problem::None;
    int error = 0;     // errno of the call that failed, 0 where none did
    QByteArray path;   // what that call was made on
    qint64 owner = -1; // the owner of `path` where access was refused, else -1
};

// A failure of a platform service, as a kind for the window to word.
class PlatformError : public std::runtime_error
{
public:
    explicit PlatformError(const Failure &failure)
        : std::runtime_error("platform failure"), m_failure(failure)
    {
    }
    const Failure &failure() const { return m_failure; }

private:
    Failure m_failure;
};
