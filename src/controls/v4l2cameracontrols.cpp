// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/v4l2cameracontrols.h"

#include "controls/devicecameracontrols.h"

#include <QCoreApplication>
#include <QFile>
#include <QtGlobal>

#include <algorithm>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <linux/videodev2.h>

namespace {

// The table writes the kernel's numbers down; these headers are where they come from. (No
// pointer test against null here: the sanitizer build cannot evaluate one at compile time.)
constexpr bool tableMatchesKernel(CameraControlId id, quint32 control, quint32 automatic)
{
    for (const CameraControlDefinition &definition : kCameraControls) {
        if (definition.id == id)
            return definition.v4l2Control == control && definition.v4l2AutoControl == automatic;
    }
    return false;
}
static_assert(tableMatchesKernel(Brightness, V4L2_CID_BRIGHTNESS, 0));
static_assert(tableMatchesKernel(Contrast, V4L2_CID_CONTRAST, 0));
static_assert(tableMatchesKernel(Hue, V4L2_CID_HUE, V4L2_CID_HUE_AUTO));
static_assert(tableMatchesKernel(Saturation, V4L2_CID_SATURATION, 0));
static_assert(tableMatchesKernel(Sharpness, V4L2_CID_SHARPNESS, 0));
static_assert(tableMatchesKernel(Gamma, V4L2_CID_GAMMA, 0));
static_assert(tableMatchesKernel(WhiteBalance, V4L2_CID_WHITE_BALANCE_TEMPERATURE,
                                 V4L2_CID_AUTO_WHITE_BALANCE));
static_assert(tableMatchesKernel(BacklightCompensation, V4L2_CID_BACKLIGHT_COMPENSATION, 0));
static_assert(tableMatchesKernel(Gain, V4L2_CID_GAIN, V4L2_CID_AUTOGAIN));
static_assert(tableMatchesKernel(Zoom, V4L2_CID_ZOOM_ABSOLUTE, 0));
static_assert(tableMatchesKernel(Exposure, V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CID_EXPOSURE_AUTO));
static_assert(tableMatchesKernel(Focus, V4L2_CID_FOCUS_ABSOLUTE, V4L2_CID_FOCUS_AUTO));

const QString kDeviceFolder = QStringLiteral("/dev");
constexpr int kOpenFlags = O_RDWR | O_NONBLOCK | O_CLOEXEC;

// Owns one open node and closes it on every path.
class NodeHandle
{
public:
    NodeHandle(V4l2Kernel *kernel, int fd)
        : m_kernel(kernel)
        , m_fd(fd)
    { }
    ~NodeHandle()
    {
        if (m_fd >= 0)
            m_kernel->closeNode(m_fd);
    }
    NodeHandle(const NodeHandle &) = delete;
    NodeHandle &operator=(const NodeHandle &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int ioctl(unsigned long request, void *argument) const
    {
        return m_kernel->ioctl(m_fd, request, argument);
    }

private:
    V4l2Kernel *m_kernel;
    int m_fd;
};

bool isUsableControl(const v4l2_queryctrl &query)
{
    constexpr quint32 unusable
        = V4L2_CTRL_FLAG_DISABLED | V4L2_CTRL_FLAG_READ_ONLY | V4L2_CTRL_FLAG_WRITE_ONLY;
    return (query.flags & unusable) == 0 && query.type != V4L2_CTRL_TYPE_CTRL_CLASS;
}

// What tells a node's camera from another that later takes the same node name.
struct NodeIdentity
{
    QByteArray card;
    QByteArray busInfo;
    bool operator==(const NodeIdentity &other) const
    {
        return card == other.card && busInfo == other.busInfo;
    }
    bool operator!=(const NodeIdentity &other) const { return !(*this == other); }
};

// A fixed-size text field of VIDIOC_QUERYCAP, up to its first zero byte.
template<std::size_t size> QByteArray capabilityText(const __u8 (&field)[size])
{
    const char *text = reinterpret_cast<const char *>(field);
    return QByteArray(text, int(qstrnlen(text, size)));
}

std::optional<NodeIdentity> identityOf(const NodeHandle &node)
{
    v4l2_capability capability {};
    if (node.ioctl(VIDIOC_QUERYCAP, &capability) != 0)
        return std::nullopt;
    return NodeIdentity {capabilityText(capability.card), capabilityText(capability.bus_info)};
}

// The node is opened for each call and closed after it: a descriptor held in between would keep a
// UVC camera powered while the preview is stopped (the driver lets it suspend after the last
// close).
class V4l2ControlDevice : public CameraControlDevice
{
public:
    V4l2ControlDevice(V4l2Kernel *kernel, QString path, NodeIdentity identity)
        : m_kernel(kernel)
        , m_path(std::move(path))
        , m_identity(std::move(identity))
    { }

