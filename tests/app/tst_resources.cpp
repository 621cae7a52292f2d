// SPDX-License-Identifier: GPL-3.0-or-later
#include "theme/stylesheet.h"

#include <QFile>
#include <QImage>
#include <QResource>
#include <QSet>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

#ifndef LUMIVIA_TS_FILE
#error "LUMIVIA_TS_FILE must name resources/i18n/lumivia_en.ts"
#endif

// Checks what is built into the resources, meaning icons and the compiled English catalogue, and
// two files outside them: the list of texts that have no translation and the .ts source of the
// catalogue.
class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void resourcePathsResolve_data();
    void resourcePathsResolve();
    void appIconIs256Square();
    void spinArrowsLoadAt12x8_data();
    void spinArrowsLoadAt12x8();
#ifndef Q_OS_WIN
    // Windows has no SVG image plugin, and needs none: its icons are the PNG and the .ico.
    void appIconSvgLoads();
#endif
    void catalogueTranslates_data();
    void catalogueTranslates();
    void textsWithoutEntryStayUntranslated_data();
    void textsWithoutEntryStayUntranslated();
    void translationSourceHoldsOnlyFinishedEntries();
};

// themeIcon() turns a bare icon name into a path, so the theme's icons are looked up by the same
// function the test includes from the stylesheet code.
void TestResources::resourcePathsResolve_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("catalogue") << QStringLiteral(":/i18n/lumivia_en.qm");
    QTest::newRow("icon png") << QStringLiteral(":/icons/app-icon.png");
    QTest::newRow("icon svg") << QStringLiteral(":/icons/app-icon.svg");
    QTest::newRow("spin up") << themeIcon("spin-up");
    QTest::newRow("spin down") << themeIcon("spin-down");
    QTest::newRow("spin up, disabled") << themeIcon("spin-up-disabled");
    QTest::newRow("spin down, disabled") << themeIcon("spin-down-disabled");
    QTest::newRow("check mark") << themeIcon("check");
}

void TestResources::resourcePathsResolve()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY2(file.exists(), qPrintable(path));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.size() > 0);
    // A compressed entry has to be unpacked into memory when it is opened; an uncompressed one can
    // be read in place.
    QCOMPARE(QResource(path).compressionAlgorithm(), QResource::NoCompression);
}

void TestResources::appIconIs256Square()
{
    const QImage icon(QStringLiteral(":/icons/app-icon.png"));
    QCOMPARE(icon.size(), QSize(256, 256));
    QVERIFY(icon.hasAlphaChannel());
    // The corners lie outside the rounded tile and must stay transparent.
    QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
    // The centre must be opaque. Together with the clear corner this rules out an icon that is
    // wholly transparent or wholly filled.
    QCOMPARE(qAlpha(icon.pixel(128, 128)), 255);
}

// tipRow is the row of the chevron's point, counted from the top of a picture 8 rows high: 2 for
// the arrows pointing up, 6 for those pointing down.
void TestResources::spinArrowsLoadAt12x8_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("tipRow");
    QTest::newRow("up points up") << themeIcon("spin-up") << 2;
    QTest::newRow("down points down") << themeIcon("spin-down") << 6;
    QTest::newRow("disabled up points up") << themeIcon("spin-up-disabled") << 2;
    QTest::newRow("disabled down points down") << themeIcon("spin-down-disabled") << 6;
}

void TestResources::spinArrowsLoadAt12x8()
{
    QFETCH(QString, path);
    QFETCH(int, tipRow);
    const QImage arrow(path);
    // Checked first for a clear message, since a null image has no pixels to read.
    QVERIFY2(!arrow.isNull(), "the image plugin is missing or the file is broken");
    QCOMPARE(arrow.size(), QSize(12, 8));
    // The chevron's tip is drawn at x = 6; the opposite end of that column stays empty.
    QVERIFY(qAlpha(arrow.pixel(6, tipRow)) > 0);
    // For an up arrow the point is in row 2 and row 8 - 2 = 6 must be empty; for a down arrow it
    // is the other way round. Swapped pictures therefore fail.
    QCOMPARE(qAlpha(arrow.pixel(6, 8 - tipRow)), 0);
}

#ifndef Q_OS_WIN
// An image that cannot be loaded has the size 0 × 0, so the comparison also fails when the SVG
// plugin is absent.
void TestResources::appIconSvgLoads()
{
    const QImage icon(QStringLiteral(":/icons/app-icon.svg"));
    QCOMPARE(icon.size(), QSize(1024, 1024));
}
#endif

