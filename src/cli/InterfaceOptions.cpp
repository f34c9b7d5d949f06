#include "cli/InterfaceOptions.h"

#include <charconv>

namespace tarvik::cli {

void InterfaceOptions::AddTo(CLI::App& app) {
  formatOption_ = app.add_option("--format", format_);
  lengthOption_ = app.add_option("--wiegand-length", length_);
  app.add_flag("--left-parity", left_);
  app.add_flag("--left-inverted", leftInverted_);
  app.add_flag("--right-parity", right_);
  app.add_flag("--right-inverted", rightInverted_);
}

std::string InterfaceOptions::Check() {
  haveFormat_ = formatOption_->count() != 0;
  haveLength_ = lengthOption_->count() != 0;
  const bool haveFormat = haveFormat_, haveLength = haveLength_;
  if (haveLength) {
    const char* end = length_.data() + length_.size();
    const auto [at, ec] = std::from_chars(length_.data(), end, bits_);
    if (length_.empty() || ec != std::errc() || at != end || bits_ < 7 || bits_ > 64)
      return "option --wiegand-length: '" + length_ + "' is not a whole number from 7 to 64";
  }
  if (haveFormat && (formatIndex_ = StandardFormatIndex(format_)) < 0)
    return "option --format: '" + format_ +
           "' is not a whole number from 0 to 6 nor a format name (ds1990, wiegand26, "
           "wiegand37, ksf33, wiegand40, wiegand42, wiegand34)";
  if (haveFormat && haveLength) return "--format and --wiegand-length exclude each other";
  if ((left_ || leftInverted_ || right_ || rightInverted_) && !haveLength)
    return "the parity options go with --wiegand-length";
  return {};
}

void InterfaceOptions::ApplyTo(InterfaceSettings& f) const {
  if (haveFormat_) {
    f.Standard = true;
    f.FormatIndex = formatIndex_;
  }
  if (haveLength_) {
    f.Standard = false;
    f.WiegandLength = bits_;
    f.LeftParity = left_;
    f.LeftInverted = leftInverted_;
    f.RightParity = right_;
    f.RightInverted = rightInverted_;
  }
}

}  // namespace tarvik::cli