    std::optional<CameraControlReading> readControl(int id) override
    {
        return onNode([&] { return read(id); }, std::optional<CameraControlReading>());
    }

    bool writeValue(int id, int value) override
    {
        return onNode(
            [&] {
                const CameraControlDefinition *definition = findCameraControl(id);
                return definition && switchToManual(*definition)
                    && setControl(definition->v4l2Control, value);
            },
            false);
    }

    // uvcvideo clamps a written value and rounds it to the step.
    int valueAfterWrite(int id, int requested) override
    {
        return onNode(
            [&] {
                const CameraControlDefinition *definition = findCameraControl(id);
                const std::optional<int> value
                    = definition ? getControl(definition->v4l2Control) : std::nullopt;
                return value.value_or(requested);
            },
            requested);
    }

    bool writeAutomatic(int id, bool automatic, int value) override
    {
        return onNode([&] { return writeMode(id, automatic, value); }, false);
    }

private:
    // Runs call on the node opened for it. A node that no longer answers as the bound camera
    // (unplugged, its name taken by another camera) gets no call: the answer is `failed`.
    template<typename Call, typename Result> Result onNode(Call call, Result failed)
    {
        NodeHandle node(m_kernel, m_kernel->openNode(m_path, kOpenFlags));
        if (!node.isOpen() || identityOf(node) != m_identity)
            return failed;
        m_node = &node;
        const Result result = call();
        m_node = nullptr;
        return result;
    }

    std::optional<CameraControlReading> read(int id) const
    {
        const CameraControlDefinition *definition = findCameraControl(id);
        if (!definition)
            return std::nullopt;
        const std::optional<v4l2_queryctrl> query = queryUsable(definition->v4l2Control);
        if (!query)
            return std::nullopt;
        const std::optional<int> value = getControl(definition->v4l2Control);
        if (!value)
            return std::nullopt;

        CameraControlReading reading;
        reading.minimum = query->minimum;
        reading.maximum = query->maximum;
        reading.step = query->step;
        reading.value = *value;
        if (hasPartner(*definition)) {
            reading.supportsAuto = partnerOffersAuto(*definition);
            if (const std::optional<int> mode = getControl(definition->v4l2AutoControl))
                reading.automatic = !isManualMode(*definition, *mode);
        }
        return reading;
    }

    bool writeMode(int id, bool automatic, int value) const
    {
        const CameraControlDefinition *definition = findCameraControl(id);
        if (!definition)
            return false;
        if (!automatic)
            return switchToManual(*definition) && setControl(definition->v4l2Control, value);
        if (!hasPartner(*definition))
            return false;
        const std::optional<int> mode = automaticMode(*definition);
        return mode && setControl(definition->v4l2AutoControl, *mode);
    }

    std::optional<v4l2_queryctrl> queryUsable(quint32 control) const
    {
        v4l2_queryctrl query {};
        query.id = control;
        if (m_node->ioctl(VIDIOC_QUERYCTRL, &query) != 0 || !isUsableControl(query))
            return std::nullopt;
        return query;
    }

    bool hasMenuEntry(quint32 control, quint32 index) const
    {
        v4l2_querymenu entry {};
        entry.id = control;
        entry.index = index;
        return m_node->ioctl(VIDIOC_QUERYMENU, &entry) == 0;
    }

    std::optional<int> getControl(quint32 control) const
    {
        v4l2_control current {};
        current.id = control;
        if (m_node->ioctl(VIDIOC_G_CTRL, &current) != 0)
            return std::nullopt;
        return current.value;
    }

    bool setControl(quint32 control, int value) const
    {
        v4l2_control request {};
        request.id = control;
        request.value = value;
        return m_node->ioctl(VIDIOC_S_CTRL, &request) == 0;
    }

