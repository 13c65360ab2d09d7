// SPDX-License-Identifier: GPL-3.0-or-later
#include "messages.h"

#include "displayname.h"
#include "language.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

namespace
{

// Takes a path's raw bytes through displayName. The failure, destination and undo texts use it, so
// a path reads the same in each.
QString pathText(const QByteArray &path)
{
    return displayName(path);
}

// Empty for a negative owner and for the user who runs the program, so the note appears only where
// a file belongs to somebody else.
QString ownerText(qint64 owner)
{
    if (owner < 0 || uid_t(owner) == getuid())
        return QString();
    // getpwuid returns storage that a later call may overwrite, so the name is copied into a
    // QString at once. An owner without an entry, as on a card written on another computer, falls
    // through to the number: 1005 gives （属于用户 1005）.
    if (const passwd *entry = getpwuid(uid_t(owner)); entry && entry->pw_name)
        return QCoreApplication::translate("Vantorel", "（属于用户 %1）")
            .arg(QString::fromLocal8Bit(entry->pw_name));
    return QCoreApplication::translate("Vantorel", "（属于用户 %1）").arg(owner);
}

} // namespace

// Turns an errno value into a phrase in the window's language, followed by the system's own words
// in brackets. `owner` matters only for EACCES and EPERM. shortReason keeps just what stands
// before the first full-width comma or bracket, so the opening words of each phrase have to make
// sense alone.
QString describeError(int error, qint64 owner)
{
    QString text;
    switch (error) {
    case EROFS:
        text =
            QCoreApplication::translate("Vantorel", "卷是只读的，可能是存储卡的写保护开关打开了");
        break;
    case ENOSPC:
        text = QCoreApplication::translate("Vantorel", "卷上的空间已满");
        break;
    case EDQUOT:
        text = QCoreApplication::translate("Vantorel", "磁盘配额已用完");
        break;
    case EACCES:
    case EPERM:
        text = QCoreApplication::translate("Vantorel", "没有权限") + ownerText(owner);
        break;
    case ENAMETOOLONG:
        text = QCoreApplication::translate("Vantorel", "文件名或路径太长");
        break;
    case ENOENT:
        text = QCoreApplication::translate("Vantorel", "已不存在");
        break;
    case ENOTDIR:
        text = QCoreApplication::translate("Vantorel", "不是文件夹");
        break;
    case ELOOP:
        text = QCoreApplication::translate("Vantorel", "是符号链接，不能使用");
        break;
    case EXDEV:
        text = QCoreApplication::translate("Vantorel", "不在同一个卷上");
        break;
    case EIO:
        text = QCoreApplication::translate("Vantorel", "读写出错，存储卡可能已损坏或已拔出");
        break;
    case EFBIG:
        text = QCoreApplication::translate("Vantorel", "文件超出了卷或系统允许的大小");
        break;
    case EILSEQ:
        text = QCoreApplication::translate("Vantorel", "不是本软件能读懂的文本，文件保持原样");
        break;
    case ENOTCONN:
        text = QCoreApplication::translate("Vantorel", "存储卡或网络共享已断开");
        break;
    case ENODEV:
    case ENXIO:
        text = QCoreApplication::translate("Vantorel", "设备已不存在，可能已拔出");
        break;
    case EBUSY:
        text = QCoreApplication::translate("Vantorel", "正在被使用");
        break;
    // Three different limits share this phrase; the strerror text added at the end tells them
    // apart.
    case EMLINK:
    case ENFILE:
    case EMFILE:
        text = QCoreApplication::translate("Vantorel", "系统资源不足");
        break;
    // An unlisted value keeps its number, so that a report of it can still be looked up.
    default:
        text = QCoreApplication::translate("Vantorel", "系统错误 %1").arg(error);
        break;
    }
    return text + QCoreApplication::translate("Vantorel", "（%1）")
                      .arg(QString::fromLocal8Bit(std::strerror(error)));
}

