#include "grid/chessboard/neighbour_search_crew.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <utility>

#include "grid/chessboard/centre_index.h"
#include "grid/chessboard/thread_crew.h"

namespace qvl::cal::grid {
namespace {

constexpr int64_t kMostSearchThreads = 64;  // more than the searches ahead of the queue keep busy

// A square in the queue, or one that joins it when the square it comes from is taken, unless it is a repeat.
struct Visit {
  const ChessboardSquare* square;
  std::vector<uint8_t> path;  // the place in each answer on the way from the start
  bool queued = false;        // so it is searched, and taken in the queue's order
  bool dropped = false;       // a repeat, or one that comes from a repeat: never taken
  bool claimed = false;
  bool searched = false;
  std::optional<SquareList> answer;
  std::vector<Visit*> next;  // the squares of the answer
};

// Breadth-first, the queue holds the squares of each depth after those of the depth before, and those of one
// depth in the order of the squares that they come from.
struct QueueOrder {
  bool operator()(const Visit* first, const Visit* second) const {
    if (first->path.size() != second->path.size())
      return first->path.size() < second->path.size();
    return first->path < second->path;
  }
};

// A square's answer depends on nothing but the square, so the threads search ahead of the queue: each takes
// the first waiting square in the queue's order, a queued one or one from the answer of a queued one, which
// joins the queue unless it is a repeat. Answers are taken in the queue's order all the same, by whichever
// thread finds the next one ready, so the queue and all that follows from it stay as one thread would make
// them. On one thread nothing is searched ahead, since a queued square always comes before one that has yet
// to join.
class BreadthFirstVisits {
 public:
  using Sameness = double (*)(const ChessboardSquare&);
  using Take = tasks::FunctionRef<const ChessboardSquare&, const SquareList&>;

  BreadthFirstVisits(const ChessboardSquare& start, Sameness sameness, Take take)
      : sameness_(sameness), take_(take) {
    Queue(visits_.emplace_back(Visit{.square = &start}));
  }

  void Work(NeighbourSearch& search);

 private:
  bool IsRepeat(const Visit& visit, const CentreIndex& centres) const {
    return centres.Nearest(visit.square->centre, sameness_(*visit.square)).has_value();
  }

  void TakeAnswers();
  void Queue(Visit& visit);
  void Drop(Visit& visit);
  Visit* Claim();
  void Answer(Visit& visit, std::optional<SquareList> answer);

  Sameness sameness_;
  Take take_;
  std::mutex mutex_;
  std::condition_variable progress_;
  std::deque<Visit> visits_;  // a deque never moves them
  std::vector<Visit*> queue_;
  size_t taken_ = 0;
  std::set<Visit*, QueueOrder> waiting_;
  CentreIndex visited_;  // the centres of the queued squares
  CentreIndex ahead_;    // of the squares searched before they were queued
  bool stopped_ = false;
};

void BreadthFirstVisits::Work(NeighbourSearch& search) {
  std::unique_lock lock(mutex_);
  try {
    for (;;) {
      if (stopped_)
        break;
      TakeAnswers();
      if (taken_ == queue_.size())
        break;
      Visit* visit = Claim();
      if (visit == nullptr) {
        progress_.wait(lock);
        continue;
      }
      lock.unlock();
      std::optional<SquareList> answer = search.SearchSquareNeighbours(*visit->square);
      lock.lock();
      Answer(*visit, std::move(answer));
    }
  } catch (...) {
    if (!lock.owns_lock())
      lock.lock();
    stopped_ = true;
    progress_.notify_all();
    throw;
  }
  progress_.notify_all();
}

void BreadthFirstVisits::TakeAnswers() {
  while (taken_ < queue_.size() && queue_[taken_]->searched) {
    const Visit& visit = *queue_[taken_++];
    if (!visit.answer)
      continue;
    take_(*visit.square, *visit.answer);
    for (Visit* next : visit.next)
      Queue(*next);
  }
}

// Whether a square is a repeat depends only on the squares queued before it.
void BreadthFirstVisits::Queue(Visit& visit) {
  if (IsRepeat(visit, visited_)) {
    Drop(visit);
    return;
  }
  visited_.Add(visit.square->centre);
  visit.queued = true;
  queue_.push_back(&visit);
  if (!visit.claimed)
    waiting_.insert(&visit);
  for (Visit* next : visit.next) {
    if (!next->claimed)
      waiting_.insert(next);
  }
}

void BreadthFirstVisits::Drop(Visit& visit) {
  visit.dropped = true;
  waiting_.erase(&visit);
  for (Visit* next : visit.next)
    Drop(*next);
}

// A square that is yet to join the queue is left for later when it lies on a square searched ahead already,
// of which it is most likely a repeat, or on a queued one, of which it is certainly one.
Visit* BreadthFirstVisits::Claim() {
  while (!waiting_.empty()) {
    Visit* visit = waiting_.extract(waiting_.begin()).value();
    if (!visit->queued) {
      if (IsRepeat(*visit, visited_) || IsRepeat(*visit, ahead_))
        continue;
      ahead_.Add(visit->square->centre);
    }
    visit->claimed = true;
    return visit;
  }
  return nullptr;
}

void BreadthFirstVisits::Answer(Visit& visit, std::optional<SquareList> answer) {
  visit.searched = true;
  visit.answer = std::move(answer);
  if (visit.answer && !visit.dropped) {
    for (size_t i = 0; i < visit.answer->size(); ++i) {
      std::vector<uint8_t> path = visit.path;
      path.push_back(static_cast<uint8_t>(i));
      Visit& next = visits_.emplace_back(Visit{.square = &(*visit.answer)[i], .path = std::move(path)});
      visit.next.push_back(&next);
      if (visit.queued)  // otherwise when it is, so that fewer searches go to repeats
        waiting_.insert(&next);
    }
  }
  progress_.notify_all();
}

}  // namespace

void NeighbourSearchCrew::VisitBreadthFirst(
    const ChessboardSquare& start, double (*sameness)(const ChessboardSquare&),
    tasks::FunctionRef<const ChessboardSquare&, const SquareList&> take) {
  const ThreadCrew crew(kMostSearchThreads);
  while (std::ssize(helpers_) < crew.threadCount() - 1)
    helpers_.emplace_back(image_, areaLimit_);
  BreadthFirstVisits visits(start, sameness, take);
  crew.RunOnEach([&](int64_t thread) { visits.Work(SearchOf(thread)); });
}

}  // namespace qvl::cal::grid
