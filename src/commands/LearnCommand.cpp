/*
 * Runs the spoken course, or prints the progress a profile has kept. The course hands out steps to
 * say, play or ask; Advance takes a step and notes what must end before the next one. A timer
 * calls Poll, which feeds a playing scene its frames and calls Advance once the voice or the scene
 * is done, while a question waits for a key. Everything shares one event loop, so a key, a signal
 * or a broken output can end any wait. Progress is saved after each answer and again when the loop
 * ends.
 */
#include <QDate>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>

#include "CommandIo.h"
#include "Commands.h"
#include "JsonWriter.h"
#include "audio/PacedClockBackend.h"
#include "audio/WavWriter.h"
#include "course/Course.h"
#include "course/CueCheck.h"
#include "keys/ScreenOffKeys.h"
#include "keys/TerminalKeys.h"
#include "platform/FallbackDriver.h"
#include "platform/StderrMessages.h"
#include "program/SpokenProgram.h"
#include "settings/SettingsFile.h"

namespace earsight {

namespace {

constexpr char kHelp[] =
    "Usage: earsight learn [--profile NAME] [--audio-out FILE.wav] [--scene-dir DIR]\n"
    "       earsight learn --report [--json] [--profile NAME]\n"
    "\n"
    "A spoken course in the cues, taken alone without a screen: each lesson\n"
    "explains, plays examples, then asks you about scenes the program draws and\n"
    "plays through its own analysis and sound. It goes on where you stopped: the\n"
    "profile keeps your progress. A lesson passes at 16 of the last 20 answers\n"
    "right at its finest steps.\n"
    "\n"
    "Keys: 1 to 7 answer (left to right, or the band from the top); the left and\n"
    "right arrows answer left and right, the down arrow the centre (or: not\n"
    "moving); r plays the scene again, s skips it, p says your progress, q (or\n"
    "Ctrl-C) saves and quits; m mutes, - and + change the volume, < and > the\n"
    "balance, [ ] 9 0 the voice's rate and volume.\n"
    "\n"
    "Options:\n"
    "  --profile NAME     the settings and progress to use (default: default)\n"
    "  --audio-out FILE   the sound, speech included, to a WAV file instead of the\n"
    "                     sound server\n"
    "  --scene-dir DIR    each asked scene's pictures as PNG files, for a trainer\n"
    "  --report           the progress as a table (one JSON object a lesson with --json)\n"
    "\n"
    "One JSON object a line on standard output tells each step: \"say\", \"play\",\n"
    "\"ask\" (with the question and its choices, never the answer), \"answer\",\n"
    "\"passed\", \"progress\", \"finished\" and \"quit\"; \"say\" and \"play\" carry at_ms,\n"
    "where they begin in the sound.\n";

// The keys that work as in a run: the sound's and the voice's.
bool SharedWithRun(KeyAction action) {
  // An action not listed here is refused, so a typed key cannot, for one, change the mode under a
  // scene the course is playing.
  switch (action) {
    case KeyAction::Mute:
    case KeyAction::VolumeUp:
    case KeyAction::VolumeDown:
    case KeyAction::BalanceLeft:
    case KeyAction::BalanceRight:
    case KeyAction::SpeechSlower:
    case KeyAction::SpeechFaster:
    case KeyAction::SpeechQuieter:
    case KeyAction::SpeechLouder:
      return true;
    default:
      return false;
  }
}

const char* QuestionName(Question question) {
  switch (question) {
    case Question::Place:
      return "place";
    case Question::Band:
      return "band";
    case Question::Motion:
      return "motion";
  }
  return "";
}

QString Today() { return QDate::currentDate().toString(Qt::ISODate); }

// A tram scene's sound is heard this long at least; a moving one as long as its frames.
constexpr int kTramSceneMs = 2500;
// How often the voice and the pulses are looked at while they play.
constexpr int kPollMs = 20;

// Plays the course through one SpokenProgram, which must outlive it. waiting_ holds the state
// between events: Advance and PlayScene set it, Poll acts on it, and keys may cut it short.
class Learn {
 public:
  // The callback given to the course uses check_, which is declared before course_ and so exists
  // by then. The time to be saved as spent counts from here.
  Learn(SpokenProgram& program, const CourseRecord& kept, EventLines& lines, const QString& sceneDir)
      : program_(program),
        session_(program.session()),
        lines_(lines),
        sceneDir_(sceneDir),
        course_(ProgressOf(kept), [this](const Exercise& e) { return check_.CarriesAnswer(e); },
                static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count())),
        since_(std::chrono::steady_clock::now()) {
    poll_.setInterval(kPollMs);
    QObject::connect(&poll_, &QTimer::timeout, [this] { Poll(); });
    signals_.OnInterrupt = [this] { loop_.quit(); };
  }