// Picks the sentence by failure.problem. The path and the reason are worked out beforehand, and
// each case uses what its sentence has room for.
QString describeFailure(const Failure &failure)
{
    const QString path = pathText(failure.path);
    // An error of 0 means there is no system reason; strerror would otherwise add its words for
    // success.
    const QString why = failure.error ? describeError(failure.error, failure.owner) : QString();
    switch (failure.problem) {
    case Problem::None:
        return QString();
    case Problem::Refused:
        return QCoreApplication::translate("Vantorel", "不是RAW目录中的文件名，未处理");
    case Problem::NotFound:
        return QCoreApplication::translate("Vantorel", "在RAW目录中找不到这个文件");
    case Problem::Ambiguous:
        return QCoreApplication::translate("Vantorel",
                                           "RAW目录中有多个文件与它对应，无法确定是哪一个");
    case Problem::Folder:
        return QCoreApplication::translate("Vantorel", "这是一个文件夹，只删除文件");
    case Problem::NotAFile:
        return QCoreApplication::translate("Vantorel", "不是普通文件，未处理");
    case Problem::NotScanned:
        return QCoreApplication::translate("Vantorel", "还没有扫描过，请先点“删了哦”");
    case Problem::Gone:
        return QCoreApplication::translate("Vantorel", "文件已不存在");
    case Problem::Changed:
        return QCoreApplication::translate(
            "Vantorel", "扫描之后文件或RAW目录已被改动，为安全起见没有移动，请重新扫描");
    case Problem::VolumeGone:
        return QCoreApplication::translate(
            "Vantorel", "卷已被移除（存储卡被拔出或重新插入过），文件没有移动，请重新扫描");
    case Problem::OtherVolume:
        return QCoreApplication::translate(
            "Vantorel", "另一张卡：这里已不是扫描时的存储卡，文件没有移动，请重新扫描");
    case Problem::TwinBack:
        return QCoreApplication::translate("Vantorel", "它的JPG又出现了，没有移动");
    case Problem::RawFolderUnreadable:
        // arg() with two strings fills both markers in one pass, so a folder name that contains
        // "%2" stays as it is. Two chained calls would search the inserted path for markers again.
        return QCoreApplication::translate("Vantorel", "无法打开RAW目录 %1：%2").arg(path, why);
    case Problem::NoVolumeTrash:
        return QCoreApplication::translate("Vantorel",
                                           "这个卷上没有可用的回收站，文件留在原处。%1：%2")
            .arg(path, why);
    case Problem::HomeTrashUnusable:
        return QCoreApplication::translate("Vantorel",
                                           "无法使用主目录的回收站，文件留在原处。%1：%2")
            .arg(path, why);
    case Problem::InfoNotWritten:
        return QCoreApplication::translate("Vantorel",
                                           "无法在回收站中记下这个文件，文件留在原处：%1")
            .arg(why);
    case Problem::NotMoved:
        return QCoreApplication::translate("Vantorel", "无法移到回收站：%1").arg(why);
    case Problem::TooManyNames:
        return QCoreApplication::translate("Vantorel", "回收站中同名的文件太多");
    case Problem::ShotRawOnly:
        return QCoreApplication::translate("Vantorel", "拍摄时就没有JPG，保留");
    case Problem::JournalNotWritten:
        return QCoreApplication::translate(
                   "Vantorel",
                   "删除记录 %1 无法读写：%2。回收站中的文件仍可以在文件管理器的回收站里还原。")
            .arg(path, why);
    case Problem::BadTypeToken:
        return QCoreApplication::translate("Vantorel",
                                           "RAW类型只能是1到8个字母或数字，“%1”不行，没有保存。")
            .arg(path);
    case Problem::InsideTrash:
        return QCoreApplication::translate("Vantorel",
                                           "RAW目录 %1 在回收站里面，其中的文件不能再移到回收站")
            .arg(path);
    case Problem::NotAnswering:
        return QCoreApplication::translate("Vantorel", "文件夹“%1”没有响应，已停止等待").arg(path);
    case Problem::ListingFailed:
        return QCoreApplication::translate("Vantorel", "文件夹“%1”没能读完：%2").arg(path, why);
    case Problem::FolderNotOpened:
        return QCoreApplication::translate("Vantorel", "无法打开文件夹“%1”：%2").arg(path, why);
    case Problem::SettingsNotAFile:
        return QCoreApplication::translate("Vantorel",
                                           "设置文件 %1 不是普通文件，没有读取，也不会改写。")
            .arg(path);
    case Problem::SettingsTooLarge:
        return QCoreApplication::translate(
                   "Vantorel",
                   "设置文件 %1 太大（超过 1 MB），不是本软件写的，没有读取，也不会改写。")
            .arg(path);
    case Problem::SettingsNotWritten:
        // Without a reason the sentence ends after the path, instead of with a colon and nothing
        // behind it.
        return why.isEmpty()
                   ? QCoreApplication::translate("Vantorel", "无法写入设置文件 %1。").arg(path)
                   : QCoreApplication::translate("Vantorel", "无法写入设置文件 %1：%2")
                         .arg(path, why);
    case Problem::SettingsLineBreak:
        return QCoreApplication::translate(
                   "Vantorel",
                   "文件夹名中含有换行符，无法记在设置文件 %1 中；下次启动不会打开这个文件夹。")
            .arg(path);
    }
    // The switch has no default, so a compiler that warns about unhandled enumerators can point to
    // a Problem that still lacks a sentence. A value that matches no case ends here with the bare
    // reason, which may be empty.
    return why;
}

