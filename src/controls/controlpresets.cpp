// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/controlpresets.h"

#include "app/settingskeys.h"

#include <QByteArray>
#include <QSettings>
#include <QVariant>

namespace {

// Keys stay with the control when the panel's order or the identifiers change.
QString presetKey(int id)
{
    const CameraControlDefinition *definition = findCameraControl(id);
    // An id missing from the control table is used as the key itself, so an unknown 99 is stored
    // under "99".
    return QString::number(definition ? definition->presetKey : id);
}

QString cameraToken(const QString &cameraName)
{
    // Base64url output is plain ASCII, so the Latin-1 conversion loses nothing: "Cam" becomes
    // "Q2Ft". Changing the encoding would leave presets already saved under the old tokens
    // unreachable.
    return QString::fromLatin1(cameraName.toUtf8().toBase64(QByteArray::Base64UrlEncoding
                                                            | QByteArray::OmitTrailingEquals));
}

// Lists a control once even when both its value and its mode were refused.
void noteFailure(PresetOutcome &outcome, const QString &name)
{
    if (!outcome.failedNames.contains(name))
        outcome.failedNames.append(name);
}

} // namespace

QString presetGroupName(const QString &cameraName)
{
    return settingName(Settings::CameraPresetGroup, cameraToken(cameraName));
}

QString presetOnOpenKey(const QString &cameraName)
{
    return settingName(Settings::PresetOnOpen.name, cameraToken(cameraName));
}

bool presetAppliedOnOpen(const QString &cameraName)
{
    return readSetting(Settings::PresetOnOpen, cameraToken(cameraName));
}

void setPresetAppliedOnOpen(const QString &cameraName, bool applied)
{
    writeSetting(Settings::PresetOnOpen, applied, cameraToken(cameraName));
}

bool presetBelongsTo(const QSettings &settings, const QString &cameraName)
{
    // The presence test comes first so that a group without a stored name never matches through
    // the setting's default. The comparison is case-sensitive, which is what separates two names
    // sharing a group.
    return hasSetting(settings, Settings::PresetDeviceName)
        && readSetting(settings, Settings::PresetDeviceName) == cameraName;
}

// For example, 4294967301 (2^32 + 5) comes back as 5.
int storedControlValue(const QVariant &stored)
{
    // Plain truncation to the low 32 bits; the device decides what it makes of the result.
    return static_cast<int>(
        storedAs<qint64>(stored).value_or(Settings::PresetControlValue.defaultValue));
}

// The caller must have entered the camera's group first: the removal empties the current group,
// and with none entered that would be all the settings.
void storeControlPreset(QSettings &settings, const QString &deviceName,
                        const QList<CameraControlInfo> &controls)
{
    // Entries of controls the camera no longer offers must not survive the new save.
    settings.remove(QString());
    writeSetting(settings, Settings::PresetDeviceName, deviceName);
    for (const CameraControlInfo &control : controls) {
        const QString key = presetKey(control.id);
        writeSetting(settings, Settings::PresetControlValue, control.value, key);
        writeSetting(settings, Settings::PresetControlAutomatic, control.automatic, key);
    }
}

PresetOutcome applyStoredPreset(NativeCameraControls &backend, const QSettings &settings)
{
    PresetOutcome outcome;
    // The loop runs over the list as returned before the first write, so changes the writes cause
    // in the backend's records do not disturb it.
    for (const CameraControlInfo &control : backend.controls()) {
        const QString key = presetKey(control.id);
        // A control skipped here counts neither as succeeded nor as failed.
        if (!hasSetting(settings, Settings::PresetControlValue, key))
            continue;
        const int value = storedControlValue(
            settings.value(settingName(Settings::PresetControlValue.name, key)));
        const bool automatic = readSetting(settings, Settings::PresetControlAutomatic, key);
        // The value goes first: it selects manual mode, which a stored automatic flag then undoes.
        if (backend.setValue(control.id, value))
            ++outcome.succeeded;
        else
            outcome.failedNames.append(control.name);
        // This runs even if the value was refused. The count covers value writes only, so a
        // control whose value is accepted but whose mode is refused appears both in succeeded and
        // in failedNames.
        if (control.supportsAuto && automatic && !backend.setAutomatic(control.id, true))
            noteFailure(outcome, control.name);
    }
    return outcome;
}

PresetOutcome restoreInitialSettings(NativeCameraControls &backend)
{
    PresetOutcome outcome;
    for (const CameraControlInfo &control : backend.controls()) {
        if (backend.setValue(control.id, control.initialValue))
            ++outcome.succeeded;
        else
            outcome.failedNames.append(control.name);
        // Unlike a stored preset, the initial mode is written in both directions, manual as well
        // as automatic. It follows the value because writing a value selects manual mode.
        if (control.supportsAuto && !backend.setAutomatic(control.id, control.initialAutomatic))
            noteFailure(outcome, control.name);
    }
    return outcome;
}

QString joinedControlNames(const QStringList &names)
{
    // The separator stands only between names: a single name comes back unchanged, and an empty
    // list gives an empty string.
    return names.join(QChar(0x3001));
}