    bool hasPartner(const CameraControlDefinition &definition) const
    {
        return definition.v4l2AutoKind != V4l2AutoKind::None
            && queryUsable(definition.v4l2AutoControl).has_value();
    }

    bool partnerOffersAuto(const CameraControlDefinition &definition) const
    {
        if (definition.v4l2AutoKind == V4l2AutoKind::Boolean)
            return true;
        return hasMenuEntry(definition.v4l2AutoControl, V4L2_EXPOSURE_MANUAL)
            && (hasMenuEntry(definition.v4l2AutoControl, V4L2_EXPOSURE_APERTURE_PRIORITY)
                || hasMenuEntry(definition.v4l2AutoControl, V4L2_EXPOSURE_AUTO));
    }

    static bool isManualMode(const CameraControlDefinition &definition, int mode)
    {
        if (definition.v4l2AutoKind == V4l2AutoKind::ExposureMenu)
            return mode == V4L2_EXPOSURE_MANUAL;
        return mode == 0;
    }

    std::optional<int> automaticMode(const CameraControlDefinition &definition) const
    {
        if (definition.v4l2AutoKind == V4l2AutoKind::Boolean)
            return 1;
        // Most UVC cameras offer aperture priority but not the full automatic mode.
        if (hasMenuEntry(definition.v4l2AutoControl, V4L2_EXPOSURE_APERTURE_PRIORITY))
            return V4L2_EXPOSURE_APERTURE_PRIORITY;
        if (hasMenuEntry(definition.v4l2AutoControl, V4L2_EXPOSURE_AUTO))
            return V4L2_EXPOSURE_AUTO;
        return std::nullopt;
    }

    // The mode switch and the value are two calls of their own: in one VIDIOC_S_EXT_CTRLS the
    // driver picks the order, and it writes the value first for white balance, focus and hue.
    // While the partner is automatic, current kernels refuse the value with EACCES and older
    // ones pass it to the camera, which may stall.
    bool switchToManual(const CameraControlDefinition &definition) const
    {
        if (!hasPartner(definition))
            return true;
        const std::optional<int> mode = getControl(definition.v4l2AutoControl);
        if (mode && isManualMode(definition, *mode))
            return true;
        const int manual
            = definition.v4l2AutoKind == V4l2AutoKind::ExposureMenu ? V4L2_EXPOSURE_MANUAL : 0;
        return setControl(definition.v4l2AutoControl, manual);
    }

    V4l2Kernel *m_kernel;
    QString m_path;
    NodeIdentity m_identity;
    const NodeHandle *m_node = nullptr; // open during a call
};

struct CaptureNode
{
    QString path;
    std::optional<QString> card; // nothing when the node could not be opened
};

class V4l2DeviceList : public CameraDeviceList
{
public:
    V4l2DeviceList(V4l2Kernel *kernel, std::vector<CaptureNode> nodes)
        : m_kernel(kernel)
        , m_nodes(std::move(nodes))
    { }

    bool next() override { return ++m_current < m_nodes.size(); }
    std::optional<QString> name() override { return m_nodes.at(m_current).card; }
    // Qt's FFmpeg backend lists a V4L2 camera under its node path.
    QByteArray deviceId() override { return QFile::encodeName(m_nodes.at(m_current).path); }

    std::unique_ptr<CameraControlDevice> bind() override
    {
        const QString &path = m_nodes.at(m_current).path;
        NodeHandle node(m_kernel, m_kernel->openNode(path, kOpenFlags));
        const std::optional<NodeIdentity> identity
            = node.isOpen() ? identityOf(node) : std::nullopt;
        if (!identity)
            return nullptr;
        return std::make_unique<V4l2ControlDevice>(m_kernel, path, *identity);
    }

private:
    V4l2Kernel *m_kernel;
    std::vector<CaptureNode> m_nodes;
    std::size_t m_current = std::size_t(-1);
};

class V4l2DeviceSystem : public CameraDeviceSystem
{
public:
    explicit V4l2DeviceSystem(std::unique_ptr<V4l2Kernel> kernel)
        : m_kernel(std::move(kernel))
    { }

