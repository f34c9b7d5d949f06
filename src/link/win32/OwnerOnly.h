#pragma once
// Files for their owner alone on Windows, as mode 0600 makes them on POSIX: the DACL that
// grants the current user alone, and the check that a file's DACL lets no one else in.
// SYSTEM and the Administrators are let in: they can take any file of the machine anyway,
// and every file under a user's profile grants them access by inheritance.
#include <string>

namespace tarvik::win32 {

// The security descriptor of a file for the current user alone: a protected DACL (nothing
// inherited) with one entry, the user, full access. For CreateFileW's SECURITY_ATTRIBUTES
// and for SetSecurityInfo.
class OwnerOnlySecurity {
 public:
  OwnerOnlySecurity();
  OwnerOnlySecurity(const OwnerOnlySecurity&) = delete;
  OwnerOnlySecurity& operator=(const OwnerOnlySecurity&) = delete;

  // False when the user's SID could not be found; `Error` tells why.
  bool Valid() const { return valid_; }
  const std::string& Error() const { return error_; }
  // A SECURITY_ATTRIBUTES (not inheritable) that points to the descriptor.
  void* Attributes() { return attributes_; }
  // Replaces the DACL of the open file `handle` (opened with WRITE_DAC) by this one.
  bool Apply(void* handle, std::string& error);

 private:
  bool valid_ = false;
  std::string error_;
  alignas(8) unsigned char sid_[68] = {};   // SECURITY_MAX_SID_SIZE
  alignas(8) unsigned char acl_[128] = {};  // ACL header and one ACE for the SID
  alignas(8) unsigned char descriptor_[64] = {};
  alignas(8) unsigned char attributes_[32] = {};
};

// Who may touch the file that `handle` (opened with READ_CONTROL) stands for. True when it
// belongs to the current user, SYSTEM or the Administrators and, with `ownerOnly`, its DACL
// allows no one else anything. Otherwise false with the reason in the words of a message
// that goes on "<file> <error>", including how to repair it, as on POSIX.
bool CheckOwnerAndRights(void* handle, const std::string& path, bool ownerOnly, std::string& error);

// UTF-8 to UTF-16, for the wide file functions.
std::wstring Wide(const std::string& utf8);

}  // namespace tarvik::win32
