// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/virtualmicrophones.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <cmath>

#include <signal.h>
#include <sys/prctl.h>

namespace {

// Runs a private PulseAudio daemon out of a temporary folder and steers it with pactl. The
// constructor writes the daemon's script, a client configuration and a click, starts the daemon,
// waits for its socket, and only then points this process at it through the environment; a failed
// step leaves its reason in m_unavailable. Microphone i is a source fed by the monitor of a null
// sink, so what is played into lumivia_speaker_i is heard on lumivia_mic_i. The later calls find a
// microphone by that index.
constexpr int kRate = 48000;

// The outer quotes keep a description with spaces together as one module argument, and the inner
// ones hold the property's value. The text is put in without escaping.
QString quoted(const QString &text)
{
    return QStringLiteral("\"device.description='%1'\"").arg(text);
}

// A mono 16-bit WAV file holding a 10 ms burst at full scale.
QByteArray clickWave()
{
    // 480 samples, so 960 bytes of sound. At 1000 Hz that is ten whole cycles.
    constexpr int kSamples = kRate / 100;
    QByteArray samples;
    for (int i = 0; i < kSamples; ++i) {
        // The peak of 32000 stays within the 32767 a qint16 can hold.
        const auto value = qint16(std::lround(32000 * std::sin(2 * M_PI * 1000 * i / kRate)));
        samples.append(char(value & 0xff)).append(char((value >> 8) & 0xff));
    }
    // Lowest byte first, as WAV wants it: 48000 in four bytes becomes 80 BB 00 00.
    const auto little = [](quint32 value, int bytes) {
        QByteArray out;
        for (int i = 0; i < bytes; ++i)
            out.append(char((value >> (8 * i)) & 0xff));
        return out;
    };
    const auto le32 = [&](quint32 value) { return little(value, 4); };
    const auto le16 = [&](quint16 value) { return little(value, 2); };
    // The RIFF size counts what follows that field: 36 bytes of headers and 960 of samples make
    // 996. The format chunk says PCM, one channel, 96000 bytes a second, 2 bytes a frame and 16
    // bits a sample.
    return "RIFF" + le32(36 + samples.size()) + "WAVEfmt " + le32(16) + le16(1) + le16(1)
        + le32(kRate) + le32(kRate * 2) + le16(2) + le16(16) + "data" + le32(samples.size())
        + samples;
}

} // namespace

VirtualMicrophones::VirtualMicrophones(const QStringList &cameraNames)
{
    const QString daemon = QStandardPaths::findExecutable("pulseaudio");
    if (daemon.isEmpty() || QStandardPaths::findExecutable("pactl").isEmpty()) {
        m_unavailable = QStringLiteral("pulseaudio and pactl are missing (scripts/install-deps.sh "
                                       "test installs them)");
        return;
    }
    const QDir dir(m_dir.path());
    const QString socket = dir.filePath("native");
    QStringList descriptions;
    for (const QString &name : cameraNames)
        descriptions << cameraMicrophoneDescription(name);
    // Last in the list, so its index is the number of cameras: with two cameras the microphones
    // are 0, 1 and the desk's 2.
    descriptions << deskMicrophoneDescription();
    QStringList script;
    for (int i = 0; i < descriptions.size(); ++i) {
        script << QStringLiteral("load-module module-null-sink sink_name=lumivia_speaker_%1 "
                                 "rate=%2 channels=1 channel_map=mono sink_properties=%3")
                      .arg(i)
                      .arg(kRate)
                      .arg(quoted(QStringLiteral("Lumivia Speaker %1").arg(i)))
               << QStringLiteral("load-module module-remap-source source_name=lumivia_mic_%1 "
                                 "master=lumivia_speaker_%1.monitor channels=1 channel_map=mono "
                                 "source_properties=%2")
                      .arg(i)
                      .arg(quoted(descriptions.at(i)));
    }
    script
        // Last: once its socket is there, everything above is loaded.
        << QStringLiteral("load-module module-native-protocol-unix auth-anonymous=1 socket=%1")
               .arg(socket);
    QFile scriptFile(dir.filePath("default.pa"));
    QFile clientConfig(dir.filePath("client.conf"));
    QFile click(dir.filePath("click.wav"));
    if (!scriptFile.open(QIODevice::WriteOnly) || !clientConfig.open(QIODevice::WriteOnly)
        || !click.open(QIODevice::WriteOnly)) {
        m_unavailable = QStringLiteral("cannot write into %1").arg(dir.path());
        return;
    }
    scriptFile.write(script.join('\n').toUtf8() + '\n');
    // Closing flushes the text to the file, which the daemon reads as it starts.
    scriptFile.close();
    // A client that finds no server must not start the user's own.
    clientConfig.write("autospawn = no\n");
    clientConfig.close();
    click.write(clickWave());
    click.close();

    // Only the daemon gets these values. They keep its runtime and state files in the temporary
    // folder, away from the user's own sound server.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", dir.path());
    environment.insert("PULSE_RUNTIME_PATH", dir.filePath("runtime"));
    environment.insert("PULSE_STATE_PATH", dir.filePath("state"));
    m_daemon.setProcessEnvironment(environment);
    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A test that crashes takes its daemon with it.
    m_daemon.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_daemon.setStandardOutputFile(QProcess::nullDevice());
    // -n skips the default script, so only the modules written above are loaded. Staying in the
    // foreground keeps the daemon a direct child that the destructor can stop, and the negative
    // idle time keeps it up with no client connected.
    m_daemon.start(daemon,
                   {"-n", "-F", scriptFile.fileName(), "--daemonize=no", "--exit-idle-time=-1",
                    "--disallow-exit", "--use-pid-file=no", "--log-level=error"});
    // The wait can also end because the process is no longer open, so the socket is looked for
    // once more to tell success from failure.
    if (!QTest::qWaitFor([&] { return QFile::exists(socket) || !m_daemon.isOpen(); }, 10000)
        || !QFile::exists(socket)) {
        m_unavailable = QStringLiteral("pulseaudio did not start");
        return;
    }
    // Set only now, so a daemon that did not start leaves this process's variables alone. The
    // pactl runs from here on inherit them.
    qputenv("PULSE_SERVER", ("unix:" + socket).toLocal8Bit());
    qputenv("PULSE_CLIENTCONFIG", QFile::encodeName(clientConfig.fileName()));
    QProcess upload;
    // Stored in the daemon under the name that click() plays.
    upload.start("pactl", {"upload-sample", click.fileName(), "lumivia_click"});
    if (!upload.waitForFinished() || upload.exitCode() != 0)
        m_unavailable = QStringLiteral("the click could not be loaded into pulseaudio");
}

