<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>TForm1</name>
    <message>
        <source>Vantorel</source>
        <translation>Vantorel</translation>
    </message>
    <message>
        <source>Label2</source>
        <translation>Label2</translation>
    </message>
    <message>
        <source>Label1</source>
        <translation>Label1</translation>
    </message>
    <message>
        <source>免费软件，如果觉得本软件用得还不错，就扫微信打个赏吧，随意就好。</source>
        <translation>Free software. If you like it, a tip by WeChat is welcome, any amount.</translation>
    </message>
    <message>
        <source>JPG列表</source>
        <translation>JPG files</translation>
    </message>
    <message>
        <source>待删RAW</source>
        <translation>To trash</translation>
    </message>
    <message>
        <source> 删了哦！</source>
        <translation>Find RAW!</translation>
    </message>
    <message>
        <source>删 吧</source>
        <translation>Trash</translation>
    </message>
    <message>
        <source>佳能 *.CR2</source>
        <translation>Canon CR2</translation>
    </message>
    <message>
        <source>尼康 *.NEF</source>
        <translation>Nikon NEF</translation>
    </message>
    <message>
        <source>宾得 *.PEF</source>
        <translation>Pentax PEF</translation>
    </message>
    <message>
        <source>索尼 *.ARW</source>
        <translation>Sony ARW</translation>
    </message>
    <message>
        <source>其他</source>
        <translation>Any</translation>
    </message>
    <message>
        <source>其他RAW类型：1到8个字母或数字</source>
        <translation>Another RAW type: 1 to 8 letters or digits</translation>
    </message>
