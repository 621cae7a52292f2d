// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "controls/nativecameracontrols.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

// A hardware-controls backend with a scripted control list. It refuses the writes a test names,
// keeps its records as a real backend does, and records every call in order.
class FakeCameraControls : public NativeCameraControls
{
public:
    // One recorded call. Fields that a kind does not use keep their defaults, so a recorded call
    // and an expected one built by the helpers below compare equal as a whole.
    struct Call
    {
        enum Kind { Open, SetValue, SetAutomatic };
        Kind kind = Open;
        int id = -1;
        int value = 0;
        bool automatic = false;
        QString deviceName;

        bool operator==(const Call &other) const
        {
            return kind == other.kind && id == other.id && value == other.value
                && automatic == other.automatic && deviceName == other.deviceName;
        }
    };

    static Call openCall(const QString &deviceName)
    {
        return {Call::Open, -1, 0, false, deviceName};
    }
    static Call valueCall(int id, int value) { return {Call::SetValue, id, value, false, {}}; }
    static Call automaticCall(int id, bool automatic)
    {
        return {Call::SetAutomatic, id, 0, automatic, {}};
    }

    // A record as a backend reads it at open: the initial fields equal the current ones.
    static CameraControlInfo control(int id, int minimum, int maximum, int value,
                                     bool supportsAuto = false, bool automatic = false,
                                     int step = 1)
    {
        // The display name is looked up from the id, so a test gives only numbers and flags.
        CameraControlInfo info;
        info.id = id;
        info.name = cameraControlSourceName(id);
        info.minimum = minimum;
        info.maximum = maximum;
        info.step = step;
        info.initialValue = value;
        info.value = value;
        info.supportsAuto = supportsAuto;
        info.automatic = automatic;
        info.initialAutomatic = automatic;
        return info;
    }

    // What the next open finds on the device.
    QList<CameraControlInfo> deviceControls;
    // Reported by lastError() only after an open that found deviceControls empty.
    QString openError = QStringLiteral("未找到摄像头参数");
    // A write to an id listed here is still recorded in calls, but returns false and leaves the
    // record as it was.
    QSet<int> refusedValueIds;
    QSet<int> refusedAutomaticIds;
    QHash<int, int> deviceSteps; // a control whose device rounds writes down to this step
    QList<Call> calls;

    bool open(const QString &deviceName) override
    {
        // Recorded before the outcome is known, so a failed open shows up in calls too.
        calls.append(openCall(deviceName));
        // A copy: writes change m_controls only, and the next open starts again from the scripted
        // list. An empty list counts as a failed open.
        m_controls = deviceControls;
        m_lastError = m_controls.isEmpty() ? openError : QString();
        return !m_controls.isEmpty();
    }

    QList<CameraControlInfo> controls() const override { return m_controls; }

    bool setValue(int id, int value) override
    {
        calls.append(valueCall(id, value));
        CameraControlInfo *record = find(id);
        if (!record || refusedValueIds.contains(id))
            return false;
        const int step = deviceSteps.value(id, 1);
        // Rounds toward zero: with a step of 10, 57 becomes 50 and -57 becomes -50. The default
        // step of 1 keeps the value. The range is not checked, so a value outside minimum and
        // maximum is stored as given.
        record->value = value - value % step;
        // An accepted value write switches the control to manual, which is why callers that want
        // Auto must set it after the value.
        record->automatic = false;
        return true;
    }

    bool setAutomatic(int id, bool automatic) override
    {
        calls.append(automaticCall(id, automatic));
        CameraControlInfo *record = find(id);
        if (!record || refusedAutomaticIds.contains(id))
            return false;
        // Only the flag changes; the value stays at what was last written.
        record->automatic = automatic;
        return true;
    }

    QString lastError() const override { return m_lastError; }

    // Null when the id is not in the opened list. The pointer goes into m_controls, so the next
    // open() makes it stale.
    const CameraControlInfo *record(int id) const
    {
        // The cast only lets const callers share find(), which changes nothing itself.
        return const_cast<FakeCameraControls *>(this)->find(id);
    }

    // The write calls only, without the opens.
    QList<Call> writes() const
    {
        QList<Call> result;
        for (const Call &call : calls) {
            if (call.kind != Call::Open)
                result.append(call);
        }
        return result;
    }

private:
    CameraControlInfo *find(int id)
    {
        for (CameraControlInfo &info : m_controls) {
            if (info.id == id)
                return &info;
        }
        return nullptr;
    }

    QList<CameraControlInfo> m_controls;
    QString m_lastError;
};

// Names a call in a failed QCOMPARE of call lists.
inline char *toString(const FakeCameraControls::Call &call)
{
    QByteArray text;
    // Only the fields that matter to the kind are printed, for example "setValue(0, 200)".
    switch (call.kind) {
    case FakeCameraControls::Call::Open:
        text = "open(" + call.deviceName.toUtf8() + ")";
        break;
    case FakeCameraControls::Call::SetValue:
        text = "setValue(" + QByteArray::number(call.id) + ", " + QByteArray::number(call.value)
            + ")";
        break;
    case FakeCameraControls::Call::SetAutomatic:
        text = "setAutomatic(" + QByteArray::number(call.id) + ", "
            + (call.automatic ? "true" : "false") + ")";
        break;
    }
    // Qt Test frees the returned text with delete[], which matches the new[] inside qstrdup().
    return qstrdup(text.constData());
}
