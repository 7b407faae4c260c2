// The 'earsight analyse' command, run as a user runs it: the built program in a
// child process. Golden outputs pin every number of a pass on real images; when
// one differs, the output is written beside it as NAME.json.actual.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "AnalysisRig.h"
#include "acquisition/BitmapFile.h"
#include "acquisition/PixelReadout.h"
#include "support/BmpBuilder.h"
#include "support/Fakes.h"

namespace earsight::testing {
namespace {

const QString kStreetFrame = QStringLiteral(EARSIGHT_SOURCE_DIR "/assets/08.05.2007 - 17.33.19.bmp");
// This lies in the source tree, so the .actual files of failed cases appear there too, beside the
// golden ones.
const QString kGoldenDir = QStringLiteral(EARSIGHT_SOURCE_DIR "/tests/analysis/golden");
// A photograph shipped by Debian (package python-matplotlib-data).
const QString kPhoto = QStringLiteral("/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg");

// The exit code stays -1 when the program did not start, did not finish in time or crashed, so it
// cannot pass for one of the codes 0, 1 and 2 that the tests expect.
struct CommandRun {
  int exitCode = -1;
  QByteArray out;
  QByteArray err;
};

// Puts the subcommand in front of args and collects both output streams. The environment is taken
// by value, so the platform setting added here does not reach the caller's copy. The offscreen
// platform lets Qt run without a display.
CommandRun Analyse(const QStringList& args, QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) {
  QProcess process;
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  process.setProcessEnvironment(env);
  process.start(QStringLiteral(EARSIGHT_BINARY), QStringList{QStringLiteral("analyse")} + args);
  CommandRun run;
  // This is also false when the program could not be started. The failure is recorded without
  // ending the test, and a child still running is killed when process goes out of scope.
  if (!process.waitForFinished(60000)) {
    ADD_FAILURE() << "earsight analyse did not finish";
    return run;
  }
  // QProcess gives a meaningful exit code only after a normal exit, so a crash is turned into -1.
  run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = process.readAllStandardOutput();
  run.err = process.readAllStandardError();
  return run;
}

// On malformed text this records a failure and returns an empty object, so the caller's own checks
// go on and fail without a crash.
QJsonObject Parse(const QByteArray& text) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(text, &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << "\n" << text.toStdString();
  return document.object();
}

// A test image in a temporary folder.
class Images {
 public:
  // The file lasts only as long as the Images object, which must therefore outlive each command
  // that reads it.
  QString Save(const QString& name, const QImage& image) {
    const QString path = dir_.filePath(name);
    SaveBitmapFile(image, path);
    return path;
  }
  // Gives a path without making a file, which the test with missing.bmp depends on.
  QString Path(const QString& name) const { return dir_.filePath(name); }

