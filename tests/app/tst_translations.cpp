// SPDX-License-Identifier: GPL-3.0-or-later
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTest>
#include <QXmlStreamReader>

namespace {

// Compares three sets of texts: those extracted from the code, those in the English catalogue, and
// a list of texts known to stay untranslated. readMessages() parses both .ts files into messages,
// and entriesOf() reduces them to "context: source" strings, so the tests can work with plain set
// differences. The files are read once, when the test object is constructed. The extracted
// messages also keep their source files, from which the first test derives the context a text must
// use.
struct Message
{
    QString context;
    QString source;
    QStringList files;
};

// "context: source", one text of one context.
using Entry = QString;

Entry entryOf(const QString &context, const QString &source)
{
    return context + QStringLiteral(": ") + source;
}

// A file that cannot be opened gives an empty list, not an error. In a .ts file the name element
// comes before its context's messages, so the last name read applies to each message that follows.
// Source and location elements lie inside a message, which is why last() has an element to fill.
QList<Message> readMessages(const QString &path)
{
    QList<Message> messages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return messages;
    QXmlStreamReader xml(&file);
    QString context;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("name"))
            context = xml.readElementText();
        else if (xml.name() == QLatin1String("message"))
            messages.append({context, {}, {}});
        else if (xml.name() == QLatin1String("source"))
            messages.last().source = xml.readElementText();
        else if (xml.name() == QLatin1String("location"))
            messages.last().files << xml.attributes().value(QLatin1String("filename")).toString();
    }
    return messages;
}

// Messages with the same context and source collapse into one entry.
QSet<Entry> entriesOf(const QList<Message> &messages)
{
    QSet<Entry> entries;
    for (const Message &message : messages)
        entries.insert(entryOf(message.context, message.source));
    return entries;
}

QSet<QString> readLines(const QString &path)
{
    QSet<QString> lines;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        for (const QString &line : QString::fromUtf8(file.readAll()).split('\n')) {
            if (!line.isEmpty())
                lines.insert(line);
        }
    }
    return lines;
}

// A QSet has no fixed order, so sorting is what makes two equal sets give equal strings.
QString listed(QSet<QString> texts)
{
    QStringList sorted(texts.begin(), texts.end());
    sorted.sort();
    return sorted.join(" | ");
}

// The folder under src/ a file lies in: its room.
QString roomOf(const QString &file)
{
    // With the prefix removed, "window/mainwindow.cpp" gives "window". A file outside the prefix
    // gives an empty string, which has no context in the table and so fails the test.
    const QString sources = QStringLiteral(LUMIVIA_SOURCES_FROM_EXTRACTED "/");
    return file.startsWith(sources) ? file.mid(sources.size()).section(QLatin1Char('/'), 0, 0)
                                    : QString();
}

} // namespace

// The code's texts, extracted by lupdate at build time, against the English catalogue.
class TestTranslations : public QObject
{
    Q_OBJECT

private slots:
    void everyTextUsesItsRoomsContext();
    void everyTextHasAnEntryOrIsKnownUntranslated();
    void theCatalogueHoldsNoTextTheCodeLacksButTheUnusedOnes();

private:
    const QList<Message> m_code = readMessages(LUMIVIA_EXTRACTED_TS);
    const QSet<Entry> m_catalogue = entriesOf(readMessages(LUMIVIA_CATALOGUE_TS));
    // The window shows these, in Chinese in both languages.
    const QSet<QString> m_untranslated = readLines(LUMIVIA_UNTRANSLATED);
    // Catalogue entries that the code no longer uses. The list must match exactly: if the code
    // uses one of them again, it has to leave this set.
    const QSet<Entry> m_unused {
        entryOf("MainWindow", QStringLiteral("基础参数")),
        entryOf("MainWindow", QStringLiteral("摄像头参数")),
        entryOf("MainWindow", QStringLiteral("已选择：%1")),
        entryOf("MainWindow",
                QStringLiteral("摄像头已启动，但尚未收到画面。请使用“自动（推荐）”格式。"))};
};

void TestTranslations::everyTextUsesItsRoomsContext()
{
    const QHash<QString, QString> contextOfRoom {
        {"app", "Application"}, {"backend", "Backend"},   {"camera", "Camera"},
        {"capture", "Capture"}, {"controls", "Controls"}, {"diagnostics", "Diagnostics"},
        {"preview", "Preview"}, {"theme", "Theme"},       {"window", "MainWindow"}};
    // An unreadable extraction would give an empty list, and the loop would then pass without
    // checking anything.
    QVERIFY(!m_code.isEmpty());
    for (const Message &message : m_code) {
        QVERIFY2(!message.files.isEmpty(), qPrintable(message.source));
        for (const QString &file : message.files) {
            QVERIFY2(contextOfRoom.contains(roomOf(file)), qPrintable(file));
            QVERIFY2(message.context == contextOfRoom.value(roomOf(file)),
                     qPrintable(file + ": " + message.context + ": " + message.source));
        }
    }
}

void TestTranslations::everyTextHasAnEntryOrIsKnownUntranslated()
{
    // The plain source lines get the MainWindow context here, so a listed text that the code uses
    // only in another context fails the check below.
    QSet<Entry> untranslated;
    for (const QString &source : m_untranslated)
        untranslated.insert(entryOf("MainWindow", source));
    // A text cannot be both translated and listed as untranslated.
    QVERIFY(!m_catalogue.intersects(untranslated));
    QVERIFY2(entriesOf(m_code).contains(untranslated), "a known untranslated text left the code");
    // What the code uses, minus what is translated, minus what is knowingly left out: the
    // remainder is new text that still lacks an entry.
    const QSet<Entry> missing = entriesOf(m_code) - m_catalogue - untranslated;
    QVERIFY2(missing.isEmpty(), qPrintable(listed(missing)));
}

void TestTranslations::theCatalogueHoldsNoTextTheCodeLacksButTheUnusedOnes()
{
    const QSet<Entry> notInCode = m_catalogue - entriesOf(m_code);
    // Comparing the joined strings instead of the sets lets a failure print the texts. It fails
    // both for an unlisted leftover and for a listed one that is gone.
    QCOMPARE(listed(notInCode), listed(m_unused));
}

QTEST_GUILESS_MAIN(TestTranslations)
#include "tst_translations.moc"
