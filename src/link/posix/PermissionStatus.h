#pragma once
// Between the reader link and the window's status bar: when a search ends in "No reader"
// and some port was passed over for want of permission, the status says which device and
// which group the user must join, since the reader is most likely that device.
#include <string>
#include <string_view>

#include "link/ComPorts.h"
#include "link/StatusReceiver.h"
#include "link/ZuvarLib.h"
#include "link/posix/PosixSerialPort.h"

namespace tarvik {

class PermissionStatus final : public StatusReceiver {
 public:
  // Stands in front of whoever shows `lib`'s status now, until destroyed.
  PermissionStatus(TZuvarLib& lib, StatusReceiver& shown, PosixSerialPort& port)
      : lib_(lib), shown_(shown), port_(port) {
    lib_.StatusWindow = this;
  }
  ~PermissionStatus() override {
    if (lib_.StatusWindow == this) lib_.StatusWindow = &shown_;
  }
  PermissionStatus(const PermissionStatus&) = delete;
  PermissionStatus& operator=(const PermissionStatus&) = delete;

  void ShowReaderStatus(std::string_view text) override {
    if (text == "No reader" && port_.PermissionDenied()) {
      const std::string note = std::string(text) + " — " + PermissionAdvice(port_.DeniedDevice());
      port_.ClearPermissionDenied();  // the next search tells afresh
      shown_.ShowReaderStatus(note);
      return;
    }
    shown_.ShowReaderStatus(text);
  }

 private:
  TZuvarLib& lib_;
  StatusReceiver& shown_;
  PosixSerialPort& port_;
};

}  // namespace tarvik
