// SPDX-License-Identifier: GPL-3.0-or-later
#include "virtualv4l2_p.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace VirtualV4l2::detail {

namespace {

// The V4L2 character major. Minors equal the node number, far above the few a machine's real
// cameras take, so a foreign process that opens our node gets ENXIO, never someone's camera.
constexpr unsigned kVideoMajor = 81;
// Pairs start at even numbers: 100/101, 102/103 and so on up to 252/253. A pair at 254 would need
// 255, which is past kLastNode.
constexpr int kFirstNode = 100;
constexpr int kLastNode = 254;

// Processes find each other's claims through this folder, so they must all arrive at the same
// answer for the same machine.
std::string recordFolder()
{
    return access("/run", W_OK) == 0 ? "/run/lumivia-virtual-v4l2" : "/tmp/lumivia-virtual-v4l2";
}

std::string nodePath(int number)
{
    return "/dev/video" + std::to_string(number);
}

std::string recordPath(int number)
{
    return recordFolder() + "/video" + std::to_string(number);
}

// Removes a node only if it is still the character device we made.
void removeNode(int number)
{
    // lstat does not follow links, so a symbolic link under this name fails the S_ISCHR test and
    // is left alone. For number 100 the device has to be exactly 81:100.
    const std::string path = nodePath(number);
    struct stat info;
    if (lstat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode)
        && major(info.st_rdev) == kVideoMajor && int(minor(info.st_rdev)) == number)
        unlink(path.c_str());
}

// Returns 0 when the record is missing, empty or does not start with a number. The zeroed array
// and the one byte held back keep the text terminated for atol.
pid_t recordOwner(const std::string &path)
{
    const int fd = real().open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[32] = {};
    const ssize_t length = read(fd, text, sizeof text - 1);
    real().close(fd);
    return length > 0 ? pid_t(std::atol(text)) : 0;
}

void removeStalePairs()
{
    const std::string folder = recordFolder();
    DIR *records = opendir(folder.c_str());
    if (!records)
        return;
    while (const dirent *entry = readdir(records)) {
        int number = 0;
        if (std::sscanf(entry->d_name, "video%d", &number) != 1)
            continue;
        const std::string record = folder + "/" + entry->d_name;
        // Signal 0 delivers nothing and just tests whether the process exists. ESRCH alone proves
        // it is gone; EPERM, for example, means it lives under another user.
        const pid_t owner = recordOwner(record);
        // A record being written has no pid yet; it is no one's to remove.
        if (owner <= 0 || owner == getpid() || kill(owner, 0) == 0 || errno != ESRCH)
            continue;
        // The record goes last because it reserves the numbers: with it gone first, another
        // process could claim the pair and then lose its new nodes here.
        removeNode(number);
        removeNode(number + 1);
        unlink(record.c_str());
    }
    closedir(records);
}

// mknod fails if the path already exists, so a node made by someone else is never taken over.
bool makeNode(int number)
{
    return mknod(nodePath(number).c_str(), S_IFCHR | 0660, makedev(kVideoMajor, number)) == 0;
}

} // namespace

std::string nodeUnavailableReason()
{
    if (geteuid() != 0)
        return "making device nodes needs root (mknod in /dev)";
    if (access("/dev", W_OK) != 0)
        return std::string("/dev is not writable: ") + std::strerror(errno);
    // Containers may refuse mknod even to root.
    const std::string probe = "/dev/.lumivia-virtual-v4l2-" + std::to_string(getpid());
    // The probe uses minor 255, outside the range of the pairs. EEXIST is accepted, and the
    // leftover probe is removed by the unlink below.
    if (mknod(probe.c_str(), S_IFCHR | 0600, makedev(kVideoMajor, kLastNode + 1)) != 0
        && errno != EEXIST)
        return std::string("mknod in /dev fails: ") + std::strerror(errno);
    unlink(probe.c_str());
    return {};
}

// Fills pair on success alone and error on failure alone; error is written without a null check,
// so callers must pass a valid pointer.
bool claimNodePair(NodePair *pair, std::string *error)
{
    const std::string reason = nodeUnavailableReason();
    if (!reason.empty()) {
        *error = reason;
        return false;
    }
    // The result is ignored because the folder normally exists already. If it cannot be made, no
    // record opens and the loop runs out.
    mkdir(recordFolder().c_str(), 0755);
    removeStalePairs();
    for (int number = kFirstNode; number + 1 <= kLastNode; number += 2) {
        // The record is the claim: whoever creates it owns both numbers.
        const std::string record = recordPath(number);
        // O_EXCL makes creation atomic, so of two processes trying the same number one gets the
        // record and the other moves on to the next pair.
        const int fd = real().open(record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            continue;
        const std::string pid = std::to_string(getpid()) + "\n";
        const bool written = write(fd, pid.data(), pid.size()) == ssize_t(pid.size());
        real().close(fd);
        // A record left without a pid would block its number for good, since removeStalePairs
        // skips records with no owner.
        if (!written) {
            unlink(record.c_str());
            continue;
        }
        if (!makeNode(number)) {
            unlink(record.c_str());
            continue;
        }
        // Here the first node is ours and is taken back too; when the first mknod fails, whatever
        // stands at that path is not.
        if (!makeNode(number + 1)) {
            removeNode(number);
            unlink(record.c_str());
            continue;
        }
        pair->number = number;
        pair->capture = nodePath(number);
        pair->metadata = nodePath(number + 1);
        return true;
    }
    *error = "no free node numbers between /dev/video" + std::to_string(kFirstNode)
        + " and /dev/video" + std::to_string(kLastNode);
    return false;
}

void releaseNodePair(const NodePair &pair)
{
    // A negative number marks a pair that was never claimed.
    if (pair.number < 0)
        return;
    removeNode(pair.number);
    removeNode(pair.number + 1);
    unlink(recordPath(pair.number).c_str());
}

} // namespace VirtualV4l2::detail
