/*
 * Checks how errors are collected, delivered and withdrawn, and that object ids stay unique across
 * threads. Reports made inside RunPublicCall wait until the outermost call ends; then the handler
 * runs once and QvlTakeError can fetch the joined text. The fixture records the codes that its
 * handler receives.
 */
#include "platform/core/errors.h"

#include <gmock/gmock.h>

#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/objects.h"

namespace qvl::core {
namespace {

class Errors : public testing::Test {
 protected:
  Errors() {
    // Clears any error that an earlier test left on this thread.
    QvlTakeError(nullptr, 0);
    QvlSetErrorHandler(
        [](int64_t code, const char*, void* user) { static_cast<Errors*>(user)->handled.push_back(code); },
        this);
  }
  // The handler holds a pointer to this fixture, so it must be removed before the fixture goes.
  ~Errors() override { QvlSetErrorHandler(nullptr, nullptr); }

  static std::pair<int64_t, std::string> Take(size_t capacity = 200) {
    // Filling with 'x' first makes a missing terminator show up as extra characters in the text.
    std::string text(capacity, 'x');
    const int64_t code = QvlTakeError(text.data(), capacity);
    return {code, text.c_str()};
  }

  std::vector<int64_t> handled;
};

TEST_F(Errors, AllReportsOfACallArriveTogetherWhenItEnds) {
  RunPublicCall([&] {
    ReportError(nullptr, ErrorCode::ParameterError, u"First.", u"Hint.");
    // The exception doesn't escape: the nested call turns it into an internal error, and delivery
    // still waits for the outer call.
    RunPublicCall([] { throw std::runtime_error("Second."); });
    EXPECT_THAT(handled, testing::IsEmpty());
  });
  // An empty call afterwards must not deliver the old reports again.
  RunPublicCall([] {});
  EXPECT_THAT(handled, testing::ElementsAre(Q_ERROR_INTERNAL));
  // The later report supplies the code, while the text keeps both in order.
  EXPECT_THAT(Take(), testing::Pair(Q_ERROR_INTERNAL,
                                    "Parameter error.\nFirst.\nHint.\nInternal processing error.\nSecond."));
  EXPECT_THAT(Take(), testing::Pair(0, ""));
}

TEST_F(Errors, WithdrawingReachesOnlyTheCallInProgress) {
  const auto withdrawn = [] {
    ReportError(nullptr, ErrorCode::InvalidStream, u"Withdrawn.");
    WithdrawErrors();
  };
  RunPublicCall([&] {
    ReportError(nullptr, ErrorCode::CalibrationError, u"Kept.");
    // The nested call withdraws its own report, but not the one its caller made before it.
    RunPublicCall(withdrawn);
  });
  // Here the earlier error has already been delivered, and withdrawing in a new call leaves it
  // ready to be taken.
  RunPublicCall(withdrawn);
  EXPECT_THAT(Take(), testing::Pair(Q_ERROR_CALIBRATION, "Calibration error.\nKept."));
}

// A cleanup frees what it made without asking first, so freeing nothing must not hide the failure before it.
TEST_F(Errors, FreeingNothingReportsNothing) {
  QbufCreate(Q_IMAGE, 0, 1, 1, 8);
  QvlFree(Q_NULL);
  EXPECT_THAT(handled, testing::ElementsAre(Q_ERROR_INVALID_PARAMETER));
  EXPECT_EQ(Take().first, Q_ERROR_INVALID_PARAMETER);
}

TEST_F(Errors, StayOnTheirThreadAndAreCutBetweenCharacters) {
  ReportError(nullptr, ErrorCode::ParameterError, u"aµ");
  std::jthread([] { EXPECT_EQ(Take().first, 0); }).join();
  // The last character takes two bytes in UTF-8. The buffer has room for just one of them besides
  // the NUL, so the character is dropped whole.
  EXPECT_EQ(Take(sizeof "Parameter error.\na" + 1).second, "Parameter error.\na");
}

TEST(Objects, ThreadsNeverShareOrReuseAnId) {
  std::vector<QVL_ID> ids(8 * 200);
  {
    // The inner scope joins all threads at its end, so `ids` is complete before it is examined.
    std::vector<std::jthread> threads;
    for (size_t first = 0; first < ids.size(); first += 200) {
      // `first` is captured by value because the loop goes on changing it. Each thread fills its
      // own 200 slots, so no lock is needed.
      threads.emplace_back([&, first] {
        for (size_t i = first; i < first + 200; ++i) {
          ids[i] = AdoptObject(ObjectType::BareIdentifier, std::make_unique<size_t>(i));
          EXPECT_EQ(*FindObject<size_t>(ids[i], ObjectType::BareIdentifier), i);
          // Freeing at once gives every chance for an id to be handed out again, which the set
          // below would reveal by being smaller.
          EXPECT_TRUE(FreeObject(ids[i]));
        }
      });
    }
  }
  EXPECT_EQ(std::set(ids.begin(), ids.end()).size(), ids.size());
}

}  // namespace
}  // namespace qvl::core