</context>
<context>
    <name>Vantorel</name>
    <message>
        <source>（属于用户 %1）</source>
        <translation> (owned by %1)</translation>
    </message>
    <message>
        <source>卷是只读的，可能是存储卡的写保护开关打开了</source>
        <translation>the volume is read-only; the card&apos;s write-protect switch may be on</translation>
    </message>
    <message>
        <source>卷上的空间已满</source>
        <translation>the volume is full</translation>
    </message>
    <message>
        <source>磁盘配额已用完</source>
        <translation>the disk quota is used up</translation>
    </message>
    <message>
        <source>没有权限</source>
        <translation>no permission</translation>
    </message>
    <message>
        <source>文件名或路径太长</source>
        <translation>the name or path is too long</translation>
    </message>
    <message>
        <source>已不存在</source>
        <translation>it no longer exists</translation>
    </message>
    <message>
        <source>不是文件夹</source>
        <translation>not a folder</translation>
    </message>
    <message>
        <source>是符号链接，不能使用</source>
        <translation>a symbolic link, which is not used</translation>
    </message>
    <message>
        <source>不在同一个卷上</source>
        <translation>not on the same volume</translation>
    </message>
    <message>
        <source>读写出错，存储卡可能已损坏或已拔出</source>
        <translation>read or write error; the card may be damaged or pulled out</translation>
    </message>
    <message>
        <source>设备已不存在，可能已拔出</source>
        <translation>the device is gone; it may have been pulled out</translation>
    </message>
    <message>
        <source>正在被使用</source>
        <translation>in use</translation>
    </message>
    <message>
        <source>系统资源不足</source>
        <translation>the system is out of resources</translation>
    </message>
    <message>
        <source>系统错误 %1</source>
        <translation>system error %1</translation>
    </message>
    <message>
        <source>（%1）</source>
        <translation> (%1)</translation>
    </message>
    <message>
        <source>不是RAW目录中的文件名，未处理</source>
        <translation>not a file name in the RAW folder; left alone</translation>
    </message>
    <message>
        <source>不在扫描过的RAW目录中，未处理</source>
        <translation>not in the scanned RAW folder; left alone</translation>
    </message>
    <message>
        <source>在RAW目录中找不到这个文件</source>
        <translation>no such file in the RAW folder</translation>
    </message>
    <message>
        <source>RAW目录中有多个文件与它对应，无法确定是哪一个</source>
        <translation>several files in the RAW folder fit this line; it is unclear which</translation>
    </message>
    <message>
        <source>这是一个文件夹，只删除文件</source>
        <translation>this is a folder; only files are moved</translation>
    </message>
    <message>
        <source>不是普通文件，未处理</source>
        <translation>not a regular file; left alone</translation>
    </message>
    <message>
        <source>还没有扫描过，请先点“删了哦”</source>
        <translation>nothing scanned yet; press &quot;Find RAW!&quot; first</translation>
    </message>
    <message>
        <source>文件已不存在</source>
        <translation>the file no longer exists</translation>
    </message>
    <message>
        <source>扫描之后文件或RAW目录已被改动，为安全起见没有移动，请重新扫描</source>
        <translation>the file or the RAW folder changed after the scan; not moved, to be safe. Scan again</translation>
    </message>
    <message>
        <source>卷已被移除（存储卡被拔出或重新插入过），文件没有移动，请重新扫描</source>
        <translation>the volume was removed (the card was pulled out or put back); not moved. Scan again</translation>
    </message>
    <message>
        <source>另一张卡：这里已不是扫描时的存储卡，文件没有移动，请重新扫描</source>
        <translation>another card: this is not the card that was scanned; not moved. Scan again</translation>
    </message>
    <message>
        <source>它的JPG又出现了，没有移动</source>
        <translation>its JPG is back; not moved</translation>
    </message>
    <message>
        <source>无法打开RAW目录 %1：%2</source>
        <translation>cannot open the RAW folder %1: %2</translation>
    </message>
    <message>
        <source>这个卷上没有可用的回收站，文件留在原处。%1：%2</source>
        <translation>no trash can be used on this volume; the file stays. %1: %2</translation>
    </message>
    <message>
        <source>无法使用主目录的回收站，文件留在原处。%1：%2</source>
        <translation>the home trash cannot be used; the file stays. %1: %2</translation>
    </message>
    <message>
        <source>无法在回收站中记下这个文件，文件留在原处：%1</source>
        <translation>the trash&apos;s record of the file cannot be written; the file stays: %1</translation>
    </message>
    <message>
        <source>无法移到回收站：%1</source>
        <translation>cannot move to the trash: %1</translation>
    </message>
    <message>
        <source>回收站中同名的文件太多</source>
        <translation>too many files of this name in the trash</translation>
    </message>
    <message>
        <source>RAW类型只能是1到8个字母或数字，“%1”不行，没有保存。</source>
        <translation>A RAW type is 1 to 8 letters or digits; &quot;%1&quot; is not one and was not saved.</translation>
    </message>
    <message>
        <source>RAW目录 %1 在回收站里面，其中的文件不能再移到回收站</source>
        <translation>the RAW folder %1 is inside a trash; its files cannot go to the trash again</translation>
    </message>
    <message>
        <source>文件夹“%1”没有响应，已停止等待</source>
        <translation>the folder &quot;%1&quot; did not answer; stopped waiting</translation>
    </message>
    <message>
        <source>无法打开文件夹“%1”：%2</source>
        <translation>Cannot open the folder &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>设置文件 %1 不是普通文件，没有读取，也不会改写。</source>
        <translation>The settings file %1 is not a regular file: it was not read and will not be replaced.</translation>
    </message>
    <message>
        <source>设置文件 %1 太大（超过 1 MB），不是本软件写的，没有读取，也不会改写。</source>
        <translation>The settings file %1 is too large (over 1 MB) to be one this program wrote: it was not read and will not be replaced.</translation>
    </message>
    <message>
        <source>文件夹名中含有换行符，无法记在设置文件 %1 中；下次启动不会打开这个文件夹。</source>
        <translation>The folder&apos;s name holds a line break and cannot be kept in the settings file %1; the next start will not open this folder.</translation>
    </message>
    <message>
        <source>（只读）</source>
        <translation> (read-only)</translation>
    </message>
    <message>
        <source>主目录的回收站 %1</source>
        <translation>the home trash %1</translation>
    </message>
    <message>
        <source>卷 %1 的回收站 %2</source>
        <translation>the trash of the volume %1, %2</translation>
    </message>
    <message>
        <source>确实要把这 %1 个文件，另有 %2 个附属文件（.xmp 等），共 %3，移到回收站吗？</source>
        <translation>Move these %1 files, and %2 sidecar files (.xmp and others), %3 in all, to the trash?</translation>
    </message>
    <message>
        <source>确实要把这 %1 个文件（共 %2）移到回收站吗？</source>
        <translation>Move these %1 files (%2 in all) to the trash?</translation>
    </message>
    <message>
        <source>