// Each row is one entry of the catalogue, looked up by context and exact source text. Symbols,
// double spaces and placeholders are part of the key, so a change to a source text in the program
// needs the same change in the catalogue.
void TestResources::catalogueTranslates_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("english");
    const QString window = QStringLiteral("MainWindow");
    QTest::newRow("badge keeps circle and two spaces")
        << window << QStringLiteral("●  正在连接") << QStringLiteral("●  Connecting");
    QTest::newRow("device change badge")
        << window << QStringLiteral("●  设备变化") << QStringLiteral("●  Device Changed");
    QTest::newRow("folder kind label")
        << window << QStringLiteral("图片") << QStringLiteral("pictures");
    QTest::newRow("frame size uses the multiplication sign")
        << QStringLiteral("Camera") << QStringLiteral("预览正常：%1 × %2")
        << QStringLiteral("Preview ready: %1 × %2");
    QTest::newRow("frame rate and dropped frames")
        << QStringLiteral("Camera") << QStringLiteral("预览正常：%1 × %2 · %3 fps · 丢帧 %4")
        << QStringLiteral("Preview ready: %1 × %2 · %3 fps · %4 dropped");
    // The Chinese text names the preset first, the English one the count. QString::arg() goes by
    // the placeholder's number, so callers keep their argument order.
    QTest::newRow("placeholders may change order")
        << window << QStringLiteral("保存成功：已保存“%1”的 %2 项参数")
        << QStringLiteral("Saved %2 controls for “%1”.");
    QTest::newRow("file dialog filter")
        << window << QStringLiteral("文本文件 (*.txt)") << QStringLiteral("Text Files (*.txt)");
    // The translation equals its source, yet the entry has to exist: a lookup without one gives an
    // empty string.
    QTest::newRow("title keeps the product name")
        << window << QStringLiteral("Lumivia v%1 (%2)") << QStringLiteral("Lumivia v%1 (%2)");
    QTest::newRow("entry no code path shows")
        << window << QStringLiteral("已选择：%1") << QStringLiteral("Selected: %1");
    QTest::newRow("a recording's message")
        << QStringLiteral("Capture") << QStringLiteral("录像已保存：%1")
        << QStringLiteral("Recording saved: %1");
    QTest::newRow("a control's name")
        << QStringLiteral("Controls") << QStringLiteral("亮度") << QStringLiteral("Brightness");
}

void TestResources::catalogueTranslates()
{
    QFETCH(QString, context);
    QFETCH(QString, source);
    QFETCH(QString, english);
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/i18n/lumivia_en.qm")));
    QCOMPARE(translator.language(), QStringLiteral("en_US"));
    // Asks the translator directly, without installing it. tr() would fall back to the source text
    // and hide a missing entry.
    QCOMPARE(translator.translate(context.toUtf8().constData(), source.toUtf8().constData()),
             english);
    // The same text under a foreign context must find nothing, which shows that entries belong to
    // their context.
    QVERIFY(translator.translate("OtherContext", source.toUtf8().constData()).isEmpty());
}

// Each line of the text file becomes a row and serves as its name as well. Text mode and
// SkipEmptyParts keep CR characters and blank lines out of the rows.
void TestResources::textsWithoutEntryStayUntranslated_data()
{
    QTest::addColumn<QString>("source");
    QFile list(QFINDTESTDATA("untranslated-texts.txt"));
    QVERIFY(list.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines
        = QString::fromUtf8(list.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // An empty list would leave nothing to check, so it counts as a failure.
    QVERIFY(!lines.isEmpty());
    for (const QString &line : lines)
        QTest::newRow(line.toUtf8().constData()) << line;
}

void TestResources::textsWithoutEntryStayUntranslated()
{
    QFETCH(QString, source);
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/i18n/lumivia_en.qm")));
    // The window shows them, in its own context.
    QVERIFY(translator.translate("MainWindow", source.toUtf8().constData()).isEmpty());
}

// Reads the XML as a stream and acts on start tags. context and sources hold the state of the
// current context block, while contexts collects the names met in the whole file.
void TestResources::translationSourceHoldsOnlyFinishedEntries()
{
    QFile file(QStringLiteral(LUMIVIA_TS_FILE));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    QXmlStreamReader xml(&file);
    QStringList contexts;
    QSet<QString> sources;
    QString context;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto name = xml.name();
        if (name == QLatin1String("TS")) {
            QCOMPARE(xml.attributes().value(QLatin1String("language")).toString(),
                     QStringLiteral("en_US"));
            QCOMPARE(xml.attributes().value(QLatin1String("sourcelanguage")).toString(),
                     QStringLiteral("zh_CN"));
        } else if (name == QLatin1String("context")) {
            // Starts a new block. The same source text may occur again in another context, so the
            // set is emptied; the empty name makes a message that comes before its name fail.
            context.clear();
            sources.clear();
        } else if (name == QLatin1String("name")) {
            context = xml.readElementText();
            // One block per context: a second one would be merged or dropped by the tools.
            QVERIFY2(!contexts.contains(context), qPrintable(context));
            contexts << context;
        } else if (name == QLatin1String("message")) {
            QVERIFY(!context.isEmpty());
        } else if (name == QLatin1String("source")) {
            const QString text = xml.readElementText();
            // Within a context the source text is the key, so a second entry with the same text is
            // refused.
            QVERIFY2(!sources.contains(text), qPrintable(context + ": " + text));
            sources.insert(text);
        } else if (name == QLatin1String("translation")) {
            // Finished entries carry no type attribute; lupdate marks the others with one, for
            // example "unfinished".
            QVERIFY2(xml.attributes().value(QLatin1String("type")).isEmpty(),
                     "unfinished or obsolete entry");
            // readElementText() raises an error on child elements, so an entry with plural forms
            // would fail here too.
            QVERIFY(!xml.readElementText().isEmpty());
        }
    }
    // atEnd() also turns true after an error. Without this check a broken file would end the loop
    // early and pass.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    // Guards against a file without entries, for which the loop has nothing to complain about.
    QVERIFY(contexts.contains(QStringLiteral("MainWindow")));
}

QTEST_MAIN(TestResources)
#include "tst_resources.moc"
