/*
 * Keeps drawing settings as objects behind IDs, and reads or changes them one control at a time,
 * with doubles for all values. Creating or copying a context hands a heap copy of the settings to
 * the object table, which then owns it. Reads go through SettingsOf, which returns a copy and
 * answers the default context with fresh defaults; writes go to the stored object itself. A failed
 * lookup has already been reported, so callers just return an empty result.
 */
#include "platform/core/graphics/settings.h"

#include <cmath>
#include <initializer_list>
#include <memory>

#include "platform/core/buffer_copy.h"
#include "platform/core/errors.h"
#include "platform/core/objects.h"

namespace qvl::graphics {
namespace {

constexpr double kLargestFontScale = 32;

void Report(std::u16string_view message) {
  core::ReportError(nullptr, core::ErrorCode::InvalidParameter, message);
}

// The pointer leads into the object that the table owns, so it must not be kept beyond the call:
// freeing the context deletes the settings.
Settings* FindSettings(QVL_ID graphics) {
  auto* const settings = core::FindObject<Settings>(graphics, core::ObjectType::GraphicsContext);
  if (settings == nullptr)
    Report(u"The identifier does not name a graphics context of the application.");
  return settings;
}

// The comparison is exact, so a fraction between two choices matches none. The setting then keeps
// its old value.
template <class Choice>
bool Choose(Choice& setting, double value, std::initializer_list<Choice> choices) {
  for (const Choice choice : choices) {
    if (value == static_cast<double>(choice)) {
      setting = choice;
      return true;
    }
  }
  return false;
}

bool Assign(double& setting, double value, bool valid = true) {
  if (valid)
    setting = value;
  return valid;
}

// False means that the value was refused and nothing was changed.
bool Change(Settings& settings, Control control, double value) {
  using enum Alignment;
  // Zero would make the text vanish, so it is excluded; the upper limit itself is allowed.
  const bool isFontScale = value > 0 && value <= kLargestFontScale;
  // These are references into the settings, so assigning to one of them changes the stored band.
  auto& [red, green, blue] = settings.color.bands;
  switch (control) {
    case Control::Font: return Choose(settings.font, value, {Font::Small, Font::Medium, Font::Large});
    case Control::FontScaleX: return Assign(settings.fontScaleX, value, isFontScale);
    case Control::FontScaleY: return Assign(settings.fontScaleY, value, isFontScale);
    case Control::HorizontalAlignment:
      return Choose(settings.horizontalAlignment, value, {Left, Center, Right});
    case Control::VerticalAlignment: return Choose(settings.verticalAlignment, value, {Top, Center, Bottom});
    case Control::Units: return Choose(settings.units, value, {Units::Pixel, Units::World});
    case Control::Color:
      settings.color = {
          {core::ColorComponent(value, 0), core::ColorComponent(value, 1), core::ColorComponent(value, 2)}};
      return true;
    case Control::Red: return Assign(red, value);
    case Control::Green: return Assign(green, value);
    case Control::Blue: return Assign(blue, value);
    case Control::ZoomX: return Assign(settings.zoomX, value, value > 0);
    case Control::ZoomY: return Assign(settings.zoomY, value, value > 0);
    case Control::OffsetX: return Assign(settings.offsetX, value);
    case Control::OffsetY: return Assign(settings.offsetY, value);
  }
  // Reached only when the caller's number matches no control.
  return false;
}

}  // namespace

double Color::Grey() const {
  constexpr double kRedShare = 0.299;
  constexpr double kBlueShare = 0.114;
  const auto& [red, green, blue] = bands;
  // Green's share is what the other two leave, 0.587. Pure red (255, 0, 0) gives 0.299 * 255 =
  // 76.245; with equal bands both differences are zero.
  return green + kRedShare * (red - green) + kBlueShare * (blue - green);  // exact for a grey
}

std::optional<Settings> SettingsOf(QVL_ID graphics) {
  if (graphics == Q_DEFAULT || graphics == kDefaultContext)
    return Settings();
  const Settings* const settings = FindSettings(graphics);
  return settings != nullptr ? std::optional(*settings) : std::nullopt;
}

QVL_ID CreateContext(const Settings& settings) {
  // Without a free ID the table does not take ownership, so the new copy is deleted here and the
  // result is Q_NULL.
  return core::AdoptObject(core::ObjectType::GraphicsContext, std::make_unique<Settings>(settings));
}

QVL_ID CreateContext() { return CreateContext(Settings()); }

QVL_ID CopyContext(QVL_ID graphics) {
  const std::optional settings = SettingsOf(graphics);
  return settings ? CreateContext(*settings) : Q_NULL;
}

double Inquire(QVL_ID graphics, Control control) {
  const std::optional settings = SettingsOf(graphics);
  // Zero is also a valid answer for an offset or a band, so only the report tells a failure apart.
  if (!settings)
    return 0;
  const auto& [red, green, blue] = settings->color.bands;
  switch (control) {
    case Control::Font: return static_cast<double>(settings->font);
    case Control::FontScaleX: return settings->fontScaleX;
    case Control::FontScaleY: return settings->fontScaleY;
    case Control::HorizontalAlignment: return static_cast<double>(settings->horizontalAlignment);
    case Control::VerticalAlignment: return static_cast<double>(settings->verticalAlignment);
    case Control::Units: return static_cast<double>(settings->units);
    // Reading the colour yields its luminance, not the packed value that set it.
    case Control::Color: return settings->color.Grey();
    case Control::Red: return red;
    case Control::Green: return green;
    case Control::Blue: return blue;
    case Control::ZoomX: return settings->zoomX;
    case Control::ZoomY: return settings->zoomY;
    case Control::OffsetX: return settings->offsetX;
    case Control::OffsetY: return settings->offsetY;
  }
  Report(u"Invalid graphics setting.");
  return 0;
}

void SetControl(QVL_ID graphics, Control control, double value) {
  // SettingsOf would not do here, because a change to its copy would be lost.
  Settings* const settings = FindSettings(graphics);
  // NaN and infinities are stopped first, since offsets and bands have no range check of their
  // own.
  if (settings != nullptr && !(std::isfinite(value) && Change(*settings, control, value)))
    Report(u"Invalid graphics setting or value.");
}

}  // namespace qvl::graphics
