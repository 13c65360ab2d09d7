// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "errors.h"
#include "filecontrols.h"
#include "removal.h"
#include "undo.h"

#include <QList>
#include <QPair>
#include <QString>

// Every sentence the window says about files and the trash, in one place.

// A pending line that was not moved, and why.
struct NotMoved {
    QString line;
    QString reason;
};

// Why a file was not moved.
QString describeFailure(const Failure &failure);

// What an errno means for the user, with the system's own words in brackets.
QString describeError(int error, qint64 owner = -1);

// "1.5 MB" style sizes, as the window's language writes them.
QString humanSize(qint64 bytes);

// A volume of the drive selector: its mount folder, label, and whether it is read-only.
QString describeVolume(const Volume &volume);

// The drive selector's rows for the volumes, in their order. A card (what a
// desktop mounts under /media or /run/media) goes by its label, or where it
// has none by its mount folder's name (which the desktop makes of the
// label); a second and third of one name are told apart as "EOS_DIGITAL (2)".
// "/" and what an administrator mounts elsewhere go by their path. Each
// row's tooltip is describeVolume's.
QList<VolumeRow> volumeRows(const QList<Volume> &volumes);

// A trash the files go to, as the user knows it.
QString describeDestination(const TrashDestination &destination);

// The question asked before anything is moved.
QString confirmationText(const RemovalSummary &summary);
// The confirmation's button that moves the files shot without a JPG too.
QString alsoRawOnlyCaption(int rawOnly);
// Added to the status: how many listed files the camera wrote without a JPG.
QString rawOnlyNote(int rawOnly);

// The report after a removal: first how many files went to the trash, then
// how many stayed; the list gives each reason once, with the lines it kept.
QString notMovedHeading(int moved, int notMoved);
QString notMovedList(const QList<NotMoved> &notMoved);

// The undo control, and the report after an undo: a heading that says what
// came back, then the files that did not, grouped by why.
QString undoCaption();
QString undoToolTip();
QString undoHeading(const UndoReport &report);
QString undoList(const UndoReport &report);
// Label1 while an undo runs, and after it.
QString undoingStatus();
QString undoStatus(const UndoReport &report);

// A count as the window's language writes it ("1,300"), whatever the desktop's locale.
QString countText(qint64 count);

// A line of the pending list as the report shows it: between corner quotes,
// with blanks at its ends and invisible characters made visible.
QString visibleLine(const QString &line);

// Label1 after a scan: the count, or why there is nothing to count.
// `rawBesideJpg`: there is no RAW folder, the RAW files share the JPG folder.
QString scanStatus(int pending, const QString &fileType, bool rawFolderFound,
                   const QList<QPair<QString, int>> &otherTypes, bool noTwinPictures,
                   bool rawBesideJpg = false);

// The picture panel's tooltip for a RAW file's preview: its name, size and
// capture time (as the camera wrote it, "2026:12:01 10:20:30"; left out when
// missing or not a time).
QString previewTooltip(const QString &name, qint64 size, const QByteArray &captured);
// The line under the picture: the file's name and when it was taken.
QString previewCaption(const QString &name, const QByteArray &captured);

// Label1 after a removal ran (the user said yes, or nothing needed asking);
// `notMoved`: the lines that stay in the list.
QString removalStatus(int moved, const QString &fileType, bool stopped, bool anyLine,
                      int notMoved = 0);

// Label1 when the card or volume the last scan read is no longer mounted.
QString volumeGoneStatus();
// While a folder is read for longer than a moment, when it has not answered
// for seconds, and after the user stopped waiting.
QString busyStatus();
// A scan asked before a RAW type was chosen.
QString chooseTypeFirstStatus();
// Why a sidecar of a moved file stayed.
QString sidecarNotMovedReason(const QString &reason);
// A folder named on the command line ("Open with") that did not open as
// given; `shown`: the folder open now. The texts are each shorter than the
// one before, for the window's fittingStatus; the tooltip names it whole.
QStringList givenNotOpenedStatus(const QByteArray &path, int error, const QString &shown);
QString givenFileStatus(const QByteArray &path);
QString givenElsewhereStatus(const QByteArray &host, const QString &shown);
QString givenNoAddressStatus(const QByteArray &argument, const QString &shown);
// A scan whose folder could not be read to its end: nothing was listed.
QString listingFailedStatus(const Failure &failure);
QString notAnsweringStatus();
QString stoppedStatus();
// The progress of the moves: as they go, while the volume does not answer,
// and once the user stopped them.
QString movingText();
QString movesNotAnsweringText();
QString movesStoppingText();
// The caption the scan button has while it stops a wait.
QString stopCaption();
