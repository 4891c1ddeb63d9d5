/*
 * Collects the reports of a thread's calls and publishes them as one failure when the outermost
 * call ends. CallScope counts the nesting and marks where each call's reports begin; ReportError
 * appends to the pending list, and WithdrawErrors cuts it back to that mark. Publishing joins the
 * texts, stores the result for QvlTakeError and then calls the handler.
 */
#include "platform/core/errors.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/text.h"

namespace qvl::core {
namespace {

struct Report {
  int64_t code = 0;
  std::string text;
};

// Plain words, so that a call that succeeds never touches the heap.
struct CallsInProgress {
  int depth = 0;
  // Kept equal to the length of the pending list, so that scopes can test for failure without
  // touching that list.
  size_t reportCount = 0;
  size_t firstReportOfInnermost = 0;
  bool insideHandler = false;
};

struct ThreadReports {
  std::vector<Report> pending;
  Report latestFailure;
};

constinit thread_local CallsInProgress calls;

// Null once the thread's storage is gone, which is before the process's exit actions run.
ThreadReports* Reports() {
  // Needs no destructor, so it can still be read after the holder is destroyed.
  constinit static thread_local bool destroyed = false;
  struct Holder : ThreadReports {
    ~Holder() { destroyed = true; }
  };
  if (destroyed)
    return nullptr;
  static thread_local Holder reports;
  return &reports;
}

void PrintError(int64_t code, const char* text, void*) {
  std::fprintf(stderr, "QVL error %lld: %s\n", static_cast<long long>(code), text);
}

struct Handler {
  void (*function)(int64_t code, const char* text, void* user) = PrintError;
  void* user = nullptr;
};

constinit std::mutex handlerMutex;
constinit Handler handler;

const char* CategoryText(ErrorCode code) {
  switch (code) {
    case ErrorCode::NotEnoughMemory: return "Not enough memory.";
    case ErrorCode::InvalidParameter: return "Invalid parameter.";
    case ErrorCode::ParameterError: return "Parameter error.";
    case ErrorCode::CalibrationError: return "Calibration error.";
    case ErrorCode::InvalidStream: return "Invalid stream error.";
    case ErrorCode::InternalError: break;
  }
  return "Internal processing error.";
}

void CallHandler(const Report& failure) {
  if (calls.insideHandler)  // A handler's own failed calls would bring it back here for ever.
    return;
  // The handler is copied under the lock but called without it, so it may itself call
  // QvlSetErrorHandler.
  std::unique_lock lock(handlerMutex);
  const Handler current = handler;
  lock.unlock();
  calls.insideHandler = true;
  if (current.function != nullptr)
    current.function(failure.code, failure.text.c_str(), current.user);
  calls.insideHandler = false;
}

// Needs at least one pending report. The failure takes the last one's code and the texts of them
// all, one after another.
void PublishReports() {
  ThreadReports& reports = *Reports();
  Report failure{reports.pending.back().code};
  for (const Report& report : reports.pending)
    failure.text += (failure.text.empty() ? "" : "\n") + report.text;
  // The list is emptied and the failure stored before the handler runs, so the handler can make
  // calls of its own or take the error.
  reports.pending.clear();
  calls.reportCount = 0;
  reports.latestFailure = failure;
  CallHandler(failure);
}

// The longest start of `text` within `size` bytes that does not split a character.
size_t FittingLength(const std::string& text, size_t size) {
  constexpr int kContinuationMask = 0xC0, kContinuationMark = 0x80;
  size_t length = std::min(text.size(), size);
  // With "aé", three bytes, and a size of 2, the byte at 2 continues a character, so the length
  // drops to 1. If the whole text fits, this reads the string's terminator and stops at once.
  while (length > 0 && (text[length] & kContinuationMask) == kContinuationMark)
    --length;
  return length;
}

}  // namespace

void ReportError(Call*, ErrorCode code, std::u16string_view message, std::u16string_view hint) {
  Report report{static_cast<int64_t>(code), CategoryText(code)};
  for (const std::u16string_view text : {message, hint}) {
    if (!text.empty())
      report.text += '\n' + os::ToUtf8(text);
  }
  ThreadReports* const reports = Reports();
  // Without storage nothing can wait for the end of a call, so the handler gets the report at
  // once.
  if (reports == nullptr)
    return CallHandler(report);
  const CallScope scope;  // A report from outside any call is a failed call of its own.
  reports->pending.push_back(std::move(report));
  ++calls.reportCount;
}

void WithdrawErrors() {
  if (calls.reportCount == calls.firstReportOfInnermost)
    return;
  calls.reportCount = calls.firstReportOfInnermost;
  Reports()->pending.resize(calls.reportCount);
}

// Saves the outer call's mark and starts this call's at the current count.
CallScope::CallScope() : outerFirstReport_(std::exchange(calls.firstReportOfInnermost, calls.reportCount)) {
  ++calls.depth;
}

CallScope::~CallScope() {
  // With the outer mark back, this call's reports count as the outer call's, so its failed() turns
  // true as well.
  calls.firstReportOfInnermost = outerFirstReport_;
  if (--calls.depth == 0 && calls.reportCount > 0)
    PublishReports();
}

bool CallScope::failed() const { return calls.reportCount > calls.firstReportOfInnermost; }

// Call it only while an exception is being handled, as it rethrows that one to learn its type.
void ReportCurrentException() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    ReportError(nullptr, ErrorCode::NotEnoughMemory, u"Not enough host memory to do operation.");
  } catch (const std::exception& exception) {
    ReportError(nullptr, ErrorCode::InternalError, os::FromUtf8(exception.what()).value_or(u""));
  } catch (...) {
    ReportError(nullptr, ErrorCode::InternalError, u"An unexpected error occurred.");
  }
}

}  // namespace qvl::core

using namespace qvl::core;

// Taking the error clears it, even when `text` is null; a second call returns code 0. A capacity
// of 4 holds three bytes and the terminator.
int64_t QvlTakeError(char* text, size_t capacity) {
  ThreadReports* const reports = Reports();
  const Report failure = reports != nullptr ? std::exchange(reports->latestFailure, {}) : Report();
  if (text != nullptr && capacity > 0)
    text[failure.text.copy(text, FittingLength(failure.text, capacity - 1))] = '\0';
  return failure.code;
}

void QvlSetErrorHandler(void (*function)(int64_t code, const char* text, void* user), void* user) {
  const std::lock_guard lock(handlerMutex);
  handler = {function, user};
}
