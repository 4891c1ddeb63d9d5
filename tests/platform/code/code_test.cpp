/*
 * Renders synthetic photographs of a Data Matrix symbol and checks what the code reader makes of
 * them. A Print describes the symbol and the image, Photograph renders it, and Read passes it to
 * the reader with the allowed foreground and mirroring. Read leaves its findings in the fixture's
 * result, where Get can fetch them until the next Read overwrites them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "foundation/bindings/code_binding.h"
#include "foundation/id_holder.h"
#include "support/scene_fiducial.h"

namespace qvl::cal {
namespace {

using code::Foreground;
using code::Item;
using code::Mirroring;
using test::SymbolShape;
using test::Vec2;

constexpr char kText[] = "88362002005";

// Lengths are in pixels.
struct Print {
  SymbolShape shape = SymbolShape::Square;
  double angle = 0;
  bool mirrored = false;
  bool negative = false;
  int size = 160;  // of the image
  double module = 4;
  double blur = 0.7;
  int rim = 0;  // the width of the remains of squares along the border
};

CBufferIdHolder Photograph(const Print& print) {
  const test::DataMatrixSymbol symbol(kText, print.shape);
  // Equal focal length and distance make one world unit one pixel, with the world's origin at the
  // middle of the image.
  const test::Scene scene({.width = print.size,
                           .height = print.size,
                           .focal = 1000,
                           .distance = 1000,
                           .rollDegrees = -print.angle,
                           .lookAt = test::Vec3{}});
  const auto pattern = [&](Vec2 world) {
    // The band along the border is ink where x and y have the same sign and paper elsewhere, so it
    // changes at the middle of each side. A rim of 0 turns it off.
    if (std::max(std::abs(world.x), std::abs(world.y)) > print.size / 2.0 - print.rim && print.rim > 0)
      return world.x * world.y > 0 ? 0.0 : 1.0;
    // Exchanging the axes and negating both is a reflection, which no rotation can undo.
    const Vec2 upright = print.mirrored ? Vec2{-world.y, -world.x} : world;
    // Converts pixels to modules counted from the symbol's corner. For 14 columns of 4 pixels, x =
    // 0 gives module position 7, the middle.
    return symbol.IsInk({upright.x / print.module + symbol.columns() / 2.0,
                         upright.y / print.module + symbol.rows() / 2.0})
               ? 0.0
               : 1.0;
  };
  test::Exposure exposure = {.blur = print.blur, .noise = 2};
  if (print.negative)
    std::swap(exposure.ink, exposure.paper);
  return CBufferIdHolder(Render(scene, pattern, exposure).ToBuffer());
}

class CodeReader : public testing::Test {
 protected:
  void SetUp() override {
    // If the binding is missing, the assertion ends SetUp early but TearDown still runs, hence its
    // null check.
    module_ = EnsureCodeReaderBinding();
    ASSERT_NE(module_, nullptr);
    result_ = module_->QcodeAllocResult();
  }
  void TearDown() override {
    if (module_ != nullptr)
      module_->QcodeFree(result_);
  }

  // Whether the text was read.
  bool Read(const Print& print, Foreground foreground = Foreground::Any,
            Mirroring mirroring = Mirroring::Any) {
    code::Context* context = module_->QcodeAlloc();
    code::Model* model = module_->QcodeModel(context, code::CodeType::DataMatrix);
    module_->QcodeControlDouble(model, code::Control::Foreground, static_cast<double>(foreground));
    module_->QcodeControlDouble(model, code::Control::Mirroring, static_cast<double>(mirroring));
    // The temporary photograph lives until the end of this statement, which covers the whole read.
    module_->QcodeRead(context, Photograph(print).bufferInfo(), result_);
    // The context is freed before the results are fetched, so the result must not depend on it.
    module_->QcodeFree(context);

    const bool decoded = Get<code::Status>(Item::Status) == code::Status::Decoded;
    // The size includes the closing NUL: 12 for the 11 digits, and 1 when nothing was decoded.
    std::string text(Get<int64_t>(Item::TextSize), '?');
    module_->QcodeGetResult(result_, Item::Text, text.data());
    EXPECT_EQ(text, std::string(decoded ? kText : "") + '\0');
    return decoded;
  }

  template <typename T>
  T Get(Item item) const {
    // The item is written straight into `value`, so T must be the type that the item is delivered
    // in, such as double for an angle.
    T value{};
    module_->QcodeGetResult(result_, item, &value);
    return value;
  }

 private:
  const CodeReaderBinding* module_ = nullptr;
  code::Result* result_ = nullptr;
};

TEST_F(CodeReader, TellsHowASymbolLies) {
  for (const SymbolShape shape : {SymbolShape::Square, SymbolShape::Oblong}) {
    for (const bool mirrored : {false, true}) {
      for (const double angle : {0, 20, 90, 180, 270, 350}) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(shape) << ' ' << mirrored << ' ' << angle);
        ASSERT_TRUE(Read({.shape = shape, .angle = angle, .mirrored = mirrored}));
        const double found = Get<double>(Item::Angle);
        EXPECT_TRUE(found >= 0 && found < 360) << found;
        // The difference is taken modulo 360, so 359 found for 0 counts as 1 degree off.
        EXPECT_NEAR(std::remainder(found - angle, 360), 0, 3);
        EXPECT_EQ(Get<Mirroring>(Item::Mirroring), mirrored ? Mirroring::Mirrored : Mirroring::Unmirrored);
        // Pixel centres have whole coordinates, so 160 pixels run from 0 to 159 and their middle
        // is 79.5.
        EXPECT_NEAR(Get<double>(Item::CentreX), 79.5, 2);
        EXPECT_NEAR(Get<double>(Item::CentreY), 79.5, 2);
      }
    }
  }
}

TEST_F(CodeReader, ReadsOnlyWhatTheModelAllows) {
  // Each reading must succeed exactly when the print matches the one foreground or mirroring that
  // the model allows.
  for (const bool unusual : {false, true}) {
    EXPECT_EQ(Read({.negative = unusual}, Foreground::Dark), !unusual);
    EXPECT_EQ(Read({.negative = unusual}, Foreground::Bright), unusual);
    EXPECT_EQ(Read({.mirrored = unusual}, Foreground::Any, Mirroring::Unmirrored), !unusual);
    EXPECT_EQ(Read({.mirrored = unusual}, Foreground::Any, Mirroring::Mirrored), unusual);
  }
}

TEST_F(CodeReader, ReadsCrampedAndBlurredSymbols) {
  for (const bool negative : {false, true}) {  // the symbol has 14 x 14 modules
    // 14 modules of 9 pixels fill all 126 pixels and leave no margin. In the next case 112 of 130
    // pixels leave 9 on each side, of which the rim takes 6.
    EXPECT_TRUE(Read({.negative = negative, .size = 126, .module = 9}));
    EXPECT_TRUE(Read({.negative = negative, .size = 130, .module = 8, .rim = 6}));
    EXPECT_TRUE(Read({.negative = negative, .size = 130, .module = 8, .blur = 3.8}));
  }
}

TEST_F(CodeReader, ReadsNothingFromAPartOfASymbol) {
  // The symbol is 14 x 4 = 56 pixels wide, so these images show only its middle. Read also checks
  // that the text comes back empty.
  for (const int size : {1, 7, 30})
    EXPECT_FALSE(Read({.size = size}));
}

}  // namespace
}  // namespace qvl::cal
