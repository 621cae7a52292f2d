// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/platformcameracontrols.h"
#include "controls/v4l2cameracontrols.h"

#include <QFile>

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Passes the V4L2 layer's folder, open, ioctl and close requests straight to the system calls,
// repeating an open or ioctl that a signal interrupts. It holds no state, so whoever opens a node
// must close it.
class LinuxV4l2Kernel : public V4l2Kernel
{
public:
    std::optional<QStringList> listFolder(const QString &path) override
    {
        // An unreadable folder gives nothing rather than an empty list, which lets the caller tell
        // a failed listing from no devices.
        DIR *folder = ::opendir(QFile::encodeName(path).constData());
        if (!folder)
            return std::nullopt;
        QStringList names;
        while (const dirent *entry = ::readdir(folder))
            names.append(QFile::decodeName(entry->d_name));
        ::closedir(folder);
        return names;
    }

    int openNode(const QString &path, int flags) override
    {
        int fd;
        do {
            fd = ::open(QFile::encodeName(path).constData(), flags);
        } while (fd < 0 && errno == EINTR);
        // Descriptors are never negative, so one int carries both outcomes: EACCES (13) comes back
        // as -13.
        return fd < 0 ? -errno : fd;
    }

    int ioctl(int fd, unsigned long request, void *argument) override
    {
        int result;
        do {
            result = ::ioctl(fd, request, argument);
        } while (result < 0 && errno == EINTR);
        // Here the error number is returned positive, and 0 means success.
        return result < 0 ? errno : 0;
    }

    void closeNode(int fd) override { ::close(fd); }
};

} // namespace

std::unique_ptr<NativeCameraControls> createPlatformCameraControls()
{
    return createV4l2CameraControls(std::make_unique<LinuxV4l2Kernel>());
}
