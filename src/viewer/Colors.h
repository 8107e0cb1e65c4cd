#pragma once

// Colour records shared by the colour maps, the targets and the viewers.

namespace talv::gui
{

// One colour-map entry: red, green and blue, nominally in [0, 1].
struct mRGB
{
    float r{0.0f};
    float g{0.0f};
    float b{0.0f};

    friend bool operator==(const mRGB&, const mRGB&) = default;
};

// A display colour: red, green, blue and opacity, each in [0, 1].
struct mRGBA
{
    float r{0.0f};
    float g{0.0f};
    float b{0.0f};
    float a{1.0f};

    friend bool operator==(const mRGBA&, const mRGBA&) = default;
};

} // namespace talv::gui