注意：其中 %1 个文件的JPG还在（是手工加进列表的），确定也要把它们移到回收站吗？</source>
        <translation>

Note: %1 of these files still have their JPG (they were added to the list by hand). Move them to the trash as well?</translation>
    </message>
    <message>
        <source>

注意：JPG目录中一张JPG或HEIF图片也没有，所以每个RAW文件都被列了出来。请确认打开的是正确的JPG目录。</source>
        <translation>

Note: the JPG folder holds no JPG or HEIF picture at all, so every RAW file is listed. Check that the right JPG folder is open.</translation>
    </message>
    <message>
        <source>

移到：
%1

在回收站中可以恢复这些文件。</source>
        <translation>

To:
%1

The files can be restored from the trash.</translation>
    </message>
    <message>
        <source>

它们留在这个卷的回收站里，在清空该卷的回收站之前，会继续占用这个卷的空间。</source>
        <translation>

They stay in this volume&apos;s trash and take up its space until that trash is emptied.</translation>
    </message>
    <message>
        <source>「%1」</source>
        <translation>&quot;%1&quot;</translation>
    </message>
    <message>
        <source>这个目录下没有RAW目录，<byte value="xd"/>没有要删除的文件</source>
        <translation>This folder has no<byte value="xd"/>RAW folder: nothing<byte value="xd"/>to move</translation>
    </message>
    <message>
        <source>%1个%2文件</source>
        <translation>%1 %2 files</translation>
    </message>
    <message>
        <source>等</source>
        <translation>…</translation>
    </message>
    <message>
        <source>RAW目录中<byte value="xd"/>没有%1文件，<byte value="xd"/>但有%2</source>
        <translation>No %1 files in the<byte value="xd"/>RAW folder, but<byte value="xd"/>%2</translation>
    </message>
    <message>
        <source>准备删除%1个%2文件</source>
        <translation>%1 %2 files to move</translation>
    </message>
    <message>
        <source><byte value="xd"/>（RAW和JPG同目录）</source>
        <translation><byte value="xd"/>(RAW beside the JPGs)</translation>
    </message>
    <message>
        <source><byte value="xd"/>注意：目录中没有JPG<byte value="xd"/>或HEIF图片，请确认</source>
        <translation><byte value="xd"/>No JPG or HEIF here!</translation>
    </message>
    <message>
        <source><byte value="xd"/>注意：JPG目录中<byte value="xd"/>没有JPG或HEIF图片，<byte value="xd"/>请确认目录是否正确</source>
        <translation><byte value="xd"/>No JPG or HEIF here:<byte value="xd"/>is it the right folder?</translation>
    </message>
    <message>
        <source>如果希望恢复，<byte value="xd"/>请到回收站恢复!</source>
        <translation>To get them back,<byte value="xd"/>restore them from<byte value="xd"/>the trash.</translation>
    </message>
    <message>
        <source>已取消。%1个%2文件<byte value="xd"/>已移到回收站，<byte value="xd"/>其余的仍在列表中。</source>
        <translation>Stopped. %1 %2 files<byte value="xd"/>are in the trash,<byte value="xd"/>the rest is still listed.</translation>
    </message>
    <message>
        <source>已取消，<byte value="xd"/>没有文件移到回收站。</source>
        <translation>Stopped: no file<byte value="xd"/>went to the trash.</translation>
    </message>
    <message>
        <source>%1个%2文件删除完成，<byte value="xd"/>%3个没有移动，<byte value="xd"/>原因见报告。</source>
        <translation>%1 %2 files moved,<byte value="xd"/>%3 not moved:<byte value="xd"/>see the report.</translation>
    </message>
    <message>
        <source>%1个%2文件删除完成，<byte value="xd"/>%3</source>
        <translation>%1 %2 files moved.<byte value="xd"/>%3</translation>
    </message>
    <message>
        <source>待删列表是空的，<byte value="xd"/>没有文件移到回收站。</source>
        <translation>The list is empty:<byte value="xd"/>no file went<byte value="xd"/>to the trash.</translation>
    </message>
    <message>
        <source>没有文件移到回收站，<byte value="xd"/>原因见报告。</source>
        <translation>No file went<byte value="xd"/>to the trash:<byte value="xd"/>see the report.</translation>
    </message>
    <message>
        <source>扫描过的存储卡或卷<byte value="xd"/>已被移除，<byte value="xd"/>插回后请重新扫描</source>
        <translation>The scanned card or<byte value="xd"/>volume was removed.<byte value="xd"/>Put it back and<byte value="xd"/>scan again.</translation>
    </message>
    <message>
        <source>请先选择RAW类型</source>
        <translation>Choose a RAW type first</translation>
    </message>
    <message>
        <source>附属文件没有移走：%1</source>
        <translation>sidecar file not moved: %1</translation>
    </message>
    <message>
        <source>无法打开“%1”<byte value="xd"/>（%2），<byte value="xd"/>现在打开的是“%3”</source>
        <translation>“%1” cannot be opened<byte value="xd"/>(%2);<byte value="xd"/>now open: “%3”</translation>
    </message>
    <message>
        <source>无法打开“%1”，<byte value="xd"/>现在打开的是“%2”</source>
        <translation>“%1” cannot be opened;<byte value="xd"/>now open: “%2”</translation>
    </message>
    <message>
        <source>“%1”是文件，<byte value="xd"/>已打开它所在的文件夹</source>
        <translation>“%1” is a file:<byte value="xd"/>its folder is open</translation>
    </message>
    <message>
        <source>“%1”上的文件夹<byte value="xd"/>不在这台电脑上，<byte value="xd"/>现在打开的是“%2”</source>
        <translation>“%1” is<byte value="xd"/>another computer;<byte value="xd"/>now open: “%2”</translation>
    </message>
    <message>
        <source>“%1”<byte value="xd"/>不是文件夹的地址，<byte value="xd"/>现在打开的是“%2”</source>
        <translation>“%1”<byte value="xd"/>is no folder&apos;s address;<byte value="xd"/>now open: “%2”</translation>
    </message>
    <message>
        <source>正在读取文件夹……<byte value="xd"/>按 Esc 或“停止”<byte value="xd"/>可不再等待</source>
        <translation>Reading the folder…<byte value="xd"/>Esc or &quot;Stop&quot;<byte value="xd"/>stops waiting</translation>
    </message>
    <message>
        <source>文件夹没有响应<byte value="xd"/>（网络共享或存储卡？），<byte value="xd"/>按 Esc 或“停止”<byte value="xd"/>可不再等待</source>
        <translation>The folder does not<byte value="xd"/>answer (a share or<byte value="xd"/>a card?). Esc or<byte value="xd"/>&quot;Stop&quot; stops waiting</translation>
    </message>
    <message>
        <source>已停止等待文件夹，<byte value="xd"/>什么都没有改动</source>
        <translation>Stopped waiting for<byte value="xd"/>the folder; nothing<byte value="xd"/>was changed</translation>
    </message>
    <message>
        <source>大小：</source>
        <translation>Size: </translation>
    </message>
    <message>
        <source>拍摄时间：</source>
        <translation>Taken: </translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>No</translation>
    </message>
    <message>
        <source>正在移到回收站……</source>
        <translation>Moving to the trash…</translation>
    </message>
    <message>
        <source>存储卡或网络共享没有响应，
