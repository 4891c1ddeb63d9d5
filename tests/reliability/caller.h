// An application that does whatever its seed says: the objects that it holds, and the calls that it can make.
#pragma once

#include <qvl/qvlcal.h>

#include <map>
#include <span>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "reliability/hostile_values.h"
#include "reliability/invariants.h"
#include "support/api_test.h"
#include "support/temporary_directory.h"

namespace qvl::test {

enum class Kind { Context, Offset, Bare, Image, Array, Lut, Graphics, List };

// Makes a call through a Caller. The braces evaluate the arguments from left to right with every compiler.
#define QVL_CALL(caller, function, ...) (caller).Call(#function, function, {__VA_ARGS__})

class Caller : public HostileValues {
 public:
  Caller(uint64_t seed, bool checking);
  ~Caller();

  bool checking() const { return checking_; }

  // Traces the call, and checks what must hold after any call for the objects among its arguments.
  template <class Result, class... Parameters>
  Result Call(std::string_view name, Result (*function)(Parameters...),
              const std::type_identity_t<std::tuple<Parameters...>>& arguments) {
    std::apply([&](auto... each) { Begin(name, {Describe(each)...}); }, arguments);
    if constexpr (std::is_void_v<Result>) {
      std::apply(function, arguments);
      End();
    } else {
      const Result result = std::apply(function, arguments);
      End();
      return result;
    }
  }
  bool Succeeded() const { return error_.code == 0; }

  // Takes charge of a new object. Keep takes what the latest call returned, which is Q_NULL if that failed.
  void Hold(Kind kind, QVL_ID id) { objects_.emplace(id, kind); }
  QVL_ID Keep(Kind kind, QVL_ID id);
  void Forget(QVL_ID id);
  bool Holds(QVL_ID id) const { return objects_.contains(id); }
  bool Holds(QVL_ID id, Kind kind) const { return Holds(id) && objects_.at(id) == kind; }
  bool IsCrowded() const;

  // An object of the kind, or Q_NULL when there is none.
  QVL_ID Live(Kind kind);
  QVL_ID Latest(Kind kind) const;
  QVL_ID AnyLive();

  // The same, unless hostility strikes.
  QVL_ID Id(Kind kind) { return Id(Live(kind)); }
  QVL_ID Id(QVL_ID ordinary);
  QVL_ID Calibrated() { return Id(Chance(0.55) ? Kind::Context : Kind::Image); }

  // One of a few, so that what one call writes another reads.
  std::string FileName(std::string_view extension);

  // Memory that lasts as long as the objects do.
  std::byte* Memory(size_t size) { return blocks_.emplace_back(size).data(); }

 private:
  struct Argument {
    std::string text;
    QVL_ID id = Q_NULL;
  };

  template <class T>
  static Argument Describe(T value) {
    std::ostringstream text;
    text.precision(17);
    if constexpr (std::is_pointer_v<T>)
      text << (value ? "pointer" : "null");
    else
      text << value;
    if constexpr (std::is_same_v<T, QVL_ID>)
      return {text.str(), value};
    else if constexpr (std::is_same_v<T, QVL_ID*>)
      return {text.str(), value ? *value : Q_NULL};
    else
      return {text.str()};
  }

  void Begin(std::string_view name, const std::vector<Argument>& arguments);
  void End();
  std::vector<QVL_ID> AllOf(Kind kind) const;
  std::string StateOf(QVL_ID id) const;

  const bool checking_;
  TemporaryDirectory folder_;
  std::vector<std::vector<std::byte>> blocks_;
  std::map<QVL_ID, Kind> objects_;
  std::vector<QVL_ID> freed_;

  std::string call_;
  std::map<QVL_ID, std::string> statesBefore_;
  ReportedError error_;
};

// One call, or the few that belong together.
struct Action {
  void (*run)(Caller&);
  int weight;
};

std::span<const Action> CoreActions();
std::span<const Action> CalibrationActions();
std::span<const Action> ConversionActions();

// What the actions of several files need.
QVL_ID NewBuffer(Caller& caller, int64_t kind, int64_t width, int64_t height, int64_t bands, int64_t type);
QVL_ID NewMatrix(Caller& caller, int64_t width, std::vector<double> elements, int64_t type);
void NewCalibratedContext(Caller& caller);
int64_t CoordinateSystem(Caller& caller);

}  // namespace qvl::test
