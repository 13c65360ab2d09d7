// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fakes.h"
#include "filecontrols.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The window as the window tests drive it: a temporary home (so the only
// trash touched is its own), a temporary folder for the shoot and the
// settings, message boxes and dialogs that record, and the controls by name.
class WindowFixture
{
protected:
    // Each test starts afresh: its own home and folders, no type chosen.
    void setUpWindowTest()
    {
        m_home = std::make_unique<QTemporaryDir>();
        m_dir = std::make_unique<QTemporaryDir>();
        qputenv("HOME", QFile::encodeName(m_home->path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home->path() + "/.local/share"));
        // Where the removals are written down for undoing.
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_home->path() + "/.local/state"));
        m_shoot = QDir(m_dir->path()).canonicalPath() + "/shoot";
        m_ini = m_dir->path() + "/Vantorel.ini";
        m_errors = RecordingErrors();
        m_dialogs = ScriptedDialogs();
        FileType.clear();
        BufferFileCount = 0;
    }

    void tearDownWindowTest()
    {
        m_form.reset();
        // Qt cannot remove names that are no UTF-8: the folders go whole.
        QProcess::execute(QStringLiteral("rm"), {"-rf", m_dir->path(), m_home->path()});
    }

    // The window on the settings file as it stands, shown.
    RecordingForm *openForm()
    {
        m_form.reset();
        m_form = std::make_unique<RecordingForm>(TForm1Services{&m_errors, &m_dialogs, m_ini});
        m_form->show();
        if (!QTest::qWaitForWindowExposed(m_form.get()))
            qWarning("window not exposed");
        m_form->controller()->setBeforeEachMove(
            [this](int done) { return m_dialogs.cancelAfter < 0 || done < m_dialogs.cancelAfter; });
        // The remembered folder opens off the window's thread.
        if (!jobsEnded())
            qWarning("the remembered folder did not open");
        return m_form.get();
    }

    // Until the scan or removal started has ended (a folder that does not
    // answer aside, a moment).
    bool jobsEnded(int timeoutMs = 30000)
    {
        return QTest::qWaitFor([this] { return !m_form->controller()->busy(); }, timeoutMs);
    }
    // A folder opened as the user opens one (a double click in the folder
    // list), once it has opened or failed to.
    void openFolder(const QString &folder)
    {
        emit m_form->findChild<DirectoryListBox *>("DirectoryListBox1")->openRequested(folder);
        if (!jobsEnded())
            qWarning("the folder did not open");
    }
    // The removal of these lines, as MyDelFile hands them on, once it has ended.
    RemovalResult removeLines(const LineList &lines)
    {
        const qsizetype before = m_form->results.size();
        m_form->MyDelFile(lines);
        if (!QTest::qWaitFor([&] { return m_form->results.size() > before; }, 30000))
            qWarning("the removal did not end");
        return m_form->results.value(before);
    }

    template <typename T> T *child(const char *name)
    {
        T *found = m_form->findChild<T *>(QString::fromLatin1(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    QPlainTextEdit *memo() { return child<QPlainTextEdit>("Memo_del"); }
    // The status's hue: red after a scan, green after a removal, in whatever
    // shade reads on the palette.
    static constexpr int ScanHue = 0, RemovalHue = 120;
    int statusHue()
    {
        return child<QWidget>("Label1")->palette().color(QPalette::WindowText).hue();
    }
    QStringList pending() { return LineList::fromText(memo()->toPlainText()).toStringList(); }
    // A click on the button, and the scan or removal it started, to its end.
    void scan()
    {
        QTest::mouseClick(child<QPushButton>("Button1"), Qt::LeftButton);
        if (!jobsEnded())
            qWarning("the scan did not end");
    }
    void removeNow()
    {
        QTest::mouseClick(child<QPushButton>("Button2"), Qt::LeftButton);
        if (!jobsEnded())
            qWarning("the removal did not end");
    }
    QString trashFilesPath() const { return m_home->path() + "/.local/share/Trash/files"; }

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_shoot;
    QString m_ini;
    RecordingErrors m_errors;
    ScriptedDialogs m_dialogs;
    std::unique_ptr<RecordingForm> m_form;
};