  // Runs until the loop is quit, then saves however it ended. A signal decides the status first,
  // so SIGINT (2) gives 128 + 2 = 130; next comes a broken output, and otherwise it is 0.
  int Execute() {
    QObject::connect(&keys_, &TerminalKeys::keyTyped, &loop_, [this](const TerminalKey& key) { Key(key); });
    // As the main window opens: the Volume field takes the user's volume, which the cues' balance splits.
    session_.Guarded([this] { session_.FormShow(); });
    Say(Greeting());
    poll_.start();
    loop_.exec();
    poll_.stop();
    session_.EndSceneCue();
    Save();
    if (signals_.Signal() != 0) return 128 + signals_.Signal();
    if (lines_.Broken()) return lines_.Status();
    // Only the quit key gives this line; a finished course has written its own "finished" event.
    if (quit_) Line(JsonWriter(JsonWriter::Layout::Inline).Key("event").String(QStringLiteral("quit")));
    return 0;
  }

 private:
  // What has to end before the next step. Poll sees the end of Voice and Scene by itself; Answer
  // is left only through a key.
  enum class Waiting { Nothing, Voice, Scene, Answer };

  QString Greeting() const {
    const CourseProgress& progress = course_.Progress();
    if (progress.Finished()) return QStringLiteral("earsight's course: every lesson is passed. Q quits.");
    const LessonProgress& lesson = progress.Of(progress.lesson);
    QString words = QStringLiteral("earsight's course, lesson %1 of %2.").arg(progress.lesson).arg(kLessonCount);
    if (lesson.attempts > 0) words += QStringLiteral(" So far %1 of %2 right.").arg(lesson.right).arg(lesson.attempts);
    return words;
  }

  // The chained calls return an lvalue reference, so a temporary writer built in the argument
  // binds here and lives until the call is over. Finish moves the text out, so a writer gives one
  // line.
  void Line(JsonWriter& json) { lines_.Write(json.Finish()); }

  // Said, and the next step waits for the voice.
  void Say(const QString& words) {
    // Written before the voice is given the words, so at_ms is the sound's position as they are
    // handed over.
    Line(JsonWriter(JsonWriter::Layout::Inline)
             .Key("event").String(QStringLiteral("say"))
             .Key("at_ms").Integer(session_.sound().RenderedMs())
             .Key("text").String(words));
    program_.Say(words);
    waiting_ = Waiting::Voice;
  }
  // Inside, json has a name and is an lvalue, so this calls the overload above and not itself.
  void Line(JsonWriter&& json) { Line(json); }

  // Takes the course's steps until one has to wait: for the voice, a scene, an answer.
  void Advance() {
    while (!lines_.Broken()) {
      const Course::Step step = course_.Next();
      switch (step.kind) {
        case Course::Step::Kind::Say:
          return Say(step.words);
        case Course::Step::Kind::Play:
          return PlayScene(step.exercise);
        case Course::Step::Kind::Ask:
          // When the course gives the same exercise again, as the same pointer, the question is
          // not written a second time and its pictures are not saved again; only the wait for an
          // answer resumes.
          if (asked_ != step.exercise) Ask(step.exercise);
          waiting_ = Waiting::Answer;
          return;
        case Course::Step::Kind::Finished:
          Line(JsonWriter(JsonWriter::Layout::Inline).Key("event").String(QStringLiteral("finished")));
          program_.Say(step.words);
          // Makes Poll quit the loop, instead of taking another step, once the closing words are
          // spoken.
          finished_ = true;
          waiting_ = Waiting::Voice;
          return;
      }
    }
    // Each kind of step returns above, so this is reached when the output is broken: with no one
    // reading the events, the course ends.
    loop_.quit();
  }

