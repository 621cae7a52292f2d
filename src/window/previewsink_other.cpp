// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/previewsink.h"

void preparePreviewPipelines() { }