// One decimal at most units: 25300000 bytes reads 25.3 MB.
QString humanSize(qint64 bytes)
{
    // Decimal units, as the desktop's file manager shows sizes, so that one
    // can be checked against the other.
    return windowLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

// The mount point, then the label in square brackets if there is one, then the read-only mark:
// /mnt/card with the label EOS_DIGITAL reads "/mnt/card  [EOS_DIGITAL]", with （只读） after it when
// nothing can be written there.
QString describeVolume(const Volume &volume)
{
    QString text = volume.mountPoint;
    if (!volume.label.isEmpty())
        text += QStringLiteral("  [") + volume.label + u']';
    if (volume.readOnly)
        text += QCoreApplication::translate("Vantorel", "（只读）");
    return text;
}

// Makes one row for each volume, in the order given. `taken` counts how often a name has come up
// so far: the first EOS_DIGITAL gets no number, the second gets " (2)". Names are compared
// case-folded, so eos_digital counts as the same name.
QList<VolumeRow> volumeRows(const QList<Volume> &volumes)
{
    QList<VolumeRow> rows;
    QHash<QString, int> taken; // a name, letter case ignored -> the rows that have it
    for (const Volume &volume : volumes) {
        VolumeRow row;
        const QString &path = volume.mountPoint;
        // The desktop mounts a card it was handed under /media or
        // /run/media: its mount path says nothing the card's name does not.
        if (path.startsWith(u"/media/") || path.startsWith(u"/run/media/")) {
            // A label of nothing but blanks trims to empty, and the last part of the mount path
            // takes its place: /run/media/user/1234-ABCD gives 1234-ABCD.
            row.name = volume.label.trimmed();
            if (row.name.isEmpty())
                row.name = path.mid(path.lastIndexOf(u'/') + 1);
        } else {
            // Anything mounted elsewhere keeps its full path as the name, with the label only
            // added behind it; isPath records which of the two kinds of name the row has.
            row.name = path;
            row.isPath = true;
            if (!volume.label.isEmpty())
                row.name += QStringLiteral("  [") + volume.label + u']';
        }
        // Two cards from two bodies are both EOS_DIGITAL; the tooltip tells
        // which is mounted where.
        if (const int same = ++taken[row.name.toCaseFolded()]; same > 1)
            row.note = QCoreApplication::translate("Vantorel", " (%1)").arg(countText(same));
        // Added to the note, not assigned, because the note may already hold the number: a second
        // card of the same name that is read-only ends up with " (2)（只读）".
        if (volume.readOnly)
            row.note += QCoreApplication::translate("Vantorel", "（只读）");
        // The tooltip holds the full mount point, which the name of a card under /media leaves
        // out.
        row.toolTip = describeVolume(volume);
        rows.append(row);
    }
    return rows;
}

// The home trash is named by its directory alone. For a volume's trash the volume's top directory
// comes first, so that the reader sees which card will hold the files.
QString describeDestination(const TrashDestination &destination)
{
    if (destination.home)
        return QCoreApplication::translate("Vantorel", "主目录的回收站 %1")
            .arg(pathText(destination.trashDir));
    return QCoreApplication::translate("Vantorel", "卷 %1 的回收站 %2")
        .arg(pathText(destination.topdir), pathText(destination.trashDir));
}

// Builds the question paragraph by paragraph: what would be moved, the raw-only files that stay,
// the warnings, and last where the files go. `asked` keeps the full counts, while `summary` is a
// copy from which the raw-only files are taken off.
QString confirmationText(const RemovalSummary &asked)
{
    QStringList where;
    bool onVolume = false;
    for (const TrashDestination &destination : asked.destinations) {
        where.append(describeDestination(destination));
        // A single destination outside the home trash is enough for the closing note about space
        // on the volume.
        onVolume = onVolume || !destination.home;
    }
    // The question is about the culled files; those shot without a JPG are told apart.
    RemovalSummary summary = asked;
    // asked.fileCount includes the raw-only files: 10 files with 3 raw-only leave 7 to ask about.
    // Sidecars and bytes are reduced in the same way, so that the three figures describe one set
    // of files.
    summary.fileCount -= asked.rawOnlyCount;
    summary.sidecarCount -= asked.rawOnlySidecarCount;
    summary.totalBytes -= asked.rawOnlyBytes;
    QString text;
    // Only raw-only files were listed, so the text says that they all stay instead of asking to
    // move 0 files.
    if (summary.fileCount <= 0)
        text = QCoreApplication::translate("Vantorel",
                                           "列出的 %1 个RAW文件拍摄时就没有JPG（相机只存了RAW），"
                                           "不是删掉JPG后留下的，将全部保留。")
                   .arg(countText(asked.rawOnlyCount));
    else if (summary.sidecarCount > 0)
        text = QCoreApplication::translate("Vantorel",
                                           "确实要把这 %1 个文件，另有 %2 个附属文件（.xmp 等），"
                                           "共 %3，移到回收站吗？")
                   .arg(countText(summary.fileCount), countText(summary.sidecarCount),
                        humanSize(summary.totalBytes));
    else
        text =
            QCoreApplication::translate("Vantorel", "确实要把这 %1 个文件（共 %2）移到回收站吗？")
                .arg(countText(summary.fileCount), humanSize(summary.totalBytes));
    // Left out when no other files remain, since the first paragraph has then already told of the
    // raw-only ones.
    if (asked.rawOnlyCount > 0 && summary.fileCount > 0)
        text += QCoreApplication::translate(
                    "Vantorel", "\n\n另有 %1 个RAW文件拍摄时就没有JPG（相机只存了RAW），"
                                "将保留在原处。要连它们一起移到回收站，请点“%2”。")
                    .arg(countText(asked.rawOnlyCount), alsoRawOnlyCaption(asked.rawOnlyCount));
    if (summary.withTwin > 0)
        text += QCoreApplication::translate(
                    "Vantorel", "\n\n注意：其中 %1 个文件的JPG还在（是手工加进列表的），"
                                "确定也要把它们移到回收站吗？")
                    .arg(countText(summary.withTwin));
    if (summary.noTwinPictures)
        text += QCoreApplication::translate(
            "Vantorel", "\n\n注意：JPG目录中一张JPG或HEIF图片也没有，所以每个RAW文件都被列了出来。"
                        "请确认打开的是正确的JPG目录。");
    text +=
        QCoreApplication::translate("Vantorel", "\n\n移到：\n%1\n\n在回收站中可以恢复这些文件。")
            .arg(where.join(u'\n'));
    if (onVolume)
        text += QCoreApplication::translate("Vantorel",
                                            "\n\n它们留在这个卷的回收站里，在清空该卷的回收站之前，"
                                            "会继续占用这个卷的空间。");
    return text;
}

// Groups the digits as windowLocale() does, so 1300 becomes 1,300. Sentences use it for their
// counts; the short red status lines from scanStatus and removalStatus insert plain digits
// instead.
QString countText(qint64 count)
{
    // A German desktop's "1.300" inside a Chinese sentence would read as a decimal.
    return windowLocale().toString(count);
}

// confirmationText quotes this caption word for word when it tells the user which button to press,
// so a change of wording here changes the question too.
QString alsoRawOnlyCaption(int rawOnly)
{
    return QCoreApplication::translate("Vantorel", "连这 %1 个也删除").arg(countText(rawOnly));
}

// Starts with \r, the line break of the status texts, so that it can be appended directly to one
// of them.
QString rawOnlyNote(int rawOnly)
{
    return QCoreApplication::translate("Vantorel", "\r其中%1个拍摄时就没有JPG，保留")
        .arg(countText(rawOnly));
}

// With nothing moved, the sentence about the files that stayed stands alone; otherwise the count
// of moved files goes on a line above it.
QString notMovedHeading(int moved, int notMoved)
{
    const QString stayed =
        QCoreApplication::translate("Vantorel", "有 %1 个文件没有移到回收站，仍留在待删列表中：")
            .arg(countText(notMoved));
    if (moved <= 0)
        return stayed;
    return QCoreApplication::translate("Vantorel", "%1 个文件已移到回收站。")
               .arg(countText(moved)) +
           u'\n' + stayed;
}

namespace
{

// A card that failed after 700 moves leaves 1,300 files for one reason:
// the reason once, then the files it kept, in the order of the list.
// `many`: the heading of a reason with several files (%1 the reason, %2 the count).
QString groupedByReason(const QList<NotMoved> &files, const QString &many)
{
    // `reasons` keeps the order in which reasons first appear, which a QHash does not. For files
    // 0, 1, 2 with reasons A, B, A it becomes [A, B], and linesOf holds A: 0, 2 and B: 1. A then
    // gets a heading with two indented lines, and B a single line with its reason.
    QList<QString> reasons;
    QHash<QString, QList<qsizetype>> linesOf;
    for (qsizetype i = 0; i < files.size(); ++i) {
        // operator[] inserts an empty list for a reason not met before, and that emptiness is what
        // marks it as new. The check therefore has to come before the append below.
        QList<qsizetype> &lines = linesOf[files[i].reason];
        if (lines.isEmpty())
            reasons.append(files[i].reason);
        lines.append(i);
    }
    QStringList text;
    for (const QString &reason : reasons) {
        const QList<qsizetype> &lines = linesOf[reason];
        if (lines.size() == 1) {
            text.append(QCoreApplication::translate("Vantorel", "%1：%2")
                            .arg(visibleLine(files[lines.first()].line), reason));
            continue;
        }
        // `many` is a finished translation from the caller and needs both markers, the reason as
        // %1 and the count as %2.
        text.append(many.arg(reason, countText(lines.size())));
        for (const qsizetype i : lines)
            text.append(QStringLiteral("    ") + visibleLine(files[i].line));
    }
    return text.join(u'\n');
}

} // namespace

// Supplies just the heading for reasons shared by several files; an empty list gives an empty
// string.
QString notMovedList(const QList<NotMoved> &notMoved)
{
    return groupedByReason(notMoved,
                           QCoreApplication::translate("Vantorel", "%1：%2个文件没有移动"));
}

QString undoCaption()
{
    return QCoreApplication::translate("Vantorel", "撤销");
}

QString undoToolTip()
{
    return QCoreApplication::translate("Vantorel",
                                       "把最近一次删除的文件从回收站放回原处（Ctrl+Z）");
}

// Every outcome but Undone returns its own sentence from the switch. Undone leaves it, and the
// files are then counted by their fate.
QString undoHeading(const UndoReport &report)
{
    const QString label = QString::fromUtf8(report.label);
    switch (report.outcome) {
    case UndoReport::Outcome::Nothing:
        return QCoreApplication::translate("Vantorel", "没有可以撤销的删除。");
    case UndoReport::Outcome::CardAbsent:
        return QCoreApplication::translate("Vantorel",
                                           "这次删除的文件在存储卡“%1”的回收站里，这张卡现在不在"
                                           "（应在 %2）。请插入它后再撤销。没有恢复任何文件。")
            .arg(label, pathText(report.topdir));
    case UndoReport::Outcome::OtherCard:
        return QCoreApplication::translate("Vantorel",
                                           "另一张卡：%1 现在不是存储卡“%2”。请插入删除时的那张卡"
                                           "后再撤销。没有恢复任何文件。")
            .arg(pathText(report.topdir), label);
    case UndoReport::Outcome::JournalFailed:
        return describeFailure(report.failure);
    case UndoReport::Outcome::Busy:
        return QCoreApplication::translate("Vantorel",
                                           "最近一次删除还在进行或正在撤销，请稍后再撤销。");
    case UndoReport::Outcome::Undone:
        break;
    }
    int back = 0;
    for (const UndoneFile &file : report.files)
        back += file.fate == UndoFate::Back ? 1 : 0;
    // Whatever is not Back counts as not restored, for whichever reason: 5 files with 3 Back give
    // 3 restored and 2 not. undoList skips the same Back files, so its entries add up to this
    // number.
    const int left = int(report.files.size()) - back;
    QString text =
        QCoreApplication::translate("Vantorel", "已从回收站恢复 %1 个文件。").arg(countText(back));
    if (left > 0)
        text +=
            u'\n' +
            QCoreApplication::translate("Vantorel", "有 %1 个文件没有恢复：").arg(countText(left));
    // An undo that did run can still carry a failure of its own, which goes on a last line.
    if (report.failure.problem != Problem::None)
        text += u'\n' + describeFailure(report.failure);
    return text;
}

QString undoingStatus()
{
    return QCoreApplication::translate("Vantorel", "正在从回收站恢复……");
}

// The short counterpart of undoHeading, counting files in the same way. Here the outcomes other
// than Undone and Nothing share one phrase.
QString undoStatus(const UndoReport &report)
{
    int back = 0;
    for (const UndoneFile &file : report.files)
        back += file.fate == UndoFate::Back ? 1 : 0;
    switch (report.outcome) {
    case UndoReport::Outcome::Undone:
        break;
    case UndoReport::Outcome::Nothing:
        return QCoreApplication::translate("Vantorel", "没有可以撤销的删除");
    // An Outcome added later would land here too and be reported as having restored nothing, so it
    // needs its own case if that is not true of it.
    default:
        return QCoreApplication::translate("Vantorel", "没有撤销，没有恢复任何文件");
    }
    const int left = int(report.files.size()) - back;
    if (left == 0)
        return QCoreApplication::translate("Vantorel", "已撤销：%1个文件回到原处")
            .arg(countText(back));
    return QCoreApplication::translate("Vantorel", "已撤销：%1个文件回到原处，%2个没有")
        .arg(countText(back), countText(left));
}

// Turns each file that did not come back into a NotMoved with its reason and leaves the layout to
// groupedByReason, so undo and removal reports look alike.
QString undoList(const UndoReport &report)
{
    QList<NotMoved> left;
    for (const UndoneFile &file : report.files) {
        QString reason;
        switch (file.fate) {
        // `continue` goes on to the next file and so skips the append after the switch; the other
        // cases use `break` to reach it.
        case UndoFate::Back:
            continue;
        case UndoFate::NameTaken:
            reason = QCoreApplication::translate("Vantorel", "原处已有同名文件，它留在回收站");
            break;
        case UndoFate::WithItsFile:
            reason =
                QCoreApplication::translate("Vantorel", "它所属的RAW文件没有恢复，它也留在回收站");
            break;
        case UndoFate::NotInTrash:
            reason = QCoreApplication::translate("Vantorel", "已不在回收站中");
            break;
        // The error's text becomes part of the reason, and groups are formed by equal text, so
        // files that failed with different errors are listed under different reasons.
        case UndoFate::FolderNotMade:
            reason = QCoreApplication::translate("Vantorel", "无法在原来的卷上重建它的文件夹：%1")
                         .arg(describeError(file.error));
            break;
        case UndoFate::NotBack:
            reason = QCoreApplication::translate("Vantorel", "无法放回原处：%1")
                         .arg(describeError(file.error));
            break;
        }
        left.append(NotMoved{pathText(file.path), reason});
    }
    return groupedByReason(left, QCoreApplication::translate("Vantorel", "%1：%2个文件"));
}

QString visibleLine(const QString &line)
{
    QString shown;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char16_t c = line[i].unicode();
        if (c == u'\t')
            shown += QStringLiteral("\\t");
        else if (c == u'\r')
            shown += QStringLiteral("\\r");
        else if (isEscapedCharacter(c))
            shown += QStringLiteral("\\u") +
                     QString::number(uint(c), 16).toUpper().rightJustified(4, u'0');
        else
            shown += line[i];
    }
    return QCoreApplication::translate("Vantorel", "「%1」").arg(shown);
}

