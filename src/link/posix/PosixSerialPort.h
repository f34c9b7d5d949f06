#pragma once
// The serial port on POSIX systems: termios on the device that COM n resolves to
// (see link/ComPorts.h).
#include <string>
#include <vector>

#include "link/SerialPort.h"
#include "link/TickSource.h"

namespace tarvik {

class PosixSerialPort final : public SerialPort {
 public:
  // Resolves COM numbers as link/ComPorts.h describes, reading the environment at every
  // new sweep over the ports.
  PosixSerialPort() = default;
  // Resolves COM numbers through the links in `portsDir` only.
  explicit PosixSerialPort(std::string portsDir) : fixedDir_(std::move(portsDir)) {}
  // Resolves COM numbers through the links in `portsDir`, then the serial devices under
  // `devRoot` in place of /dev (for tests on a folder tree of their own).
  PosixSerialPort(std::string portsDir, std::string devRoot)
      : portsDir_(std::move(portsDir)), devRoot_(std::move(devRoot)) {}
  ~PosixSerialPort() override { Close(); }
  PosixSerialPort(const PosixSerialPort&) = delete;
  PosixSerialPort& operator=(const PosixSerialPort&) = delete;

  bool Open(int comNumber) override;
  void Configure() override;
  void SetBaudRate(uint32_t rate) override;
  void Purge() override;
  ReadResult ReadByte(uint8_t& out) override;
  bool Write(const uint8_t* data, size_t length) override;
  void Close() override;
  bool IsOpen() const override { return fd_ >= 0; }

  // The device file COM `comNumber` stands for now; empty when there is none.
  std::string ResolveCom(int comNumber);
  // Whether some port was passed over because the user may not open it (the user is
  // probably not in the group that owns serial devices). Sticky until cleared.
  bool PermissionDenied() const { return !deniedDevice_.empty(); }
  void ClearPermissionDenied() { deniedDevice_.clear(); }
  // The first device passed over for want of permission since the last clear.
  const std::string& DeniedDevice() const { return deniedDevice_; }
  // The clock the write time-out is measured with (the platform's by default).
  void UseTicks(TickSource& ticks) { ticks_ = &ticks; }

  // A write that has not gone out whole within this time fails.
  static constexpr uint32_t WriteTimeoutMs = 100;

 private:
  int fd_ = -1;
  std::string deniedDevice_;
  TickSource* ticks_ = &SystemTicks();
  std::string fixedDir_;
  std::string portsDir_, devRoot_ = "/dev";
  // The search tries COM1, COM2, ... in turn; the machine's device list is read once per
  // sweep rather than once per port, since checking ttyS* for a UART opens each of them.
  int lastCom_ = 0;
  std::string sweepDir_;
  std::vector<std::string> sweepDevices_;
};

}  // namespace tarvik
