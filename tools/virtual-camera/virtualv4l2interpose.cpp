// SPDX-License-Identifier: GPL-3.0-or-later
// The process's own entry points for the calls a V4L2 user makes. Each passes straight on to the
// next definition (libc's, or a sanitizer's that then calls libc) unless the descriptor or path
// is one of our virtual nodes.
#include "virtualv4l2_p.h"

#include <cstdarg>

#include <sys/types.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace VirtualV4l2::detail {

namespace {

// RTLD_NEXT starts the search after this library, so the lookup finds the definition ours hides. A
// plain lookup by name could return our own function, which would then call itself without end.
template<typename Function> Function next(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The mode argument is only there when the flags create a file.
mode_t modeOf(int flags, va_list arguments)
{
    // O_TMPFILE contains the O_DIRECTORY bit, so the whole mask is compared: opening a folder with
    // O_DIRECTORY alone gives a non-zero "and" but not O_TMPFILE, and no mode is read for it.
    // Reading an argument the caller never passed would be undefined.
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
}

int openPath(const char *path, int flags, mode_t mode)
{
    int result = -1;
    // The return value says whether the path was ours, and result what the caller gets. A failed
    // open of one of our nodes therefore ends here too and is not tried again on the real call.
    if (openIfOurs(path, flags, &result))
        return result;
    return real().open(path, flags, mode);
}

int openPathAt(int folder, const char *path, int flags, mode_t mode)
{
    int result = -1;
    // Only an absolute path names a node regardless of folder. A relative one, such as "video100"
    // with a descriptor of /dev, goes to the real call.
    if (path && path[0] == '/' && openIfOurs(path, flags, &result))
        return result;
    static const auto nextOpenAt = next<int (*)(int, const char *, int, ...)>("openat");
    return nextOpenAt(folder, path, flags, mode);
}

} // namespace

const RealCalls &real()
{
    // Filled on the first call rather than at load, since other libraries' constructors may open
    // files before ours have run. The initialisers are positional: their order must stay that of
    // the fields in RealCalls.
    static const RealCalls calls {
        next<int (*)(const char *, int, ...)>("open"),
        next<int (*)(int)>("close"),
        next<int (*)(int)>("dup"),
        next<int (*)(int, int)>("dup2"),
        next<int (*)(int, int, int)>("dup3"),
        next<int (*)(int, int, ...)>("fcntl"),
        next<int (*)(int, unsigned long, ...)>("ioctl"),
        next<void *(*)(void *, size_t, int, int, int, off_t)>("mmap"),
        next<int (*)(struct pollfd *, nfds_t, int)>("poll"),
        next<int (*)(struct pollfd *, nfds_t, const struct timespec *, const sigset_t *)>("ppoll"),
    };
    return calls;
}

} // namespace VirtualV4l2::detail

using namespace VirtualV4l2::detail;