正在等它……
按“取消”在这个文件之后停止</source>
        <translation>The card or network share does not answer,
waiting for it…
Press “Cancel” to stop after this file</translation>
    </message>
    <message>
        <source>正在停止：
这个文件移完就停止……</source>
        <translation>Stopping:
once this file has moved…</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>有 %1 个文件没有移到回收站，仍留在待删列表中：</source>
        <translation>%1 files did not go to the trash and are still in the list:</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>使用方法</source>
        <translation>How to use it</translation>
    </message>
    <message>
        <source>1 定位到JPG图像目录</source>
        <translation>1 Open the JPG folder</translation>
    </message>
    <message>
        <source>2 确认该目录下存在RAW目录</source>
        <translation>2 It holds a RAW folder</translation>
    </message>
    <message>
        <source>3 RAW目录下存放与JPG名称对应RAW文件</source>
        <translation>3 with the RAW files of the JPGs</translation>
    </message>
    <message>
        <source>4 根据相机选格式，点 “删了哦” 按钮</source>
        <translation>4 Choose the type, press &quot;Find RAW!&quot;</translation>
    </message>
    <message>
        <source>5 删除RAW目录下与JPG文件名不对应的</source>
        <translation>5 RAW files without a JPG</translation>
    </message>
    <message>
        <source>  RAW文件</source>
        <translation>  go to the trash</translation>
    </message>
    <message>
        <source>停 止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>列出JPG已删除的RAW文件，并把它们移到回收站。</source>
        <translation>Lists the RAW files whose JPG is gone and moves them to the trash.</translation>
    </message>
    <message>
        <source>要打开的JPG目录（一次拍摄）。</source>
        <translation>The JPG folder of a shoot to open.</translation>
    </message>
    <message>
        <source>%1  拍摄于 %2</source>
        <translation>%1  taken %2</translation>
    </message>
    <message>
        <source>无法写入设置文件 %1。</source>
        <translation>Unable to write to %1</translation>
    </message>
    <message>
        <source>无法写入设置文件 %1：%2</source>
        <translation>Unable to write to %1: %2</translation>
    </message>
    <message>
        <source>文件夹“%1”没能读完：%2</source>
        <translation>The folder “%1” could not be read to its end: %2</translation>
    </message>
    <message>
        <source>文件夹“%1”<byte value="xd"/>没能读完（%2），<byte value="xd"/>什么都没有列出</source>
        <translation>The folder “%1”<byte value="xd"/>could not be read<byte value="xd"/>to its end (%2):<byte value="xd"/>nothing is listed</translation>
    </message>
    <message>
        <source>%1 个文件已移到回收站。</source>
        <translation>%1 files went to the trash.</translation>
    </message>
    <message>
        <source>%1：%2个文件没有移动</source>
        <translation>%1: %2 files were not moved</translation>
    </message>
    <message>
        <source>存储卡或网络共享已断开</source>
        <translation>the card or network share is disconnected</translation>
    </message>
    <message>
        <source>不是本软件能读懂的文本，文件保持原样</source>
        <translation>it is no text this program can read; the file is left as it is</translation>
    </message>
    <message>
        <source>文件超出了卷或系统允许的大小</source>
        <translation>the file would be larger than the volume or the system allows</translation>
    </message>
    <message>
        <source>拍摄时就没有JPG，保留</source>
        <translation>shot without a JPG: kept</translation>
    </message>
    <message>
        <source>否，都保留</source>
        <translation>No, keep them all</translation>
    </message>
    <message>
        <source>连这 %1 个也删除</source>
        <translation>Move these %1 too</translation>
    </message>
    <message>
        <source><byte value="xd"/>其中%1个拍摄时就没有JPG，保留</source>
        <translation><byte value="xd"/>%1 of them shot without<byte value="xd"/>a JPG: kept</translation>
    </message>
    <message>
        <source>列出的 %1 个RAW文件拍摄时就没有JPG（相机只存了RAW），不是删掉JPG后留下的，将全部保留。</source>
        <translation>The %1 RAW files listed were shot without a JPG (the camera saved RAW alone); they are not left over from deleted JPGs and will all be kept.</translation>
    </message>
    <message>
        <source>