  void Ask(const std::shared_ptr<const Exercise>& exercise) {
    // Remembered so that Advance can tell a repeated question from a new one. The count names the
    // picture files from 1: the second frame of the third question is ask3-2.png.
    asked_ = exercise;
    ++asked_count_;
    JsonWriter json(JsonWriter::Layout::Inline);
    json.Key("event").String(QStringLiteral("ask"));
    json.Key("lesson").Integer(exercise->lesson).Key("level").Integer(exercise->level);
    json.Key("mode").Integer(ModeIndex(exercise->mode));
    json.Key("question").String(QLatin1String(QuestionName(exercise->question)));
    json.Key("choices").Integer(exercise->choices);
    // Band 0 stands for no band here, and the key is then left out.
    if (exercise->band != 0) json.Key("band").Integer(exercise->band);
    if (!sceneDir_.isEmpty()) {
      json.Key("scene").BeginArray();
      for (size_t k = 0; k < exercise->frames.size(); ++k) {
        const QString path = QDir(sceneDir_).filePath(QStringLiteral("ask%1-%2.png").arg(asked_count_).arg(k + 1));
        // A picture that cannot be saved becomes null, which keeps the later paths at their
        // frames' places in the array.
        if (exercise->frames[k].save(path)) json.String(path);
        else json.Null();
      }
      json.End();
    }
    Line(json);
  }

  void PlayScene(const std::shared_ptr<const Exercise>& scene) {
    Line(JsonWriter(JsonWriter::Layout::Inline)
             .Key("event").String(QStringLiteral("play"))
             .Key("at_ms").Integer(session_.sound().RenderedMs())
             .Key("lesson").Integer(scene->lesson)
             .Key("mode").Integer(ModeIndex(scene->mode))
             .Key("frames").Integer(static_cast<long long>(scene->frames.size())));
    // Holds the exercise alive while its frames are cued; playing_ is set for just as long as
    // waiting_ is Scene.
    playing_ = scene;
    frame_ = 0;
    if (session_.Mode() != scene->mode) {
      session_.SetMode(scene->mode);
      program_.Silence();  // the course said what it plays: no word of the mode over it
    }
    waiting_ = Waiting::Scene;
    sceneStarted_ = std::chrono::steady_clock::now();
    nextFrame_ = sceneStarted_;
    // The first frame is due at once, so this cues it now and does not leave it to the next timer
    // tick.
    Poll();
  }

  // The voice, the scene's frames and its sound, looked at every kPollMs.
  void Poll() {
    // Looked at before anything else, so no further frame or step starts once the run has to end.
    if (signals_.Signal() != 0 || lines_.Broken()) return loop_.quit();
    const auto now = std::chrono::steady_clock::now();
    switch (waiting_) {
      case Waiting::Voice:
        if (program_.VoiceBusy()) return;
        if (finished_) return loop_.quit();
        return Advance();
      case Waiting::Scene: {
        const Exercise& scene = *playing_;
        if (frame_ < scene.frames.size()) {
          // One frame is cued a poll at most. The next is timed from when this one was really
          // cued, so a late poll moves the rest back and does not bunch them together.
          if (now < nextFrame_) return;
          session_.Guarded([&] { session_.CueScene(scene.frames[frame_], frame_ == 0); });
          ++frame_;
          nextFrame_ = now + std::chrono::milliseconds(scene.frameMs);
          return;
        }
        const bool birds = scene.mode == AnalysisMode::Birds;
        const auto heard = std::chrono::duration_cast<std::chrono::milliseconds>(now - sceneStarted_).count();
        // Bird pulses are over when the generator is idle. The tram sound is ended by time,
        // counted from the scene's start: 5 frames of 300 ms make 1500, so 2500 ms holds; 12 make
        // 3600 ms, which holds instead.
        if (birds ? !session_.sound().GeneratorIdle() : heard < std::max<int64_t>(kTramSceneMs, int64_t{scene.frameMs} * static_cast<int64_t>(scene.frames.size())))
          return;
        session_.EndSceneCue();
        playing_.reset();
        return Advance();
      }
      case Waiting::Answer:
      case Waiting::Nothing:
        return;
    }
  }

