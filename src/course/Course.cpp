/*
 * Gives the course as a queue of steps and keeps the learner's score. Next hands out queued steps
 * first; once the queue is empty it repeats the open question, or else starts a lesson or queues a
 * new exercise. Answer and Skip close the open question, and Answer also counts the result and
 * lets Adapt move the level or the lesson. The two conversion functions carry the same progress to
 * and from the stored record, with the recent answers as a string of 1s and 0s.
 */
#include "Course.h"

#include <QStringList>
#include <algorithm>
#include <utility>

namespace earsight {

namespace {

// An exercise is drawn again at most this often until its cue carries its answer.
constexpr int kDraws = 50;

}  // namespace

CourseProgress ProgressOf(const CourseRecord& record) {
  CourseProgress progress;
  // Lesson numbers index an array, so a stored number outside the range is pulled in; one past the
  // last lesson is kept, since it means finished.
  progress.lesson = std::clamp(record.lesson, 1, kLessonCount + 1);
  for (int lesson = 1; lesson <= kLessonCount; ++lesson) {
    const LessonRecord& kept = record.lessons[static_cast<size_t>(lesson - 1)];
    LessonProgress& now = progress.Of(lesson);
    now.attempts = kept.attempts;
    now.right = kept.right;
    now.level = std::clamp(kept.level, 0, LessonNumber(lesson).levels - 1);
    now.passed = kept.passed;
    now.seconds = kept.seconds;
    now.date = kept.date;
    // Only the newest kPassWindow answers are taken, and a character other than 1 counts as a
    // miss: "0110" gives miss, right, right, miss.
    for (const QChar answer : kept.recent.right(kPassWindow)) now.recent.push_back(answer == QLatin1Char('1'));
  }
  return progress;
}

CourseRecord RecordOf(const CourseProgress& progress) {
  CourseRecord record;
  record.lesson = progress.lesson;
  for (int lesson = 1; lesson <= kLessonCount; ++lesson) {
    const LessonProgress& now = progress.Of(lesson);
    LessonRecord& kept = record.lessons[static_cast<size_t>(lesson - 1)];
    kept.attempts = now.attempts;
    kept.right = now.right;
    kept.level = now.level;
    kept.passed = now.passed;
    kept.seconds = now.seconds;
    kept.date = now.date;
    // Written oldest first, the order in which ProgressOf reads them back.
    for (const bool right : now.recent) kept.recent += right ? QLatin1Char('1') : QLatin1Char('0');
  }
  return record;
}

Course::Course(CourseProgress progress, std::function<bool(const Exercise&)> carriesAnswer, uint32_t seed)
    : progress_(std::move(progress)), carriesAnswer_(std::move(carriesAnswer)), random_(seed) {}

// Queued words are drained before Finished is reported, so the message that the last lesson is
// passed is still said. BeginLesson and QueueExercise each queue at least one step, which is why
// front() is valid after them.
Course::Step Course::Next() {
  if (pending_.empty()) {
    if (asked_) return {Step::Kind::Ask, asked_->asked, asked_};
    if (progress_.Finished()) return {Step::Kind::Finished, QStringLiteral("The course is done: every lesson is passed."), nullptr};
    if (!begun_) BeginLesson();
    else QueueExercise();
  }
  Step step = std::move(pending_.front());
  pending_.pop_front();
  return step;
}

void Course::BeginLesson() {
  begun_ = true;
  const Lesson& lesson = LessonNumber(progress_.lesson);
  if (progress_.Of(lesson.number).attempts > 0) {
    // Taken up again: straight on with the exercises.
    Say(lesson.title + QStringLiteral(", continued."));
    return;
  }
  Say(lesson.title + QStringLiteral(". ") + lesson.explanation);
  for (Demonstration& demonstration : Demonstrations(lesson.number)) {
    Say(demonstration.words);
    // The demonstrations are a fresh vector that lives until the loop ends, so their scenes can be
    // moved out instead of copied.
    Play(std::make_shared<const Exercise>(std::move(demonstration.scene)));
  }
  Say(QStringLiteral("Now you. R plays a scene again, S skips it, P tells your progress."));
}

void Course::QueueExercise() {
  const int lesson = progress_.lesson;
  const int level = progress_.Of(lesson).level;
  Exercise exercise = MakeExercise(lesson, level, random_);
  // The draw above counts as the first, so the loop stops at kDraws exercises in all, even if the
  // check keeps refusing them.
  for (int draw = 1; draw < kDraws && !carriesAnswer_(exercise); ++draw) exercise = MakeExercise(lesson, level, random_);
  asked_ = std::make_shared<const Exercise>(std::move(exercise));
  // The question in full when it is new; the same one again is only announced.
  Say(asked_->asked == lastQuestion_ ? QStringLiteral("Next.") : asked_->asked);
  // Updated only after the comparison above; set earlier, it would always match and the question
  // would never be said in full.
  lastQuestion_ = asked_->asked;
  Play(asked_);
}

// A choice out of range, or one given with no question open, changes nothing and returns empty
// words, which tells it from a miss.
Course::Feedback Course::Answer(int choice) {
  if (!asked_ || choice < 1 || choice > asked_->choices) return {false, QString()};
  const std::shared_ptr<const Exercise> exercise = std::exchange(asked_, nullptr);
  pending_.clear();  // answered before its scene was played: no need to play it now
  LessonProgress& lesson = progress_.Of(exercise->lesson);
  const bool right = choice == exercise->answer;
  lesson.attempts += 1;
  lesson.right += right ? 1 : 0;
  Feedback feedback{right, right ? QStringLiteral("Right: %1.").arg(exercise->AnswerWords(choice))
                                 : QStringLiteral("Not quite: it was %1, not %2. Hear it again.")
                                       .arg(exercise->AnswerWords(exercise->answer), exercise->AnswerWords(choice))};
  Say(feedback.words);
  // The missed scene is queued after the words and before whatever Adapt says. The local pointer
  // keeps the exercise alive although asked_ is already empty.
  if (!right) Play(exercise);
  Adapt(lesson, right);
  return feedback;
}

void Course::Adapt(LessonProgress& lesson, bool right) {
  lesson.recent.push_back(right);
  while (static_cast<int>(lesson.recent.size()) > kPassWindow) lesson.recent.pop_front();
  const int finest = LessonNumber(progress_.lesson).levels - 1;
  // Counts the right answers among the last window ones; with fewer answers than that it gives -1,
  // so a level or pass cannot be reached on too few.
  const auto lastRight = [&lesson](int window) {
    const int size = static_cast<int>(lesson.recent.size());
    return size < window ? -1 : static_cast<int>(std::count(lesson.recent.end() - window, lesson.recent.end(), true));
  };
  if (lesson.level < finest && lastRight(kLevelWindow) >= kLevelRight) {
    lesson.recent.clear();
    lesson.level += 1;
    Say(QStringLiteral("Well done: finer steps now."));
    return;
  }
  if (lesson.level == finest && lastRight(kPassWindow) >= kPassRight) {
    lesson.recent.clear();
    lesson.passed = true;
    // The title is read before the lesson number goes up: after the last lesson the new number
    // would make LessonNumber throw.
    Say(QStringLiteral("%1 is passed.").arg(LessonNumber(progress_.lesson).title.section(QLatin1Char(':'), 0, 0)));
    progress_.lesson += 1;
    begun_ = false;
    return;
  }
  // Three misses of the last four: a coarser level, to hear the difference again.
  const int last = std::min<int>(4, static_cast<int>(lesson.recent.size()));
  // Three answers that are all misses are already enough, as the window shrinks to the answers
  // there are.
  if (lesson.level > 0 && std::count(lesson.recent.end() - last, lesson.recent.end(), false) >= 3) {
    lesson.level -= 1;
    lesson.recent.clear();
    Say(QStringLiteral("Back to wider steps for a while."));
  }
}

void Course::Skip() {
  if (!asked_) return;
  asked_.reset();
  pending_.clear();
}

// Once finished, the lesson number lies past the end of the array, hence the early return. A
// negative duration adds nothing, but the date is still set.
void Course::Spent(int64_t seconds, const QString& date) {
  if (progress_.Finished()) return;
  LessonProgress& lesson = progress_.Of(progress_.lesson);
  lesson.seconds += std::max<int64_t>(seconds, 0);
  lesson.date = date;
}

void Course::Replay() {
  if (asked_) Play(asked_);
}

QString Course::ProgressWords() const {
  QStringList parts;
  for (const Lesson& lesson : Lessons()) {
    const LessonProgress& done = progress_.Of(lesson.number);
    const QString name = lesson.title.section(QLatin1Char(':'), 0, 0);
    if (done.passed) parts << QStringLiteral("%1 passed").arg(name);
    else if (done.attempts == 0) parts << QStringLiteral("%1 not begun").arg(name);
    else
      parts << QStringLiteral("%1: %2 of %3 right, level %4 of %5")
                   .arg(name)
                   .arg(done.right)
                   .arg(done.attempts)
                   .arg(done.level + 1)
                   .arg(lesson.levels);
  }
  return parts.join(QStringLiteral(". ")) + QLatin1Char('.');
}

}  // namespace earsight
