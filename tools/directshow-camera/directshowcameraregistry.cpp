// SPDX-License-Identifier: GPL-3.0-or-later
#include "directshowcamera.h"

#include <windows.h>

#include <vector>

namespace {

// CLSID_VideoInputDeviceCategory.
constexpr wchar_t kVideoInputCategory[]
    = L"CLSID\\{860BB310-5D01-11d0-BD3B-00A0C911CE86}\\Instance";
// Registration builds instance names from this prefix and removal matches on it, so changing it
// leaves instances registered under the old prefix in place.
constexpr wchar_t kInstancePrefix[] = L"LumiviaCamera-";

std::wstring classKey()
{
    return std::wstring(L"CLSID\\") + kDirectShowCameraClsid;
}

// A null name writes the key's default value. REG_SZ data is sized in bytes including the
// terminator, so "Both" is stored as (4 + 1) * 2 = 10 bytes.
bool setString(HKEY key, const wchar_t *name, const std::wstring &value)
{
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                          DWORD((value.size() + 1) * sizeof(wchar_t)))
        == ERROR_SUCCESS;
}

// Opens the key if it already exists and creates it, with any absent parents, if not. Values
// already there but not listed are kept.
bool writeKey(const std::wstring &path,
              const std::vector<std::pair<const wchar_t *, std::wstring>> &values)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr)
        != ERROR_SUCCESS)
        return false;
    bool written = true;
    // The call stands before `&& written` so that one failed value does not keep the later ones
    // from being written; the failure still reaches the result.
    for (const auto &[name, value] : values)
        written = setString(key, name, value) && written;
    RegCloseKey(key);
    return written;
}

} // namespace

bool registerDirectShowCameraClass(const std::wstring &dllPath)
{
    // The null names fill the default values, which COM reads as the class description and, under
    // InprocServer32, as the path of the DLL to load. If the class key fails, the second key is
    // not attempted.
    return writeKey(classKey(), {{nullptr, L"Lumivia test camera"}})
        && writeKey(classKey() + L"\\InprocServer32",
                    {{nullptr, dllPath}, {L"ThreadingModel", L"Both"}});
}

bool registerDirectShowCamera(const std::wstring &dllPath, const DirectShowCameraEntry &camera)
{
    if (!registerDirectShowCameraClass(dllPath))
        return false;
    // Instances are numbered by the order they were registered in, as the category lists them.
    HKEY category = nullptr;
    // Stays 0 if the category cannot be opened, which makes the instance suffix 0.
    DWORD count = 0;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, kVideoInputCategory, 0, nullptr, 0, KEY_READ, nullptr,
                        &category, nullptr)
        == ERROR_SUCCESS) {
        // Counts every subkey of the category, not just those with our prefix: with two other
        // cameras present, the first instance becomes LumiviaCamera-2.
        RegQueryInfoKeyW(category, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr);
        RegCloseKey(category);
    }
    const std::wstring instance
        = std::wstring(kVideoInputCategory) + L"\\" + kInstancePrefix + std::to_wstring(count);
    return writeKey(instance,
                    {{L"FriendlyName", camera.friendlyName},
                     {L"CLSID", kDirectShowCameraClsid},
                     {kDirectShowCameraTableValue, camera.tablePath},
                     {kDirectShowCameraSessionValue, camera.session}});
}

void unregisterDirectShowCameras()
{
    HKEY category = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, kVideoInputCategory, 0, KEY_READ | KEY_WRITE, &category)
        == ERROR_SUCCESS) {
        // Names are gathered first and deleted afterwards, because deleting a subkey during the
        // enumeration would shift the indexes and skip entries.
        std::vector<std::wstring> ours;
        wchar_t name[256];
        for (DWORD index = 0;; ++index) {
            // RegEnumKeyExW overwrites the length with that of the name it returned, so the full
            // buffer size has to be set again for each call.
            DWORD length = DWORD(std::size(name));
            if (RegEnumKeyExW(category, index, name, &length, nullptr, nullptr, nullptr, nullptr)
                != ERROR_SUCCESS)
                break;
            // Searching backwards from position 0 can only match at the start, which makes this a
            // prefix test.
            if (std::wstring(name).rfind(kInstancePrefix, 0) == 0)
                ours.emplace_back(name);
        }
        for (const std::wstring &instance : ours)
            RegDeleteTreeW(category, instance.c_str());
        RegCloseKey(category);
    }
    // Runs even when the category could not be opened, and takes the InprocServer32 subkey along
    // with the class.
    RegDeleteTreeW(HKEY_CLASSES_ROOT, classKey().c_str());
}