    CameraDeviceListing listDevices() override
    {
        CameraDeviceListing listing;
        const std::optional<QStringList> entries = m_kernel->listFolder(kDeviceFolder);
        if (!entries) {
            listing.status = CameraDeviceListStatus::ListingFailed;
            return listing;
        }
        std::vector<CaptureNode> nodes;
        for (const QString &entry : v4l2VideoNodes(*entries)) {
            const QString path = kDeviceFolder + QLatin1Char('/') + entry;
            NodeHandle node(m_kernel.get(), m_kernel->openNode(path, kOpenFlags));
            // A node we may not open could be the camera; it stays in the walk without a name.
            if (!node.isOpen()) {
                nodes.push_back({path, std::nullopt});
                continue;
            }
            v4l2_capability capability {};
            if (node.ioctl(VIDIOC_QUERYCAP, &capability) != 0
                || !isV4l2CaptureNode(capability.capabilities, capability.device_caps))
                continue;
            nodes.push_back({path, v4l2CardName(capabilityText(capability.card))});
        }
        if (nodes.empty()) {
            listing.status = CameraDeviceListStatus::NoDevices;
            return listing;
        }
        listing.status = CameraDeviceListStatus::Listed;
        listing.devices = std::make_unique<V4l2DeviceList>(m_kernel.get(), std::move(nodes));
        return listing;
    }

    bool nameMatches(const QString &requested, const QString &deviceName) const override
    {
        return v4l2CardMatches(requested, deviceName);
    }

private:
    std::unique_ptr<V4l2Kernel> m_kernel;
};

QString withoutTrailingReplacements(QString name)
{
    while (name.endsWith(QChar::ReplacementCharacter))
        name.chop(1);
    return name;
}

} // namespace

QStringList v4l2VideoNodes(const QStringList &entries)
{
    std::vector<std::pair<quint64, QString>> nodes;
    const QLatin1String prefix("video");
    for (const QString &entry : entries) {
        if (!entry.startsWith(prefix) || entry.size() == prefix.size())
            continue;
        const QString digits = entry.mid(prefix.size());
        if (!std::all_of(digits.begin(), digits.end(),
                         [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }))
            continue;
        bool ok = false;
        const quint64 number = digits.toULongLong(&ok);
        if (ok)
            nodes.emplace_back(number, entry);
    }
    std::sort(nodes.begin(), nodes.end());
    QStringList sorted;
    for (const auto &node : nodes)
        sorted.append(node.second);
    return sorted;
}

bool isV4l2CaptureNode(quint32 capabilities, quint32 deviceCaps)
{
    // A UVC camera also exposes a metadata node with the same card name and the same
    // capabilities; only the node's own caps tell them apart.
    const quint32 caps = (capabilities & V4L2_CAP_DEVICE_CAPS) ? deviceCaps : capabilities;
    return (caps & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE)) != 0;
}

QString v4l2CardName(const QByteArray &card)
{
    QByteArray bytes = card.left(card.indexOf('\0') < 0 ? card.size() : card.indexOf('\0'));
    int lead = bytes.size() - 1;
    int continuations = 0;
    while (lead >= 0 && continuations < 3 && (uchar(bytes.at(lead)) & 0xC0) == 0x80) {
        --lead;
        ++continuations;
    }
    if (lead >= 0) {
        const uchar first = uchar(bytes.at(lead));
        const int length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
        if (length > 1 && continuations + 1 < length)
            bytes.truncate(lead);
    }
    return QString::fromUtf8(bytes);
}

bool v4l2CardMatches(const QString &requested, const QString &card)
{
    // The 32-byte field may cut a character in half; whoever decoded the name for the multimedia
    // layer may have kept the remnant as replacement characters.
    return QString::compare(withoutTrailingReplacements(requested),
                            withoutTrailingReplacements(card), Qt::CaseInsensitive)
        == 0;
}

std::unique_ptr<NativeCameraControls> createV4l2CameraControls(std::unique_ptr<V4l2Kernel> kernel)
{
    return std::make_unique<DeviceCameraControls>(
        std::make_unique<V4l2DeviceSystem>(std::move(kernel)),
        // Translated when the backend is made: the window creates it after the catalogue is in.
        CameraControlErrorTexts {
            QCoreApplication::translate("Controls", "无法读取 Linux 视频设备列表"),
            QCoreApplication::translate("Controls", "Linux 没有返回视频输入设备"),
            QCoreApplication::translate("Controls", "未找到与“%1”匹配的 V4L2 设备"),
            QCoreApplication::translate("Controls", "摄像头没有公开标准 UVC 控制参数")});
}
