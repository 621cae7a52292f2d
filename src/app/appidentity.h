// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLocale>
#include <QString>

class QApplication;
class QCoreApplication;
class QTranslator;

// From project(VERSION) in the top CMakeLists.txt.
inline constexpr char kAppVersion[] = LUMIVIA_VERSION;
inline constexpr char kApplicationName[] = "Lumivia";
inline constexpr char kOrganizationName[] = "Brelnor";
inline constexpr char kEnglishCatalogue[] = ":/i18n/lumivia_en.qm";
// The reverse-DNS id: the .desktop and metainfo file names and the Wayland app id.
inline constexpr char kDesktopFileName[] = "com.brelnor.Lumivia";

// The git revision the program was built from: 40 lowercase hex digits (zeros without git).
extern const char kBuildId[];

// "Lumivia"/"Brelnor"/kAppVersion: also decides where QSettings keeps its values. Works before
// the application object exists.
void setApplicationIdentity();

// The stored language setting, "system" when missing.
QString storedLanguageSetting();

// "system" follows the OS (any Chinese locale gives "zh_CN", anything else "en_US");
// every other value is used as it stands.
QString effectiveLanguage(const QString &setting, const QLocale &systemLocale);

// Only languages starting with "en" load the English catalogue; the source texts are Chinese.
bool usesEnglishCatalogue(const QString &language);

// Installs Qt's own catalogues (qtbase, qtmultimedia) for the interface language from Qt's
// translations folder, replacing those an earlier call installed, so Qt's dialogs and buttons
// speak as the window does. Returns how many were found; none where the distribution's Qt
// translations are not installed.
int installQtTranslations(QCoreApplication &app, const QString &language);

// Start-up after the application object exists: identity, desktop file name, catalogue, style,
// icon and sheet.
// The translator must outlive every window.
void configureApplication(QApplication &app, QTranslator &translator);