  // While a question stands, a key is tried as an answer first, then as a course command, and last
  // as one of the sound and voice keys.
  void Key(const TerminalKey& key) {
    if (const Exercise* asked = course_.Asked(); asked != nullptr) {
      // A digit above the number of choices is no answer and goes on below: with seven choices, 9
      // can still act on the voice.
      if (const std::optional<int> choice = ChoiceOf(key, *asked)) return Answer(*choice);
    }
    switch (key.typed) {
      case 'r':
      case 'R':
        // A scene that is still playing is not restarted. Past this check no scene is under way,
        // so silencing the voice is enough and Stop is not needed.
        if (course_.Asked() == nullptr || waiting_ == Waiting::Scene) return;
        program_.Silence();
        course_.Replay();
        return Advance();
      case 's':
      case 'S':
        if (course_.Asked() == nullptr) return;
        // Comes before Skip, so the skipped scene's sound and voice do not run on into the next
        // step.
        Stop();
        course_.Skip();
        return Advance();
      case 'p':
      case 'P':
        Line(JsonWriter(JsonWriter::Layout::Inline).Key("event").String(QStringLiteral("progress")).Key("text").String(course_.ProgressWords()));
        program_.Say(course_.ProgressWords());
        // Goes back to the course's step once the progress is spoken. A scene that is playing
        // keeps its state, or Poll would stop feeding it frames.
        if (waiting_ == Waiting::Answer) waiting_ = Waiting::Voice;
        return;
      case 'q':
      case 'Q':
        quit_ = true;
        return loop_.quit();
      default:
        break;
    }
    // A function key is not looked up by its typed character.
    if (key.functionKey != 0) return;
    if (const std::optional<KeyAction> action = ActionOfTyped(key.typed); action && SharedWithRun(*action)) program_.Act(*action);
  }

  static std::optional<int> ChoiceOf(const TerminalKey& key, const Exercise& asked) {
    if (key.typed >= '1' && key.typed <= '9' && key.typed - '0' <= asked.choices) return key.typed - '0';
    // Bands are counted from the top, so the arrows for left, right and centre answer nothing
    // here.
    if (asked.question == Question::Band) return std::nullopt;
    switch (key.arrow) {
      case Arrow::Left:
        return 1;
      case Arrow::Right:
        return asked.choices;
      case Arrow::Down:
        // Only an odd number of choices has a middle: 7 gives 7 / 2 + 1 = 4, and 2 gives no
        // answer.
        return asked.choices % 2 == 1 ? std::optional<int>(asked.choices / 2 + 1) : std::nullopt;
      default:
        return std::nullopt;
    }
  }

  // What is said and played stops for a key that moves on.
  void Stop() {
    program_.Silence();
    // Without a scene there is no cue to end. Clearing playing_ leaves waiting_ as it was, so a
    // caller must go on to Advance, which sets it anew, before the next poll.
    if (playing_) {
      session_.EndSceneCue();
      playing_.reset();
    }
  }