// Asks first and kills after five seconds. The last wait sees the process gone before m_dir,
// destroyed after m_daemon, removes the folder it works in.
VirtualMicrophones::~VirtualMicrophones()
{
    if (m_daemon.state() == QProcess::NotRunning)
        return;
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(5000))
        m_daemon.kill();
    m_daemon.waitForFinished();
}

QString VirtualMicrophones::cameraMicrophoneDescription(const QString &cameraName)
{
    return cameraName + QStringLiteral(" Analog Mono");
}

QString VirtualMicrophones::deskMicrophoneDescription()
{
    return QStringLiteral("Desk Microphone Analog Mono");
}

QByteArray VirtualMicrophones::pactl(const QStringList &arguments)
{
    QProcess process;
    process.start("pactl", arguments);
    if (!process.waitForFinished() || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return QByteArray();
    const QByteArray output = process.readAllStandardOutput();
    // Callers take a null array for failure, so a command that succeeds without printing anything
    // has to give an empty array that is not null.
    return output.isNull() ? QByteArray("") : output;
}

// Plays into the speaker, whose monitor feeds the microphone. True means that pactl accepted the
// request, not that the sound has been heard.
bool VirtualMicrophones::click(int microphone)
{
    return !pactl({"play-sample", "lumivia_click",
                   QStringLiteral("lumivia_speaker_%1").arg(microphone)})
                .isNull();
}

bool VirtualMicrophones::setSilenced(int microphone, bool silenced)
{
    // A source suspended by the user stays so, with its streams connected and given nothing.
    return !pactl({"suspend-source", QStringLiteral("lumivia_mic_%1").arg(microphone),
                   silenced ? "1" : "0"})
                .isNull();
}

// Unloads the microphone's source module but leaves its speaker. The module's number comes from
// pactl's list, where a line has the number, the module name and its arguments, parted by tabs.
bool VirtualMicrophones::unplug(int microphone)
{
    // The space at the end keeps microphone 1 from matching lumivia_mic_10.
    const QByteArray source
        = QStringLiteral("source_name=lumivia_mic_%1 ").arg(microphone).toUtf8();
    const QByteArray modules = pactl({"list", "short", "modules"});
    for (const QByteArray &line : modules.split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() > 2 && fields.at(2).startsWith(source))
            return !pactl({"unload-module", QString::fromLatin1(fields.at(0))}).isNull();
    }
    // Reached when the source is already gone, and also when the list could not be read, as a null
    // array has no line with three fields.
    return false;
}
