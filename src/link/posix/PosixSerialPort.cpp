#include "link/posix/PosixSerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "link/ComPorts.h"

namespace tarvik {
namespace {

bool SpeedOf(uint32_t rate, speed_t& speed) {
  switch (rate) {
    case 9600:
      speed = B9600;
      return true;
    case 19200:
      speed = B19200;
      return true;
    case 38400:
      speed = B38400;
      return true;
    case 57600:
      speed = B57600;
      return true;
    case 115200:
      speed = B115200;
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string PosixSerialPort::ResolveCom(int comNumber) {
  if (comNumber < 1) return {};
  if (comNumber <= lastCom_ || sweepDir_.empty()) {
    const bool linksOnly = !fixedDir_.empty() || (portsDir_.empty() && PortsDirIsExplicit());
    sweepDir_ = !fixedDir_.empty() ? fixedDir_ : !portsDir_.empty() ? portsDir_ : PortsDir();
    sweepDevices_ = linksOnly ? std::vector<std::string>{} : DefaultSerialDevices(devRoot_);
  }
  lastCom_ = comNumber;

  // A link, even a dangling one, claims its COM number: the user meant that device.
  std::string link = ComLinkPath(sweepDir_, comNumber);
  struct stat st {};
  if (lstat(link.c_str(), &st) == 0) return link;
  if (static_cast<size_t>(comNumber) <= sweepDevices_.size())
    return sweepDevices_[static_cast<size_t>(comNumber) - 1];
  return {};
}

bool PosixSerialPort::Open(int comNumber) {
  Close();
  const std::string path = ResolveCom(comNumber);
  if (path.empty()) return false;

  // O_NONBLOCK only for the open itself, so that it does not wait for carrier.
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    if ((errno == EACCES || errno == EPERM) && deniedDevice_.empty()) deniedDevice_ = path;
    return false;
  }
  // TIOCEXCL alone does not stop root, so the lock is what makes the port ours alone.
  if (!isatty(fd) || flock(fd, LOCK_EX | LOCK_NB) != 0 || ioctl(fd, TIOCEXCL) != 0) {
    close(fd);
    return false;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void PosixSerialPort::Configure() {
  if (fd_ < 0) return;
  tcflush(fd_, TCIOFLUSH);
  termios tio{};
  if (tcgetattr(fd_, &tio) == 0) {
    tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF | IXANY | INPCK);
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
#ifdef CRTSCTS
    tio.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
#endif
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    // One byte or 100 ms, whichever comes first.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 1;
    tcsetattr(fd_, TCSANOW, &tio);
  }
  // Not a modem line on a pseudo-terminal (ENOTTY); like the other settings, not examined.
  int lines = TIOCM_DTR | TIOCM_RTS;
  (void)ioctl(fd_, TIOCMBIC, &lines);
}

void PosixSerialPort::SetBaudRate(uint32_t rate) {
  speed_t speed;
  termios tio{};
  if (fd_ < 0 || !SpeedOf(rate, speed) || tcgetattr(fd_, &tio) != 0) return;
  cfsetispeed(&tio, speed);
  cfsetospeed(&tio, speed);
  tcsetattr(fd_, TCSANOW, &tio);
}

void PosixSerialPort::Purge() {
  if (fd_ >= 0) tcflush(fd_, TCIOFLUSH);
}

ReadResult PosixSerialPort::ReadByte(uint8_t& out) {
  if (fd_ < 0) return ReadResult::Error;
  for (;;) {
    ssize_t n = read(fd_, &out, 1);
    if (n == 1) return ReadResult::Byte;
    if (n == 0) return ReadResult::Timeout;
    if (errno == EINTR) continue;
    return errno == EAGAIN ? ReadResult::Timeout : ReadResult::Error;
  }
}

bool PosixSerialPort::Write(const uint8_t* data, size_t length) {
  if (fd_ < 0) return false;
  // Non-blocking for the write only: a line that takes nothing (flow stopped, a device that
  // hangs) must not hold the program; reads keep their own 100 ms time-out.
  const int flags = fcntl(fd_, F_GETFL);
  if (flags < 0 || fcntl(fd_, F_SETFL, flags | O_NONBLOCK) != 0) return false;
  const uint32_t t0 = ticks_->Milliseconds();
  size_t done = 0;
  bool ok = true;
  while (done < length) {
    const ssize_t n = write(fd_, data + done, length - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      ok = false;
      break;
    }
    const uint32_t elapsed = ticks_->Milliseconds() - t0;
    if (elapsed >= WriteTimeoutMs) {
      ok = false;
      break;
    }
    pollfd p{fd_, POLLOUT, 0};
    const int ready = poll(&p, 1, static_cast<int>(WriteTimeoutMs - elapsed));
    if (ready == 0 || (ready < 0 && errno != EINTR) ||
        (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
      ok = false;
      break;
    }
  }
  (void)fcntl(fd_, F_SETFL, flags);
  return ok;
}

void PosixSerialPort::Close() {
  if (fd_ < 0) return;
  // Exclusive mode belongs to the terminal, not to this descriptor: on a pseudo-terminal
  // whose other end stays open it would outlive the close, and nobody but root could open
  // the port again (the next search, the reconnection after "Lost reader").
  (void)ioctl(fd_, TIOCNXCL);
  close(fd_);
  fd_ = -1;
}

}  // namespace tarvik
