// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/appidentity.h"

#include "app/settingsfiles.h"
#include "app/settingskeys.h"
#include "theme/stylesheet.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QStyleFactory>
#include <QTranslator>

// Sets the program's identity, works out the interface language and applies it together with the
// window style at start-up. configureApplication() drives the rest: the stored setting is resolved
// to a concrete language, and that one value decides both the program's own catalogue and Qt's.
// The identity has to be set before any setting is read, because QSettings finds its files by
// these names.
void setApplicationIdentity()
{
    QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationName));
    QCoreApplication::setOrganizationName(QString::fromLatin1(kOrganizationName));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kAppVersion));
}

QString storedLanguageSetting()
{
    return readSetting(Settings::Language);
}

QString effectiveLanguage(const QString &setting, const QLocale &systemLocale)
{
    if (setting != QLatin1String("system"))
        return setting;
    return systemLocale.language() == QLocale::Chinese ? QStringLiteral("zh_CN")
                                                       : QStringLiteral("en_US");
}

bool usesEnglishCatalogue(const QString &language)
{
    return language.startsWith(QLatin1String("en"));
}

int installQtTranslations(QCoreApplication &app, const QString &language)
{
    const QString objectName = QStringLiteral("qtTranslation");
    // The translators are children of the application and are found again by object name, so no
    // separate list is kept between calls. Deleting them inside the loop is fine, as
    // findChildren() returned a list of its own.
    for (QTranslator *installed : app.findChildren<QTranslator *>(objectName)) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    // Qt's texts follow the interface, which is Chinese unless it uses the English catalogue.
    const QString qtLanguage = usesEnglishCatalogue(language) ? language : QStringLiteral("zh_CN");
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    int found = 0;
    for (const QString &module : {QStringLiteral("qtbase"), QStringLiteral("qtmultimedia")}) {
        // A translator that loads stays owned by the application. One that does not is deleted at
        // once, so the count and the next call's search cover installed translators alone.
        auto *translator = new QTranslator(&app);
        translator->setObjectName(objectName);
        // "qtbase_en_US" falls back to "qtbase_en".
        if (translator->load(module + QLatin1Char('_') + qtLanguage, folder)) {
            QCoreApplication::installTranslator(translator);
            ++found;
        } else {
            delete translator;
        }
    }
    return found;
}

void configureApplication(QApplication &app, QTranslator &translator)
{
    setApplicationIdentity();
    // Wayland compositors find the icon and name through this id.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopFileName));
    // Has to precede the language lookup on the next line, which reads the settings.
    useDefaultsForUnreadableSettings();
    const QString language = effectiveLanguage(storedLanguageSetting(), QLocale::system());
    // When the language is not English, or the catalogue fails to load, nothing is installed and
    // the source texts show.
    if (usesEnglishCatalogue(language) && translator.load(QString::fromLatin1(kEnglishCatalogue)))
        app.installTranslator(&translator);
    installQtTranslations(app, language);
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setWindowIcon(QIcon(":/icons/app-icon.png"));
    app.setStyleSheet(applicationStyleSheet());
}
