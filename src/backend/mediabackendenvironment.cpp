// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/mediabackendenvironment.h"

#include "backend/mediabackend.h"

#include <QLibraryInfo>
#include <QVersionNumber>

QList<EnvironmentSetting>
mediaBackendEnvironment(const BackendQuirks &quirks,
                        const std::function<bool(const QByteArray &name)> &isSet)
{
    QList<EnvironmentSetting> settings;
    if (quirks.probesEveryHardwareDevice) {
        // The two types Qt itself prefers on Linux, without VDPAU: it decodes no JPEG and
        // encodes nothing, so a camera program loses nothing by leaving it out.
        for (const char *name :
             {"QT_FFMPEG_DECODING_HW_DEVICE_TYPES", "QT_FFMPEG_ENCODING_HW_DEVICE_TYPES"})
            settings.append(EnvironmentSetting {name, "cuda,vaapi"});
    }
    settings.removeIf([&isSet](const EnvironmentSetting &setting) { return isSet(setting.name); });
    return settings;
}

void prepareMediaBackendEnvironment()
{
    const QVersionNumber qt = QLibraryInfo::version();
    const MediaBackend backend = defaultMediaBackend(qEnvironmentVariable("QT_MEDIA_BACKEND"),
                                                     qt.majorVersion(), qt.minorVersion());
    const QList<EnvironmentSetting> settings = mediaBackendEnvironment(
        backendQuirks(backend, qt.majorVersion(), qt.minorVersion()),
        [](const QByteArray &name) { return qEnvironmentVariableIsSet(name.constData()); });
    for (const EnvironmentSetting &setting : settings)
        qputenv(setting.name.constData(), setting.value);
}