另有 %1 个RAW文件拍摄时就没有JPG（相机只存了RAW），将保留在原处。要连它们一起移到回收站，请点“%2”。</source>
        <translation>

Another %1 RAW files were shot without a JPG (the camera saved RAW alone) and stay where they are. To move them to the trash as well, press “%2”.</translation>
    </message>
    <message>
        <source>删除记录 %1 无法读写：%2。回收站中的文件仍可以在文件管理器的回收站里还原。</source>
        <translation>The record of removals %1 cannot be read or written: %2. The files in the trash can still be restored from the file manager’s trash.</translation>
    </message>
    <message>
        <source>撤销</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>把最近一次删除的文件从回收站放回原处（Ctrl+Z）</source>
        <translation>Put the files of the latest removal back from the trash where they were (Ctrl+Z)</translation>
    </message>
    <message>
        <source>没有可以撤销的删除。</source>
        <translation>There is no removal to undo.</translation>
    </message>
    <message>
        <source>这次删除的文件在存储卡“%1”的回收站里，这张卡现在不在（应在 %2）。请插入它后再撤销。没有恢复任何文件。</source>
        <translation>The files of this removal are in the trash of the card “%1”, which is not in now (it was at %2). Insert it, then undo again. No file was restored.</translation>
    </message>
    <message>
        <source>另一张卡：%1 现在不是存储卡“%2”。请插入删除时的那张卡后再撤销。没有恢复任何文件。</source>
        <translation>Another card: %1 is no longer the card “%2”. Insert the card the files were removed from, then undo again. No file was restored.</translation>
    </message>
    <message>
        <source>已从回收站恢复 %1 个文件。</source>
        <translation>%1 files were restored from the trash.</translation>
    </message>
    <message>
        <source>有 %1 个文件没有恢复：</source>
        <translation>%1 files were not restored:</translation>
    </message>
    <message>
        <source>正在从回收站恢复……</source>
        <translation>Restoring from the trash…</translation>
    </message>
    <message>
        <source>没有可以撤销的删除</source>
        <translation>No removal to undo</translation>
    </message>
    <message>
        <source>没有撤销，没有恢复任何文件</source>
        <translation>Not undone: no file was restored</translation>
    </message>
    <message>
        <source>已撤销：%1个文件回到原处</source>
        <translation>Undone: %1 files are back in place</translation>
    </message>
    <message>
        <source>已撤销：%1个文件回到原处，%2个没有</source>
        <translation>Undone: %1 files are back in place, %2 are not</translation>
    </message>
    <message>
        <source>原处已有同名文件，它留在回收站</source>
        <translation>another file has its name now; it stays in the trash</translation>
    </message>
    <message>
        <source>它所属的RAW文件没有恢复，它也留在回收站</source>
        <translation>its RAW file was not restored; it stays in the trash with it</translation>
    </message>
    <message>
        <source>已不在回收站中</source>
        <translation>no longer in the trash</translation>
    </message>
    <message>
        <source>无法在原来的卷上重建它的文件夹：%1</source>
        <translation>its folder cannot be made again on its volume: %1</translation>
    </message>
    <message>
        <source>无法放回原处：%1</source>
        <translation>cannot be put back: %1</translation>
    </message>
    <message>
        <source>%1：%2个文件</source>
        <translation>%1: %2 files</translation>
    </message>
    <message>
        <source>最近一次删除还在进行或正在撤销，请稍后再撤销。</source>
        <translation>The latest removal is still going on or being undone; undo again in a moment.</translation>
    </message>
    <message>
        <source>zh_CN</source>
        <comment>The locale of this catalogue&apos;s language, for its numbers</comment>
        <translation>en_US</translation>
    </message>
    <message>
        <source> (%1)</source>
        <translation> (%1)</translation>
    </message>
    <message>
        <source>文件夹</source>
        <translation>Folders</translation>
    </message>
    <message>
        <source>JPG文件</source>
        <translation>JPG files</translation>
    </message>
    <message>
        <source>待删除的RAW文件</source>
        <translation>RAW files to trash</translation>
    </message>
    <message>
        <source>RAW文件</source>
        <translation>RAW files</translation>
    </message>
    <message>
        <source>RAW类型</source>
        <translation>RAW type</translation>
    </message>
    <message>
        <source>预览</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>驱动器</source>
        <translation>Drive</translation>
    </message>
    <message>
        <source>其他RAW类型</source>
        <translation>Other RAW type</translation>
    </message>
</context>
</TS>
