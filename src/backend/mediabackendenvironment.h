// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backend/backendquirks.h"

#include <QByteArray>
#include <QList>

#include <functional>

struct EnvironmentSetting
{
    QByteArray name;
    QByteArray value;
};

// The environment variables a backend with these quirks reads once, when it loads, that the
// program sets; those the user has set (isSet) stay as they are.
QList<EnvironmentSetting>
mediaBackendEnvironment(const BackendQuirks &quirks,
                        const std::function<bool(const QByteArray &name)> &isSet);

// Sets them for the backend Qt is going to load (QT_MEDIA_BACKEND, or its version's default).
// Call before anything loads Qt Multimedia's backend: it reads them only then.
void prepareMediaBackendEnvironment();