  void Answer(int choice) {
    Stop();
    // Both numbers are read before the answer is given, because Answer can move the course on to
    // another lesson. The lesson asked about is kept apart from the course's current one.
    const int lesson = course_.Progress().lesson;
    const int answeredLesson = course_.Asked()->lesson;
    const Course::Feedback feedback = course_.Answer(choice);
    Line(JsonWriter(JsonWriter::Layout::Inline)
             .Key("event").String(QStringLiteral("answer"))
             .Key("lesson").Integer(answeredLesson)
             .Key("choice").Integer(choice)
             .Key("right").Bool(feedback.right));
    // The current lesson has changed, so the one held before the answer is the one passed.
    if (course_.Progress().lesson != lesson)
      Line(JsonWriter(JsonWriter::Layout::Inline).Key("event").String(QStringLiteral("passed")).Key("lesson").Integer(lesson));
    // Saved before the next step, so a run that dies later still keeps this answer.
    Save();
    Advance();
  }

  // The progress into the profile, with the time spent since the last save.
  void Save() {
    const auto now = std::chrono::steady_clock::now();
    course_.Spent(std::chrono::duration_cast<std::chrono::seconds>(now - since_).count(), Today());
    // The next save counts from here; without this the same seconds would be added again.
    since_ = now;
    const CourseRecord record = RecordOf(course_.Progress());
    // Only the course part of the settings is replaced, so a volume or voice change kept meanwhile
    // stays.
    program_.keptSettings().Change([&record](Settings& settings) { settings.course = record; });
  }

  SpokenProgram& program_;
  Session& session_;
  EventLines& lines_;
  const QString sceneDir_;
  // Must stay before course_, whose callback uses it.
  CueCheck check_;
  Course course_;
  std::chrono::steady_clock::time_point since_;
  QEventLoop loop_;
  QTimer poll_;
  SignalWatch signals_;
  // Declared after signals_, as in the run command, so it is destroyed first.
  TerminalKeys keys_;
  Waiting waiting_ = Waiting::Nothing;
  // playing_ is null unless a scene is under way; asked_ stays at the last question written.
  std::shared_ptr<const Exercise> playing_, asked_;
  int asked_count_ = 0;
  size_t frame_ = 0;
  std::chrono::steady_clock::time_point sceneStarted_, nextFrame_;
  bool finished_ = false;
  bool quit_ = false;
};

// The progress as a table for the learner or a trainer, or one JSON object a lesson.
void Report(const CourseRecord& record, bool json) {
  const CourseProgress progress = ProgressOf(record);
  if (!json)
    std::printf("%-42s %-6s %7s %6s %5s %8s  %s\n", "lesson", "passed", "answers", "right", "level", "time", "last day");
  for (const Lesson& lesson : Lessons()) {
    const LessonProgress& done = progress.Of(lesson.number);
    // A lesson without answers would divide by zero; its 0 is not shown, since the table prints
    // "-" and the JSON null.
    const double accuracy = done.attempts == 0 ? 0 : static_cast<double>(done.right) / done.attempts;
    if (json) {
      JsonWriter line(JsonWriter::Layout::Inline);
      line.Key("lesson").Integer(lesson.number).Key("title").String(lesson.title);
      line.Key("passed").Bool(done.passed).Key("attempts").Integer(done.attempts).Key("right").Integer(done.right);
      line.Key("accuracy");
      if (done.attempts == 0) line.Null();
      else line.Number(accuracy);
      // Levels are stored from 0 and shown from 1, so a stored 2 of 5 levels reads as level 3 of
      // 5.
      line.Key("level").Integer(done.level + 1).Key("levels").Integer(lesson.levels);
      line.Key("seconds").Integer(done.seconds).Key("date");
      if (done.date.isEmpty()) line.Null();
      else line.String(done.date);
      std::fputs(line.Finish().c_str(), stdout);
      continue;
    }
    const QString right = done.attempts == 0 ? QStringLiteral("-") : QStringLiteral("%1 %").arg(qRound(accuracy * 100));
    // Adding 30 rounds to the nearest minute: 89 seconds give 1 min, and 90 give 2.
    std::printf("%-42s %-6s %7d %6s %3d/%d %4lld min  %s\n", qPrintable(lesson.title), done.passed ? "yes" : "no",
                done.attempts, qPrintable(right), done.level + 1, lesson.levels,
                static_cast<long long>((done.seconds + 30) / 60), done.date.isEmpty() ? "-" : qPrintable(done.date));
  }
  if (!json)
    std::printf("%s\n", progress.Finished() ? "The course is done."
                                            : qPrintable(QStringLiteral("Next: %1.").arg(LessonNumber(progress.lesson).title)));
}

}  // namespace