// The cases are tried in order: no RAW directory, nothing pending although other types are there,
// and then the plain count with its notes. The first two return at once, so the notes about the
// folder are added to the count only.
QString scanStatus(int pending, const QString &fileType, bool rawFolderFound,
                   const QList<QPair<QString, int>> &otherTypes, bool noTwinPictures,
                   bool rawBesideJpg)
{
    if (!rawFolderFound)
        return QCoreApplication::translate("Vantorel", "这个目录下没有RAW目录，\r没有要删除的文件");
    if (pending == 0 && !otherTypes.isEmpty()) {
        // The two most common; the status has room for no more.
        QStringList others;
        // Takes the first two entries as they come and sorts nothing, so the caller has to put the
        // most common types first. A list with one entry simply yields one line.
        for (const auto &[type, count] : otherTypes.mid(0, 2))
            others.append(
                QCoreApplication::translate("Vantorel", "%1个%2文件").arg(count).arg(type));
        // The word for "and others" goes on the last line shown: 5 CR2, 3 NEF and 1 ARW give
        // 5个CR2文件 and 3个NEF文件等.
        if (otherTypes.size() > 2)
            others.last() += QCoreApplication::translate("Vantorel", "等");
        return QCoreApplication::translate("Vantorel", "RAW目录中\r没有%1文件，\r但有%2")
            .arg(fileType, others.join(u'\r'));
    }
    // The red line has the room of a few short phrases: its counts go
    // ungrouped, digits that every locale reads alike.
    QString text =
        QCoreApplication::translate("Vantorel", "准备删除%1个%2文件").arg(pending).arg(fileType);
    if (rawBesideJpg)
        text += QCoreApplication::translate("Vantorel", "\r（RAW和JPG同目录）");
    // The warning is about files listed only because no picture was there to match them, so it
    // needs something pending. Its wording depends on whether the RAW files have a directory of
    // their own.
    if (noTwinPictures && pending > 0)
        text += rawBesideJpg
                    ? QCoreApplication::translate("Vantorel",
                                                  "\r注意：目录中没有JPG\r或HEIF图片，请确认")
                    : QCoreApplication::translate(
                          "Vantorel", "\r注意：JPG目录中\r没有JPG或HEIF图片，\r请确认目录是否正确");
    return text;
}

