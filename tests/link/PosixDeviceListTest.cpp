// Which serial devices COM numbers stand for when no link names them, on a folder tree that
// stands in for /dev; and what the operator is told when a device may not be opened.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "link/ComPorts.h"
#include "link/ZuvarLib.h"
#include "link/posix/PermissionStatus.h"
#include "link/posix/PosixSerialPort.h"
#include "support/Programs.h"

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// A /dev of the test's own: plain files for devices, relative links as udev makes them.
class DevTree {
 public:
  void Device(const std::string& name) {
    fs::create_directories(fs::path(Root() + "/" + name).parent_path());
    std::ofstream(Root() + "/" + name) << "";
  }
  void Link(const std::string& name, const std::string& target) {
    fs::create_directories(fs::path(Root() + "/" + name).parent_path());
    fs::create_symlink(target, Root() + "/" + name);
  }
  void Remove(const std::string& name) { fs::remove(Root() + "/" + name); }
  std::string Root() const { return dir_.Path() + "/dev"; }
  // The listed paths relative to the tree, for short expectations.
  std::vector<std::string> Listed() const {
    std::vector<std::string> names;
    for (const std::string& path : DefaultSerialDevices(Root()))
      names.push_back(path.substr(Root().size() + 1));
    return names;
  }

 private:
  TempDir dir_;
};

TEST(PosixDeviceList, OrderAndDuplicates) {
  struct Case {
    const char* what;
    std::vector<std::string> devices;
    std::vector<std::pair<std::string, std::string>> links;
    std::vector<std::string> listed;
  };
  const std::vector<Case> cases = {
      {"a device under serial/by-id and as ttyUSB0 is listed once, by its id",
       {"ttyUSB0", "ttyUSB1"},
       {{"serial/by-id/usb-Reader_42-if00-port0", "../../ttyUSB0"}},
       {"serial/by-id/usb-Reader_42-if00-port0", "ttyUSB1"}},
      {"by number, not by name: ttyUSB10 after ttyUSB9",
       {"ttyUSB10", "ttyUSB9", "ttyUSB2"},
       {},
       {"ttyUSB2", "ttyUSB9", "ttyUSB10"}},
      {"ttyUSB before ttyACM; names that are not a prefix and a number are no devices",
       {"ttyACM0", "ttyUSB3", "ttyUSB", "ttyUSBx", "ttyUSB1a", "tty0", "null"},
       {},
       {"ttyUSB3", "ttyACM0"}},
      {"ids sorted by name, before the numbered devices",
       {"ttyACM1", "ttyUSB0", "ttyUSB5"},
       {{"serial/by-id/b-port", "../../ttyUSB0"}, {"serial/by-id/a-port", "../../ttyACM1"}},
       {"serial/by-id/a-port", "serial/by-id/b-port", "ttyUSB5"}},
      {"a ttyS node with no UART behind it is no port", {"ttyS0", "ttyS1"}, {}, {}},
      {"no devices at all", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DevTree dev;
    fs::create_directories(dev.Root());
    for (const std::string& d : c.devices) dev.Device(d);
    for (const auto& [name, target] : c.links) dev.Link(name, target);
    EXPECT_EQ(dev.Listed(), c.listed);
  }
  EXPECT_TRUE(DefaultSerialDevices("/nonexistent-dev").empty());
}

class PosixComMapping : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* d : {"ttyUSB0", "ttyUSB1", "ttyACM0"}) dev.Device(d);
  }
  std::string At(const std::string& name) const { return dev.Root() + "/" + name; }
  DevTree dev;
  TempDir ports;
};

TEST_F(PosixComMapping, APortsLinkOverridesTheDeviceOfItsNumber) {
  const std::string mine = ports.Path() + "/my-reader";
  std::ofstream(mine) << "";
  ASSERT_EQ(symlink(mine.c_str(), ComLinkPath(ports.Path(), 2).c_str()), 0);
  PosixSerialPort port(ports.Path(), dev.Root());
  EXPECT_EQ(port.ResolveCom(1), At("ttyUSB0"));
  EXPECT_EQ(port.ResolveCom(2), ComLinkPath(ports.Path(), 2));
  EXPECT_EQ(port.ResolveCom(3), At("ttyACM0"));
  EXPECT_EQ(port.ResolveCom(4), "");
}

// Each new sweep from COM1 reads the devices again: what was unplugged is gone, what was
// plugged in since is there.
TEST_F(PosixComMapping, UnplugAndReplugAreSeenByTheNextSweep) {
  PosixSerialPort port(ports.Path(), dev.Root());
  EXPECT_EQ(port.ResolveCom(1), At("ttyUSB0"));
  EXPECT_EQ(port.ResolveCom(2), At("ttyUSB1"));

  dev.Remove("ttyUSB0");
  EXPECT_EQ(port.ResolveCom(1), At("ttyUSB1"));
  EXPECT_EQ(port.ResolveCom(2), At("ttyACM0"));
  EXPECT_EQ(port.ResolveCom(3), "");

  dev.Device("ttyUSB0");
  EXPECT_EQ(port.ResolveCom(1), At("ttyUSB0"));
  EXPECT_EQ(port.ResolveCom(3), At("ttyACM0"));
}

class Texts final : public StatusReceiver {
 public:
  void ShowReaderStatus(std::string_view text) override { Shown.emplace_back(text); }
  std::vector<std::string> Shown;
};

// Root opens any device: CI runs this as a plain user too (scripts/unprivileged-tests.sh).
TEST_F(PosixComMapping, ADeviceTheUserMayNotOpenIsNamedWithItsGroup) {
  if (geteuid() == 0) GTEST_SKIP() << "root may open any device";
  // No bits for anyone: the group is unknown, so the usual one is named. Only the group's
  // bits: the user (the owner) may not, the file's group may.
  ASSERT_EQ(chmod(At("ttyUSB0").c_str(), 0), 0);
  ASSERT_EQ(chmod(At("ttyUSB1").c_str(), 0060), 0);
  const group* own = getgrgid(getegid());
  ASSERT_NE(own, nullptr);

  PosixSerialPort port(ports.Path(), dev.Root());
  EXPECT_FALSE(port.Open(1));
  EXPECT_FALSE(port.Open(2));
  EXPECT_EQ(port.DeniedDevice(), At("ttyUSB0"));
  EXPECT_EQ(PermissionAdvice(At("ttyUSB0")), "no permission to open " + At("ttyUSB0") +
                                                 ": join the group 'dialout' and log in again");
  EXPECT_EQ(PermissionAdvice(At("ttyUSB1")), "no permission to open " + At("ttyUSB1") +
                                                 ": join the group '" + own->gr_name +
                                                 "' and log in again");

  // A whole search, as the window makes it: its "No reader" tells why.
  port.ClearPermissionDenied();
  TZuvarLib lib(port, SystemTicks());
  Texts texts;
  lib.StatusWindow = &texts;
  {
    PermissionStatus permission(lib, texts, port);
    lib.Execute(0, 0);
  }
  EXPECT_EQ(lib.StatusWindow, &texts);
  ASSERT_FALSE(texts.Shown.empty());
  EXPECT_EQ(texts.Shown.back(), "No reader — " + PermissionAdvice(At("ttyUSB0")));
  lib.StatusWindow = nullptr;
}

}  // namespace
}  // namespace tarvik
