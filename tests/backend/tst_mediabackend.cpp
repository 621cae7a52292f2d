// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/backendquirks.h"
#include "backend/mediabackend.h"
#include "backend/mediabackendenvironment.h"

#include <QtTest>

// Covers how the media backend is determined and what follows from it. One group of tests feeds
// plain values, such as library paths, a requested name and a Qt version, to functions that map
// them to a backend, to its quirks and to environment settings, so they cover combinations other
// than the one installed. The last test asks the running process which plugin Qt really loaded.
// The declaration lets the enum serve as a column type in the data tables.
Q_DECLARE_METATYPE(MediaBackend)

// Which backend runs, and which workarounds follow from it.
class TestMediaBackend : public QObject
{
    Q_OBJECT

private slots:
    void pluginLibraries_data();
    void pluginLibraries();
    void defaults_data();
    void defaults();
    void quirks_data();
    void quirks();
    void environment_data();
    void environment();
    void theLoadedPluginDecides();
};

void TestMediaBackend::pluginLibraries_data()
{
    QTest::addColumn<QString>("path");
    // An int rather than the enum, so that one column can also express "no backend".
    QTest::addColumn<int>("backend"); // -1: not a media plugin

    const QString folder = QStringLiteral("/usr/lib/x86_64-linux-gnu/qt6/plugins/multimedia/");
    QTest::newRow("GStreamer plugin")
        << folder + "libgstreamermediaplugin.so" << int(MediaBackend::GStreamer);
    QTest::newRow("FFmpeg plugin")
        << folder + "libffmpegmediaplugin.so" << int(MediaBackend::FFmpeg);
    QTest::newRow("FFmpeg plugin on Windows")
        << QStringLiteral("C:/Qt/plugins/multimedia/ffmpegmediaplugin.dll")
        << int(MediaBackend::FFmpeg);
    // A media plugin of an unknown kind is still a plugin: it gives Other, not -1.
    QTest::newRow("another platform's plugin")
        << QStringLiteral("C:/Qt/plugins/multimedia/windowsmediaplugin.dll")
        << int(MediaBackend::Other);
    // The library's name contains "gstreamer" but is not the plugin's, so a loose search for the
    // word would give a wrong answer.
    QTest::newRow("GStreamer's own library is no plugin")
        << QStringLiteral("/usr/lib/x86_64-linux-gnu/libgstreamer-1.0.so.0") << -1;
    QTest::newRow("FFmpeg's own library is no plugin")
        << QStringLiteral("/usr/lib/x86_64-linux-gnu/libavcodec.so.61") << -1;
    // Only the file name may count. Here the plugin's name appears in the folder, while the
    // library itself is another one.
    QTest::newRow("a folder named after a plugin")
        << QStringLiteral("/opt/libffmpegmediaplugin/libQt6Core.so.6") << -1;
}

void TestMediaBackend::pluginLibraries()
{
    QFETCH(QString, path);
    QFETCH(int, backend);
    // An empty result becomes -1 for the comparison, a value the plugin rows do not use.
    const std::optional<MediaBackend> found = backendOfPluginLibrary(path);
    QCOMPARE(found ? int(*found) : -1, backend);
}

void TestMediaBackend::defaults_data()
{
    QTest::addColumn<QString>("requested");
    QTest::addColumn<int>("qtMinor");
    QTest::addColumn<MediaBackend>("backend");

    // Without a request the Qt version decides, and these two rows mark the border: 6.4 gives
    // GStreamer and 6.5 gives FFmpeg.
    QTest::newRow("Qt 6.4 without a request") << QString() << 4 << MediaBackend::GStreamer;
    QTest::newRow("Qt 6.5 without a request") << QString() << 5 << MediaBackend::FFmpeg;
    // A request overrides the version's default in both directions, as this row and the next one
    // show.
    QTest::newRow("Qt 6.8 asked for GStreamer") << "gstreamer" << 8 << MediaBackend::GStreamer;
    QTest::newRow("Qt 6.4 asked for FFmpeg") << "ffmpeg" << 4 << MediaBackend::FFmpeg;
    // A name that is neither of the two known backends gives Other instead of falling back to the
    // version's default.
    QTest::newRow("another backend asked for") << "android" << 8 << MediaBackend::Other;
}

void TestMediaBackend::defaults()
{
    QFETCH(QString, requested);
    QFETCH(int, qtMinor);
    QFETCH(MediaBackend, backend);
    QCOMPARE(defaultMediaBackend(requested, 6, qtMinor), backend);
}

