// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/logging.h"

// Defines the logging categories with warning as their default threshold, so debug and info
// messages stay off until rules enable them.
Q_LOGGING_CATEGORY(lcCamera, "lumivia.camera", QtWarningMsg)
Q_LOGGING_CATEGORY(lcControls, "lumivia.controls", QtWarningMsg)
Q_LOGGING_CATEGORY(lcCapture, "lumivia.capture", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDiagnostics, "lumivia.diagnostics", QtWarningMsg)
Q_LOGGING_CATEGORY(lcGStreamer, "lumivia.gstreamer", QtWarningMsg)