extern "C" {

VIRTUAL_V4L2_API int open(const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return openPath(path, flags, mode);
}

VIRTUAL_V4L2_API int openat(int folder, const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return openPathAt(folder, path, flags, mode);
}

// The checked variants _FORTIFY_SOURCE builds call.
VIRTUAL_V4L2_API int __open_2(const char *path, int flags)
{
    return openPath(path, flags, 0);
}

// This variant has no mode parameter, as it stands for calls that passed none, so 0 goes on.
VIRTUAL_V4L2_API int __openat_2(int folder, const char *path, int flags)
{
    return openPathAt(folder, path, flags, 0);
}

VIRTUAL_V4L2_API int close(int fd)
{
    // mayBeOurs only sorts out candidates; closeIfOurs decides. When it declines, the descriptor
    // still gets its real close.
    if (mayBeOurs(fd) && closeIfOurs(fd))
        return 0;
    return real().close(fd);
}

// GStreamer's buffer pool, for one, works on a dup of the camera's descriptor.
VIRTUAL_V4L2_API int dup(int fd) __THROW
{
    const int duplicate = real().dup(fd);
    // Without this record, ioctl and mmap on the copy would go to the real calls instead of the
    // camera. The copy is made first because its number is only known afterwards.
    if (mayBeOurs(fd))
        addDuplicate(fd, duplicate);
    return duplicate;
}

VIRTUAL_V4L2_API int dup2(int fd, int target) __THROW
{
    // With equal numbers dup2 closes nothing and returns the descriptor, so the camera's record
    // has to stay as it is.
    if (fd == target)
        return real().dup2(fd, target);
    // The real dup2 closes an open target within the kernel, without passing through our close().
    // The camera has to let go of that number first, or its record would apply to whatever the
    // number refers to next.
    if (mayBeOurs(target))
        closeIfOurs(target);
    const int duplicate = real().dup2(fd, target);
    if (mayBeOurs(fd))
        addDuplicate(fd, duplicate);
    return duplicate;
}

VIRTUAL_V4L2_API int dup3(int fd, int target, int flags) __THROW
{
    // Unlike dup2, dup3 fails with EINVAL when both numbers are equal and leaves the descriptor
    // open, so nothing may be closed in that case.
    if (mayBeOurs(target) && fd != target)
        closeIfOurs(target);
    const int duplicate = real().dup3(fd, target, flags);
    if (mayBeOurs(fd))
        addDuplicate(fd, duplicate);
    return duplicate;
}

VIRTUAL_V4L2_API int fcntl(int fd, int command, ...)
{
    va_list arguments;
    va_start(arguments, command);
    // Read as a pointer whatever the command, and handed on unchanged; commands that take no
    // argument ignore it.
    void *argument = va_arg(arguments, void *);
    va_end(arguments);
    const int result = real().fcntl(fd, command, argument);
    // These two commands return a new descriptor, which needs the same record as one from dup().
    if ((command == F_DUPFD || command == F_DUPFD_CLOEXEC) && mayBeOurs(fd))
        addDuplicate(fd, result);
    return result;
}

VIRTUAL_V4L2_API int ioctl(int fd, unsigned long request, ...) __THROW
{
    va_list arguments;
    va_start(arguments, request);
    void *argument = va_arg(arguments, void *);
    va_end(arguments);
    if (mayBeOurs(fd))
        return ioctlOnOurs(fd, request, argument);
    return real().ioctl(fd, request, argument);
}

VIRTUAL_V4L2_API void *mmap(void *address, size_t length, int protection, int flags, int fd,
                            off_t offset) __THROW
{
    // Anonymous mappings usually pass -1 as the descriptor and go straight on.
    if (fd >= 0 && mayBeOurs(fd))
        return mmapOnOurs(address, length, protection, flags, fd, offset);
    return real().mmap(address, length, protection, flags, fd, offset);
}

VIRTUAL_V4L2_API int poll(struct pollfd *fds, nfds_t count, int timeout)
{
    const int ready = real().poll(fds, count, timeout);
    // The real poll does the waiting, on our descriptors as well; only then are the results
    // corrected. A timeout (0) or an error (-1) leaves nothing to correct, and the count is
    // returned as the kernel gave it.
    if (ready > 0)
        adjustPollResults(fds, count);
    return ready;
}

VIRTUAL_V4L2_API int ppoll(struct pollfd *fds, nfds_t count, const struct timespec *timeout,
                           const sigset_t *mask)
{
    const int ready = real().ppoll(fds, count, timeout, mask);
    if (ready > 0)
        adjustPollResults(fds, count);
    return ready;
}

// Wine's capture driver looks at a node before it opens it; an alias shows the real node.
VIRTUAL_V4L2_API int stat(const char *path, struct stat *info) __THROW
{
    std::string node;
    // The string is declared outside this condition because path points into it until the real
    // call returns.
    if (aliasedCapturePath(path, &node))
        path = node.c_str();
    static const auto nextStat = next<int (*)(const char *, struct stat *)>("stat");
    return nextStat(path, info);
}

// libv4l2, through which Wine's capture filter reaches a camera, opens and controls devices with
// raw system calls. A handler may itself end up in syscall(); the guard sends such nested calls
// straight on.
VIRTUAL_V4L2_API long syscall(long number, ...)
{
    va_list arguments;
    va_start(arguments, number);
    // Six is the most arguments a Linux system call takes. All are read and passed on, and the
    // kernel ignores those the call does not use.
    long a[6];
    for (long &argument : a)
        argument = va_arg(arguments, long);
    va_end(arguments);
    // One flag per thread, so that a handler at work in one thread does not send another thread's
    // calls past the cameras.
    static thread_local bool inside = false;
    if (!inside) {
        inside = true;
        struct Leave
        {
            ~Leave() { inside = false; }
        } leave;
        // Meaningful only for close and ioctl, whose first argument is a descriptor; open has its
        // path there and mmap its address.
        const int fd = int(a[0]);
        int result = -1;
        switch (number) {
        case SYS_openat: {
            const auto *path = reinterpret_cast<const char *>(a[1]);
            if (path && path[0] == '/' && openIfOurs(path, int(a[2]), &result))
                return result;
            break;
        }
#ifdef SYS_open
        case SYS_open:
            if (openIfOurs(reinterpret_cast<const char *>(a[0]), int(a[1]), &result))
                return result;
            break;
#endif
        case SYS_close:
            if (mayBeOurs(fd) && closeIfOurs(fd))
                return 0;
            break;
        case SYS_ioctl:
            if (mayBeOurs(fd))
                return ioctlOnOurs(fd, static_cast<unsigned long>(a[1]),
                                   reinterpret_cast<void *>(a[2]));
            break;
        case SYS_mmap:
            // mmap has its descriptor fifth. A failure needs no translation: MAP_FAILED cast to
            // long is -1, which is also what syscall() returns on error.
            if (int(a[4]) >= 0 && mayBeOurs(int(a[4])))
                return reinterpret_cast<long>(mmapOnOurs(reinterpret_cast<void *>(a[0]),
                                                         size_t(a[1]), int(a[2]), int(a[3]),
                                                         int(a[4]), off_t(a[5])));
            break;
        default:
            break;
        }
    }
    // Our mappings are ordinary memory: munmap and every other call go on unchanged.
    static const auto nextSyscall = next<long (*)(long, ...)>("syscall");
    return nextSyscall(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

// On 64-bit systems the large-file variants are the same calls.
VIRTUAL_V4L2_API int open64(const char *, int, ...) __attribute__((alias("open")));
// Callers built for large files link to the 64-bit names; without these aliases their calls would
// pass the cameras by. An alias must name a function defined in this same source file.
VIRTUAL_V4L2_API int openat64(int, const char *, int, ...) __attribute__((alias("openat")));
VIRTUAL_V4L2_API int __open64_2(const char *, int) __attribute__((alias("__open_2")));
VIRTUAL_V4L2_API int __openat64_2(int, const char *, int) __attribute__((alias("__openat_2")));
VIRTUAL_V4L2_API void *mmap64(void *, size_t, int, int, int, off64_t) __THROW
    __attribute__((alias("mmap")));
VIRTUAL_V4L2_API int fcntl64(int, int, ...) __attribute__((alias("fcntl")));
VIRTUAL_V4L2_API int stat64(const char *, struct stat64 *) __THROW __attribute__((alias("stat")));

} // extern "C"
