// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/backendquirks.h"
#include "backend/recordingbackends.h"

#include <QTemporaryDir>
#include <QTest>

#include <gst/gst.h>
#include <gst/pbutils/encoding-profile.h>

namespace {

// A playing pipeline whose tee a live source feeds, as the camera and the microphone feed theirs;
// the source is a pad the test pushes from, so that it sees what the tee answers.
class PlayingTee
{
public:
    PlayingTee()
        : m_pipeline(gst_pipeline_new("pipeline"))
        , m_tee(gst_element_factory_make("tee", "tee"))
        , m_source(gst_pad_new("source", GST_PAD_SRC))
    {
        g_object_set(m_tee, "allow-not-linked", TRUE, nullptr);
        gst_bin_add(GST_BIN(m_pipeline), m_tee);
        gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
        GstPad *teeSink = gst_element_get_static_pad(m_tee, "sink");
        gst_pad_set_active(m_source, TRUE);
        gst_pad_link(m_source, teeSink);
        gst_object_unref(teeSink);
        gst_pad_push_event(m_source, gst_event_new_stream_start("source"));
        GstCaps *caps = gst_caps_new_empty_simple("application/x-test");
        gst_pad_push_event(m_source, gst_event_new_caps(caps));
        gst_caps_unref(caps);
        GstSegment segment;
        gst_segment_init(&segment, GST_FORMAT_TIME);
        gst_pad_push_event(m_source, gst_event_new_segment(&segment));
    }
    ~PlayingTee()
    {
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_source);
        gst_object_unref(m_pipeline);
    }

    GstBin *bin() const { return GST_BIN(m_pipeline); }
    GstElement *tee() const { return m_tee; }
    GstFlowReturn push()
    {
        return gst_pad_push(m_source, gst_buffer_new_allocate(nullptr, 16, nullptr));
    }

private:
    GstElement *m_pipeline;
    GstElement *m_tee;
    GstPad *m_source;
};

GstState stateOf(GstElement *element)
{
    GstState state = GST_STATE_VOID_PENDING;
    gst_element_get_state(element, &state, nullptr, GST_SECOND);
    return state;
}

} // namespace

class TestRecordingBranch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void branchTakesTheFirstBuffer_data();
    void branchTakesTheFirstBuffer();
    void encoderAndFileStartAsTheyJoin();
};

void TestRecordingBranch::initTestCase()
{
    BackendQuirks quirks;
    quirks.writesMp4IndexOnlyAtEnd = true;
    prepareGStreamerRecordingPipelines(quirks);
}

void TestRecordingBranch::branchTakesTheFirstBuffer_data()
{
    QTest::addColumn<QByteArray>("filter");
    QTest::newRow("picture") << QByteArray("encoderVideoCapsFilter");
    QTest::newRow("sound") << QByteArray("encoderAudioCapsFilter");
}

// The recorder's branch joins the running stream as Qt 6.4 adds it: caps filter added, linked to
// the (started) encoder and to the tee, and only then started. The source's next buffer must not
// come back refused: a live source stops on that for good.
void TestRecordingBranch::branchTakesTheFirstBuffer()
{
    QFETCH(QByteArray, filter);
    PlayingTee stream;
    QCOMPARE(stream.push(), GST_FLOW_OK);

    GstElement *encoder = gst_element_factory_make("fakesink", "encoder");
    g_object_set(encoder, "sync", FALSE, "async", FALSE, nullptr);
    gst_bin_add(stream.bin(), encoder);
    gst_element_sync_state_with_parent(encoder);
    GstElement *caps = gst_element_factory_make("capsfilter", filter.constData());
    gst_bin_add(stream.bin(), caps);
    QVERIFY(gst_element_link(caps, encoder));
    GstPad *teeSource = gst_element_request_pad_simple(stream.tee(), "src_%u");
    GstPad *capsSink = gst_element_get_static_pad(caps, "sink");
    QCOMPARE(gst_pad_link(teeSource, capsSink), GST_PAD_LINK_OK);
    gst_object_unref(capsSink);
    gst_object_unref(teeSource);

    QCOMPARE(stream.push(), GST_FLOW_OK);
    gst_element_set_state(caps, GST_STATE_PLAYING);
    QCOMPARE(stream.push(), GST_FLOW_OK);
}

// The encodebin and its file sink run from the moment they join, before Qt links them.
void TestRecordingBranch::encoderAndFileStartAsTheyJoin()
{
    QTemporaryDir folder;
    PlayingTee stream;
    GstElement *encodeBin = gst_element_factory_make("encodebin", "encodebin");
    QVERIFY(encodeBin);
    // MP4 with H.264, as the recorder asks for.
    GstCaps *container = gst_caps_from_string("video/quicktime,variant=iso");
    GstCaps *video = gst_caps_from_string("video/x-h264");
    GstEncodingContainerProfile *profile
        = gst_encoding_container_profile_new("mp4", nullptr, container, nullptr);
    gst_encoding_container_profile_add_profile(
        profile, GST_ENCODING_PROFILE(gst_encoding_video_profile_new(video, nullptr, nullptr, 0)));
    gst_caps_unref(video);
    gst_caps_unref(container);
    g_object_set(encodeBin, "profile", profile, nullptr);
    gst_encoding_profile_unref(profile);
    GstPad *videoPad = gst_element_request_pad_simple(encodeBin, "video_%u");
    QVERIFY(videoPad);
    gst_object_unref(videoPad);
    GstElement *file = gst_element_factory_make("filesink", "filesink");
    g_object_set(file, "location", qPrintable(folder.filePath("recording.mp4")), "async", FALSE,
                 nullptr);
    gst_bin_add_many(stream.bin(), encodeBin, file, nullptr);
    QCOMPARE(stateOf(encodeBin), GST_STATE_PLAYING);
    QCOMPARE(stateOf(file), GST_STATE_PLAYING);
}

QTEST_GUILESS_MAIN(TestRecordingBranch)
#include "tst_recordingbranch.moc"
