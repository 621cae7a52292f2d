// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "virtualv4l2camera.h"

#include <poll.h>
#include <sys/types.h>

#include <string>

// Internals shared by the interposed entry points, the device emulation and the node records.
namespace VirtualV4l2::detail {

// The next definitions of the interposed functions: libc's, or a sanitizer's in front of it.
struct RealCalls
{
    int (*open)(const char *, int, ...);
    int (*close)(int);
    int (*dup)(int);
    int (*dup2)(int, int);
    int (*dup3)(int, int, int);
    int (*fcntl)(int, int, ...);
    int (*ioctl)(int, unsigned long, ...);
    void *(*mmap)(void *, size_t, int, int, int, off_t);
    int (*poll)(struct pollfd *, nfds_t, int);
    int (*ppoll)(struct pollfd *, nfds_t, const struct timespec *, const sigset_t *);
};
const RealCalls &real();

// Whether fd may be a descriptor of ours: a cheap test for every call the process makes.
bool mayBeOurs(int fd);
// Whether the path names a node of this process; if so, opens it (fd, or -1 with errno).
// The real node behind an alias (answerCaptureAlso), for the calls that look at the path only.
bool aliasedCapturePath(const char *path, std::string *node);
bool openIfOurs(const char *path, int flags, int *result);
// Closes a descriptor of ours; false if it is not one.
bool closeIfOurs(int fd);
// A dup of a descriptor of ours shares its open file, as in the kernel.
void addDuplicate(int fd, int duplicate);
// 0 or -1 with errno.
int ioctlOnOurs(int fd, unsigned long request, void *argument);
void *mmapOnOurs(void *address, size_t length, int protection, int flags, int fd, off_t offset);
// Adds what the kernel reports for a gone device (POLLERR|POLLHUP) and drops writability.
void adjustPollResults(struct pollfd *fds, nfds_t count);

// The nodes of one camera: /dev/videoN for capture and /dev/videoN+1 for metadata.
struct NodePair
{
    int number = -1;
    std::string capture;
    std::string metadata;
};
// Claims a free pair (record first, then mknod); removes pairs whose owner process is gone.
bool claimNodePair(NodePair *pair, std::string *error);
void releaseNodePair(const NodePair &pair);
std::string nodeUnavailableReason();

} // namespace VirtualV4l2::detail