void TestMediaBackend::quirks_data()
{
    QTest::addColumn<MediaBackend>("backend");
    QTest::addColumn<int>("qtMinor");
    QTest::addColumn<bool>("repeatsStartupCameras");
    QTest::addColumn<bool>("previewSinkMayStayPaused");
    QTest::addColumn<bool>("previewLatenessSkipsRecordedFrames");
    QTest::addColumn<bool>("tearsEncoderDownOnError");
    QTest::addColumn<bool>("reportsCameraErrorsToRecorderOnly");
    QTest::addColumn<bool>("encodesCameraSampling");
    // The recorder's encoder and muxer settings, mended on both backends in every Qt version.
    QTest::addColumn<bool>("recorderSettings");

    // The values follow the column order above. On GStreamer the first two quirks hold in 6.4 and
    // are gone in 6.8, while the next three hold in both. The FFmpeg rows do not differ between
    // versions.
    QTest::newRow("Qt 6.4 GStreamer")
        << MediaBackend::GStreamer << 4 << true << true << true << true << true << false << true;
    QTest::newRow("Qt 6.8 GStreamer")
        << MediaBackend::GStreamer << 8 << false << false << true << true << true << false << true;
    QTest::newRow("Qt 6.4 FFmpeg")
        << MediaBackend::FFmpeg << 4 << false << false << false << false << false << true << true;
    QTest::newRow("Qt 6.8 FFmpeg")
        << MediaBackend::FFmpeg << 8 << false << false << false << false << false << true << true;
    // For an unknown backend no workaround is applied at all.
    QTest::newRow("another backend")
        << MediaBackend::Other << 4 << false << false << false << false << false << false << false;
}

void TestMediaBackend::quirks()
{
    QFETCH(MediaBackend, backend);
    QFETCH(int, qtMinor);
    const BackendQuirks quirks = backendQuirks(backend, 6, qtMinor);
    // QTEST compares the value with the named column of the current row, so no QFETCH is needed
    // for it.
    QTEST(quirks.repeatsStartupCameras, "repeatsStartupCameras");
    QTEST(quirks.previewSinkMayStayPaused, "previewSinkMayStayPaused");
    QTEST(quirks.previewLatenessSkipsRecordedFrames, "previewLatenessSkipsRecordedFrames");
    QTEST(quirks.tearsEncoderDownOnError, "tearsEncoderDownOnError");
    QTEST(quirks.reportsCameraErrorsToRecorderOnly, "reportsCameraErrorsToRecorderOnly");
    QTEST(quirks.encodesCameraSampling, "encodesCameraSampling");
    // This field and the next share one column, so they must hold together in each row.
    QTEST(quirks.recordsWithFileEncoderSettings, "recorderSettings");
    QTEST(quirks.writesMp4IndexOnlyAtEnd, "recorderSettings");
    // These last two fields have no column; they are expected for FFmpeg alone, whatever the Qt
    // version.
    QCOMPARE(quirks.probesEveryHardwareDevice, backend == MediaBackend::FFmpeg);
    QCOMPARE(quirks.startsSoundAtFirstSample, backend == MediaBackend::FFmpeg);
}

void TestMediaBackend::environment_data()
{
    QTest::addColumn<MediaBackend>("backend");
    QTest::addColumn<QByteArrayList>("setByUser");
    QTest::addColumn<QStringList>("expected");

    // The expected lists name cuda and vaapi and leave VDPAU out.
    const QString decoding = "QT_FFMPEG_DECODING_HW_DEVICE_TYPES=cuda,vaapi";
    const QString encoding = "QT_FFMPEG_ENCODING_HW_DEVICE_TYPES=cuda,vaapi";
    QTest::newRow("GStreamer reads none")
        << MediaBackend::GStreamer << QByteArrayList {} << QStringList {};
    QTest::newRow("FFmpeg without VDPAU")
        << MediaBackend::FFmpeg << QByteArrayList {} << QStringList {decoding, encoding};
    // A variable the user has set must be missing from the result, while the other one is still
    // supplied. The two are handled independently.
    QTest::newRow("the user's choice stays")
        << MediaBackend::FFmpeg << QByteArrayList {"QT_FFMPEG_DECODING_HW_DEVICE_TYPES"}
        << QStringList {encoding};
}

void TestMediaBackend::environment()
{
    QFETCH(MediaBackend, backend);
    QFETCH(QByteArrayList, setByUser);
    QFETCH(QStringList, expected);
    QStringList settings;
    // Stands in for a look at the real environment, so variables set on the test machine cannot
    // change the result.
    const auto isSet = [&setByUser](const QByteArray &name) { return setByUser.contains(name); };
    for (const EnvironmentSetting &setting :
         mediaBackendEnvironment(backendQuirks(backend, 6, 8), isSet))
        settings << QString::fromLatin1(setting.name + '=' + setting.value);
    // Lists are compared in order, so the decoding variable has to come before the encoding one.
    QCOMPARE(settings, expected);
}

void TestMediaBackend::theLoadedPluginDecides()
{
    // CTest names the backend; the answer must come from the plugin Qt loaded for it.
    const QString requested = qEnvironmentVariable("QT_MEDIA_BACKEND");
    // Without a named backend there is nothing to compare the answer with.
    if (requested.isEmpty())
        QSKIP("QT_MEDIA_BACKEND is not set");
    QCOMPARE(mediaBackendName(activeMediaBackend()), requested);
    bool pluginSeen = false;
    // Libraries that are no media plugin give an empty optional, which never equals a backend. At
    // least one loaded library must therefore be the plugin of the backend reported as active.
    for (const QString &path : loadedLibraryPaths())
        pluginSeen = pluginSeen || backendOfPluginLibrary(path) == activeMediaBackend();
    QVERIFY(pluginSeen);
}

QTEST_GUILESS_MAIN(TestMediaBackend)
#include "tst_mediabackend.moc"