 private:
  QTemporaryDir dir_;
};

// ASSERT_TRUE leaves only this function, so after a failed open the calling test still runs on
// with the failure recorded.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// The colours follow from the position alone, so two calls with the same size give the same
// picture. Past column 200 the blue term turns negative, and & 255 wraps it into range: -1 becomes
// 255, where % 256 would leave it at -1.
QImage Gradient(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb((x * 7 + y * 3) % 256, (x * y) % 256, (200 - x) & 255));
  return image;
}

TEST(AnalyseCommand, PrintsExactlyTheKeysOfEachModeWithNullsWhereAModeHasNoValue) {
  Images images;
  const QString image = images.Save(QStringLiteral("gradient.bmp"), Gradient(40, 30));
  const char* keys[] = {"MaxX",    "MaxY",     "mode",      "error",      "Series1", "Series2",
                        "Series3", "Series4",  "LeftMean",  "RightMean",  "BandHeight", "Bands",
                        "volume",  "ScrollBar1", "CurrentBand", "birds"};
  // Mode -1 is included as a valid value: it has neither half means nor bands, yet still fills
  // Series1.
  for (int mode = -1; mode <= 3; ++mode) {
    const CommandRun run = Analyse({image, QStringLiteral("--mode"), QString::number(mode)});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Keys in this order, each once.
    qsizetype at = 0;
    // Each search starts at the previous match, so a key out of order is not found and gives -1,
    // which is below at. The count of 16 further down rules out additional keys.
    for (const char* key : keys) {
      const qsizetype next = run.out.indexOf(QByteArray("\"") + key + "\":", at);
      ASSERT_GE(next, at) << key;
      at = next;
    }
    const QJsonObject json = Parse(run.out);
    EXPECT_EQ(json.size(), 16);
    EXPECT_EQ(json["MaxX"].toInt(), 39);
    EXPECT_EQ(json["MaxY"].toInt(), 29);
    EXPECT_EQ(json["mode"].toInt(), mode);
    EXPECT_TRUE(json["error"].isNull());
    EXPECT_EQ(json["Series1"].toArray().size(), 40);
    // isDouble is false for null, so one line checks both the modes that have the number and those
    // that do not.
    EXPECT_EQ(json["LeftMean"].isDouble(), mode == 0 || mode == 1) << mode;
    EXPECT_EQ(json["RightMean"].isDouble(), mode == 0 || mode == 1) << mode;
    EXPECT_EQ(json["BandHeight"].isDouble(), mode >= 2) << mode;
    if (mode >= 2) {
      // Seven bands of 4 rows make 28, which fits into the picture's 30 rows, and each band holds
      // one entry for each of the 40 columns.
      EXPECT_EQ(json["BandHeight"].toInt(), 4);
      const QJsonArray bands = json["Bands"].toArray();
      ASSERT_EQ(bands.size(), 7);
      for (const QJsonValue& band : bands) EXPECT_EQ(band.toArray().size(), 40);
    } else {
      EXPECT_TRUE(json["Bands"].isNull());
    }
    // The sweep reports each band it played; only mode 3 sweeps.
    const QJsonArray birds = json["birds"].toArray();
    ASSERT_EQ(birds.size(), mode == 3 ? 7 : 0) << mode;
    // Bands count from 1 but the array from 0: entry 0 is band 1 with 80 and 130, and entry 6 is
    // band 7 with 560 and 910.
    for (int k = 1; k <= birds.size(); ++k) {
      const QJsonObject band = birds[k - 1].toObject();
      EXPECT_EQ(band.size(), 13);
      EXPECT_EQ(band["band"].toInt(), k);
      EXPECT_EQ(band["seLfreq"].toInt(), 80 * k);
      EXPECT_EQ(band["seRfreq"].toInt(), 130 * k);
    }
    // No --current-band was given, so this is the default, and it reads 1 in mode 3 too, after the
    // sweep over the seven bands.
    EXPECT_EQ(json["CurrentBand"].toInt(), 1);
  }
}

// The command runs the program's own pass: its numbers are the ones a pass in
// this process gives, to the last bit, and they read back exactly.
TEST(AnalyseCommand, NumbersAreThoseOfThePassAndReadBackExactly) {
  Images images;
  const QImage frame = Gradient(64, 48);
  const QString image = images.Save(QStringLiteral("gradient.bmp"), frame);
  // Here the mode is joined to its option with "=", while the other tests pass it as a separate
  // argument, so both forms are covered.
  const CommandRun run = Analyse({image, QStringLiteral("--mode=1"), QStringLiteral("--volume"), QStringLiteral("300,100")});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  const QJsonObject json = Parse(run.out);

  // The rig repeats the run in this process: volume, frame, pixels, mode, then the pass. It loads
  // the saved file and not the frame in memory, so both sides start from the same bytes.
  AnalysisRig rig;
  rig.balance.SetUserVolume(300, 100);
  rig.unit->FrameBitmap = LoadBitmapFile(image);
  LoadPixels(*rig.unit, rig.panel.canvas);
  rig.SetMode(1);
  rig.AnalyseFrame();

  const QJsonArray series1 = json["Series1"].toArray(), series2 = json["Series2"].toArray();
  ASSERT_EQ(series1.size(), 64);
  ASSERT_EQ(series2.size(), 64);
  for (int x = 0; x < 64; ++x) {
    EXPECT_EQ(series1[x].toArray()[0].toDouble(), x);
    // EXPECT_EQ compares doubles exactly, so this holds only if the JSON carries enough digits to
    // give back the same value; a rounded number would fail.
    EXPECT_EQ(series1[x].toArray()[1].toDouble(), rig.panel.Series1.Points()[x].y()) << x;
    EXPECT_EQ(series2[x].toArray()[1].toDouble(), rig.panel.Series2.Points()[x].y()) << x;
  }
  EXPECT_EQ(json["LeftMean"].toDouble(), rig.Result().LeftMean);
  EXPECT_EQ(json["RightMean"].toDouble(), rig.Result().RightMean);
  EXPECT_EQ(json["volume"].toArray()[0].toInt(), rig.volume.Left());
  EXPECT_EQ(json["volume"].toArray()[1].toInt(), rig.volume.Right());
  EXPECT_EQ(json["ScrollBar1"].toInt(), rig.panel.ScrollBar1.Position());
}

TEST(AnalyseCommand, APassEndedByAnErrorExitsWithOneAndStillReports) {
  Images images;
  // With every pixel at 0 the pass ends in a floating point error before Series1 has a point. The
  // report is still printed, and exit code 1 marks it as incomplete.
  const QString black = images.Save(QStringLiteral("black.bmp"), GreyFrame(32, 24, 0));
  const CommandRun run = Analyse({black, QStringLiteral("--mode"), QStringLiteral("0"), QStringLiteral("--current-band"),
                           QStringLiteral("5"), QStringLiteral("--volume"), QStringLiteral("1000,3000")});
  EXPECT_EQ(run.exitCode, 1);
  const QJsonObject json = Parse(run.out);
  EXPECT_EQ(json["error"].toString(), QStringLiteral("Invalid floating point operation"));
  EXPECT_EQ(json["Series1"].toArray().size(), 0);
  EXPECT_TRUE(json["LeftMean"].isNull());  // the pass never reached the half means
  // The volume and the current band come back just as the options set them, since the pass ended
  // before it could change the balance.
  EXPECT_EQ(json["volume"].toArray(), (QJsonArray{1000, 3000}));
  EXPECT_EQ(json["ScrollBar1"].toInt(), 50);
  EXPECT_EQ(json["CurrentBand"].toInt(), 5);

  // A single column is too narrow even though the picture has 30 rows, so the height alone does
  // not make a frame usable.
  const QString thin = images.Save(QStringLiteral("thin.bmp"), Gradient(1, 30));
  const CommandRun small = Analyse({thin});
  EXPECT_EQ(small.exitCode, 1);
  EXPECT_TRUE(Parse(small.out)["error"].toString().startsWith(QStringLiteral("The frame is too small to analyse")));
}

// Usage errors are checked with every command's in the command line's tests.
TEST(AnalyseCommand, UnreadableImagesExitWithTwo) {
  Images images;
  QFile junk(images.Path(QStringLiteral("junk.bmp")));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("not an image");
  junk.close();
  // One file does not exist and the other exists but holds no picture, so both the opening and the
  // decoding step are made to fail.
  const QStringList cases[] = {
      {images.Path(QStringLiteral("missing.bmp"))},
      {images.Path(QStringLiteral("junk.bmp"))},
  };
  for (const QStringList& args : cases) {
    const CommandRun run = Analyse(args);
    // Code 2 means that there was no picture to analyse, which keeps it apart from 1, a pass that
    // began and ended in an error. Nothing goes to standard output, so a reader of the JSON never
    // gets a partial report.
    EXPECT_EQ(run.exitCode, 2) << args.join(' ').toStdString();
    EXPECT_TRUE(run.out.isEmpty()) << args.join(' ').toStdString();
    EXPECT_TRUE(run.err.contains("earsight analyse: ")) << run.err.toStdString();
  }
}

// Small files that decode to more pixels than a picture may have: refused from
// their headers, with the size found, before the pixels take their memory.
TEST(AnalyseCommand, APictureOfTooManyPixelsIsRefusedFromItsHeader) {
  Images images;
  testing::BmpLayout rle;  // one "end of picture" code: all of it the palette's first colour
  rle.width = 10000;
  rle.height = 7000;
  rle.bits = 8;
  rle.compression = testing::kRle8;
  rle.palette = {0x808080};
  rle.coloursUsed = 1;
  rle.pixels = QByteArray::fromHex("0001");
  const QString bmp = images.Path(QStringLiteral("rle.bmp"));
  WriteFile(bmp, testing::BmpFile(rle));
  const QString png = images.Path(QStringLiteral("wide.png"));
  // One column more than the limit allows: 8193 x 8192 is 67117056, just 8192 pixels too many. At
  // one bit per pixel the test itself needs only about 8 MB for it, and the uniform fill lets the
  // PNG shrink to a small file.
  QImage wide(8193, 8192, QImage::Format_Mono);
  wide.fill(0);
  ASSERT_TRUE(wide.save(png, "PNG"));
  const struct {
    QString path;
    const char* says;
  } cases[] = {
      {bmp, "its header claims 10000 x 7000 pixels, 70000000 in all, more than the 67108864 (8192 x 8192) a picture may have"},
      {png, "its header claims 8193 x 8192 pixels, 67117056 in all, more than the 67108864 (8192 x 8192) a picture may have"},
  };
  for (const auto& c : cases) {
    const CommandRun run = Analyse({c.path});
    EXPECT_EQ(run.exitCode, 2) << c.says;
    EXPECT_TRUE(run.out.isEmpty()) << c.says;
    // The whole of stderr is compared, so a further line from a decoder would fail the test as
    // well.
    EXPECT_EQ(run.err.toStdString(), QStringLiteral("earsight analyse: Cannot load \"%1\": %2\n").arg(c.path, QLatin1String(c.says)).toStdString());
  }
}

TEST(AnalyseCommand, HelpShowsTheUsage) {
  const CommandRun help = Analyse({QStringLiteral("--help")});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(help.out.startsWith("Usage: earsight analyse IMAGE [--mode N] [--volume L,R] [--current-band K]"));
}

// An 8-bit picture whose palette has two colours while its pixels use every
// index: the colours left out read as black, the same on every run.
TEST(AnalyseCommand, AShortPaletteReadsAsBlackTheSameOnEveryRun) {
  Images images;
  testing::BmpLayout layout;
  layout.width = 40;
  layout.height = 30;
  layout.bits = 8;
  layout.pixels = testing::PackedRows(40, 30, 8, [](int x, int y) { return uint32_t((x * 7 + y * 3) % 256); });
  layout.palette = {0x2040C0, 0xF0E0D0};
  layout.coloursUsed = 2;
  const QString shortPalette = images.Path(QStringLiteral("short.bmp"));
  WriteFile(shortPalette, testing::BmpFile(layout));
  // resize keeps the two colours already there and adds 254 black ones. The second file thus
  // states outright what the first leaves out, and equal outputs prove that missing colours read
  // as black.
  layout.palette.resize(256, 0x000000);
  layout.coloursUsed = 256;
  const QString blackened = images.Path(QStringLiteral("black-filled.bmp"));
  WriteFile(blackened, testing::BmpFile(layout));

  const CommandRun reference = Analyse({blackened});
  ASSERT_EQ(reference.exitCode, 0) << reference.err.toStdString();
  // Colours taken from memory that was never set could match by luck once, so the short file is
  // read three times.
  for (int run = 0; run < 3; ++run) {
    const CommandRun shortRun = Analyse({shortPalette});
    EXPECT_EQ(shortRun.exitCode, 0) << run;
    EXPECT_EQ(shortRun.err.toStdString(), "") << run;
    EXPECT_EQ(shortRun.out, reference.out) << run;
  }
}

// The command's own message is the only line on stderr: no decoder warnings,
// no complaint about a missing runtime folder or sound server (it opens no
// sound at all). EARSIGHT_DEBUG=1 lets the libraries speak again.
TEST(AnalyseCommand, StderrHoldsTheCommandsOwnMessagesOnly) {
  Images images;
  const QString image = images.Save(QStringLiteral("gradient.bmp"), Gradient(40, 30));
  testing::BmpLayout broken;
  broken.width = 40;
  broken.height = 30;
  broken.bits = 8;
  broken.compression = testing::kRle8;
  broken.palette = {0xFFFFFF};
  broken.coloursUsed = 1;
  broken.pixels = QByteArray::fromHex("00ff0102");  // a literal run the data cannot hold
  const QString corrupt = images.Path(QStringLiteral("corrupt.png"));
  // The PNG signature is intact and only the bytes after it are filler, so the file is taken for a
  // PNG and it is the decoder that has to reject it.
  WriteFile(corrupt, QByteArray("\x89PNG\r\n\x1a\n") + QByteArray(64, '\x7f'));
  const QString badRun = images.Path(QStringLiteral("bad-run.bmp"));
  WriteFile(badRun, testing::BmpFile(broken));

  // With no runtime folder and a server address that leads nowhere, an attempt to open sound would
  // fail and could show on stderr. EARSIGHT_DEBUG is removed as well, since a value set in the
  // developer's shell would let library messages through.
  QProcessEnvironment noServer = QProcessEnvironment::systemEnvironment();
  noServer.remove(QStringLiteral("XDG_RUNTIME_DIR"));
  noServer.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:/nonexistent/earsight-test/native"));
  noServer.remove(QStringLiteral("EARSIGHT_DEBUG"));
  for (const QString& bad : {corrupt, badRun}) {
    const CommandRun run = Analyse({bad}, noServer);
    EXPECT_EQ(run.exitCode, 2);
    // One newline means one line, and the next check ties that line to the command and the file it
    // could not load.
    EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.startsWith("earsight analyse: Cannot load \"" + bad.toUtf8())) << run.err.toStdString();
  }
  for (int mode = -1; mode <= 3; ++mode) {
    const CommandRun run = Analyse({image, QStringLiteral("--mode"), QString::number(mode)}, noServer);
    EXPECT_EQ(run.exitCode, 0) << mode;
    EXPECT_EQ(run.err.toStdString(), "") << mode;
  }

