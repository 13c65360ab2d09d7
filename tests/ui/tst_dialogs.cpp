#include "services.h"

#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

// The real dialogs, answered with the keyboard once they are up.
class TestDialogs : public QObject
{
    Q_OBJECT

private slots:
    void confirmation_data();
    void confirmation();
    void reportNamesEveryFile();
    void humanSizes_data();
    void humanSizes();

private:
    // Runs `inspect` on the modal dialog as soon as it is shown.
    void whenModal(std::function<void(QWidget *)> inspect)
    {
        QTimer::singleShot(0, this, [inspect] {
            QWidget *dialog = QApplication::activeModalWidget();
            QVERIFY(dialog);
            inspect(dialog);
        });
    }
};

void TestDialogs::confirmation_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("Enter confirms") << int(Qt::Key_Return) << true;
    QTest::newRow("Esc cancels") << int(Qt::Key_Escape) << false;
}

void TestDialogs::confirmation()
{
    QFETCH(int, key);
    QFETCH(bool, confirmed);
    QWidget window;
    QtRemovalDialogs dialogs(&window);
    QString shown;
    QStringList buttons;
    whenModal([&](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        QVERIFY(box);
        shown = box->text();
        for (QAbstractButton *button : box->buttons())
            buttons.append(button->text());
        QTest::keyClick(box, Qt::Key(key));
    });
    const bool answer = dialogs.confirmRemoval(RemovalSummary{
        3, 3 * 1024 * 1024, {QStringLiteral("主目录的回收站 /home/me/.local/share/Trash")}});
    QCOMPARE(answer, confirmed);
    QVERIFY2(shown.contains(QStringLiteral("3 个文件")), qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("3.0 MB")), qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("/home/me/.local/share/Trash")), qPrintable(shown));
    buttons.sort();
    QCOMPARE(buttons, (QStringList{QStringLiteral("否"), QStringLiteral("是")}));
}

void TestDialogs::reportNamesEveryFile()
{
    QWidget window;
    QtRemovalDialogs dialogs(&window);
    QList<NotMoved> notMoved;
    for (int i = 0; i < 300; ++i)
        notMoved.append({QStringLiteral("IMG_%1.CR2").arg(i), QStringLiteral("文件已不存在")});
    QString listed;
    whenModal([&](QWidget *dialog) {
        auto *list = dialog->findChild<QPlainTextEdit *>(QStringLiteral("notMovedList"));
        QVERIFY(list);
        listed = list->toPlainText();
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    dialogs.reportNotMoved(notMoved);
    QCOMPARE(listed.split(u'\n').size(), 300);
    QVERIFY(listed.contains(QStringLiteral("IMG_299.CR2：文件已不存在")));
}

void TestDialogs::humanSizes_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << qint64(0) << "0 B";
    QTest::newRow("bytes") << qint64(1023) << "1023 B";
    QTest::newRow("kilobyte") << qint64(1024) << "1.0 KB";
    QTest::newRow("raw file") << qint64(25 * 1024 * 1024 + 512 * 1024) << "25.5 MB";
    QTest::newRow("a card") << qint64(64) * 1024 * 1024 * 1024 << "64.0 GB";
}

void TestDialogs::humanSizes()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(humanSize(bytes), text);
}

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
