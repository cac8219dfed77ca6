// Bits of a figure's flags word (its base object's flags), shared by the
// figures and by the render device, which skips hidden figures.
#pragma once

#include <cstdint>

// A part of a figure that neither moves nor changes: every part of an
// object other than a unit, once its figure is complete.
inline constexpr std::int32_t kFigureStatic = 0x8;
inline constexpr std::int32_t kFigureLit = 0x10;
inline constexpr std::int32_t kFigureLoaded = 0x20;
inline constexpr std::int32_t kFigureDrawn = 0x40;
inline constexpr std::int32_t kFigureHidden = 0x80;
inline constexpr std::int32_t kFigureConstantColours = 0x100;