  // With the libraries' messages let through, nothing speaks of sound: none was
  // opened. The PNG decoder's own complaint is heard again.
  QProcessEnvironment debug = noServer;
  debug.insert(QStringLiteral("EARSIGHT_DEBUG"), QStringLiteral("1"));
  // Mode 3 is the one that sweeps the bands and reports them as played, so it is the likeliest to
  // reach for a sound device.
  const CommandRun birds = Analyse({image, QStringLiteral("--mode"), QStringLiteral("3")}, debug);
  EXPECT_EQ(birds.exitCode, 0);
  EXPECT_EQ(birds.err.toStdString(), "");
  const CommandRun told = Analyse({corrupt}, debug);
  EXPECT_EQ(told.exitCode, 2);
  // This shows that the quiet runs above were quiet because the message was held back, and not
  // because the decoder had nothing to say.
  EXPECT_TRUE(told.err.contains("libpng")) << told.err.toStdString();
}

// The name serves twice: it is the golden file's name without .json and, with its hyphens removed,
// the name of the test. The volume is text in the L,R form that the command line takes.
struct GoldenCase {
  const char* name;
  const char* image;  // "street" or "photo"
  int mode;
  const char* volume;
};

class AnalyseGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(AnalyseGolden, MatchesTheGoldenOutput) {
  const GoldenCase& c = GetParam();
  Images images;
  QString image = kStreetFrame;
  if (QLatin1String(c.image) == QLatin1String("photo")) {
    ASSERT_TRUE(QFile::exists(kPhoto)) << "the photograph is missing: install python-matplotlib-data "
                                          "(scripts/install-deps.sh)";
    // A CIF-quarter cut of the portrait, taken without scaling so that only the
    // decoder stands between the file and the pixels.
    const QImage photo = LoadBitmapFile(kPhoto);
    // The cut below uses fixed offsets and ends at column 344 and row 294, inside 512 x 600. A
    // photograph of another size would give a different cut, so it is stopped here and not
    // reported as a changed analysis.
    ASSERT_EQ(photo.size(), QSize(512, 600));
    image = images.Save(QStringLiteral("photo.bmp"), photo.copy(168, 150, 176, 144));
  }
  const CommandRun run = Analyse({image, QStringLiteral("--mode"), QString::number(c.mode), QStringLiteral("--volume"),
                           QLatin1String(c.volume)});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

