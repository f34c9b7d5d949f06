#include "link/win32/OwnerOnly.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// windows.h first: aclapi.h and sddl.h build on its types.
#include <aclapi.h>
#include <sddl.h>

#include <cstring>
#include <memory>

namespace tarvik::win32 {
namespace {

static_assert(SECURITY_MAX_SID_SIZE <= 68, "the SID storage in OwnerOnlySecurity is too small");
static_assert(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE <= 128,
              "the ACL storage in OwnerOnlySecurity is too small");
static_assert(sizeof(SECURITY_DESCRIPTOR) <= 64, "the descriptor storage is too small");
static_assert(sizeof(SECURITY_ATTRIBUTES) <= 32, "the attributes storage is too small");

std::string Code(DWORD code) { return "код " + std::to_string(code); }

// The SID of the user the process runs as, copied into `sid` (SECURITY_MAX_SID_SIZE bytes).
bool CurrentUser(void* sid, std::string& error) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    error = "не удалось узнать пользователя: " + Code(GetLastError());
    return false;
  }
  alignas(8) unsigned char buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD length = 0;
  const bool ok = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &length);
  const DWORD code = GetLastError();
  CloseHandle(token);
  if (!ok) {
    error = "не удалось узнать пользователя: " + Code(code);
    return false;
  }
  const PSID user = reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid;
  if (!CopySid(SECURITY_MAX_SID_SIZE, sid, user)) {
    error = "не удалось узнать пользователя: " + Code(GetLastError());
    return false;
  }
  return true;
}

// "S-1-1-0", as icacls takes it after a star.
std::string SidText(PSID sid) {
  LPSTR text = nullptr;
  if (!ConvertSidToStringSidA(sid, &text)) return "?";
  std::string s = text;
  LocalFree(text);
  return s;
}

// The account's name as Windows shows it (DOMAIN\name), or its SID when it has none.
std::string AccountName(PSID sid) {
  wchar_t name[256], domain[256];
  DWORD nameLength = 256, domainLength = 256;
  SID_NAME_USE use;
  if (!LookupAccountSidW(nullptr, sid, name, &nameLength, domain, &domainLength, &use))
    return SidText(sid);
  std::wstring full = domainLength ? std::wstring(domain) + L"\\" + name : std::wstring(name);
  const int n = WideCharToMultiByte(CP_UTF8, 0, full.c_str(), static_cast<int>(full.size()),
                                    nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, full.c_str(), static_cast<int>(full.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

// The accounts that may hold the file besides its user: the system and the machine's
// administrators, and the owner's own entry ("OWNER RIGHTS").
bool Trusted(PSID sid, PSID user) {
  return EqualSid(sid, user) || IsWellKnownSid(sid, WinLocalSystemSid) ||
         IsWellKnownSid(sid, WinBuiltinAdministratorsSid) ||
         IsWellKnownSid(sid, WinCreatorOwnerRightsSid);
}

}  // namespace

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
  return w;
}

OwnerOnlySecurity::OwnerOnlySecurity() {
  if (!CurrentUser(sid_, error_)) return;
  PACL acl = reinterpret_cast<PACL>(acl_);
  auto* descriptor = reinterpret_cast<PSECURITY_DESCRIPTOR>(descriptor_);
  if (!InitializeAcl(acl, sizeof acl_, ACL_REVISION) ||
      !AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid_) ||
      !InitializeSecurityDescriptor(descriptor, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(descriptor, TRUE, acl, FALSE) ||
      !SetSecurityDescriptorControl(descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
    error_ = "не удалось составить права доступа: " + Code(GetLastError());
    return;
  }
  auto* attributes = reinterpret_cast<SECURITY_ATTRIBUTES*>(attributes_);
  attributes->nLength = sizeof(SECURITY_ATTRIBUTES);
  attributes->lpSecurityDescriptor = descriptor;
  attributes->bInheritHandle = FALSE;
  valid_ = true;
}

bool OwnerOnlySecurity::Apply(void* handle, std::string& error) {
  if (!valid_) {
    error = error_;
    return false;
  }
  const DWORD code =
      SetSecurityInfo(static_cast<HANDLE>(handle), SE_FILE_OBJECT,
                      DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                      nullptr, reinterpret_cast<PACL>(acl_), nullptr);
  if (code != ERROR_SUCCESS) {
    error = "не удалось закрыть файл от других пользователей: " + Code(code);
    return false;
  }
  return true;
}

bool CheckOwnerAndRights(void* handle, const std::string& path, bool ownerOnly,
                         std::string& error) {
  alignas(8) unsigned char user[SECURITY_MAX_SID_SIZE];
  if (!CurrentUser(user, error)) return false;
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD code = GetSecurityInfo(static_cast<HANDLE>(handle), SE_FILE_OBJECT,
                                     OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                     nullptr, &dacl, nullptr, &descriptor);
  if (code != ERROR_SUCCESS) {
    error = "не удалось прочесть права доступа (" + Code(code) + "), поэтому не принят";
    return false;
  }
  std::unique_ptr<void, decltype(&LocalFree)> freeDescriptor(descriptor, &LocalFree);

  // Like ssh with its keys: a file that another user owns says what that user wants.
  if (owner == nullptr || !Trusted(owner, user)) {
    error =
        "принадлежит другому пользователю (" +
        (owner ? AccountName(owner) + ", " + SidText(owner) : std::string("владелец не указан")) +
        "), поэтому не принят";
    return false;
  }
  if (!ownerOnly) return true;

  // A missing DACL lets everyone in; an entry that grants anything to anyone but the
  // trusted accounts is what group or world bits are on POSIX. Deny entries only take away,
  // and inherit-only entries do not apply to the file itself.
  std::string others;
  std::string remove;
  if (dacl == nullptr) {
    others = "всем";
    remove = " /remove *S-1-1-0";
  } else {
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
      void* ace = nullptr;
      if (!GetAce(dacl, i, &ace)) continue;
      const auto* header = static_cast<const ACE_HEADER*>(ace);
      if (header->AceFlags & INHERIT_ONLY_ACE) continue;
      PSID sid = nullptr;
      ACCESS_MASK mask = 0;
      switch (header->AceType) {
        case ACCESS_ALLOWED_ACE_TYPE:
        case ACCESS_ALLOWED_CALLBACK_ACE_TYPE: {
          // Both put the mask and the SID in the same places.
          auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
          sid = &allowed->SidStart;
          mask = allowed->Mask;
          break;
        }
        case ACCESS_DENIED_ACE_TYPE:
        case ACCESS_DENIED_CALLBACK_ACE_TYPE:
        case SYSTEM_AUDIT_ACE_TYPE:
        case SYSTEM_ALARM_ACE_TYPE:
          continue;
        default:
          // An allowing entry of a kind a file does not use: not ours to judge, so refused.
          if (!others.empty()) others += ", ";
          others += "запись вида " + std::to_string(header->AceType);
          continue;
      }
      if (mask == 0 || Trusted(sid, user)) continue;
      if (!others.empty()) others += ", ";
      others += AccountName(sid);
      remove += " /remove *" + SidText(sid);
    }
  }
  if (!others.empty()) {
    // Like a password file: whoever may read it may make cards that reprogram readers.
    error = "доступен другим пользователям (" + others +
            "), поэтому не принят (исправьте: icacls \"" + path +
            "\" /inheritance:r /grant:r \"%USERNAME%:F\"" + remove + ")";
    return false;
  }
  return true;
}

}  // namespace tarvik::win32