// The order of the tests decides the text. A stop comes before everything else, then a removal
// that left some files behind, then a complete one; where nothing moved, `anyLine` tells an empty
// list from files that all failed.
QString removalStatus(int moved, const QString &fileType, bool stopped, bool anyLine, int notMoved)
{
    const QString restore =
        QCoreApplication::translate("Vantorel", "如果希望恢复，\r请到回收站恢复!");
    if (stopped)
        return moved > 0
                   ? QCoreApplication::translate(
                         "Vantorel", "已取消。%1个%2文件\r已移到回收站，\r其余的仍在列表中。")
                         .arg(moved)
                         .arg(fileType)
                   : QCoreApplication::translate("Vantorel", "已取消，\r没有文件移到回收站。");
    // Each chained arg() fills the lowest marker still open, so the calls have to follow the order
    // %1, %2, %3: with 12 moved and 3 not, the first line counts 12 and the second 3.
    if (moved > 0 && notMoved > 0)
        return QCoreApplication::translate("Vantorel",
                                           "%1个%2文件删除完成，\r%3个没有移动，\r原因见报告。")
            .arg(moved)
            .arg(fileType)
            .arg(notMoved);
    if (moved > 0)
        return QCoreApplication::translate("Vantorel", "%1个%2文件删除完成，\r%3")
            .arg(moved)
            .arg(fileType, restore);
    if (!anyLine)
        return QCoreApplication::translate("Vantorel", "待删列表是空的，\r没有文件移到回收站。");
    return QCoreApplication::translate("Vantorel", "没有文件移到回收站，\r原因见报告。");
}

