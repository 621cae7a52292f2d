// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/appidentity.h"

#include "app/settingsfiles.h"
#include "theme/stylesheet.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QSettings>
#include <QStyleFactory>
#include <QTranslator>

// Names the process, picks the interface language and sets the look of the application.
// configureApplication() runs the steps in order, with the identity first because the language
// lookup reads a QSettings store that is found through the organization and application names. The
// stored language passes through effectiveLanguage(), and usesEnglishCatalogue() then decides
// whether the translator is loaded.
void setApplicationIdentity()
{
    QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationName));
    QCoreApplication::setOrganizationName(QString::fromLatin1(kOrganizationName));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kAppVersion));
}

QString storedLanguageSetting()
{
    return QSettings().value("ui/language", "system").toString();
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

void configureApplication(QApplication &app, QTranslator &translator)
{
    setApplicationIdentity();
    // Wayland compositors find the icon and name through this id.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopFileName));
    useDefaultsForUnreadableSettings();
    // A stored "system" on a German desktop becomes "en_US" and loads the catalogue; "zh_CN" stops
    // before the load. If loading fails, nothing is installed and the source texts stay visible.
    if (usesEnglishCatalogue(effectiveLanguage(storedLanguageSetting(), QLocale::system()))
        && translator.load(QString::fromLatin1(kEnglishCatalogue)))
        app.installTranslator(&translator);
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setWindowIcon(QIcon(":/icons/app-icon.png"));
    app.setStyleSheet(applicationStyleSheet());
}
