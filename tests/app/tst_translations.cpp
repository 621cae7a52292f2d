// SPDX-License-Identifier: GPL-3.0-or-later
#include <QFile>
#include <QSet>
#include <QTest>
#include <QXmlStreamReader>

namespace {

struct Message
{
    QString context;
    QString source;
};

QList<Message> readMessages(const QString &path)
{
    QList<Message> messages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return messages;
    QXmlStreamReader xml(&file);
    QString context;
    while (xml.readNextStartElement() || !xml.atEnd()) {
        if (xml.isStartElement() && xml.name() == QLatin1String("name"))
            context = xml.readElementText();
        else if (xml.isStartElement() && xml.name() == QLatin1String("source"))
            messages.append({context, xml.readElementText()});
        else if (!xml.isStartElement() && xml.atEnd())
            break;
        else if (!xml.isStartElement())
            xml.readNext();
    }
    return messages;
}

QSet<QString> sourcesOf(const QList<Message> &messages)
{
    QSet<QString> sources;
    for (const Message &message : messages)
        sources.insert(message.source);
    return sources;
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

QString listed(QSet<QString> texts)
{
    QStringList sorted(texts.begin(), texts.end());
    sorted.sort();
    return sorted.join(" | ");
}

} // namespace

// The code's texts, extracted by lupdate at build time, against the English catalogue.
class TestTranslations : public QObject
{
    Q_OBJECT

private slots:
    void everyTextUsesTheWindowContext();
    void everyTextHasAnEntryOrIsKnownUntranslated();
    void theCatalogueHoldsNothingElseButTheFourUnusedEntries();

private:
    const QList<Message> m_code = readMessages(LUMIVIA_EXTRACTED_TS);
    const QSet<QString> m_catalogue = sourcesOf(readMessages(LUMIVIA_CATALOGUE_TS));
    const QSet<QString> m_untranslated = readLines(LUMIVIA_UNTRANSLATED);
    const QSet<QString> m_unused {
        QStringLiteral("基础参数"), QStringLiteral("摄像头参数"), QStringLiteral("已选择：%1"),
        QStringLiteral("摄像头已启动，但尚未收到画面。请使用“自动（推荐）”格式。")};
};

void TestTranslations::everyTextUsesTheWindowContext()
{
    QVERIFY(m_code.size() > 100);
    for (const Message &message : m_code)
        QVERIFY2(message.context == QLatin1String("MainWindow"),
                 qPrintable(message.context + ": " + message.source));
}

void TestTranslations::everyTextHasAnEntryOrIsKnownUntranslated()
{
    QCOMPARE(m_untranslated.size(), 10);
    QVERIFY(!m_catalogue.intersects(m_untranslated));
    const QSet<QString> missing = sourcesOf(m_code) - m_catalogue - m_untranslated;
    QVERIFY2(missing.isEmpty(), qPrintable(listed(missing)));
}

void TestTranslations::theCatalogueHoldsNothingElseButTheFourUnusedEntries()
{
    QCOMPARE(m_catalogue.size(), 169);
    const QSet<QString> notInCode = m_catalogue - sourcesOf(m_code);
    QCOMPARE(listed(notInCode), listed(m_unused));
    QVERIFY(sourcesOf(m_code).contains(m_untranslated));
}

QTEST_GUILESS_MAIN(TestTranslations)
#include "tst_translations.moc"