QString volumeGoneStatus()
{
    return QCoreApplication::translate("Vantorel",
                                       "扫描过的存储卡或卷\r已被移除，\r插回后请重新扫描");
}

QString stopCaption()
{
    return QCoreApplication::translate("Vantorel", "停 止");
}

QString chooseTypeFirstStatus()
{
    return QCoreApplication::translate("Vantorel", "请先选择RAW类型");
}

// groupedByReason compares reasons as text, so a reason wrapped here forms a group apart from the
// same reason without the wrapping.
QString sidecarNotMovedReason(const QString &reason)
{
    return QCoreApplication::translate("Vantorel", "附属文件没有移走：%1").arg(reason);
}

namespace
{

// The last part of a path, as the red line has room for: cut where long.
QString shortName(QByteArrayView path)
{
    // Trailing slashes go first, as otherwise nothing would follow the last slash. The size test
    // leaves one character standing, so "/" stays "/".
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf('/');
    // A single character or a name without a slash is shown whole; otherwise only what follows the
    // last slash is kept, so /mnt/card/DCIM// gives DCIM.
    QString name = displayName(path.size() <= 1 || slash < 0 ? path : path.sliced(slash + 1));
    // The length is measured on the displayed text, not on the bytes: 14 units pass uncut, while
    // 15 or more become 13 and an ellipsis, so the result is never longer than 14.
    if (name.size() > 14)
        name = name.left(13) + u'…';
    return name;
}

// `shown` is already display text, while shortName works on a path's bytes, so nameFromDisplay
// converts it back first. Its result lives until the call is over, which is long enough because
// shortName returns a string of its own.
QString shortShownName(const QString &shown)
{
    return shortName(nameFromDisplay(shown));
}

// An error's first words: the red line has room for no more.
QString shortReason(int error)
{
    QString why = describeError(error);
    // For EROFS, 卷是只读的 is left, as the cut falls at the full-width comma. Phrases without one are
    // cut at the bracket before the strerror text. A separator at position 0 would leave nothing,
    // so the text is then kept whole, as it is when no separator is found.
    const qsizetype cut = why.indexOf(QRegularExpression(QStringLiteral("[，（;(]")));
    return cut > 0 ? why.left(cut).trimmed() : why;
}

} // namespace

