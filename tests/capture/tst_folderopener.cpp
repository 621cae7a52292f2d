// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/folderopener.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

// Checks the line shown after an attempt to open the save folder, and the search for a program
// that can open one. Qt Test runs each _data function first, then the test of the same name once
// for each row. The search test replaces PATH for the whole process, so it has to put the old
// value back.
class TestFolderOpener : public QObject
{
    Q_OBJECT

private slots:
    void statusText_data();
    void statusText();
    void openerOnThePath_data();
    void openerOnThePath();
};

void TestFolderOpener::statusText_data()
{
    QTest::addColumn<bool>("opened");
    QTest::addColumn<bool>("openerFound");
    QTest::addColumn<QString>("text");

    QTest::newRow("opened") << true << true << QStringLiteral("已打开图片保存目录");
    QTest::newRow("the opener failed") << false << true << QStringLiteral("无法打开图片保存目录");
    QTest::newRow("no opener says what to install")
        << false << false
        << QStringLiteral("无法打开图片保存目录：系统没有可以打开文件夹的程序（请安装 xdg-utils）");
}

void TestFolderOpener::statusText()
{
    QFETCH(bool, opened);
    QFETCH(bool, openerFound);
    QFETCH(QString, text);
    QCOMPARE(folderOpenedText(QStringLiteral("图片"), opened, openerFound), text);
}

void TestFolderOpener::openerOnThePath_data()
{
    QTest::addColumn<QString>("installed");
    QTest::addColumn<bool>("found");
    QTest::newRow("xdg-open") << "xdg-open" << true;
    QTest::newRow("nothing") << QString() << false;
    QTest::newRow("another program") << "gio" << false;
}

void TestFolderOpener::openerOnThePath()
{
#ifndef Q_OS_LINUX
    QSKIP("only Linux looks for a program that opens folders");
#endif
    QFETCH(QString, installed);
    QFETCH(bool, found);
    QTemporaryDir bin;
    // The row with a null name creates no file, so PATH then leads to an empty directory.
    if (!installed.isEmpty()) {
        QFile program(QDir(bin.path()).filePath(installed));
        QVERIFY(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\n");
        program.close();
        // A newly written file has no execute permission, and without it the script would not
        // count as a program.
        QVERIFY(program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    const QByteArray previousPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()));
    // Runs however the function is left, also when QCOMPARE returns early on a mismatch, so the
    // next row starts with the old PATH.
    const auto restore = qScopeGuard([&previousPath] { qputenv("PATH", previousPath); });
    QCOMPARE(hasFolderOpener(), found);
}

QTEST_GUILESS_MAIN(TestFolderOpener)
#include "tst_folderopener.moc"
