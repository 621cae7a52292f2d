// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/controlpresets.h"

#include <QByteArray>
#include <QSettings>
#include <QVariant>

namespace {

// Keys stay with the control when the panel's order or the identifiers change.
QString presetKey(int id)
{
    const CameraControlDefinition *definition = findCameraControl(id);
    return QString::number(definition ? definition->presetKey : id);
}

QString valueKey(int id)
{
    return presetKey(id) + QStringLiteral("/value");
}

QString automaticKey(int id)
{
    return presetKey(id) + QStringLiteral("/automatic");
}

QString cameraToken(const QString &cameraName)
{
    return QString::fromLatin1(cameraName.toUtf8().toBase64(QByteArray::Base64UrlEncoding
                                                            | QByteArray::OmitTrailingEquals));
}

void noteFailure(PresetOutcome &outcome, const QString &name)
{
    if (!outcome.failedNames.contains(name))
        outcome.failedNames.append(name);
}

} // namespace

QString presetGroupName(const QString &cameraName)
{
    return QStringLiteral("cameraPresets/") + cameraToken(cameraName);
}

QString presetOnOpenKey(const QString &cameraName)
{
    return QStringLiteral("presetOnOpen/") + cameraToken(cameraName);
}

bool presetBelongsTo(const QSettings &settings, const QString &cameraName)
{
    const QVariant stored = settings.value(QStringLiteral("deviceName"));
    return stored.isValid() && stored.toString() == cameraName;
}

int storedControlValue(const QVariant &stored)
{
    // Plain truncation to the low 32 bits; the device decides what it makes of the result.
    return static_cast<int>(stored.toLongLong());
}

void storeControlPreset(QSettings &settings, const QString &deviceName,
                        const QList<CameraControlInfo> &controls)
{
    // Entries of controls the camera no longer offers must not survive the new save.
    settings.remove(QString());
    settings.setValue(QStringLiteral("deviceName"), deviceName);
    for (const CameraControlInfo &control : controls) {
        settings.setValue(valueKey(control.id), static_cast<qint64>(control.value));
        settings.setValue(automaticKey(control.id), control.automatic);
    }
}

PresetOutcome applyStoredPreset(NativeCameraControls &backend, const QSettings &settings)
{
    PresetOutcome outcome;
    for (const CameraControlInfo &control : backend.controls()) {
        if (!settings.contains(valueKey(control.id)))
            continue;
        const int value = storedControlValue(settings.value(valueKey(control.id)));
        const bool automatic = settings.value(automaticKey(control.id), false).toBool();
        // The value goes first: it selects manual mode, which a stored automatic flag then undoes.
        if (backend.setValue(control.id, value))
            ++outcome.succeeded;
        else
            outcome.failedNames.append(control.name);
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
        if (control.supportsAuto && !backend.setAutomatic(control.id, control.initialAutomatic))
            noteFailure(outcome, control.name);
    }
    return outcome;
}

QString joinedControlNames(const QStringList &names)
{
    return names.join(QChar(0x3001));
}