  const QString golden = kGoldenDir + QLatin1Char('/') + QLatin1String(c.name) + QStringLiteral(".json");
  QFile expected(golden);
  // A golden file that cannot be opened counts as empty, so a new case fails on its first run and
  // leaves its output as .actual, from which the golden file can be made once its numbers are
  // checked.
  const QByteArray want = expected.open(QIODevice::ReadOnly) ? expected.readAll() : QByteArray();
  QFile actual(golden + QStringLiteral(".actual"));
  if (run.out == want) {
    // A match clears away the .actual file of an earlier failure, so one that is still there
    // belongs to a case that failed when last run.
    actual.remove();
    return;
  }
  // Where the folder cannot be written to, the output is not kept, but the difference is still
  // reported below.
  if (actual.open(QIODevice::WriteOnly)) actual.write(run.out);
  // Point at the first difference, for the log.
  qsizetype at = 0;
  while (at < run.out.size() && at < want.size() && run.out[at] == want[at]) ++at;
  // The offset counts from 0 and the line from 1. When one text is the beginning of the other, the
  // offset is the length of the shorter one.
  ADD_FAILURE() << c.name << " differs from its golden output at byte " << at << " (line "
                << run.out.left(at).count('\n') + 1 << "); the output is in " << actual.fileName().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Images, AnalyseGolden,
    ::testing::Values(GoldenCase{"photo-mode0", "photo", 0, "300,100"},
                      GoldenCase{"photo-mode1", "photo", 1, "65535,65535"},
                      GoldenCase{"photo-mode2", "photo", 2, "40000,30000"},
                      GoldenCase{"photo-mode3", "photo", 3, "65535,65535"},
                      GoldenCase{"street-mode3", "street", 3, "65535,65535"}),
    [](const ::testing::TestParamInfo<GoldenCase>& info) {
      // GoogleTest accepts only letters, digits and underscores in these names, so photo-mode0
      // becomes photomode0. Two cases whose names differ only in hyphens would clash.
      QString name = QLatin1String(info.param.name);
      return name.remove(QLatin1Char('-')).toStdString();
    });

}  // namespace
}  // namespace earsight::testing