// Returns 2 for bad usage and 1 when the WAV file fails; otherwise the status is the course's own,
// or 0 for the help and the report.
int RunLearn(const QStringList& args) {
  CommandLine line({"profile=", "audio-out=", "scene-dir=", "report", "json", "h", "help"});
  const std::optional<UsageError> misuse = line.Parse(args);
  if (line.WantsHelp()) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  // Each check below runs only while no problem has been found, so the first one is the one told.
  QString usage = misuse ? misuse->message : QString();
  const QString profile = line.IsSet("profile") ? line.Value("profile") : QLatin1String(kDefaultProfile);
  if (usage.isEmpty()) usage = SettingsFile::NameProblem(profile);
  if (usage.isEmpty() && line.IsSet("json") && !line.IsSet("report")) usage = QStringLiteral("--json goes with --report");
  if (usage.isEmpty() && line.IsSet("report") && (line.IsSet("audio-out") || line.IsSet("scene-dir")))
    usage = QStringLiteral("--report takes no --audio-out or --scene-dir");
  const QString sceneDir = line.Value("scene-dir");
  // Last of the checks, so a command line that is refused for another reason leaves no new folder
  // behind.
  if (usage.isEmpty() && !sceneDir.isEmpty() && !QDir().mkpath(sceneDir))
    usage = QStringLiteral("the scene folder '%1' cannot be made").arg(sceneDir);
  if (!usage.isEmpty()) {
    std::fprintf(stderr, "earsight learn: %s\nTry 'earsight learn --help'.\n", qPrintable(usage));
    return 2;
  }
  const Settings settings = LoadProfile(profile);
  // Comes before any sound is set up: a report needs only the loaded profile.
  if (line.IsSet("report")) {
    Report(settings.course, line.IsSet("json"));
    return 0;
  }

  // With the signal ignored, a reader that leaves shows up as a failed write, and Execute can
  // still save the progress.
  std::signal(SIGPIPE, SIG_IGN);
  WavWriter wav;
  std::unique_ptr<PacedClockBackend> clock;
  const QString audioOut = line.Value("audio-out");
  if (!audioOut.isEmpty()) {
    // A course of hours at most: the file is made RF64 beyond a plain WAV's size.
    constexpr int64_t kMostFrames = int64_t{8} * 3600 * kSampleRate;
    // Eight hours at 44100 Hz are 1,270,080,000 frames, or 5,080,320,000 bytes of 16-bit stereo,
    // which is past 4 GiB.
    if (!wav.Open(audioOut, kMostFrames)) {
      std::fprintf(stderr, "earsight learn: %s\n", qPrintable(wav.Error()));
      return 1;
    }
    clock = std::make_unique<PacedClockBackend>(&wav);
  }
  StderrMessages messages;
  FallbackDriver noCapture;  // the scenes are the frames
  ProgramOptions options;
  options.profile = profile;
  options.profileSettings = &settings;
  options.speech = true;
  options.messages = &messages;
  options.driver = &noCapture;
  // Null without --audio-out, and the sound then goes to the device.
  options.audioBackend = clock.get();
  EventLines lines("learn");
  int status = 0;
  {
    // The block destroys the course first and the program next, so nothing writes sound any more
    // when the file is closed below.
    SpokenProgram program(options);
    if (clock) program.session().sound().EnsureRunning();
    Learn learn(program, settings.course, lines, sceneDir);
    status = learn.Execute();
  }
  if (clock) {
    wav.Close();
    if (!wav.Error().isEmpty()) {
      std::fprintf(stderr, "earsight learn: %s\n", qPrintable(wav.Error()));
      // A failed file changes only a status of 0; the status of a signal, such as 130, is kept.
      if (status == 0) status = 1;
    }
  }
  return status;
}

}  // namespace earsight