// Gives the same message twice, the fuller one first. The second leaves out the reason, for a
// caller that has no room for three lines.
QStringList givenNotOpenedStatus(const QByteArray &path, int error, const QString &shown)
{
    const QString name = shortName(path), now = shortShownName(shown);
    return {
        QCoreApplication::translate("Vantorel", "无法打开“%1”\r（%2），\r现在打开的是“%3”")
            .arg(name, shortReason(error), now),
        QCoreApplication::translate("Vantorel", "无法打开“%1”，\r现在打开的是“%2”").arg(name, now),
    };
}

QString givenFileStatus(const QByteArray &path)
{
    return QCoreApplication::translate("Vantorel", "“%1”是文件，\r已打开它所在的文件夹")
        .arg(shortName(path));
}

// The host goes through shortName as well, so a long one is cut to the same length as a folder
// name.
QString givenElsewhereStatus(const QByteArray &host, const QString &shown)
{
    return QCoreApplication::translate("Vantorel",
                                       "“%1”上的文件夹\r不在这台电脑上，\r现在打开的是“%2”")
        .arg(shortName(host), shortShownName(shown));
}

// shortName keeps only what follows the last slash, so an argument like xyz:/one/two appears as
// two.
QString givenNoAddressStatus(const QByteArray &argument, const QString &shown)
{
    return QCoreApplication::translate("Vantorel", "“%1”\r不是文件夹的地址，\r现在打开的是“%2”")
        .arg(shortName(argument), shortShownName(shown));
}

