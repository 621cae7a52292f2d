// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Prepares the multimedia backend for the window's preview pipelines. Call before the first
// camera joins a capture session; further calls do nothing.
void preparePreviewPipelines();
