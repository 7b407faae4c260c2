// What a --source argument becomes, the pipeline each kind of source runs,
// the retry pauses and the camera listing, checked without a camera.
#include <gtest/gtest.h>
#include <gst/gst.h>

#include <QDir>

#include "capture/Cameras.h"
#include "capture/GstCaptureDriver.h"
#include "capture/Gstreamer.h"
#include "capture/SourcePipeline.h"

namespace earsight {
namespace {

using Kind = CaptureSource::Kind;

// The "gst:" prefix counts only at the very start, so "/videos/gst:odd name.mp4" stays a media
// file. It is also the one prefix cut off: the other kinds keep the argument whole as their
// location. Schemes match in any letter case, as the HTTPS row shows.
TEST(CaptureSource, AnArgumentNamesItsKind) {
  const struct {
    const char* argument;
    Kind kind;
    const char* location;
  } cases[] = {
      {"street.avi", Kind::Media, "street.avi"},
      {"/videos/gst:odd name.mp4", Kind::Media, "/videos/gst:odd name.mp4"},
      {"file:///videos/street.avi", Kind::Media, "file:///videos/street.avi"},
      {"http://192.168.1.20:8080/video", Kind::HttpStream, "http://192.168.1.20:8080/video"},
      {"HTTPS://cam.local/mjpg", Kind::HttpStream, "HTTPS://cam.local/mjpg"},
      {"rtsp://192.168.1.20:8554/live", Kind::RtspStream, "rtsp://192.168.1.20:8554/live"},
      {"rtsps://cam.local/live", Kind::RtspStream, "rtsps://cam.local/live"},
      {"gst:videotestsrc is-live=true", Kind::Pipeline, "videotestsrc is-live=true"},
  };
  for (const auto& c : cases) {
    const CaptureSource source = SourceFromArgument(QString::fromUtf8(c.argument));
    EXPECT_EQ(source.kind, c.kind) << c.argument;
    EXPECT_EQ(source.location, QString::fromUtf8(c.location)) << c.argument;
  }
}

// A plan has two parts: a description to be parsed, and a location kept beside it with the name of
// the property that takes it. So a path or URL never becomes part of the pipeline text, except for
// a "gst:" source, whose location is itself the description and whose property is therefore empty.
TEST(CaptureSource, EachKindRunsItsOwnPipelineIntoTheSameSink) {
  const QString liveTail = FrameSinkTail(false), pacedTail = FrameSinkTail(true);
  const struct {
    CaptureSource source;
    const char* head;  // what comes before the program's sink
    // True for files and described pipelines, whose frames are held to their timestamps; false for
    // the camera and the network streams, whose frames are handed on as they arrive.
    bool paced;        // the sink keeps the clock
    const char* property;
    QString location;
  } cases[] = {
      {{Kind::Camera, {}, {}}, "v4l2src name=source ! decodebin", false, "device", QStringLiteral("/dev/video2")},
      {{Kind::Media, QStringLiteral("file:///v/a.avi"), {}}, "uridecodebin name=source", true, "uri",
       QStringLiteral("file:///v/a.avi")},
      {{Kind::HttpStream, QStringLiteral("http://h:8080/video"), {}},
       "souphttpsrc name=source is-live=true do-timestamp=true retries=0 ! multipartdemux name=demux single-stream=true ! "
       "jpegdec name=decoder",
       false, "location", QStringLiteral("http://h:8080/video")},
      {{Kind::RtspStream, QStringLiteral("rtsp://h:8554/live"), {}},
       "rtspsrc name=source latency=50 drop-on-latency=true ! decodebin", false, "location",
       QStringLiteral("rtsp://h:8554/live")},
      {{Kind::Pipeline, QStringLiteral("videotestsrc pattern=ball"), {}}, "videotestsrc pattern=ball", true, "", {}},
  };
  for (const auto& c : cases) {
    // Every kind is given the same device path, but only the camera row, whose own location is
    // empty, expects it back.
    const SourcePipeline plan = PipelineFor(c.source, QStringLiteral("/dev/video2"));
    // The tail here comes from FrameSinkTail itself, so this proves only the joining; the text of
    // the tail is pinned down after the loop.
    EXPECT_EQ(plan.description, QString::fromUtf8(c.head) + QStringLiteral(" ! ") + (c.paced ? pacedTail : liveTail))
        << c.head;
    EXPECT_EQ(plan.locationProperty, QByteArray(c.property)) << c.head;
    EXPECT_EQ(plan.location, c.location) << c.head;
  }
  // With max-buffers=1 and drop=true the sink holds one frame and a newer one replaces it, so a
  // slow reader gets the latest picture and not a backlog.
  EXPECT_EQ(liveTail,
            QStringLiteral("videoconvert ! videoscale ! videoconvert ! video/x-raw,format=BGRx,width=352,height=288 ! "
                           "appsink name=frames max-buffers=1 drop=true enable-last-sample=false sync=false"));
  EXPECT_TRUE(pacedTail.endsWith(QLatin1String(" sync=true")));
}

// A plain path is made absolute against the current directory and escaped: an unescaped # would
// begin a URI fragment and cut the file name short. What already has a scheme passes through
// unchanged.
TEST(CaptureSource, AFilePathBecomesAnAbsoluteUri) {
  const struct {
    QString location, uri;
  } cases[] = {
      {QStringLiteral("/videos/street.avi"), QStringLiteral("file:///videos/street.avi")},
      {QStringLiteral("/videos/a street #2.avi"), QStringLiteral("file:///videos/a%20street%20%232.avi")},
      {QStringLiteral("street.avi"), QStringLiteral("file://") + QDir::currentPath() + QStringLiteral("/street.avi")},
      {QStringLiteral("file:///videos/street.avi"), QStringLiteral("file:///videos/street.avi")},
      {QStringLiteral("https://example.org/street.mp4"), QStringLiteral("https://example.org/street.mp4")},
  };
  for (const auto& c : cases) EXPECT_EQ(MediaUri(c.location), c.uri) << c.location.toStdString();
}

// Entries are merged by frame size across formats, with rates in the order first met: 30, 15 from
// YUY2 and then 30, 60 from JPEG give "30, 15, 60". Caps without a rate list the size alone, and
// caps without a size list nothing.
TEST(Cameras, ModesListEachFrameSizeWithTheRatesOfAllItsFormats) {
  // GStreamer must be initialised before any caps are parsed; an empty string means it started.
  ASSERT_EQ(StartGstreamer(), QString());
  const struct {
    const char* caps;
    QStringList modes;
  } cases[] = {
      {"video/x-raw, format=YUY2, width=640, height=480, framerate={ 30/1, 15/1 }; "
       "image/jpeg, width=640, height=480, framerate={ 30/1, 60/1 }; "
       "image/jpeg, width=1280, height=720, framerate=10/1",
       {QStringLiteral("640x480 at 30, 15, 60 fps"), QStringLiteral("1280x720 at 10 fps")}},
      {"video/x-raw, format=NV12, width=320, height=240, framerate=15/2",
       {QStringLiteral("320x240 at 7.5 fps")}},
      {"video/x-raw, format=YUY2, width=[ 160, 1920 ], height=[ 120, 1080 ], framerate=[ 5/1, 30/1 ]",
       {QStringLiteral("160x120 to 1920x1080 at 5 to 30 fps")}},
      {"video/x-raw, format=GRAY8, width=160, height=120", {QStringLiteral("160x120")}},
      {"video/x-raw, format=YUY2", {}},
      {"ANY", {}},
      {"EMPTY", {}},
  };
  for (const auto& c : cases) {
    GstCaps* caps = gst_caps_from_string(c.caps);
    // Null would mean the text did not parse; "EMPTY" still gives a caps object, one with no
    // structures.
    ASSERT_NE(caps, nullptr) << c.caps;
    EXPECT_EQ(CameraModes(caps), c.modes) << c.caps;
    // The parsed caps belong to the test, which releases them once the modes have been compared.
    gst_caps_unref(caps);
  }
  EXPECT_EQ(CameraModes(nullptr), QStringList());
}

// The index is the position in the list, not the device's number: /dev/video2 comes second and
// gets 1. A camera without modes still gets its own line.
TEST(Cameras, TheListingGivesIndexNamePathAndModes) {
  EXPECT_EQ(CameraListing({}),
            QStringLiteral("no camera found; the program will use the fallback picture or a --source video\n"));
  const std::vector<CameraDevice> cameras = {
      {QStringLiteral("Integrated Camera: Integrated C"), QStringLiteral("/dev/video0"),
       {QStringLiteral("640x480 at 30, 15 fps"), QStringLiteral("1280x720 at 10 fps")}},
      {QStringLiteral("USB Video"), QStringLiteral("/dev/video2"), {}},
  };
  EXPECT_EQ(CameraListing(cameras), QStringLiteral("0\tIntegrated Camera: Integrated C\t/dev/video0\n"
                                                   "\t640x480 at 30, 15 fps\n"
                                                   "\t1280x720 at 10 fps\n"
                                                   "1\tUSB Video\t/dev/video2\n"));
}

}  // namespace
}  // namespace earsight
