#pragma once
// What the X server shows in a rectangle of the screen, pixel by pixel.
#include <cstdint>
#include <string>
#include <vector>

namespace tarvik::test {

struct ScreenArea {
  int X = 0, Y = 0, W = 0, H = 0;
};

// The pixels of `area` of the screen of `display`, row by row; empty when they cannot be read.
std::vector<uint32_t> ScreenPixels(const std::string& display, const ScreenArea& area);

// How many pixels of two pictures of one area differ.
size_t DifferingPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b);

}  // namespace tarvik::test
