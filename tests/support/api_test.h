// For the tests that drive the library through its public headers.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <qvl/qvlcal.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace qvl::test {

// Frees its object at the end of the scope.
class OwnedId {
 public:
  explicit OwnedId(QVL_ID id = Q_NULL) : id_(id) {}
  OwnedId(OwnedId&& other) noexcept : id_(other.Release()) {}
  OwnedId& operator=(OwnedId other) noexcept {
    std::swap(id_, other.id_);
    return *this;
  }
  ~OwnedId() {
    if (id_ != Q_NULL)
      QvlFree(id_);
  }

  operator QVL_ID() const { return id_; }
  QVL_ID Release() { return std::exchange(id_, Q_NULL); }

 private:
  QVL_ID id_;
};

inline OwnedId NewContext(int64_t mode) { return OwnedId(QcalAlloc(Q_DEFAULT, mode, Q_DEFAULT, nullptr)); }

inline OwnedId NewImage(int64_t width = 64, int64_t height = 48, int64_t type = 8 + Q_UNSIGNED) {
  return OwnedId(QbufCreate(Q_IMAGE, width, height, 1, type));
}

inline double Inquire(QVL_ID id, int64_t type) {
  double value = 0;
  QcalInquire(id, type, &value);
  return value;
}

struct ReportedError {
  int64_t code = 0;
  std::string text;
};

inline ReportedError TakeError() {
  char text[2048] = "";
  const int64_t code = QvlTakeError(text, sizeof text);
  return {code, text};
}

// Whether the latest failed call gave this message and code: EXPECT_TRUE(Refused("Invalid index.")).
inline testing::AssertionResult Refused(std::string_view message, int64_t code = Q_ERROR_INVALID_PARAMETER) {
  const ReportedError error = TakeError();
  if (error.code == code && error.text.find(message) != std::string::npos)
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << "the error was " << error.code << " \"" << error.text << '"';
}

// Whether no call has failed since the last look.
inline testing::AssertionResult NoError() {
  const ReportedError error = TakeError();
  return error.code == 0 ? testing::AssertionSuccess() : testing::AssertionFailure() << error.text;
}

// Keeps errors off the terminal, and fails a test that ends with one that it has not looked at.
class ApiTest : public testing::Test {
 protected:
  ApiTest() {
    QvlSetErrorHandler(nullptr, nullptr);
    TakeError();
  }
  ~ApiTest() override {
    EXPECT_TRUE(NoError());
    QvlSetParameterChecking(1);
  }
};

// The same, run once with parameter checking on and once with it off:
//
//   using UniformCalibration = BothRoadsTest;
//   QVL_TEST_ON_BOTH_ROADS(UniformCalibration);
//   TEST_P(UniformCalibration, ...)
class BothRoadsTest : public ApiTest, public testing::WithParamInterface<bool> {
 protected:
  BothRoadsTest() { QvlSetParameterChecking(IsChecking()); }
  static bool IsChecking() { return GetParam(); }
};

#define QVL_TEST_ON_BOTH_ROADS(Suite)                \
  INSTANTIATE_TEST_SUITE_P(, Suite, testing::Bool(), \
                           [](const auto& road) { return road.param ? "Checked" : "Direct"; })

}  // namespace qvl::test
