// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "controls/nativecameracontrols.h"

#include <QList>
#include <QString>
#include <QStringList>

class QSettings;
class QVariant;

// "cameraPresets/<token>", the token being the name's UTF-8 bytes in unpadded Base64url, so any
// name (slashes, backslashes, emoji) gives exactly one group level of safe characters.
QString presetGroupName(const QString &cameraName);

// "presetOnOpen/<token>": whether the camera's saved preset is applied each time it opens. It
// stands beside the preset group, which every save replaces as a whole.
QString presetOnOpenKey(const QString &cameraName);
bool presetAppliedOnOpen(const QString &cameraName);
void setPresetAppliedOnOpen(const QString &cameraName, bool applied);

// Whether the settings' current group is the preset of this camera. Windows registry keys ignore
// case, so two names whose tokens differ only in case share one group; "deviceName" tells.
bool presetBelongsTo(const QSettings &settings, const QString &cameraName);

// A stored "<id>/value": a 64-bit integer narrowed to 32 bits; anything not a number reads as 0.
int storedControlValue(const QVariant &stored);

// Writes "deviceName" and "<id>/value", "<id>/automatic" of every control into the settings'
// current group, after removing whatever the group held.
void storeControlPreset(QSettings &settings, const QString &deviceName,
                        const QList<CameraControlInfo> &controls);

struct PresetOutcome
{
    int succeeded = 0;
    QStringList failedNames;
};

// Writes the stored values (then the stored automatic modes) of the settings' current group to
// the controls the backend lists; controls without a stored value are left alone.
PresetOutcome applyStoredPreset(NativeCameraControls &backend, const QSettings &settings);

// Writes every control's value and, where it has one, automatic mode from when it was opened.
PresetOutcome restoreInitialSettings(NativeCameraControls &backend);

// The failed control names as the preset messages list them.
QString joinedControlNames(const QStringList &names);
