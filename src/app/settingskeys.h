// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <optional>

// A key of the settings store with its type and the value a missing key reads as. A "%1" in the
// name stands for a camera's part of the key (a hex id, a name token, a control's preset key).
template<typename T> struct SettingKey
{
    const char *name;
    T defaultValue;
};

// Everything the program remembers, each key once. Names and value formats are those of files
// written by earlier versions, which must stay readable.
namespace Settings {

inline const SettingKey<QByteArray> LastDeviceId {"device/lastId", {}};
// The format chosen for one camera, by its id in hex (formatSettingText() writes the value).
inline const SettingKey<QString> DeviceFormat {"device/formats/%1", {}};

// "system" follows the system's language at start; otherwise a locale name such as "en_US".
inline const SettingKey<QString> Language {"ui/language", QStringLiteral("system")};
// 0 leaves the splitter's own width.
inline const SettingKey<int> SidePanelWidth {"ui/sidePanelWidth", 0};
inline const SettingKey<int> LastControlTab {"ui/lastControlTab", 0};

inline const SettingKey<bool> PreviewMirrored {"preview/mirrored", false};
inline const SettingKey<bool> PreviewFlippedVertically {"preview/flippedVertically", false};
inline const SettingKey<int> PreviewRotation {"preview/rotation", 0};

// Empty: the standard location's "Lumivia" folder.
inline const SettingKey<QString> PicturesFolder {"capture/picturesFolder", {}};
inline const SettingKey<QString> VideosFolder {"capture/videosFolder", {}};
// What recordings record: "follow" (the camera's own microphone), "none" or an audio input's id.
inline const SettingKey<QByteArray> RecordingMicrophone {"recording/microphone",
                                                         QByteArrayLiteral("follow")};

// Per camera name token: whether its saved preset is applied each time it opens.
inline const SettingKey<bool> PresetOnOpen {"presetOnOpen/%1", false};
// The group holding one camera's preset, by its name token; the keys below are inside it.
inline constexpr const char *CameraPresetGroup = "cameraPresets/%1";
inline const SettingKey<QString> PresetDeviceName {"deviceName", {}};
inline const SettingKey<qint64> PresetControlValue {"%1/value", 0};
inline const SettingKey<bool> PresetControlAutomatic {"%1/automatic", false};

} // namespace Settings

// The name of a key (or group) with its camera's part filled in.
QString settingName(const char *name, const QString &part = {});

// A stored value as the key's type; nothing when it has another type, as a hand-edited file
// may give: "sometimes" for a flag, "wide" for a width, a list for a folder.
template<typename T> std::optional<T> storedAs(const QVariant &stored);
template<> std::optional<bool> storedAs<bool>(const QVariant &stored);
template<> std::optional<int> storedAs<int>(const QVariant &stored);
template<> std::optional<qint64> storedAs<qint64>(const QVariant &stored);
template<> std::optional<QString> storedAs<QString>(const QVariant &stored);
template<> std::optional<QByteArray> storedAs<QByteArray>(const QVariant &stored);

namespace SettingsDetail {
// Keeps the value's type from taking part in deduction, so writeSetting(key, "text") works.
template<typename T> struct Same
{
    using Type = T;
};
} // namespace SettingsDetail

// The stored value in the key's type, its default when missing or of another type.
template<typename T>
T readSetting(const QSettings &settings, const SettingKey<T> &key, const QString &part = {})
{
    return storedAs<T>(settings.value(settingName(key.name, part))).value_or(key.defaultValue);
}

template<typename T> T readSetting(const SettingKey<T> &key, const QString &part = {})
{
    return readSetting(QSettings(), key, part);
}

template<typename T>
bool hasSetting(const QSettings &settings, const SettingKey<T> &key, const QString &part = {})
{
    return settings.contains(settingName(key.name, part));
}

template<typename T>
void writeSetting(QSettings &settings, const SettingKey<T> &key,
                  const typename SettingsDetail::Same<T>::Type &value, const QString &part = {})
{
    settings.setValue(settingName(key.name, part), QVariant::fromValue(value));
}

template<typename T>
void writeSetting(const SettingKey<T> &key, const typename SettingsDetail::Same<T>::Type &value,
                  const QString &part = {})
{
    QSettings settings;
    writeSetting(settings, key, value, part);
}

template<typename T> void removeSetting(const SettingKey<T> &key, const QString &part = {})
{
    QSettings().remove(settingName(key.name, part));
}
