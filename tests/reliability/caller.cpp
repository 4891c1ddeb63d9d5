/*
 * Wraps each library call in bookkeeping that shows whether the call broke a promise. Begin writes
 * the call down as text and records the state of the held objects among its arguments; End takes
 * the error and compares those states with the present ones. Between calls, objects_ maps the live
 * ids to their kinds, and Forget moves an id to freed_, from where Id can pass it again as a stale
 * one. Succeeded and Keep look at the error of the latest call, so they must be asked before the
 * next one.
 */
#include "reliability/caller.h"

#include <cstdlib>
#include <iostream>

namespace qvl::test {
namespace {

constexpr size_t kMostObjects = 24;

bool IsTracing() {
  static const bool tracing = std::getenv("QVL_TRACE_CALLS") != nullptr;
  return tracing;
}

// A run that has begun and then fails is no refusal: it leaves its status. Nor is a list of which one
// drawing can no longer be made.
bool IsRefusal(std::string_view call, const ReportedError& error) {
  // For these three families only an invalid parameter counts as a refusal, and only if the text
  // doesn't blame the input data; any other failure may leave the object changed.
  const bool runs =
      call.starts_with("QcalList") || call.starts_with("QcalGrid") || call.starts_with("QcalWarp");
  if (!runs)
    return error.code != 0 && !call.starts_with("QvlGraphicsListRender");
  return error.code == Q_ERROR_INVALID_PARAMETER &&
         error.text.find("Invalid input data.") == std::string::npos;
}

}  // namespace

Caller::Caller(uint64_t seed, bool checking) : HostileValues(seed), checking_(checking) {}

Caller::~Caller() {
  // This runs before the members are destroyed, so the memory in blocks_ outlasts the images that
  // wrap it.
  for (const auto& [id, kind] : objects_)
    QvlFree(id);
  EXPECT_TRUE(NoError());
  QvlSetThreadLimit(0);
}

// An id must come back exactly when the call succeeded; either one without the other fails the
// test.
QVL_ID Caller::Keep(Kind kind, QVL_ID id) {
  EXPECT_EQ(id != Q_NULL, Succeeded()) << call_;
  if (id != Q_NULL)
    Hold(kind, id);
  return id;
}

void Caller::Forget(QVL_ID id) {
  objects_.erase(id);
  freed_.push_back(id);
}

bool Caller::IsCrowded() const { return objects_.size() > kMostObjects; }

std::vector<QVL_ID> Caller::AllOf(Kind kind) const {
  std::vector<QVL_ID> ids;
  for (const auto& [id, itsKind] : objects_) {
    if (itsKind == kind)
      ids.push_back(id);
  }
  return ids;
}

QVL_ID Caller::Latest(Kind kind) const {
  const std::vector<QVL_ID> ids = AllOf(kind);
  return ids.empty() ? Q_NULL : ids.back();
}

QVL_ID Caller::Live(Kind kind) {
  const std::vector<QVL_ID> ids = AllOf(kind);
  // Coming back to the latest one takes it through longer histories.
  return ids.empty() ? Q_NULL : Chance(0.4) ? ids.back() : Among(ids);
}

QVL_ID Caller::AnyLive() {
  return objects_.empty() ? Q_NULL : std::next(objects_.begin(), Between(0, std::ssize(objects_) - 1))->first;
}

QVL_ID Caller::Id(QVL_ID ordinary) {
  if (!Strikes())
    return ordinary;
  return OneOf<QVL_ID>({AnyLive(), AnyLive(), freed_.empty() ? Q_NULL : Among(freed_), WorstInteger(),
                        OneOf<QVL_ID>({Q_NULL, Q_DEFAULT, Q_HOST_SYSTEM, Q_DEFAULT_UNIFORM_CALIBRATION})});
}

std::string Caller::FileName(std::string_view extension) {
  // The last two names are ones that ordinary calls write, so a reader can meet a file of the
  // other format.
  if (Strikes())
    return OneOf<std::string>({"", folder_.path(), folder_ / "missing/file", folder_ / std::string(5000, 'x'),
                               folder_ / "\xff\xc3", folder_ / "0.tif", folder_ / "0.qca"});
  return folder_ / (std::to_string(Between(0, 1)) + std::string(extension));
}

// The id must be held, or at() throws. Bare, Graphics and List objects have an empty state and so
// never count as changed.
std::string Caller::StateOf(QVL_ID id) const {
  switch (objects_.at(id)) {
    case Kind::Context: return StateOfContext(id);
    case Kind::Offset: return StateOfOffset(id);
    case Kind::Image:
    case Kind::Array:
    case Kind::Lut: return StateOfBuffer(id);
    default: return {};
  }
}

void Caller::Begin(std::string_view name, const std::vector<Argument>& arguments) {
  call_ = std::string(name) + "(";
  statesBefore_.clear();
  for (const Argument& argument : arguments) {
    call_ += (&argument == arguments.data() ? "" : ", ") + argument.text;
    if (Holds(argument.id))
      statesBefore_[argument.id] = StateOf(argument.id);
  }
  call_ += ")";
  if (IsTracing())
    std::cerr << call_ << '\n';
  // Set last, so that StateOf above runs under the setting that End left.
  QvlSetParameterChecking(checking_);
}

void Caller::End() {
  // Taken first, before the comparisons below can make errors of their own.
  error_ = TakeError();
  QvlSetParameterChecking(1);
  // Prints the last line of the text. Without a line break rfind gives npos, which plus 1 wraps to
  // 0, so the whole text is printed.
  if (IsTracing() && !Succeeded())
    std::cerr << "    " << error_.code << ' ' << error_.text.substr(error_.text.rfind('\n') + 1) << '\n';
  // Without the checks, nothing is promised of wrong arguments but that they do no harm to memory.
  if (!checking_ || (Succeeded() && call_.find("Free") != std::string::npos))
    return;

  for (const auto& [id, before] : statesBefore_) {
    if (StateOf(id) == before)
      continue;
    SCOPED_TRACE(call_ + " on " + std::to_string(id));
    EXPECT_FALSE(IsRefusal(call_, error_)) << "a refused call changed the object: " << error_.text;
    if (Holds(id, Kind::Context))
      ExpectRestorable(id);
    if (Holds(id, Kind::Context) || Holds(id, Kind::Image))
      ExpectSoundCalibration(id);
  }
}

}  // namespace qvl::test