QString listingFailedStatus(const Failure &failure)
{
    // The red line has room for a few short phrases: the folder's own name
    // (cut where long) and the reason's first words; its tooltip says it all.
    const QByteArray &path = failure.path;
    return QCoreApplication::translate("Vantorel", "文件夹“%1”\r没能读完（%2），\r什么都没有列出")
        .arg(path == "/" ? displayName(path) : shortName(path), shortReason(failure.error));
}

QString busyStatus()
{
    return QCoreApplication::translate("Vantorel", "正在读取文件夹……\r按 Esc 或“停止”\r可不再等待");
}

QString movingText()
{
    return QCoreApplication::translate("Vantorel", "正在移到回收站……");
}

// The texts about running moves break their lines with \n, where the status texts use \r; the two
// are not interchangeable without a look at where they are shown.
QString movesNotAnsweringText()
{
    return QCoreApplication::translate(
        "Vantorel", "存储卡或网络共享没有响应，\n正在等它……\n按“取消”在这个文件之后停止");
}

QString movesStoppingText()
{
    return QCoreApplication::translate("Vantorel", "正在停止：\n这个文件移完就停止……");
}

QString notAnsweringStatus()
{
    return QCoreApplication::translate(
        "Vantorel", "文件夹没有响应\r（网络共享或存储卡？），\r按 Esc 或“停止”\r可不再等待");
}

QString stoppedStatus()
{
    return QCoreApplication::translate("Vantorel", "已停止等待文件夹，\r什么都没有改动");
}

// `captured` has to match yyyy:MM:dd HH:mm:ss exactly, with colons in the date as Exif writes it.
// 2024:05:01 18:30:45 is shown as 2024-05-01 18:30.
QString previewCaption(const QString &name, const QByteArray &captured)
{
    const QDateTime time =
        QDateTime::fromString(QString::fromLatin1(captured), QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    // Empty or malformed text, or an impossible date such as month 13, gives an invalid time, and
    // the caption is then the name alone.
    if (!time.isValid())
        return name;
    return QCoreApplication::translate("Vantorel", "%1  拍摄于 %2")
        .arg(name, time.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
}

// Name and size are there in every case; the third line appears only if the capture time can be
// read, by the same pattern as in previewCaption. Here the seconds are kept, which tells apart
// shots taken within one minute.
QString previewTooltip(const QString &name, qint64 size, const QByteArray &captured)
{
    QStringList lines{name, QCoreApplication::translate("Vantorel", "大小：") + humanSize(size)};
    const QDateTime time =
        QDateTime::fromString(QString::fromLatin1(captured), QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    if (time.isValid())
        lines.append(QCoreApplication::translate("Vantorel", "拍摄时间：") +
                     time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    return lines.join(u'\n');
}
