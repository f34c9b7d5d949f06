#pragma once
// How COM numbers map to device files on systems that have no COM numbers.
//
// COM n is the link named "COMn" in the ports directory (the way Wine's dosdevices works).
//
// Without TARVIK_PORTS_DIR, the directory is DefaultPortsDir(), and where it holds no link
// for COM n, COM n is the n-th serial device of the machine in a stable order:
// /dev/serial/by-id/* (sorted by name), then ttyUSB*, then ttyACM* (by number) not already
// listed, then ttyS* that the kernel reports as a real UART. Legacy ttyS* ports come last
// because each silent port costs half a second of search. So a reader plugged in by USB is
// found with no set-up.
//
// The directory may also be set as ports.dir in the user's or the site's tarvik.conf
// (site/SiteSettings.h); TARVIK_PORTS_DIR overrides both. With it set either way (and not
// empty), that directory alone says which ports exist:
// whoever sets it means exactly those ports, and a search then never touches a device it
// does not name (the simulator and the tests rely on this).
//
// tarvik-reader-sim links its pseudo-terminal into the same directory, so both programs
// must resolve it the same way: use PortsDir(). Declared for every platform, defined only
// where COM numbers need resolving (not on Windows).
#include <string>
#include <vector>

namespace tarvik {

inline constexpr const char* PortsDirVariable = "TARVIK_PORTS_DIR";

// $XDG_CONFIG_HOME/tarvik/ports, or ~/.config/tarvik/ports when XDG_CONFIG_HOME is unset.
// The one place that decides the folder when TARVIK_PORTS_DIR does not.
std::string DefaultPortsDir();
// TARVIK_PORTS_DIR if set and not empty, else ports.dir from tarvik.conf, else
// DefaultPortsDir().
std::string PortsDir();
// Whether TARVIK_PORTS_DIR or tarvik.conf names the ports directory (then its links are the only
// ports).
bool PortsDirIsExplicit();
// The link path for COM `comNumber` inside `portsDir` ("<dir>/COM<n>").
std::string ComLinkPath(const std::string& portsDir, int comNumber);
// The machine's serial devices in the default order described above, found under `devRoot`
// (the tests give a folder of their own).
std::vector<std::string> DefaultSerialDevices(const std::string& devRoot = "/dev");
// Why `device` could not be opened for want of permission, for the operator: names the
// group that owns it (dialout on most systems), which the user should join.
std::string PermissionAdvice(const std::string& device);

}  // namespace tarvik
