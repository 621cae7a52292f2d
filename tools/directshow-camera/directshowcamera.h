// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// The test camera for Windows: a DirectShow source filter of our own (lumiviadshowcamera.dll)
// that a test registers in the video-input category, as a UVC camera's driver would appear.
// Each registered camera replays one real camera's V4L2 control table through
// IAMVideoProcAmp and IAMCameraControl.

// {5D1EB268-6C28-4836-AE8C-D6AA14B85385}
inline constexpr wchar_t kDirectShowCameraClsid[] = L"{5D1EB268-6C28-4836-AE8C-D6AA14B85385}";

// The values of a camera's entry in the category that the filter reads when it is bound.
inline constexpr wchar_t kDirectShowCameraTableValue[] = L"LumiviaControlTable";
// Cameras bound under the same session share their state, as one device would; a new session
// starts again from the table.
inline constexpr wchar_t kDirectShowCameraSessionValue[] = L"LumiviaSession";

struct DirectShowCameraEntry
{
    std::wstring friendlyName;
    std::wstring tablePath; // a v4l2-ctl listing, as in tests/controls/data
    std::wstring session;
};

// Registers the filter's class: the DLL at dllPath. Writes HKEY_CLASSES_ROOT, as the two below
// do: an administrator's right on Windows, any user's under Wine.
bool registerDirectShowCameraClass(const std::wstring &dllPath);
// Registers the class and one camera of the video-input category.
bool registerDirectShowCamera(const std::wstring &dllPath, const DirectShowCameraEntry &camera);
// Removes every camera of this filter from the category, and the filter's class.
void unregisterDirectShowCameras();
